// hwt-appserver — the application server of the suite.
//
//   hwt-appserver --config appserver.ini
//
// Serves the server object of one class GUID over TCP (docs/protocol.md)
// with the company databases of the config. Exits 0 after SIGTERM or
// SIGINT, 2 on a bad command line or config, with the reason on stderr.
#include "CallHandler.hpp"
#include "CallLog.hpp"
#include "RightsStore.hpp"
#include "Server.hpp"
#include "ServerConfig.hpp"

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

using namespace hwt::appserver;

namespace {

void writePortFile(const std::string &path, uint16_t port)
{
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
        if (!out) throw ConfigError("Cannot write the port file " + path);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) throw ConfigError("Cannot write the port file " + path);
}

} // namespace

int main(int argc, char **argv)
{
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) configPath = argv[++i];
        else if (std::strncmp(argv[i], "--config=", 9) == 0) configPath = argv[i] + 9;
        else {
            std::fprintf(stderr, "usage: hwt-appserver --config FILE\n");
            return 2;
        }
    }
    if (configPath.empty()) {
        std::fprintf(stderr, "usage: hwt-appserver --config FILE\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A call builds its packet in a few buffers of up to tens of megabytes.
    // Left to the defaults, glibc maps each one fresh and unmaps it on free,
    // so every call pays the page faults again; keeping freed memory in the
    // heap lets the next call reuse pages that are already there.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    try {
        ServerConfig config = ServerConfig::load(configPath);
        CallLog log(config.logPath);
        RightsStore rights(config.rightsPath);
        CallHandler handler(config, rights, createBackends(config));
        Server server(config, handler, log);
        if (!config.portFile.empty()) writePortFile(config.portFile, server.port());
        log.note("hwt-appserver listening on " + config.listen + ":" + std::to_string(server.port()) + " with " +
                 std::to_string(config.databases.size()) + " database(s)");
        server.run();
        log.note("hwt-appserver stopped");
    } catch (const ConfigError &e) {
        std::fprintf(stderr, "hwt-appserver: %s\n", e.what());
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "hwt-appserver: %s\n", e.what());
        return 1;
    }
    return 0;
}
