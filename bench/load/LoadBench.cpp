// bench_load — the application server under load and under faults, on both
// backends, over loopback.
//
//   bench_load [--clients 32] [--calls 500] [--employees 10000] [--repeat 5] [--workers 4]
//
// Sets up a throwaway PostgreSQL cluster (scripts/pg-test-cluster), a demo
// company of --employees employees in SQLite and copied into PostgreSQL,
// and one hwt-appserver per backend. Then, for each backend:
//
//   load      --clients threads, each making --calls calls, each call on a
//             connection of its own as the module makes them: rights
//             queries, picker queries and roster statements for a small
//             range of employees. Prints calls per second, p50/p99 latency
//             and failures (goal: no failure).
//   roster    the whole roster statement (every employee) through the
//             server, median of --repeat runs. For PostgreSQL it is set
//             against psql (unaligned output, the cheapest it writes)
//             running the same rewritten statement into /dev/null in the
//             same run, connection included on both sides (goal: at most
//             1.5x).
//   faults    a client that connects and sends nothing, a client that sends
//             half a frame and vanishes (other calls must not notice), and,
//             for PostgreSQL, the database server restarted during a run:
//             calls in flight fail with a clear error, later calls succeed.
//
// Nothing is asserted: the figures are printed. Exit status 1 only when
// the set-up fails.
#include "PgCompany.hpp"
#include "PgDialect.hpp"
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/test/Statements.hpp"
#include "hwt/test/Support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace hwt;
using namespace hwt::remote;
using hwt::test::AppServerProcess;
using Clock = std::chrono::steady_clock;

namespace {

std::string rosterSql(const std::string &db, const std::string &extra)
{
    return hwt::test::rosterSql(db, " WHERE (MH011 BETWEEN '19990101' AND '20991231') and (MH017='Y' OR  (MH017='V' AND MH018>='20991231'))" +
                                        extra + " ORDER BY SI0  ");
}

std::string pad6(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", v);
    return buf;
}

// One call on a connection of its own, as the module makes it.
void oneCall(int port, int kind, int seed, int employees)
{
    SocketConnection sc;
    sc.setAddress("127.0.0.1");
    sc.setPort(port);
    sc.setServerGUID(hwt::test::kTestServerGuid);
    const std::string user = seed % 2 ? "ADMIN" : "HR01";
    Variant info = Variant::arrayOf({Variant(user), Variant("测试"), Variant("REDO13")});
    sc.setConnected(true);
    if (kind < 3) {
        Variant params = Variant::arrayOf({Variant(user), Variant("HOST3"), Variant("REDO13"), Variant("DEMO")});
        Variant reply;
        sc.appServer().invoke("GetUserProgramLevel", {&info, &params, &reply});
    } else {
        static const char *pickers[] = {"select distinct TOP 10 MG001,MG002 FROM DEMO.dbo.PALMG",
                                        "select distinct TOP 10 MA001,MA002 FROM DEMO.dbo.ADMMA",
                                        "select distinct TOP 10 MH001,MH002 FROM DEMO.dbo.PALMH",
                                        "select distinct TOP 10 MD001,MD002 FROM DEMO.dbo.PALMD"};
        std::string sql;
        if (kind < 7) {
            sql = pickers[seed % 4];
        } else {
            int from = 1 + (seed * 7919) % std::max(1, employees - 20);
            sql = rosterSql("DEMO", " AND (MH001 BETWEEN '" + pad6(from) + "' AND '" + pad6(from + 19) + "')");
        }
        Variant params = Variant::arrayOf({Variant(user), Variant(int32_t(1)), Variant(sql + "  "), Variant(""), Variant("")});
        Variant data, extra;
        sc.appServer().invoke("GetDataSet", {&info, &params, &data, &extra});
    }
    sc.setConnected(false);
}

struct LoadFigures {
    double seconds = 0;
    uint64_t calls = 0, failures = 0;
    double p50 = 0, p99 = 0;
    std::string firstError;
};

LoadFigures runLoad(int port, int clients, int calls, int employees, const std::function<void()> &during = {})
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<uint64_t> failures{0};
    std::mutex errorMutex;
    std::string firstError;
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            auto &mine = latencies[static_cast<size_t>(t)];
            mine.reserve(static_cast<size_t>(calls));
            for (int i = 0; i < calls; ++i) {
                auto s = Clock::now();
                try {
                    oneCall(port, (i + t) % 10, t * 1000 + i, employees);
                } catch (const std::exception &e) {
                    ++failures;
                    std::lock_guard<std::mutex> lock(errorMutex);
                    if (firstError.empty()) firstError = e.what();
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
            }
        });
    }
    if (during) during();
    for (auto &th : threads) th.join();
    LoadFigures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::vector<double> all;
    for (auto &v : latencies) all.insert(all.end(), v.begin(), v.end());
    std::sort(all.begin(), all.end());
    f.calls = all.size();
    f.failures = failures.load();
    if (!all.empty()) {
        f.p50 = all[all.size() / 2];
        f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    f.firstError = firstError;
    return f;
}

