// Frame.hpp — the framing of the application server protocol.
//
// Every message travels as a frame: a 4-byte big-endian body length and a
// body of that many bytes (a msgpack value, WireMessage.hpp). The decoder
// takes bytes as they arrive from a socket and hands out whole bodies; it
// does no I/O itself, so the client, the server and the fuzzer share it.
//
// A length of zero or above the configured largest message makes the stream
// bad: the decoder says so once and keeps saying so, because after a bad
// length there is no way to find the next frame boundary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace hwt::remote {

// A message that breaks the protocol: bad frame, bad msgpack, wrong shape.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kFrameHeaderBytes = 4;

enum class FrameStatus { Complete, NeedMore, Bad };

class FrameDecoder {
public:
    explicit FrameDecoder(uint32_t maxBodyBytes) : max_(maxBodyBytes) {}

    // Appends received bytes.
    void feed(const uint8_t *data, size_t len);
    // Moves the next whole body into `body` (Complete), or reports that more
    // bytes are needed, or that the stream is bad (error() says why).
    FrameStatus next(std::vector<uint8_t> &body);
    const std::string &error() const noexcept { return error_; }
    // Body length the decoder waits for, 0 while the header is incomplete.
    uint32_t pendingLength() const noexcept { return pending_; }
    size_t buffered() const noexcept { return buf_.size() - start_; }

private:
    uint32_t max_;
    std::vector<uint8_t> buf_;
    size_t start_ = 0;
    uint32_t pending_ = 0;
    bool bad_ = false;
    std::string error_;
};

// The 4-byte header for a body of `len` bytes.
void putFrameHeader(uint8_t out[4], uint32_t len) noexcept;

} // namespace hwt::remote
