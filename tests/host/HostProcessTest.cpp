// The host program over an installation tree: it loads Bin/REDO13.so from
// its own folder, logs the two notices, and reports a failure across the
// library boundary as a message and a non-zero exit.
#include "hwt/test/Support.hpp"

#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class HostProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path build = qEnvironmentVariable("HWT_BUILD_DIR").toStdString();
        fs::create_directories(fs::path(dir.path()) / "Bin");
        // Copies: the module takes the installation root from the host's
        // real executable path, which a link would not move.
        fs::copy_file(build / "bin" / "Host", fs::path(dir.path()) / "Bin" / "Host");
        fs::copy_file(build / "lib" / "REDO13.so", fs::path(dir.path()) / "Bin" / "REDO13.so");
        hwt::test::writeFile(dir.file("Bin/Host.ini"),
                             "[Host]\nCompany=Example Co\nDatabase=DEMO\nUserName=管理员\nUserID=ADMIN\n");
    }

    void start(const QStringList &args = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(dir.file("Bin/Host")), args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    void finish()
    {
        ASSERT_TRUE(process.waitForFinished(60000)) << "the host did not return";
        out = QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
    }
    // lParam of each notice, in order, with its wParam.
    QList<QPair<int, QString>> notices() const
    {
        QList<QPair<int, QString>> list;
        static const QRegularExpression re("wParam (\\d) .*lParam (\\d+)");
        for (auto it = re.globalMatch(out); it.hasNext();) {
            const auto m = it.next();
            list.append({m.captured(1).toInt(), m.captured(2)});
        }
        return list;
    }

    hwt::test::TempDir dir;
    QProcess process;
    QString out, err;
};

TEST_F(HostProcess, AFailedStartUpStillOpensAndClosesTheWindow)
{
    // No settings file: the module looks for the server at 127.0.0.1:211.
    hwt::test::writeFile(dir.file("c_dsbin/HWTClient.Ini"), "[ServerInformation]\nServerPort=1\n");
    start();
    finish();
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(err);
    const auto n = notices();
    ASSERT_EQ(n.size(), 2) << qPrintable(out);
    EXPECT_EQ(n[0].first, 1);
    EXPECT_EQ(n[1].first, 0);
    EXPECT_EQ(n[0].second, n[1].second);
    EXPECT_TRUE(out.contains("CallProgram returned 0x")) << qPrintable(out);
}

TEST_F(HostProcess, AMissingModuleIsReportedWithANonZeroExit)
{
    fs::remove(dir.file("Bin/REDO13.so"));
    start();
    finish();
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.contains("cannot load the module")) << qPrintable(err);
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(HostProcess, ABadCommandLineShowsTheUsage)
{
    start({"--colour", "red"});
    finish();
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(err.contains("Usage:")) << qPrintable(err);
}

TEST_F(HostProcess, AgainstTheRealServerTheWindowStaysUpForItsUser)
{
    const std::string company = hwt::test::makeDemoCompany(dir.path(), "DEMO", 30, 5);
    const std::string rights = hwt::test::makeRightsDb(dir.file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
    hwt::test::AppServerProcess server({.dir = dir.path(), .rights = rights, .databases = {{"DEMO", company}}});
    hwt::test::writeClientIni(dir.path(), server.port(), server.guid());

    // A user the server does not know fails the start-up: the window closes
    // at once and the host returns.
    start({"--user-id", "NOBODY"});
    finish();
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(err);
    EXPECT_EQ(notices().size(), 2);

    // The user of Host.ini passes: the window stays up, waiting for the user.
    start();
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i) {
        process.waitForReadyRead(200);
        out += QString::fromUtf8(process.readAllStandardOutput());
        opened = out.contains("wParam 1");
    }
    ASSERT_TRUE(opened) << qPrintable(out);
    EXPECT_FALSE(process.waitForFinished(2000)) << "the window closed by itself: " << qPrintable(out);
    process.kill();
    process.waitForFinished(10000);
}

} // namespace
