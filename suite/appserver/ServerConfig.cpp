// ServerConfig.cpp — INI reader for the server settings (ServerConfig.hpp).
#include "ServerConfig.hpp"

#include "SqlRewriter.hpp"
#include "hwt/remote/SocketConnection.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace hwt::appserver {

namespace {

// Trims spaces, tabs, CR and LF at both ends, so the CR of a CRLF file goes. A line of only blanks
// becomes empty.
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Changes ASCII letters only; bytes above 127 stay as they are.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Empty and absolute paths are kept. Example: baseDir "/etc/hwt" and "data/DEMO.sqlite" give
// "/etc/hwt/data/DEMO.sqlite".
std::string resolve(const std::string &baseDir, const std::string &p)
{
    if (p.empty() || p.front() == '/' || baseDir.empty()) return p;
    return baseDir + "/" + p;
}

// Accepts 1 to 64 letters, digits or '_' that do not start with a digit. "DEMO_2" passes, while
// "2DEMO" and "DEMO-2" fail.
bool plainName(const std::string &s)
{
    if (s.empty() || s.size() > 64 || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace

ServerConfig ServerConfig::load(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("Cannot read the config file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string dir;
    size_t slash = path.rfind('/');
    // "/app.ini" gives "/" (a slash at index 0 is kept), "conf/app.ini" gives "conf", and
    // "app.ini" gives ".".
    if (slash != std::string::npos) dir = path.substr(0, slash == 0 ? 1 : slash);
    else dir = ".";
    return parse(ss.str(), dir, path);
}

ServerConfig ServerConfig::parse(const std::string &text, const std::string &baseDir, const std::string &origin)
{
    ServerConfig cfg;
    std::istringstream in(text);
    std::string line, section;
    DatabaseConfig *db = nullptr;
    int lineNo = 0;
    // Throws every time, prefixing the origin and the current line number.
    auto fail = [&](const std::string &what) { throw ConfigError(origin + ":" + std::to_string(lineNo) + ": " + what); };
    // from_chars must consume the whole value, so "12ms", "-1", "+5" and "" all fail. Both bounds
    // are inclusive.
    auto number = [&](const std::string &key, const std::string &v, uint64_t lo, uint64_t hi) {
        uint64_t out = 0;
        auto r = std::from_chars(v.data(), v.data() + v.size(), out);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || out < lo || out > hi)
            fail(key + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return out;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // A UTF-8 byte order mark is stripped from the first line only.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // Example: "[ Database Demo ]" gives the name "Database Demo", which matches "database "
        // case-insensitively, and the database "Demo". "[database]" has no name after the space
        // and is an unknown section.
        if (line.front() == '[') {
            if (line.back() != ']') fail("a section header must end with ']'");
            std::string name = trim(line.substr(1, line.size() - 2));
            std::string lname = lower(name);
            // Resetting db on every header keeps the pointer taken at 480 valid: a later push_back
            // may move the vector, but by then db has been cleared or replaced.
            db = nullptr;
            if (lname == "server") {
                section = "server";
            } else if (lname.rfind("database ", 0) == 0) {
                std::string dbName = trim(name.substr(9));
                if (!plainName(dbName))
                    fail("database name \"" + dbName + "\" must be letters, digits and '_' (at most 64)");
                for (const DatabaseConfig &d : cfg.databases)
                    if (upperAscii(d.name) == upperAscii(dbName)) fail("database " + dbName + " is listed twice");
                cfg.databases.push_back(DatabaseConfig{dbName, "", {}, ""});
                db = &cfg.databases.back();
                section = "database";
            } else {
                fail("unknown section [" + name + "]");
            }
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) fail("expected key = value");
        std::string key = lower(trim(line.substr(0, eq)));
        std::string value = trim(line.substr(eq + 1));
        // One pair of enclosing double quotes is removed; a lone '"' stays.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (section == "server") {
            if (key == "listen") cfg.listen = value;
            else if (key == "port") cfg.port = static_cast<uint16_t>(number(key, value, 0, 65535));
            else if (key == "guid") cfg.guid = value;
            else if (key == "workers") cfg.workers = static_cast<int>(number(key, value, 1, 256));
            else if (key == "max_connections") cfg.maxConnections = static_cast<int>(number(key, value, 1, 100000));
            else if (key == "time_limit_ms") cfg.timeLimit = std::chrono::milliseconds(number(key, value, 1, 86400000));
            else if (key == "max_rows") cfg.maxRows = number(key, value, 1, 4000000000ull);
            else if (key == "max_result_bytes") cfg.maxResultBytes = number(key, value, 1024, 4000000000ull);
            else if (key == "max_message_bytes") cfg.maxMessageBytes = static_cast<uint32_t>(number(key, value, 1024, 4000000000ull));
            else if (key == "io_timeout_ms") cfg.ioTimeout = std::chrono::milliseconds(number(key, value, 1, 86400000));
            else if (key == "rights") cfg.rightsPath = resolve(baseDir, value);
            else if (key == "log") cfg.logPath = value == "-" ? value : resolve(baseDir, value);
            else if (key == "port_file") cfg.portFile = value.empty() ? value : resolve(baseDir, value);
            else fail("unknown key \"" + key + "\" in [server]");
        } else if (section == "database" && db) {
            // The type is lower-cased. Any other key, such as conninfo or pool_size, is kept in
            // options under its lower-case name with its value unchanged.
            if (key == "type") db->type = lower(value);
            else if (key == "path") db->path = resolve(baseDir, value);
            else db->options[key] = value;
        } else {
            // Reached by a key that comes before any section header.
            fail("a key outside of any section");
        }
    }
    lineNo = 0;
    if (cfg.guid.empty()) fail("[server] guid is missing");
    if (!remote::isRegistryGuid(cfg.guid)) fail("[server] guid \"" + cfg.guid + "\" is not of the form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    if (cfg.rightsPath.empty()) fail("[server] rights is missing");
    if (cfg.databases.empty()) fail("no [database NAME] section");
    for (const DatabaseConfig &d : cfg.databases) {
        if (d.type.empty()) fail("database " + d.name + " has no type");
        if (d.type == "sqlite" && d.path.empty()) fail("database " + d.name + " (sqlite) has no path");
    }
    // The result must fit in a message with room for the other arguments.
    if (cfg.maxResultBytes + 4096 > cfg.maxMessageBytes) cfg.maxResultBytes = cfg.maxMessageBytes > 8192 ? cfg.maxMessageBytes - 4096 : 1024;
    return cfg;
}

} // namespace hwt::appserver
