// Server.hpp — the TCP side of hwt-appserver: acceptor, connections, workers.
//
// One io_context is run by `workers` threads. Each connection lives on its
// own strand and has at most one operation outstanding: read a frame, run
// the call (on the worker thread that read it), write the reply, read the
// next. So up to `workers` calls run at once and an idle client costs no
// thread. Every read and write is paired with a timer (asio has no I/O
// time limits of its own); when it fires the socket is closed.
//
// Stopping (SIGTERM, SIGINT): the acceptor closes, connections waiting for
// a request are closed, calls that are running finish and send their reply,
// then the workers return. A call still running after the time limit plus
// five seconds is abandoned.
//
// A bad frame (zero or oversized length) or a body that does not decode
// gets an error reply and the connection is closed: after it, the client
// and the server no longer agree on what comes next.
#pragma once

#include "CallHandler.hpp"
#include "CallLog.hpp"
#include "ServerConfig.hpp"

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace hwt::appserver {

class Connection;

class Server {
public:
    // Binds and listens; throws ConfigError naming the address when it cannot.
    Server(const ServerConfig &config, CallHandler &handler, CallLog &log);
    ~Server();

    uint16_t port() const noexcept { return port_; }
    // Runs until stop() or SIGTERM/SIGINT; returns once every worker is done.
    void run();
    void stop();

    struct Shared {
        const ServerConfig &config;
        CallHandler &handler;
        CallLog &log;
        std::atomic<int> connections{0};
        std::atomic<bool> stopping{false};
        std::mutex mutex; // guards live
        std::vector<std::weak_ptr<Connection>> live;
    };

private:
    void accept();
    void drain();

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::signal_set signals_;
    asio::steady_timer drainTimer_;
    std::chrono::steady_clock::time_point drainDeadline_;
    Shared shared_;
    uint16_t port_ = 0;
};

} // namespace hwt::appserver
