// The host's headless roster job as a user runs it: Bin/Host of an
// installation tree with --job or --xlsx/--pdf, no display, a real
// hwt-appserver; and the demo on a machine without a display.
#include "JobTestSupport.hpp"

#include <QFileInfo>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// exitCode stays -1 unless the process finished and exited normally, so a timeout or a crash never
// reads as success.
struct HostRun {
    int exitCode = -1;
    QString out, err;
};

// The environment of a machine without a display.
QProcessEnvironment headless()
{
    // All three display variables are removed and no offscreen platform is set, so the host sees a
    // machine with no display at all.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Waits up to 300000 ms (five minutes); on a timeout the process is killed and only the "did not
// finish" text is returned, without its output.
HostRun runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                   const QString &folder = QString())
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.isEmpty()) p.setWorkingDirectory(folder);
    p.start(program, args);
    HostRun run;
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// QFileInfo reports size 0 for a missing file, so a missing file and an empty file both count as
// not written.
bool written(const std::string &path) { return QFileInfo(QString::fromStdString(path)).size() > 0; }

class HostJob : public ::testing::Test {
protected:
    // One company database, rights database and server are built for the whole suite and shared by
    // every test; they are held by pointer so they live from SetUpTestSuite until
    // TearDownTestSuite.
    static void SetUpTestSuite()
    {
        dir_ = new hwt::test::TempDir;
        const std::string company = hwt::test::makeDemoCompany(dir_->path(), "DEMO", 60, 3);
        const std::string rights = hwt::test::makeRightsDb(dir_->file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
        server_ = new hwt::test::AppServerProcess({.dir = dir_->path(), .rights = rights, .databases = {{"DEMO", company}}});
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before the folder that holds its files.
        delete server_;
        delete dir_;
    }
    // Each test gets a fresh installation root and output folder, so files left by one test are
    // never seen by the next.
    void SetUp() override
    {
        const fs::path build = jobtest::buildDir();
        fs::create_directories(fs::path(root_.path()) / "Bin");
        // Copies: the module takes the installation root from the host's
        // real executable path.
        fs::copy_file(build / "bin" / "Host", root_.file("Bin/Host"));
        fs::copy_file(build / "lib" / "REDO13.so", root_.file("Bin/REDO13.so"));
        hwt::test::writeFile(root_.file("Bin/Host.ini"), "[Host]\nCompany=Demo\nDatabase=DEMO\nUserName=管理员\nUserID=ADMIN\n");
        // The client settings point at the shared server; the failure test rewrites them for each
        // case.
        hwt::test::writeClientIni(root_.path(), server_->port(), server_->guid());
        jobtest::installSuiteFiles(root_.path());
    }
    // The host runs inside out_, so relative paths on its command line land there.
    HostRun host(const QStringList &args)
    {
        return runProcess(QString::fromStdString(root_.file("Bin/Host")), args, headless(),
                          QString::fromStdString(out_.path()));
    }

    static hwt::test::TempDir *dir_;
    static hwt::test::AppServerProcess *server_;
    hwt::test::TempDir root_, out_;
};

hwt::test::TempDir *HostJob::dir_ = nullptr;
hwt::test::AppServerProcess *HostJob::server_ = nullptr;

TEST_F(HostJob, JobFileWritesBothFilesAndPrintsWhatItDid)
{
    hwt::test::writeFile(out_.file("jobs/all.ini"), "[Job]\n"
                                                    "Proper=全部人員(入廠日期)\n"
                                                    "OrderBy=2\n"
                                                    "EntryFrom=2000-01-01\n"
                                                    "Xlsx=all.xlsx\n"
                                                    "Pdf=all.pdf\n");
    // The command line wins over the file for the PDF; relative paths of
    // the file are relative to the file, those of the command line to the
    // current folder.
    const HostRun run = host({"--job", "jobs/all.ini", "--pdf", "cli.pdf"});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
    EXPECT_TRUE(written(out_.file("jobs/all.xlsx")));
    EXPECT_TRUE(written(out_.file("cli.pdf")));
    EXPECT_FALSE(fs::exists(out_.file("jobs/all.pdf")));

    const auto rows = jobtest::workbookRows(out_.file("jobs/all.xlsx"));
    // The row count the host prints must equal the rows read back from the workbook from sheet row
    // 3 on.
    EXPECT_TRUE(run.out.contains(QStringLiteral("rows: %1\n").arg(rows.size()))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("全部人員(入廠日期) [1]")) << qPrintable(run.out);
    // EntryFrom given as 2000-01-01 is echoed as 20000101.
    EXPECT_TRUE(run.out.contains("入廠日期 20000101~")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("status 上班: ")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("written: %1 (").arg(QString::fromStdString(out_.file("cli.pdf")))));
    EXPECT_TRUE(run.out.contains("the roster job succeeded"));
}

