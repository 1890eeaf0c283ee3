#include "hwt/remote/SocketConnection.hpp"

namespace hwt::remote {

void Dispatch::invoke(const std::string &, std::vector<Variant *>) {
    throw RemoteError(RemoteError::Kind::Transport, "socket connection: not implemented yet");
}

SocketConnection::SocketConnection() = default;
SocketConnection::~SocketConnection() = default;
void SocketConnection::setServerGUID(const std::string &guid) { guid_ = guid; }
void SocketConnection::setConnected(bool on) {
    if (on)
        throw RemoteError(RemoteError::Kind::Transport, "socket connection: not implemented yet");
}
Dispatch SocketConnection::appServer() { return Dispatch(this); }

} // namespace hwt::remote
