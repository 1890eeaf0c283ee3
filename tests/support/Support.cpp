// Support.cpp — temporary folders, fixture databases, a real server process.
#include "hwt/test/Support.hpp"

#include "DemoCompany.hpp"
#include "PgCompany.hpp"

#include <sqlite3.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hwt::test {

namespace fs = std::filesystem;

// Creates any missing parent folders first, so fixtures can name nested paths. The file is
// truncated and written in binary mode, so CRLF text stays exactly as given. A failed open or
// write only shows as the stream's failure state, which is checked after the write.
void writeFile(const std::string &path, const std::string &text)
{
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("Cannot write " + path);
}

// Returns an empty string when the file cannot be opened. Callers that poll for a file, like the
// port-file wait below, therefore treat "not there yet" and "empty" alike.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

namespace {

// Opens with the caller's flags and runs every statement in sql through sqlite3_exec. The handle
// is closed before any throw, so no connection outlives a failure. The error text is copied before
// sqlite3_free releases it.
void exec(const std::string &path, const std::string &sql, int flags)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // A null db after a failed open means no handle could be allocated. Otherwise the handle
        // carries the error message and must still be closed.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("Cannot open " + path + ": " + msg);
    }
    char *err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("SQL failed on " + path + ": " + msg);
}

} // namespace

// Removes any old file first, ignoring errors such as "does not exist", so the SQL always runs on
// an empty database that SQLITE_OPEN_CREATE then makes.
std::string makeSqliteDb(const std::string &path, const std::string &sql)
{
    std::error_code ec;
    fs::remove(path, ec);
    exec(path, sql, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    return path;
}

// Without SQLITE_OPEN_CREATE, a missing file fails to open instead of being created empty.
void runSql(const std::string &path, const std::string &sql) { exec(path, sql, SQLITE_OPEN_READWRITE); }

// Opens read-only and reads only the first column of the first row. No row, or a NULL value, gives
// "".
std::string queryScalar(const std::string &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("Cannot open " + path);
    }
    sqlite3_stmt *st = nullptr;
    std::string out;
    // A length of -1 reads the text up to its terminating zero, and only the first statement in
    // sql is prepared.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error("SQL failed on " + path + ": " + msg);
    }
    // sqlite3_column_text returns null for a NULL column, so it is checked before copying.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

std::string makeEmptyCompany(const std::string &dir, const std::string &dbName)
{
    // The folder is made here because makeSqliteDb only creates the file itself.
    fs::create_directories(dir);
    return makeSqliteDb(dir + "/" + dbName + ".sqlite", demodb::companySchemaSql());
}

std::string makeDemoCompany(const std::string &dir, const std::string &dbName, int employees, uint64_t seed,
                            const std::string &month)
{
    demodb::DemoOptions o;
    o.dir = dir;
    o.name = dbName;
    o.employees = employees;
    o.seed = seed;
    o.month = month;
    return demodb::makeDemoCompany(o);
}

std::string makeRightsDb(const std::string &path, const std::vector<UserFixture> &users)
{
    std::vector<demodb::DemoUser> list;
    // Each fixture maps to demodb::DemoUser by field order: id, name, active, design.
    for (const UserFixture &u : users) list.push_back({u.id, u.name, u.active, u.design});
    demodb::makeRightsDatabase(path, list);
    return path;
}

void writeClientIni(const std::string &appRoot, int port, const std::string &guid)
{
    // Lines end in CRLF. The address is always loopback, the same address AppServerProcess writes
    // as the server's listen address.
    writeFile(appRoot + "/c_dsbin/HWTClient.Ini", "[ServerInformation]\r\nComputerName=127.0.0.1\r\nServerGUID=" + guid +
                                                      "\r\nServerPort=" + std::to_string(port) + "\r\n");
}

const char *appServerPath() { return HWT_APPSERVER_PATH; }

