// ExportBench.cpp — how fast the roster export writes a large workbook.
//
// Three writers make the same roster sheet (RosterData.h), each in a
// process of its own so that its peak memory is its own:
//
//   export   the roster window's export button over a loaded roster, the
//            built-in spreadsheet server behind "Excel.Application", the
//            save dialog answered by a stand-in, messages processed after
//            every row as the window does;
//   C        excel_direct_writer: libxlsxwriter called directly in constant-
//            memory mode, the floor for these bytes (baseline a);
//   Python   roster_xlsxwriter.py: Python's XlsxWriter, what a user would
//            script (baseline b).
//
// The export's time is the click handler alone (loading the roster into
// the data set is not part of it); the baselines' times are their whole
// runs. Goals: the export at most 1.3 times the C baseline, and at least
// three times faster than Python. Printed, not asserted.
//
// Usage: bench_excel [--rows N] [--repeat R] [--no-python]
// (internally: bench_excel --export-child ROWS FILE)
#include "DMUnit.hpp"
#include "MainFormUnit.hpp"
#include "PublicUnit.hpp"
#include "RosterData.h"
#include "hwt/test/Loopback.hpp"

#include "hwt/Ui.hpp"
#include "hwt/remote/DataPacket.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Heading key of each sheet column, A to Y.
const char *const kHeadingKeys[SHEET_COLUMNS] = {
    "MYID008", "MYID009", "MYID018", "MYID016", "MYID010", "MYID015", "MYID011", "MYID039", "MYID014",
    "MYID012", "MYID040", "MYID017", "MYID041", "MYID042", "MYID026", "MYID013", "MYID027", "MYID028",
    "MYID029", "MYID019", "MYID020", "MYID021", "MYID022", "MYID047", "MYID023"};

// The desktop as the benchmark needs it: the dialog answers with the file,
// messages are kept, pending events really are processed.
class BenchBackend : public hwt::ui::Backend {
public:
    explicit BenchBackend(QString file) : file_(std::move(file)) {}
    hwt::ui::Answer showMessage(QWidget *, hwt::ui::MessageKind kind, hwt::ui::Buttons, const QString &text) override
    {
        lastKind = kind;
        lastText = text;
        return hwt::ui::Answer::Ok;
    }
    hwt::ui::SaveResult runSaveDialog(QWidget *, const hwt::ui::SaveRequest &) override { return {true, file_}; }
    void processMessages() override { QCoreApplication::processEvents(); }

    hwt::ui::MessageKind lastKind = hwt::ui::MessageKind::Error;
    QString lastText;

private:
    QString file_;
};

void writeFile(const QString &path, const QString &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    f.write(content.toUtf8());
}

hwt::Variant rosterPacket(long rows)
{
    std::vector<hwt::remote::ColumnSpec> columns;
    for (int f = 0; f < ROSTER_FIELDS; ++f)
        columns.push_back({f == 25 ? std::string("II") : "SI" + std::to_string(f), hwt::remote::FieldType::String, 40, 0});
    hwt::remote::DataPacketWriter writer(std::move(columns));
    char value[64];
    for (long n = 1; n <= rows; ++n) {
        for (int f = 0; f < ROSTER_FIELDS; ++f) {
            roster_value(f, n, value, sizeof value);
            writer.addText(value);
        }
        writer.endRow();
    }
    return hwt::Variant::bytes(writer.finish());
}

// A line "Name:   1234 kB" of /proc/self/status, in KiB; 0 if missing.
long statusKiB(const char *name)
{
    long value = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t len = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, len) == 0 && line[len] == ':')
                value = std::atol(line + len + 1);
        std::fclose(f);
    }
    return value;
}

// Starts a new peak (VmHWM) at the current resident size, so the peak read
// after the export is the export's and not that of loading the roster.
bool resetPeak()
{
    FILE *f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

int runExportChild(int argc, char **argv, long rows, const std::string &file)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("Bin"));
    redo13::SetExecutablePathForTesting(root.path() + QStringLiteral("/Bin/Host"));
    // No application server: the window's start-up stops early, which the
    // export does not mind; the roster is loaded below.
    writeFile(root.path() + QStringLiteral("/c_dsbin/HWTClient.Ini"),
              QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(hwt::test::closedPort()));
    QString lang = QStringLiteral("[message]\nMYID007=") + QString::fromUtf8(ROSTER_TITLE) +
                   QStringLiteral("\nID0025=done: \n");
    char heading[64];
    for (int c = 0; c < SHEET_COLUMNS; ++c) {
        roster_heading(c, heading, sizeof heading);
        lang += QLatin1String(kHeadingKeys[c]) + QLatin1Char('=') + QString::fromUtf8(heading) + QLatin1Char('\n');
    }
    writeFile(root.path() + QStringLiteral("/Language/Language.ini"), lang);

    BenchBackend backend(QString::fromStdString(file));
    hwt::ui::setBackend(&backend);
    int status = 0;
    {
        auto form = std::make_unique<redo13::TfrmMain>();
        redo13::DM->cdsResu1.close();
        redo13::DM->cdsResu1.appendData(rosterPacket(rows), true);
        redo13::DM->cdsResu1.setIndexFieldNames("SI0");
        const long before = statusKiB("VmRSS");
        const bool peakReset = resetPeak();
        const auto t0 = Clock::now();
        try {
            form->btExportExcelClick();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
            status = 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (status == 0 && backend.lastKind != hwt::ui::MessageKind::Information) {
            std::fprintf(stderr, "export showed no success message\n");
            status = 1;
        }
        std::printf("export_seconds=%.3f\nrss_before_kib=%ld\n", seconds, before);
        if (peakReset)
            std::printf("export_peak_kib=%ld\n", statusKiB("VmHWM"));
    }
    delete redo13::DM;
    redo13::DM = nullptr;
    hwt_quit_reset();
    hwt::ui::setBackend(nullptr);
    return status;
}

