// Server.cpp — acceptor, worker threads and shutdown.
#include "Server.hpp"

#include "Connection.hpp"

#include <csignal>
#include <thread>

namespace hwt::appserver {

Server::Server(const ServerConfig &config, CallHandler &handler, CallLog &log)
    : acceptor_(io_), signals_(io_, SIGTERM, SIGINT), shared_{config, handler, log}
{
    asio::error_code ec;
    auto address = asio::ip::make_address(config.listen, ec);
    if (ec) throw ConfigError("listen = " + config.listen + " is not an IP address");
    asio::ip::tcp::endpoint ep(address, config.port);
    acceptor_.open(ep.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw ConfigError("Cannot listen on " + config.listen + ":" + std::to_string(config.port) + ": " + ec.message());
    port_ = acceptor_.local_endpoint().port();
}

Server::~Server() = default;

void Server::accept()
{
    acceptor_.async_accept(asio::make_strand(io_), [this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        if (!acceptor_.is_open()) return;
        if (!ec) {
            if (shared_.connections.load() >= shared_.config.maxConnections) {
                asio::error_code ignored;
                socket.close(ignored); // too many: the client sees the connection closed
            } else {
                std::make_shared<Connection>(std::move(socket), shared_)->start();
            }
        }
        accept();
    });
}

void Server::stop()
{
    asio::post(io_, [this] {
        asio::error_code ignored;
        acceptor_.close(ignored);
        signals_.cancel(ignored);
        io_.stop();
    });
}

void Server::run()
{
    signals_.async_wait([this](const asio::error_code &ec, int sig) {
        if (ec) return;
        shared_.log.note(std::string("stopping on signal ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
        stop();
    });
    accept();
    std::vector<std::thread> threads;
    for (int i = 1; i < shared_.config.workers; ++i) threads.emplace_back([this] { io_.run(); });
    io_.run();
    for (std::thread &t : threads) t.join();
}

} // namespace hwt::appserver
