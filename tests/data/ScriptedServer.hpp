// ScriptedServer.hpp — an application server that answers from a script.
//
// The real server cannot send a malformed rights reply or fail on demand;
// this one speaks the same wire protocol on a loopback port and hands every
// request to the test's function, recording what arrived and how many
// connections were opened, so the data module's call pattern shows.
#pragma once

#include "hwt/remote/WireMessage.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ScriptedServer {
public:
    using Handler = std::function<hwt::remote::Reply(const hwt::remote::Request &)>;
    explicit ScriptedServer(Handler handler);
    ~ScriptedServer();

    int port() const noexcept { return port_; }
    int connections() const;
    std::vector<hwt::remote::Request> requests() const;

private:
    void serve();
    void serveConnection(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    int connections_ = 0;
    std::vector<hwt::remote::Request> requests_;
    std::thread thread_;
};
