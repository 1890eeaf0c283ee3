// Loopback.hpp — a loopback port on which nothing listens, for the window
// tests and benchmarks whose start-up must meet no server: pointed there,
// the connection is refused at once instead of waiting for a time-out.
// Header only, so targets that do not link hwt_testsupport (it starts the
// application server) can use it by adding tests/support/include.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hwt::test {

// A port on which nothing listens: bound, then released.
inline int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

} // namespace hwt::test
