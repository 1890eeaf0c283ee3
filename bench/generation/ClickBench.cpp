// ClickBench.cpp — btDataBringClick of a real window against a real
// hwt-appserver, and the sqlite3 command line running the same three
// statements as the baseline.
//
// The company is the demo company of the requested size with a schedule
// record in the month for every employee (the demo leaves a few out; they
// are added so the status step looks up every row). The message box is
// answered by a RecordingBackend, so the time is the generation alone.
//
// The baseline gets the statements as the server rewrites them for SQLite
// (three-part names, ISNULL), less the single-row guard of the scalar
// sub-select: that is a function of the server that the command line does
// not have.
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "Generation.hpp"
#include "RosterStatement.hpp"
#include "SqlRewriter.hpp"
#include "hwt/Ui.hpp"
#include "hwt/test/Support.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>

using namespace redo13;

namespace {

double Seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakMiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

const char *kMonth = "202612";

std::string ForSqlite(const QString &sql)
{
    hwt::appserver::SqlDialect dialect;
    dialect.isnullFunction = "IFNULL";
    dialect.wrapScalarSubqueries = false;
    return hwt::appserver::SqlRewriter(sql.toStdString()).rewrite(dialect, {{"HWT01", "HWT01"}});
}

} // namespace

int RunClickBench(int employees)
{
    int argc = 1;
    char name[] = "bench_generation";
    char *argv[] = {name, nullptr};
    // The window is never shown; a machine without a display runs it too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    hwt::test::TempDir dir;
    std::printf("click  building a company of %d employees...\n", employees);
    std::fflush(stdout);
    const std::string company = hwt::test::makeDemoCompany(dir.path(), "HWT01", employees, 7, kMonth);
    // Every employee gets a schedule record; the added ones work on day 8.
    std::string fill = "INSERT INTO QEVTD(TD001,TD002";
    std::string pick = " SELECT MH001,'" + std::string(kMonth) + "'";
    for (int day = 1; day <= 31; ++day) {
        char col[8];
        std::snprintf(col, sizeof col, "TD%03d", day + 2);
        fill += std::string(",") + col;
        pick += ",(SELECT MIN(MK001) FROM QEVMK)";
    }
    hwt::test::runSql(company, fill + ")" + pick + " FROM PALMH WHERE MH001 NOT IN (SELECT TD001 FROM QEVTD WHERE TD002='"
                                   + kMonth + "')");
    std::printf("click  employees %s, schedule records %s\n",
                hwt::test::queryScalar(company, "SELECT COUNT(*) FROM PALMH").c_str(),
                hwt::test::queryScalar(company, std::string("SELECT COUNT(*) FROM QEVTD WHERE TD002='") + kMonth + "'").c_str());

    const std::string rights = hwt::test::makeRightsDb(dir.file("rights.sqlite"), {{"HR01", "Clerk", true, false}});
    auto server = std::make_unique<hwt::test::AppServerProcess>(hwt::test::AppServerProcess::Options{
        .dir = dir.path(), .rights = rights, .databases = {{"HWT01", company}}});

    const std::string root = dir.path() + "/root/";
    QDir().mkpath(QString::fromStdString(root + "Bin"));
    SetExecutablePathForTesting(QString::fromStdString(root + "Bin/Host"));
    hwt::test::writeClientIni(root, server->port(), server->guid());
    QDir().mkpath(QString::fromStdString(root + "Language"));
    for (const char *file : {"Language.ini", "REDO13_set.ini"})
        QFile::copy(QStringLiteral(HWT_SOURCE_DIR "/install/Language/") + file,
                    QString::fromStdString(root + "Language/") + file);
    sDBName = "HWT01";
    sUserID = "HR01";
    sUserName = "Clerk";
    SetClock([] { return QDateTime(QDate(2026, 12, 8), QTime(9, 30)); });

    hwt::ui::RecordingBackend ui;
    hwt::ui::ScopedBackend scoped(ui);
    auto form = std::make_unique<TfrmMain>();
    if (!form->startupSucceeded()) {
        std::fprintf(stderr, "click  the window did not start:\n%s\n", server->log().c_str());
        return 1;
    }

    double click = 1e30;
    for (int i = 0; i < 3; ++i) {
        ui.messages.clear();
        click = std::min(click, Seconds([&] { form->btDataBringClick(); }));
        if (ui.messages.size() != 1 || ui.messages[0].kind != hwt::ui::MessageKind::Information) {
            std::fprintf(stderr, "click  the generation did not end with its notice\n");
            return 1;
        }
    }
    const int rows = DM->cdsResu1.recordCount();
    const long clientPeak = PeakMiB(RUSAGE_SELF);

    // The share of the server: the three calls alone, packets received but
    // not loaded.
    const QString roster = BuildRosterStatement(CriteriaOf(*form), GetLangText, sDBName);
    const QString schedule = QStringLiteral("select * from HWT01.dbo.QEVTD WHERE TD002='") + kMonth + "'";
    const QString shifts = QStringLiteral("select * from HWT01.dbo.QEVMK ");
    double calls = 1e30;
    for (int i = 0; i < 3; ++i) {
        calls = std::min(calls, Seconds([&] {
            for (const QString *sql : {&schedule, &shifts, &roster})
                DM->GetMyDataSet(*sql, QString(), QString());
        }));
    }

    // The same three statements through the command line.
    const std::string script = dir.file("statements.sql");
    hwt::test::writeFile(script, "ATTACH 'file:" + company + "?mode=ro' AS HWT01;\n"
                                     + ForSqlite(schedule) + ";\n" + ForSqlite(shifts) + ";\n"
                                     + ForSqlite(roster) + ";\n");
    const std::string command = "sqlite3 -batch :memory: < '" + script + "' > /dev/null";
    double cli = 1e30;
    for (int i = 0; i < 3; ++i) {
        int status = 0;
        cli = std::min(cli, Seconds([&] { status = std::system(command.c_str()); }));
        if (status != 0) {
            std::fprintf(stderr, "click  sqlite3 failed on %s\n", script.c_str());
            return 1;
        }
    }

    form.reset();
    delete DM;
    DM = nullptr;
    server->stop();
    server.reset();
    std::printf("click  roster rows %d\n", rows);
    std::printf("click  sqlite3 command line (baseline)  %8.3f s\n", cli);
    std::printf("click  btDataBringClick                 %8.3f s   ratio %.2f (goal <= 2)\n", click, click / cli);
    std::printf("click  of which the three server calls  %8.3f s   ratio %.2f\n", calls, calls / cli);
    std::printf("click  of which the module's own work   %8.3f s\n", click - calls);
    std::printf("click  peak memory: module process %ld MiB; server and sqlite3 (largest child) %ld MiB\n",
                clientPeak, PeakMiB(RUSAGE_CHILDREN));
    SetClock({});
    SetExecutablePathForTesting(QString());
    hwt_quit_reset();
    return 0;
}
