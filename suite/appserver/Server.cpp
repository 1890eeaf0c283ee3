// Server.cpp — acceptor, worker threads and shutdown.
#include "Server.hpp"

#include "Connection.hpp"

#include <csignal>
#include <thread>

namespace hwt::appserver {

// The four empty braces start connections at 0, stopping at false, and the mutex and live list
// empty.
Server::Server(const ServerConfig &config, CallHandler &handler, CallLog &log)
    : acceptor_(io_), signals_(io_, SIGTERM, SIGINT), drainTimer_(io_), shared_{config, handler, log, {}, {}, {}, {}}
{
    asio::error_code ec;
    auto address = asio::ip::make_address(config.listen, ec);
    if (ec) throw ConfigError("listen = " + config.listen + " is not an IP address");
    asio::ip::tcp::endpoint ep(address, config.port);
    acceptor_.open(ep.protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec holds the first failure.
    // reuse_address lets a restarted server bind while old sockets of the port linger.
    if (!ec) acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw ConfigError("Cannot listen on " + config.listen + ":" + std::to_string(config.port) + ": " + ec.message());
    // The port is read back from the bound socket, so with port = 0 this is the port the system
    // picked.
    port_ = acceptor_.local_endpoint().port();
}

Server::~Server() = default;

void Server::accept()
{
    acceptor_.async_accept(asio::make_strand(io_), [this](const asio::error_code &ec, asio::ip::tcp::socket socket) {
        // After stop() closes the acceptor, the pending accept completes and returns here without
        // re-arming, which ends the accept loop.
        if (!acceptor_.is_open()) return;
        if (!ec) {
            // Over the limit, the socket is closed without any reply.
            if (shared_.connections.load() >= shared_.config.maxConnections) {
                asio::error_code ignored;
                socket.close(ignored); // too many: the client sees the connection closed
            } else {
                auto conn = std::make_shared<Connection>(std::move(socket), shared_);
                {
                    std::lock_guard<std::mutex> lock(shared_.mutex);
                    // Expired entries are pruned only when the list has more than 64 entries and
                    // more than twice the live count. Example: 40 connections with 81 entries
                    // prunes, but 40 with 70 entries does not.
                    if (shared_.live.size() > 64 && shared_.live.size() > 2 * static_cast<size_t>(shared_.connections.load()))
                        std::erase_if(shared_.live, [](const std::weak_ptr<Connection> &w) { return w.expired(); });
                    shared_.live.push_back(conn);
                }
                conn->start();
            }
        }
        // The accept is re-armed even after a failed accept, so one error does not stop new
        // connections.
        accept();
    });
}

void Server::stop()
{
    asio::post(io_, [this] {
        // The work is posted to io_, so stop() may be called from any thread. The exchange makes a
        // second call, from the signal or from a caller, do nothing.
        if (shared_.stopping.exchange(true)) return;
        asio::error_code ignored;
        acceptor_.close(ignored);
        signals_.cancel(ignored);
        // Strong references are taken under the lock and shutdown() runs outside it.
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard<std::mutex> lock(shared_.mutex);
            for (auto &w : shared_.live)
                if (auto c = w.lock()) open.push_back(std::move(c));
            shared_.live.clear();
        }
        for (auto &c : open) c->shutdown();
        // Example: time_limit_ms = 30000 gives a drain deadline 35 s from now.
        drainDeadline_ = std::chrono::steady_clock::now() + shared_.config.timeLimit + std::chrono::seconds(5);
        drain();
    });
}

// Polls until the last connection is gone (or the deadline passes): the
// worker threads then have nothing left to run and return.
void Server::drain()
{
    if (shared_.connections.load() == 0 || std::chrono::steady_clock::now() > drainDeadline_) {
        io_.stop();
        return;
    }
    drainTimer_.expires_after(std::chrono::milliseconds(20));
    drainTimer_.async_wait([this](const asio::error_code &ec) {
        if (!ec) drain();
    });
}

void Server::run()
{
    signals_.async_wait([this](const asio::error_code &ec, int sig) {
        // ec is set when stop() cancels the wait, and then nothing is logged.
        if (ec) return;
        shared_.log.note(std::string("stopping on signal ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
        stop();
    });
    accept();
    std::vector<std::thread> threads;
    // The calling thread runs io_ as well, so workers = 4 starts three extra threads.
    for (int i = 1; i < shared_.config.workers; ++i) threads.emplace_back([this] { io_.run(); });
    io_.run();
    for (std::thread &t : threads) t.join();
}

} // namespace hwt::appserver
