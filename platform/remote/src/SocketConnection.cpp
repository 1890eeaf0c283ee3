// SocketConnection.cpp — blocking client of the application server protocol.
//
// The module calls from its user-interface thread and waits for the answer,
// so the client is plain blocking POSIX sockets; every wait goes through
// poll() with the connection's I/O time limit, because a server that stops
// answering must not hang the window for ever. Connecting is non-blocking
// with the same limit.
//
// Error kinds: anything that leaves the byte stream in doubt (refused,
// reset, timed out, a malformed or oversized reply) closes the socket and is
// a Transport error; a reply with ok=false is a Server error and the socket
// stays open, since the stream is still in step.
#include "hwt/remote/SocketConnection.hpp"

#include "hwt/remote/Frame.hpp"
#include "hwt/remote/WireMessage.hpp"

#include "MsgpackReader.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hwt::remote {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void transport(const std::string &what) { throw RemoteError(RemoteError::Kind::Transport, what); }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int msLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// Waits for `events` on fd until the deadline; false when time ran out.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, msLeft(deadline));
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

} // namespace

bool isRegistryGuid(const std::string &text)
{
    static const int groups[] = {8, 4, 4, 4, 12};
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    size_t p = 1;
    for (int g = 0; g < 5; ++g) {
        for (int k = 0; k < groups[g]; ++k, ++p)
            if (!isHex(text[p])) return false;
        if (g < 4 && text[p++] != '-') return false;
    }
    return p == 37;
}

void Dispatch::invoke(const std::string &method, std::vector<Variant *> args)
{
    owner_->call(method, args);
}

SocketConnection::SocketConnection() = default;

SocketConnection::~SocketConnection() { closeSocket(); }

void SocketConnection::closeSocket() noexcept
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SocketConnection::setServerGUID(const std::string &guid)
{
    if (guid.empty()) {
        guid_ = "{00000000-0000-0000-0000-000000000000}";
        return;
    }
    if (!isRegistryGuid(guid))
        throw RemoteError(RemoteError::Kind::Settings,
                          "\"" + guid + "\" is not a valid class GUID; expected the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    guid_ = guid;
    for (char &c : guid_)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
}

void SocketConnection::setConnected(bool on)
{
    if (!on) {
        closeSocket();
        return;
    }
    if (fd_ >= 0) return;
    if (address_.empty())
        throw RemoteError(RemoteError::Kind::Settings, "No server address is set: cannot connect to the application server");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // inet_pton takes the dotted decimal form only, as the suite does: a
    // host name is not looked up.
    if (::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr) != 1)
        throw RemoteError(RemoteError::Kind::Settings,
                          "\"" + address_ + "\" is not a dotted IPv4 address: cannot connect to the application server");
    if (port_ <= 0 || port_ > 65535)
        throw RemoteError(RemoteError::Kind::Settings, "Port " + std::to_string(port_) + " is not a valid TCP port");
    sa.sin_port = htons(static_cast<uint16_t>(port_));

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) transport(std::string("Cannot create a socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string where = address_ + ":" + std::to_string(port_);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            int err = errno;
            ::close(fd);
            transport("Cannot connect to the application server at " + where + ": " + std::strerror(err));
        }
        if (!waitFor(fd, POLLOUT, Clock::now() + limits_.ioTimeout)) {
            ::close(fd);
            transport("Cannot connect to the application server at " + where + ": no answer within " +
                      std::to_string(limits_.ioTimeout.count()) + " ms");
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            transport("Cannot connect to the application server at " + where + ": " + std::strerror(err));
        }
    }
    fd_ = fd;
}

Dispatch SocketConnection::appServer() { return Dispatch(this); }

void SocketConnection::sendAll(const uint8_t *data, size_t len, std::chrono::steady_clock::time_point deadline)
{
    while (len > 0) {
        ssize_t n = ::send(fd_, data, len, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline)) {
                closeSocket();
                transport("The application server did not take the request within " +
                          std::to_string(limits_.ioTimeout.count()) + " ms");
            }
            continue;
        }
        int err = errno;
        closeSocket();
        transport(std::string("The connection to the application server broke while sending: ") + std::strerror(err));
    }
}

