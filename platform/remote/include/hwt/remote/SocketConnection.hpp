// SocketConnection.hpp — the client side of the application server protocol.
//
// Mirrors the platform's socket connection as the module uses it: a dotted
// IPv4 address (no host-name lookup), a TCP port, the class GUID of the
// server object, a connected state switched on and off around each call,
// and AppServer(), the dispatch object on which methods are invoked by name
// with variant arguments passed by reference.
//
// A server error (the method ran and failed) throws RemoteError and leaves
// the connection connected and usable. A transport error (refused, reset,
// timed out, malformed reply) throws RemoteError and marks the connection
// disconnected, so the next call reconnects. Settings that cannot work (an
// empty or non-dotted address, a bad port, a malformed GUID) throw
// RemoteError(Settings) before anything is sent.
//
// The bytes on the wire are described in docs/protocol.md.
#pragma once

#include "hwt/Variant.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hwt::remote {

class RemoteError : public std::runtime_error {
public:
    enum class Kind { Server, Transport, Settings };
    RemoteError(Kind kind, const std::string &message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

struct ProtocolLimits {
    uint32_t maxMessageBytes = 256u * 1024 * 1024;
    std::chrono::milliseconds ioTimeout{120000};
};

class SocketConnection;

// True for the registry form of a GUID, "{8-4-4-4-12}" in hexadecimal digits.
bool isRegistryGuid(const std::string &text);

class Dispatch {
public:
    // Sends one request and writes every returned argument back into `args`.
    void invoke(const std::string &method, std::vector<Variant *> args);

private:
    friend class SocketConnection;
    explicit Dispatch(SocketConnection *owner) : owner_(owner) {}
    SocketConnection *owner_;
};

class SocketConnection {
public:
    SocketConnection();
    ~SocketConnection();
    SocketConnection(const SocketConnection &) = delete;
    SocketConnection &operator=(const SocketConnection &) = delete;

    const std::string &address() const noexcept { return address_; }
    void setAddress(const std::string &dottedIPv4) { address_ = dottedIPv4; }
    int port() const noexcept { return port_; }
    void setPort(int port) { port_ = port; }
    // Registry form "{8-4-4-4-12}"; an empty text gives the all-zero GUID.
    // Throws RemoteError(Settings) naming the text when it is not a GUID.
    void setServerGUID(const std::string &guid);
    const std::string &serverGUID() const noexcept { return guid_; }
    void setLimits(const ProtocolLimits &limits) { limits_ = limits; }

    bool connected() const noexcept { return fd_ >= 0; }
    void setConnected(bool on); // throws RemoteError(Transport) when it cannot connect
    Dispatch appServer();

private:
    friend class Dispatch;
    void call(const std::string &method, std::vector<Variant *> &args);
    void sendAll(const uint8_t *data, size_t len, std::chrono::steady_clock::time_point deadline);
    void receiveAll(uint8_t *data, size_t len, std::chrono::steady_clock::time_point deadline);
    std::unique_ptr<uint8_t[]> receiveFrame(std::chrono::steady_clock::time_point deadline, size_t &size);
    void closeSocket() noexcept;

    std::string address_ = "";
    int port_ = 211;
    std::string guid_ = "{00000000-0000-0000-0000-000000000000}";
    ProtocolLimits limits_;
    int fd_ = -1;
};

} // namespace hwt::remote