TEST_F(HostJob, FailuresEndWithANonZeroExitAndNoFile)
{
    // By the cases below, exit code 1 is a job that started and failed, and 2 is a job file that
    // cannot be read.
    struct Case {
        const char *what;
        QStringList args;
        bool serverDown; // the client settings name port 1, where nobody listens
        int exitCode;
        const char *said; // in the job's log or the host's error
    } cases[] = {
        {"server down", {"--xlsx", "r.xlsx", "--pdf", "r.pdf"}, true, 1, "the window's start-up failed: "},
        {"a workbook in a missing folder", {"--xlsx", "no/such/r.xlsx"}, false, 1, "not written: "},
        {"a PDF in a missing folder", {"--xlsx", "r.xlsx", "--pdf", "no/such/r.pdf"}, false, 1, "Cannot write the PDF file"},
        {"a criterion the window cannot take", {"--xlsx", "r.xlsx", "--job", "bad.ini"}, false, 1, "NativePlace \"火星\""},
        {"a job file that is not there", {"--job", "none.ini"}, false, 2, "cannot read the job file"},
    };
    hwt::test::writeFile(out_.file("bad.ini"), "[Job]\nNativePlace=火星\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Outputs are removed before each case so the existence checks see only this run.
        fs::remove(out_.file("r.xlsx"));
        fs::remove(out_.file("r.pdf"));
        // A server-down case writes port 1 into the client settings; every other case points back
        // at the shared server.
        hwt::test::writeClientIni(root_.path(), c.serverDown ? 1 : server_->port(), server_->guid());
        const HostRun run = host(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.out) << qPrintable(run.err);
        EXPECT_TRUE((run.out + run.err).contains(QString::fromUtf8(c.said))) << qPrintable(run.out) << qPrintable(run.err);
        if (c.exitCode == 1) {
            EXPECT_TRUE(run.err.contains("the roster job failed")) << qPrintable(run.err);
        }
        // A workbook written before the PDF failed stays: it is complete.
        if (c.serverDown || c.exitCode == 2) {
            EXPECT_FALSE(fs::exists(out_.file("r.xlsx")));
            EXPECT_FALSE(fs::exists(out_.file("r.pdf")));
        }
    }
}

// `make demo` runs scripts/demo on the build folder; here it runs on a
// folder that borrows this build's programs, so the build's own demo tree
// is left alone.
TEST(DemoWithoutDisplay, WritesTheWorkbookAndThePdf)
{
    hwt::test::TempDir build;
    // Only bin and lib are linked in, so demo-out is created inside the temporary folder and the
    // build folder gets nothing written.
    fs::create_directory_symlink(fs::path(jobtest::buildDir()) / "bin", build.file("bin"));
    fs::create_directory_symlink(fs::path(jobtest::buildDir()) / "lib", build.file("lib"));
    QProcessEnvironment env = headless();
    // With 150 employees asked for, the workbook is expected to hold more than 100 rows.
    env.insert("DEMO_EMPLOYEES", "150");
    const HostRun run = runProcess(QString::fromStdString(jobtest::sourceDir() + "/scripts/demo"),
                                   {QString::fromStdString(build.path())}, env);
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.out) << qPrintable(run.err);
    const std::string xlsx = build.file("demo-out/roster.xlsx"), pdf = build.file("demo-out/roster.pdf");
    ASSERT_TRUE(written(xlsx));
    ASSERT_TRUE(written(pdf));
    const auto rows = jobtest::workbookRows(xlsx);
    EXPECT_GT(rows.size(), 100u);
    EXPECT_TRUE(run.out.contains(QStringLiteral("rows: %1\n").arg(rows.size()))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("status ")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("written: %1").arg(QString::fromStdString(xlsx)))) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(QStringLiteral("written: %1").arg(QString::fromStdString(pdf)))) << qPrintable(run.out);
    // Every workbook row must show up in the PDF as exactly one six-digit number; only the counts
    // are compared, with the vector size cast to qsizetype to match QStringList.
    EXPECT_EQ(jobtest::pdfEmployees(jobtest::pdfText(pdf)).size(), qsizetype(rows.size()));
}

} // namespace
