/*
 * Runs a loopback TCP server on a background thread that decodes each framed request, records it,
 * and writes back the framed reply the handler returns. The constructor binds the socket and
 * starts the thread. serve accepts one connection at a time and hands it to serveConnection. The
 * destructor stops both loops. connections() and requests() read their values under the same mutex
 * the thread writes them with.
 */
#include "ScriptedServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace hwt::remote;

ScriptedServer::ScriptedServer(Handler handler) : handler_(std::move(handler))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Left zeroed, the port is 0, so bind takes a free port, which getsockname then reports.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listenFd_, 8);
    thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer()
{
    // Both loops poll with a 50 ms timeout and re-check stop_, so join returns within about one
    // timeout even while a client stays connected.
    stop_ = true;
    thread_.join();
    ::close(listenFd_);
}

int ScriptedServer::connections() const
{
    std::lock_guard<std::mutex> g(lock_);
    return connections_;
}

std::vector<Request> ScriptedServer::requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void ScriptedServer::serve()
{
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        {
            std::lock_guard<std::mutex> g(lock_);
            ++connections_;
        }
        serveConnection(fd);
        ::close(fd);
    }
}

// One client at a time is all the data module ever opens.
void ScriptedServer::serveConnection(int fd)
{
    FrameDecoder decoder(64u * 1024 * 1024);
    uint8_t buffer[4096];
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A zero or negative recv means the peer closed or failed; serve then closes the socket
        // and waits for the next connection.
        if (n <= 0) return;
        decoder.feed(buffer, size_t(n));
        std::vector<uint8_t> body;
        // One recv can carry several frames or only part of one; the decoder keeps partial data,
        // and every complete frame gets its own reply, in arrival order.
        while (decoder.next(body) == FrameStatus::Complete) {
            Request request = decodeRequest(body.data(), body.size());
            {
                std::lock_guard<std::mutex> g(lock_);
                requests_.push_back(request);
            }
            const std::vector<uint8_t> frame = frameOf(encodeReply(handler_(request)));
            size_t sent = 0;
            while (sent < frame.size()) {
                const ssize_t w = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
                if (w <= 0) return;
                sent += size_t(w);
            }
        }
    }
}
