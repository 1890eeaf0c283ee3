// The installation root, dates and the module's clock.
#include "PublicUnit.hpp"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace redo13;

TEST(AppPath, IsTheParentOfTheHostFolderWithATrailingSlash)
{
    struct Case {
        const char *executable;
        const char *root;
    } cases[] = {
        {"/opt/suite/Bin/Host", "/opt/suite/"},
        {"/srv/share/Bin/Host", "/srv/share/"},
        {"/Bin/Host", "/"},
        {"/Host", "/"}, // a host in the root folder: the root itself
        {"/opt/suite/Bin \t/Host", "/opt/suite/"}, // blanks around the folder are trimmed
        {"Host", ""},                               // no folder at all
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.executable);
        EXPECT_EQ(AppPathFromExecutable(QString::fromUtf8(c.executable)), QString::fromUtf8(c.root));
    }
}

TEST(AppPath, ComesFromTheRunningExecutableUnlessATestStandsIn)
{
    InitAppPath();
    // This test runs from <build>/bin, so the root is the build folder.
    const QString buildDir = QDir(qEnvironmentVariable("HWT_BUILD_DIR")).canonicalPath();
    if (!buildDir.isEmpty()) {
        EXPECT_EQ(sAppPath, buildDir + "/");
    }
    EXPECT_TRUE(sAppPath.endsWith('/'));

    SetExecutablePathForTesting("/tmp/site/Bin/Host");
    InitAppPath();
    EXPECT_EQ(sAppPath, "/tmp/site/");
    SetExecutablePathForTesting(QString());
}

TEST(Dates, DateToYMDWritesEightDigitsWhateverTheTime)
{
    EXPECT_EQ(DateToYMD(QDateTime(QDate(1999, 1, 1), QTime(23, 59))), "19990101");
    EXPECT_EQ(DateToYMD(QDate(2026, 12, 5)), "20261205");
    EXPECT_EQ(DateToYMD(QDate(987, 3, 4)), "09870304");
}

TEST(Dates, TheClockCanBeSetAndRestored)
{
    SetClock([] { return QDateTime(QDate(2004, 1, 1), QTime(8, 0)); });
    EXPECT_EQ(DateToYMD(Now()), "20040101");
    SetClock({});
    EXPECT_EQ(Now().date(), QDate::currentDate());
}
