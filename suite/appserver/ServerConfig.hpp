// ServerConfig.hpp — the settings of hwt-appserver, read from an INI file.
//
//   [server]
//   listen = 127.0.0.1          ; address to bind; loopback unless told otherwise
//   port = 211                  ; 0 picks a free port (see port_file)
//   guid = {....}               ; class GUID of the served server object
//   workers = 4                 ; threads that run calls
//   max_connections = 256
//   time_limit_ms = 30000       ; longest a statement may run
//   max_rows = 2000000          ; largest result, in rows ...
//   max_result_bytes = 268435456 ; ... and in packet bytes
//   max_message_bytes = 268435456 ; largest frame in either direction
//   io_timeout_ms = 120000      ; longest wait for a client's bytes
//   rights = rights.sqlite      ; users-and-rights database
//   log = -                     ; call log: "-" for standard error, or a file
//   port_file =                 ; when set, the bound port is written there
//
//   [database DEMO]             ; one section per company database
//   type = sqlite               ; sqlite, or postgresql (PostgresBackend.hpp)
//   path = data/DEMO.sqlite
//
// Relative paths are taken from the folder of the config file. Lines
// starting with ';' or '#' are comments; names are case-insensitive. An
// unknown key, a bad number or a database name that is not a plain name
// (letters, digits, '_') is an error that names the line, so a typo does
// not silently fall back to a default.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace hwt::appserver {

class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DatabaseConfig {
    std::string name;                            // as clients write it
    std::string type;                            // "sqlite", ...
    std::map<std::string, std::string> options; // the section's other keys, lower-case names
    std::string path;                            // absolute, for file backends
};

struct ServerConfig {
    std::string listen = "127.0.0.1";
    uint16_t port = 211;
    std::string guid;
    int workers = 4;
    int maxConnections = 256;
    std::chrono::milliseconds timeLimit{30000};
    uint64_t maxRows = 2000000;
    uint64_t maxResultBytes = 256ull << 20;
    uint32_t maxMessageBytes = 256u << 20;
    std::chrono::milliseconds ioTimeout{120000};
    std::string rightsPath;
    std::string logPath = "-";
    std::string portFile;
    std::vector<DatabaseConfig> databases;

    static ServerConfig load(const std::string &path);
    static ServerConfig parse(const std::string &text, const std::string &baseDir, const std::string &origin);
};

} // namespace hwt::appserver
