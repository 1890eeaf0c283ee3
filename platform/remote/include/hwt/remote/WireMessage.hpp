// WireMessage.hpp — requests and replies of the application server protocol.
//
// A request names the class GUID of the server object, a method and its
// arguments; the reply says whether the method ran and carries every
// argument back, so arguments behave as if passed by reference. Bodies are
// msgpack maps (docs/protocol.md has the byte-level description):
//
//   request  {"v": 1, "guid": "{...}", "method": "GetDataSet", "args": [...]}
//   reply    {"ok": true, "error": "", "args": [...]}
//
// Variants map onto msgpack as: empty = nil, null = ext type 0 of one zero
// byte, bool, integers (32-bit when they fit, else 64-bit), double, UTF-8
// str, array (lower bound 0 on the wire), bin = byte array.
//
// Decoding is bounded (see MsgpackReader): a declared size never exceeds the
// bytes left, nesting stops at kMaxVariantDepth, unknown map keys are
// skipped so that later versions may add some.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/Frame.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace hwt::remote {

inline constexpr int kProtocolVersion = 1;
inline constexpr int kMaxVariantDepth = 16;

struct Request {
    int version = kProtocolVersion;
    std::string guid;
    std::string method;
    std::vector<Variant> args;
};

struct Reply {
    bool ok = false;
    std::string error;
    std::vector<Variant> args;
    // Sending side only: when bytesArgIndex >= 0, args[bytesArgIndex] goes
    // out as a byte array holding bytesArg. A data packet of tens of
    // megabytes then travels from the backend into the frame with one copy
    // instead of passing through a Variant first.
    int bytesArgIndex = -1;
    std::vector<uint8_t> bytesArg = {};
};

// Bodies without the frame header.
std::vector<uint8_t> encodeRequest(const std::string &guid, const std::string &method,
                                   const std::vector<const Variant *> &args);
std::vector<uint8_t> encodeReply(const Reply &reply);
// Throws ProtocolError naming what is wrong.
Request decodeRequest(const uint8_t *body, size_t len);
Reply decodeReply(const uint8_t *body, size_t len);

// The reply as a whole frame, header included, built in one buffer: a
// reply carries the data packet, the largest message there is.
std::vector<uint8_t> encodeReplyFrame(const Reply &reply);
// A whole frame (header and body) for a body.
std::vector<uint8_t> frameOf(const std::vector<uint8_t> &body);

} // namespace hwt::remote