namespace {

bool accepts(int port)
{
    // SOCK_CLOEXEC keeps this probe descriptor out of the server child, which replaces itself with
    // execl.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

} // namespace

AppServerProcess::AppServerProcess(Options options) : options_(std::move(options))
{
    if (options_.dir.empty()) throw std::runtime_error("AppServerProcess needs a folder");
    std::string config = options_.dir + "/appserver.ini";
    std::string portFile = options_.dir + "/appserver.port";
    logPath_ = options_.dir + "/appserver.log";
    std::error_code ec;
    // A port file left by an earlier server in the same folder is removed, so its stale port is
    // never read as this server's.
    fs::remove(portFile, ec);
    // port = 0 lets the server pick a free port. It reports that port through port_file, which the
    // wait loop below reads.
    std::string text = "[server]\nlisten = 127.0.0.1\nport = 0\nguid = " + options_.guid +
                       "\nworkers = " + std::to_string(options_.workers) + "\nrights = " + options_.rights +
                       "\nlog = " + logPath_ + "\nport_file = " + portFile + "\n" + options_.extraServerLines + "\n";
    if (options_.backend.empty()) {
        const char *env = std::getenv("HWT_TEST_BACKEND");
        // The chosen backend is stored back into options_, so backend() reports what was actually
        // used.
        options_.backend = env && *env ? env : "sqlite";
    }
    if (options_.backend == "postgresql") {
        const std::string admin = pgClusterConninfo();
        if (admin.empty()) throw std::runtime_error("The postgresql backend needs $HWT_PG_CLUSTER (scripts/pg-test-cluster start DIR)");
        // One counter for every instance in the process; together with the pid it keeps schema
        // names apart across servers and concurrent test processes. For example, "DEMO" in process
        // 4321 for the first server becomes "demo_4321_1".
        static std::atomic<int> counter{0};
        for (const auto &[name, path] : options_.databases) {
            std::string schema;
            // Lower-cases ASCII A–Z only, by adding 32; every other byte is kept as is.
            for (char c : name) schema += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            schema += "_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
            demodb::copyCompanyToPostgres(path, {admin, schema, "hwt_reader"});
            // Recorded so that pgSchema can find the schema and the destructor can drop it.
            pgSchemas_.emplace_back(name, schema);
            text += "\n[database " + name + "]\ntype = postgresql\nconninfo = " + demodb::readerConninfo(admin, "hwt_reader") +
                    "\nschema = " + schema + "\n";
        }
    } else if (options_.backend == "sqlite") {
        for (const auto &[name, path] : options_.databases)
            text += "\n[database " + name + "]\ntype = sqlite\npath = " + path + "\n";
    } else {
        throw std::runtime_error("Unknown test backend \"" + options_.backend + "\" (sqlite or postgresql)");
    }
    writeFile(config, text);

    // The child's stderr goes to this file, so start-up failures can be quoted in the exception.
    std::string errPath = options_.dir + "/appserver.stderr";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        FILE *err = std::freopen(errPath.c_str(), "w", stderr);
        (void)err;
        ::execl(appServerPath(), appServerPath(), "--config", config.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl failed. _Exit skips atexit handlers and static destructors, so the
        // forked copy of the test program does no cleanup of its own.
        std::_Exit(127);
    }
    // Polls every 20 ms for up to 30 s, which is about 1500 rounds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG this returns the pid only once the child has already exited. The child is
        // then reaped, so pid_ is cleared before throwing.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("hwt-appserver exited at start-up: " + readFile(errPath));
        }
        std::string p = readFile(portFile);
        // The trailing newline marks the file as completely written; a partial read is retried. A
        // successful connect is also required before returning.
        if (!p.empty() && p.back() == '\n') {
            port_ = std::atoi(p.c_str());
            if (port_ > 0 && accepts(port_)) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A constructor that throws gets no destructor call, so the child is killed and reaped here.
    kill();
    throw std::runtime_error("hwt-appserver did not start within 30 s: " + readFile(errPath));
}

AppServerProcess::~AppServerProcess()
{
    // The server is stopped first, so it no longer serves from the schemas when they are dropped.
    // Drop failures are swallowed, because a destructor must not throw.
    stop();
    for (const auto &[name, schema] : pgSchemas_) {
        try {
            demodb::dropPostgresSchema(pgClusterConninfo(), schema);
        } catch (const std::exception &) {
            // The cluster is thrown away at the end of the run anyway.
        }
    }
}

std::string AppServerProcess::pgSchema(const std::string &name) const
{
    // Linear search by name. The result is "" for an unknown name, and always "" under sqlite,
    // where pgSchemas_ stays empty.
    for (const auto &[n, schema] : pgSchemas_)
        if (n == name) return schema;
    return {};
}

std::string pgClusterConninfo()
{
    const char *dir = std::getenv("HWT_PG_CLUSTER");
    if (!dir || !*dir) return {};
    // A missing file gives "" through readFile. Trailing CR and LF are trimmed, so the text can be
    // used directly as connection info.
    std::string info = readFile(std::string(dir) + "/conninfo");
    while (!info.empty() && (info.back() == '\n' || info.back() == '\r')) info.pop_back();
    return info;
}

void AppServerProcess::kill()
{
    // Does nothing when no child is running. The blocking waitpid reaps the killed child, so no
    // zombie is left.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

int AppServerProcess::stop()
{
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // 500 polls of 10 ms give the server about 5 s to exit after SIGTERM. On exit the raw waitpid
    // status is returned; otherwise the child is SIGKILLed, reaped, and -1 is returned.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

Variant getDataSet(remote::SocketConnection &sc, const std::string &user, const std::string &sql, Variant *further)
{
    // info is [user, user, "REDO13"]; data and extra are output slots that invoke fills as the
    // third and fourth arguments.
    Variant info = Variant::arrayOf({Variant(user), Variant(user), Variant("REDO13")});
    Variant params = Variant::arrayOf({Variant(user), Variant(int32_t(1)), Variant(sql), Variant(""), Variant("")});
    Variant data, extra;
    if (!sc.connected()) sc.setConnected(true);
    sc.appServer().invoke("GetDataSet", {&info, &params, &data, &extra});
    // Runs only after invoke returns normally; if invoke throws, the connected flag is left as it
    // was.
    sc.setConnected(false);
    if (further) *further = std::move(extra);
    return data;
}

} // namespace hwt::test
