// Support.hpp — helpers for tests that need real files, databases and a
// real application server.
//
// Typical integration test:
//
//   hwt::test::TempDir dir;
//   auto company = hwt::test::makeDemoCompany(dir.path(), "DEMO", 50, 7, "202601");
//   auto rights  = hwt::test::makeRightsDb(dir.file("rights.sqlite"),
//                                          {{"ADMIN", "管理员", true, true}});
//   hwt::test::AppServerProcess server({.dir = dir.path(), .rights = rights,
//                                       .databases = {{"DEMO", company}}});
//   hwt::test::writeClientIni(appRoot, server.port(), server.guid());
//
// Everything throws std::runtime_error with the reason when it cannot do
// its job, so a broken fixture fails the test with a readable message.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/test/TempDir.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace hwt::test {

// Writes `text` to `path`, creating parent folders.
void writeFile(const std::string &path, const std::string &text);
std::string readFile(const std::string &path);

// Creates a new SQLite file at `path` (replacing one) and runs `sql` on it
// (several statements allowed). Returns `path`.
std::string makeSqliteDb(const std::string &path, const std::string &sql);
// Runs `sql` on an existing SQLite file.
void runSql(const std::string &path, const std::string &sql);
// First column of the first row of a query, as text ("" when no row).
std::string queryScalar(const std::string &path, const std::string &sql);

// The company schema with no rows, at <dir>/<dbName>.sqlite: for fixtures
// that insert exactly the rows a test needs. Returns the path.
std::string makeEmptyCompany(const std::string &dir, const std::string &dbName);
// The deterministic demo company (suite/demodb) at <dir>/<dbName>.sqlite:
// `employees` employees, schedule month `month` (yyyymm; "" = current).
std::string makeDemoCompany(const std::string &dir, const std::string &dbName, int employees, uint64_t seed,
                            const std::string &month = "");

// Users and their right to design, for the users-and-rights database.
struct UserFixture {
    std::string id;
    std::string name;
    bool active = true;
    bool design = false;
};
// Creates the users-and-rights database at `path`; every user gets the
// design flag given on all programs. Returns `path`.
std::string makeRightsDb(const std::string &path, const std::vector<UserFixture> &users);

// <appRoot>/c_dsbin/HWTClient.Ini with [ServerInformation] ComputerName =
// 127.0.0.1, ServerGUID and ServerPort.
void writeClientIni(const std::string &appRoot, int port, const std::string &guid);

inline constexpr const char *kTestServerGuid = "{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}";

// A running hwt-appserver (the one of this build) on a free loopback port.
// Every call's user (element 0 of the user information) must be an active
// user of the rights database, GetDataSet included: add the test's user
// with makeRightsDb. The server's log (one line per call) is at logPath().
// The constructor writes <dir>/appserver.ini, starts the server, and returns
// once it accepts connections; the destructor stops it with SIGTERM (and
// SIGKILL if it does not exit within 5 seconds).
class AppServerProcess {
public:
    struct Options {
        std::string dir = {};                                          // config, port file and log go here
        std::string rights = {};                                       // users-and-rights database
        std::vector<std::pair<std::string, std::string>> databases = {}; // name -> SQLite file
        std::string guid = kTestServerGuid;
        int workers = 4;
        std::string extraServerLines = {};                             // more "key = value" lines for [server]
        // "sqlite" or "postgresql"; empty: $HWT_TEST_BACKEND, else sqlite.
        // With postgresql every file of `databases` is copied into a schema
        // of its own on the throwaway cluster (pgClusterConninfo()) and
        // served from there; the schemas go when the process object goes.
        std::string backend = {};
    };
    explicit AppServerProcess(Options options);
    ~AppServerProcess();
    AppServerProcess(const AppServerProcess &) = delete;
    AppServerProcess &operator=(const AppServerProcess &) = delete;

    int port() const noexcept { return port_; }
    const std::string &guid() const noexcept { return options_.guid; }
    pid_t pid() const noexcept { return pid_; }
    const std::string &logPath() const noexcept { return logPath_; }
    std::string log() const { return readFile(logPath_); }
    // SIGKILL, for tests of a server that dies mid-call.
    void kill();
    // SIGTERM and wait; returns the exit status (as from waitpid), or -1.
    int stop();
    bool running() const noexcept { return pid_ > 0; }
    const std::string &backend() const noexcept { return options_.backend; }
    // The schema that serves database `name` (postgresql), else "".
    std::string pgSchema(const std::string &name) const;

private:
    Options options_;
    std::vector<std::pair<std::string, std::string>> pgSchemas_; // name -> schema
    std::string logPath_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Admin connection info of the throwaway PostgreSQL cluster the tests run
// against: the file "conninfo" in the folder $HWT_PG_CLUSTER, which
// scripts/pg-test-cluster writes. Empty when the variable is not set.
std::string pgClusterConninfo();

// Path of the hwt-appserver executable of this build.
const char *appServerPath();

// One GetDataSet call as the module makes it: connect when not connected,
// invoke with [user, 1, sql, "", ""], disconnect after a reply. Returns the
// data packet; `further` receives the fourth argument when given. A failure
// throws and leaves the connection as the remote layer left it.
Variant getDataSet(remote::SocketConnection &sc, const std::string &user, const std::string &sql,
                   Variant *further = nullptr);

} // namespace hwt::test
