// RosterLoadBench.cpp — loading the roster from the application server.
//
// Measures, on a demo company of 100,000 employees made in a temporary
// folder:
//
//   client   from sending the roster statement (GetDataSet) to an open
//            client data set holding every row: the server's query, packet
//            encoding, transfer, decoding into the data set;
//   baseline the sqlite3 command line running the same statement, as the
//            server rewrites it, over the same file into /dev/null.
//
// The ratio client/baseline is the figure to watch (goal: at most 1.5). On a
// shared machine wall time swings with the neighbours' load, so the CPU time
// of the whole path (server and client processes) is printed against the
// command line's CPU time as well. The
// baseline statement has no hwt_single() wrapper: the command line does not
// know our function, and the wrapper costs one aggregate step per employee.
// The client runs in a process of its own (this program started again with
// --client) so its peak memory is its own, not the data generator's.
//
// Usage: bench_roster_load [employees]   (default 100000). Exits 0.
#include "SqlRewriter.hpp"
#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/test/Statements.hpp"
#include "hwt/test/Support.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace hwt;
using Clock = std::chrono::steady_clock;

namespace {

std::string rosterSql(const std::string &db)
{
    return hwt::test::rosterSql(db, " WHERE (MH011 BETWEEN '19990101' AND '20991231')"
                                    " ORDER BY SI0  ");
}

double cpuSeconds(const rusage &ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// utime + stime of another process, from /proc.
double processCpu(pid_t pid)
{
    std::string stat = hwt::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> f;
    size_t p = close + 2;
    while (p < stat.size()) {
        size_t q = stat.find(' ', p);
        if (q == std::string::npos) q = stat.size();
        f.push_back(stat.substr(p, q - p));
        p = q + 1;
    }
    // Fields after the name: state is f[0]; utime and stime are f[11], f[12].
    if (f.size() < 13) return 0;
    return double(std::stoll(f[11]) + std::stoll(f[12])) / double(sysconf(_SC_CLK_TCK));
}

// The client side, in its own process: prints "<seconds> <rows> <peak KiB> <cpu per call>".
int runClient(int port, const char *guid)
{
    remote::SocketConnection sc;
    sc.setAddress("127.0.0.1");
    sc.setPort(port);
    sc.setServerGUID(guid);
    double best = 1e30;
    int rows = 0;
    for (int run = 0; run < 3; ++run) {
        remote::ClientDataSet ds("cdsResu1");
        auto start = Clock::now();
        Variant data = hwt::test::getDataSet(sc, "ADMIN", rosterSql("DEMO"));
        ds.appendData(data, true);
        data.clear();
        ds.setIndexFieldNames("SI0");
        ds.first();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        rows = ds.recordCount();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%f %d %ld %f\n", best, rows, ru.ru_maxrss, cpuSeconds(ru) / 3);
    return 0;
}

double timeCli(const std::string &company, const std::string &sql, double &cpuPerRun)
{
    std::string script = "ATTACH '" + company + "' AS DEMO;\n" + sql + ";\n";
    std::string scriptPath = company + ".bench.sql";
    hwt::test::writeFile(scriptPath, script);
    std::string cmd = std::string(HWT_SQLITE3_CLI) + " -readonly :memory: < '" + scriptPath + "' > /dev/null";
    double best = 1e30;
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        int rc = std::system(cmd.c_str());
        double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (rc != 0) {
            std::printf("roster-load: the sqlite3 command line failed (exit %d); baseline not measured\n", rc);
            return 0;
        }
        best = std::min(best, s);
    }
    getrusage(RUSAGE_CHILDREN, &after);
    cpuPerRun = (cpuSeconds(after) - cpuSeconds(before)) / 3;
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--client") == 0) return runClient(std::atoi(argv[2]), argv[3]);
    int employees = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (employees <= 0) employees = 100000;
    try {
        hwt::test::TempDir dir;
        auto t0 = Clock::now();
        std::string company = hwt::test::makeDemoCompany(dir.path(), "DEMO", employees, 42);
        std::string rights = hwt::test::makeRightsDb(dir.file("rights.sqlite"), {{"ADMIN", "bench", true, true}});
        std::printf("roster-load: %d employees generated in %.1f s\n", employees,
                    std::chrono::duration<double>(Clock::now() - t0).count());

        hwt::test::AppServerProcess server({.dir = dir.path(), .rights = rights, .databases = {{"DEMO", company}},
                                            .extraServerLines = "time_limit_ms = 600000\n"});
        std::string cmd = "/proc/self/exe";
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            cmd = self;
        }
        cmd += " --client " + std::to_string(server.port()) + " '" + server.guid() + "'";
        double serverCpu0 = processCpu(server.pid());
        FILE *p = ::popen(cmd.c_str(), "r");
        double clientSeconds = 0, clientCpu = 0;
        int rows = 0;
        long peakKiB = 0;
        if (!p || std::fscanf(p, "%lf %d %ld %lf", &clientSeconds, &rows, &peakKiB, &clientCpu) != 4) {
            std::printf("roster-load: the client run failed\n");
            if (p) ::pclose(p);
            return 0;
        }
        ::pclose(p);
        double serverCpu = (processCpu(server.pid()) - serverCpu0) / 3;
        if (std::getenv("ROSTER_LOAD_SHOW_LOG")) std::printf("%s", server.log().c_str());

        appserver::SqlRewriter rw(rosterSql("DEMO"));
        std::string plain = rw.rewrite(appserver::SqlDialect{"IFNULL", false}, {{"DEMO", "DEMO"}});
        double cliCpu = 0;
        double cliSeconds = timeCli(company, plain, cliCpu);

        std::printf("roster-load: %d rows x 26 columns\n", rows);
        std::printf("  client  GetDataSet -> open data set   %8.3f s   peak memory %.1f MiB (%.0f bytes/row)\n",
                    clientSeconds, peakKiB / 1024.0, rows ? peakKiB * 1024.0 / rows : 0.0);
        std::printf("  baseline sqlite3 CLI -> /dev/null     %8.3f s\n", cliSeconds);
        if (cliSeconds > 0) std::printf("  ratio client/baseline                %8.2f   (goal <= 1.50)\n", clientSeconds / cliSeconds);
        std::printf("  CPU per call: server %.3f s + client %.3f s against sqlite3 CLI %.3f s\n", serverCpu, clientCpu, cliCpu);
        if (cliCpu > 0) std::printf("  ratio CPU (server+client)/baseline   %8.2f\n", (serverCpu + clientCpu) / cliCpu);
    } catch (const std::exception &e) {
        std::printf("roster-load: not measured: %s\n", e.what());
    }
    return 0;
}
