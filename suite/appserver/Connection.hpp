// Connection.hpp — one client socket of the server (see Server.hpp).
#pragma once

#include "Server.hpp"
#include "hwt/remote/Frame.hpp"

#include <asio.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace hwt::appserver {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, Server::Shared &shared);
    ~Connection();
    void start();
    // From any thread: closes the connection if it waits for a request;
    // a call in progress finishes and replies first.
    void shutdown();

private:
    void read();
    void process();
    void send(std::vector<uint8_t> frame, bool closeAfter);
    void armTimer();
    void close();
    std::vector<uint8_t> errorFrame(const std::string &message);

    asio::ip::tcp::socket socket_;
    asio::steady_timer timer_;
    Server::Shared &shared_;
    remote::FrameDecoder decoder_;
    std::array<uint8_t, 64 * 1024> buf_{};
    std::vector<uint8_t> out_;
    std::string peer_;
    bool reading_ = false; // waiting for a request; touched on the strand only
};

} // namespace hwt::appserver