void printLoad(const char *label, const LoadFigures &f)
{
    std::printf("  %-34s %7.0f calls/s  p50 %6.2f ms  p99 %7.2f ms  %llu calls, %llu failures\n", label,
                f.seconds > 0 ? static_cast<double>(f.calls) / f.seconds : 0.0, f.p50, f.p99,
                static_cast<unsigned long long>(f.calls), static_cast<unsigned long long>(f.failures));
    if (!f.firstError.empty()) std::printf("    first failure: %s\n", f.firstError.c_str());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timeRosterCall(int port, const std::string &sql, uint64_t &rows)
{
    SocketConnection sc;
    sc.setAddress("127.0.0.1");
    sc.setPort(port);
    sc.setServerGUID(hwt::test::kTestServerGuid);
    Variant extra;
    auto s = Clock::now();
    hwt::test::getDataSet(sc, "ADMIN", sql, &extra);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - s).count();
    rows = static_cast<uint64_t>(extra.isEmpty() ? 0 : extra.toInt64());
    return ms;
}

int connectRaw(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits until the server closes a connection on which nothing more comes;
// returns the seconds waited.
double secondsUntilClosed(int fd, int limitSeconds)
{
    timeval tv{limitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto s = Clock::now();
    char buf[256];
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
    return std::chrono::duration<double>(Clock::now() - s).count();
}

std::string psqlPath()
{
    for (const char *p : {"/usr/bin/psql", "/usr/lib/postgresql/15/bin/psql", "/usr/local/bin/psql"})
        if (::access(p, X_OK) == 0) return p;
    return "psql";
}

std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

} // namespace

int main(int argc, char **argv)
{
    int clients = 32, calls = 500, employees = 10000, repeat = 5, workers = 4;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        int v = std::atoi(argv[i + 1]);
        if (a == "--clients") clients = std::clamp(v, 1, 256);
        else if (a == "--calls") calls = std::clamp(v, 1, 100000);
        else if (a == "--employees") employees = std::clamp(v, 20, 200000);
        else if (a == "--repeat") repeat = std::clamp(v, 1, 50);
        else if (a == "--workers") workers = std::clamp(v, 1, 64);
        else {
            std::fprintf(stderr, "usage: bench_load [--clients N] [--calls N] [--employees N] [--repeat N] [--workers N]\n");
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    try {
        hwt::test::TempDir dir;
        const std::string script = HWT_PG_CLUSTER_SCRIPT;
        const std::string cluster = dir.file("cluster");
        auto clusterCmd = [&](const char *what) {
            return std::system((script + " " + what + " " + cluster + " >/dev/null").c_str());
        };
        if (clusterCmd("start") != 0) throw std::runtime_error("cannot start a PostgreSQL cluster with " + script);
        struct Remove {
            std::function<int(const char *)> cmd;
            ~Remove() { cmd("remove"); }
        } removeCluster{clusterCmd};
        ::setenv("HWT_PG_CLUSTER", cluster.c_str(), 1);

        std::printf("bench_load: %d clients x %d calls, company of %d employees, %d server workers\n", clients, calls, employees, workers);
        auto t0 = Clock::now();
        std::string company = hwt::test::makeDemoCompany(dir.path(), "DEMO", employees, 42, "");
        std::string rights = hwt::test::makeRightsDb(dir.file("rights.sqlite"), {{"ADMIN", "管理员", true, true}, {"HR01", "人事", true, false}});
        hwt::test::TempDir sqliteDir, pgDir;
        const std::string serverLines = "max_connections = 1024\nio_timeout_ms = 3000\n";
        AppServerProcess sqlite({.dir = sqliteDir.path(), .rights = rights, .databases = {{"DEMO", company}}, .workers = workers,
                                 .extraServerLines = serverLines, .backend = "sqlite"});
        AppServerProcess pg({.dir = pgDir.path(), .rights = rights, .databases = {{"DEMO", company}}, .workers = workers,
                             .extraServerLines = serverLines, .backend = "postgresql"});
        std::printf("set-up (company, copy into PostgreSQL, two servers): %.1f s\n\n",
                    std::chrono::duration<double>(Clock::now() - t0).count());

        const std::string fullRoster = rosterSql("DEMO", "");
        for (AppServerProcess *server : {&sqlite, &pg}) {
            std::printf("== backend %s\n", server->backend().c_str());
            runLoad(server->port(), 4, 20, employees); // warm the pools and caches
            printLoad("load", runLoad(server->port(), clients, calls, employees));

            std::vector<double> times;
            uint64_t rows = 0;
            for (int i = 0; i < repeat; ++i) times.push_back(timeRosterCall(server->port(), fullRoster, rows));
            double serverMs = median(times);
            std::printf("  roster statement, whole company   %8.1f ms (median of %d, %llu rows)\n", serverMs, repeat,
                        static_cast<unsigned long long>(rows));
            if (server == &pg) {
                appserver::PgStatement st = appserver::rewriteForPostgres(fullRoster, {{"DEMO", pg.pgSchema("DEMO")}});
                std::string reader = demodb::readerConninfo(hwt::test::pgClusterConninfo(), "hwt_reader");
                std::string cmd = psqlPath() + " -X -q -A -t " + shellQuote(reader) + " -c 'BEGIN READ ONLY' -c " + shellQuote(st.sql) +
                                  " -c ROLLBACK -o /dev/null";
                std::vector<double> psql;
                for (int i = 0; i < repeat; ++i) {
                    auto s = Clock::now();
                    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("psql failed: " + cmd);
                    psql.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                }
                double psqlMs = median(psql);
                std::printf("  psql, same statement to /dev/null %8.1f ms (median of %d)\n", psqlMs, repeat);
                std::printf("  ratio server/psql                 %8.2fx (goal at most 1.5x)\n", serverMs / psqlMs);
            }

            // A client that connects and sends nothing, one that sends half
            // a frame and vanishes: the others do not notice.
            int silent = connectRaw(server->port());
            auto silentSince = Clock::now();
            int half = connectRaw(server->port());
            const uint8_t partial[] = {0, 0, 1, 0, 0x84, 0xa1, 'v', 1};
            if (half >= 0) {
                ::send(half, partial, sizeof partial, MSG_NOSIGNAL);
                ::close(half);
            }
            printLoad("load beside idle and broken clients", runLoad(server->port(), 8, 50, employees));
            if (silent >= 0) {
                secondsUntilClosed(silent, 20);
                std::printf("  silent client closed by the server after %.1f s (io_timeout_ms = 3000)\n",
                            std::chrono::duration<double>(Clock::now() - silentSince).count());
                ::close(silent);
            }

            if (server == &pg) {
                // The database server restarted in the middle of a run.
                double downFor = 0;
                LoadFigures during = runLoad(server->port(), 8, 200, employees, [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    auto s = Clock::now();
                    clusterCmd("stop");
                    clusterCmd("start");
                    downFor = std::chrono::duration<double>(Clock::now() - s).count();
                });
                std::printf("  database server restarted during a run (down %.1f s):\n", downFor);
                printLoad("  calls around the restart", during);
                printLoad("  calls after the restart", runLoad(server->port(), 8, 50, employees));
            }
            std::printf("\n");
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