void SocketConnection::receiveAll(uint8_t *data, size_t len, std::chrono::steady_clock::time_point deadline)
{
    while (len > 0) {
        ssize_t n = ::recv(fd_, data, len, 0);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            closeSocket();
            transport("The application server closed the connection before it answered");
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd_, POLLIN, deadline)) {
                closeSocket();
                transport("The application server did not answer within " + std::to_string(limits_.ioTimeout.count()) +
                          " ms");
            }
            continue;
        }
        int err = errno;
        closeSocket();
        transport(std::string("The connection to the application server broke while receiving: ") + std::strerror(err));
    }
}

// The header first, then the body straight into a buffer of its size: a
// reply may hold a packet of many megabytes, and every copy of it costs.
std::unique_ptr<uint8_t[]> SocketConnection::receiveFrame(std::chrono::steady_clock::time_point deadline, size_t &size)
{
    uint8_t header[kFrameHeaderBytes];
    receiveAll(header, sizeof header, deadline);
    FrameDecoder check(limits_.maxMessageBytes);
    check.feed(header, sizeof header);
    std::vector<uint8_t> none;
    if (check.next(none) == FrameStatus::Bad) {
        closeSocket();
        transport("The application server sent a bad reply: " + check.error());
    }
    size = check.pendingLength();
    std::unique_ptr<uint8_t[]> body(new uint8_t[size]); // not zero-filled: recv writes every byte
    detail::preferHugePages(body.get(), size);
    // The read limit runs per chunk of progress: a large answer on a slow
    // line is fine as long as bytes keep coming.
    size_t done = 0;
    while (done < size) {
        size_t chunk = std::min<size_t>(size - done, 1u << 20);
        receiveAll(body.get() + done, chunk, deadline);
        done += chunk;
        deadline = Clock::now() + limits_.ioTimeout;
    }
    return body;
}

void SocketConnection::call(const std::string &method, std::vector<Variant *> &args)
{
    if (fd_ < 0) transport("Not connected to the application server");
    std::vector<const Variant *> in(args.begin(), args.end());
    std::vector<uint8_t> body;
    try {
        body = encodeRequest(guid_, method, in);
    } catch (const ProtocolError &e) {
        throw RemoteError(RemoteError::Kind::Settings, std::string("Cannot send the call ") + method + ": " + e.what());
    }
    if (body.size() > limits_.maxMessageBytes)
        throw RemoteError(RemoteError::Kind::Settings, "The call " + method + " is larger than the message limit of " +
                                                           std::to_string(limits_.maxMessageBytes) + " bytes");
    uint8_t header[kFrameHeaderBytes];
    putFrameHeader(header, static_cast<uint32_t>(body.size()));
    auto deadline = Clock::now() + limits_.ioTimeout;
    sendAll(header, sizeof header, deadline);
    sendAll(body.data(), body.size(), deadline);

    // The server works on the call before it answers: the read limit starts
    // once the request is out.
    Reply reply;
    try {
        size_t size = 0;
        std::unique_ptr<uint8_t[]> replyBody = receiveFrame(Clock::now() + limits_.ioTimeout, size);
        reply = decodeReply(replyBody.get(), size);
    } catch (const ProtocolError &e) {
        closeSocket();
        transport(std::string("The application server sent a bad reply: ") + e.what());
    }
    if (!reply.ok) throw RemoteError(RemoteError::Kind::Server, reply.error);
    if (reply.args.size() != args.size()) {
        closeSocket();
        transport("The application server answered " + method + " with " + std::to_string(reply.args.size()) +
                  " arguments instead of " + std::to_string(args.size()));
    }
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i]) *args[i] = std::move(reply.args[i]);
}

} // namespace hwt::remote