// ---- the orchestrating run ----------------------------------------------

struct Run {
    bool ok = false;
    double wallSeconds = 0;
    long peakKiB = 0;
    std::string output;
};

Run runChild(const std::vector<std::string> &args)
{
    Run run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    close(pipeFds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0)
        run.output.append(buf, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.peakKiB = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double field(const std::string &output, const std::string &name)
{
    const size_t at = output.find(name + "=");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + name.size() + 1);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mib(long kib) { return double(kib) / 1024.0; }

std::string selfDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

uintmax_t sizeOf(const std::string &path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--export-child")
        return runExportChild(argc, argv, std::atol(argv[2]), argv[3]);

    long rows = 100000;
    int repeat = 3;
    bool python = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rows" && i + 1 < argc)
            rows = std::atol(argv[++i]);
        else if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-python")
            python = false;
        else {
            std::fprintf(stderr, "usage: bench_excel [--rows N] [--repeat R] [--no-python]\n");
            return 2;
        }
    }

    const std::string dir = selfDir();
    const std::string self = dir + "/bench_excel";
    const std::string direct = dir + "/excel_direct_writer";
    const std::string script = std::string(BENCH_EXCEL_SOURCE_DIR) + "/roster_xlsxwriter.py";
    QTemporaryDir out;
    const std::string exportFile = out.path().toStdString() + "/export.xls";
    const std::string directFile = out.path().toStdString() + "/direct.xlsx";
    const std::string pythonFile = out.path().toStdString() + "/python.xlsx";
    const std::string count = std::to_string(rows);

    std::printf("Roster export to a workbook: %ld rows x %d columns, median of %d run(s)\n", rows, SHEET_COLUMNS,
                repeat);
    std::fflush(stdout);
    std::vector<double> exportTimes, exportWall, directTimes;
    long exportPeak = 0, exportBefore = 0, exportOwnPeak = 0, directPeak = 0;
    for (int i = 0; i < repeat; ++i) {
        const Run d = runChild({direct, directFile, count});
        const Run e = runChild({self, "--export-child", count, exportFile});
        if (!d.ok || !e.ok) {
            std::printf("a run failed (C: %s, export: %s)\n", d.ok ? "ok" : "failed", e.ok ? "ok" : "failed");
            return 1;
        }
        directTimes.push_back(d.wallSeconds);
        directPeak = std::max(directPeak, d.peakKiB);
        exportTimes.push_back(field(e.output, "export_seconds"));
        exportWall.push_back(e.wallSeconds);
        exportPeak = std::max(exportPeak, e.peakKiB);
        exportBefore = std::max(exportBefore, long(field(e.output, "rss_before_kib")));
        exportOwnPeak = std::max(exportOwnPeak, long(field(e.output, "export_peak_kib")));
    }
    Run py;
    if (python) {
        py = runChild({"/usr/bin/python3", script, pythonFile, count});
        if (!py.ok)
            std::printf("the Python baseline failed (is python3-xlsxwriter installed?)\n");
    }

    const double tExport = median(exportTimes), tDirect = median(directTimes);
    std::printf("\n  %-44s %9s %12s %12s\n", "writer", "time", "peak memory", "file");
    std::printf("  %-44s %7.2f s %8.0f MiB %9.1f MB\n", "export button, built-in server (handler only)", tExport,
                mib(exportPeak), double(sizeOf(exportFile)) / 1e6);
    std::printf("  %-44s %7.2f s\n", "  same, whole process", median(exportWall));
    if (exportOwnPeak > 0)
        std::printf("  %-44s %+9.0f MiB over the window with its roster loaded (%.0f MiB)\n",
                    "  memory the export adds at its peak", mib(exportOwnPeak - exportBefore), mib(exportBefore));
    std::printf("  %-44s %7.2f s %8.0f MiB %9.1f MB\n", "(a) C over libxlsxwriter, constant memory", tDirect,
                mib(directPeak), double(sizeOf(directFile)) / 1e6);
    if (python && py.ok)
        std::printf("  %-44s %7.2f s %8.0f MiB %9.1f MB\n", "(b) Python XlsxWriter", py.wallSeconds, mib(py.peakKiB),
                    double(sizeOf(pythonFile)) / 1e6);
    std::printf("\n  export / (a) = %.2f   (goal: at most 1.30) %s\n", tExport / tDirect,
                tExport / tDirect <= 1.3 ? "met" : "NOT met");
    if (python && py.ok)
        std::printf("  (b) / export = %.2f   (goal: at least 3.00) %s\n", py.wallSeconds / tExport,
                    py.wallSeconds / tExport >= 3 ? "met" : "NOT met");
    return 0;
}
