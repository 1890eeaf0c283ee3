// The start-up against the real application server over a demo company:
// the rights of a designer and of a clerk, the company name from CMSML (and
// none when CMSML is empty), and the server's address in the status bar.
#include "CallProgram.h"
#include "MainFormUnit.hpp"
#include "WindowTestSupport.hpp"
#include "hwt/test/Support.hpp"

#include <QFile>
#include <QTimer>


using namespace redo13;
using hwt::Variant;

namespace {

// Snapshot of the main window taken while its modal display runs. Every field keeps its default,
// with shown false, when the timer finds no visible TfrmMain, so a case can tell that the window
// never came up from one that came up with wrong contents.
struct Seen {
    bool shown = false, startupOk = false, design = false;
    QString caption, status;
    int records = -1;
};

class AppServerStartUp : public ::testing::Test {
protected:
    // Built once for the whole suite. It creates one temporary directory, a demo company database
    // and an application server process serving it, with two rights rows. The objects live behind
    // static pointers so every test case shares the same running server instead of starting one
    // per case.
    static void SetUpTestSuite()
    {
        dir = new hwt::test::TempDir;
        company = new std::string(hwt::test::makeDemoCompany(dir->path(), "DEMO", 60, 7));
        const std::string rights = hwt::test::makeRightsDb(dir->file("rights.sqlite"),
                                                           {{"ADMIN", "管理员", true, true}, {"HR01", "李人事", true, false}});
        server = new hwt::test::AppServerProcess({.dir = dir->path(), .rights = rights, .databases = {{"DEMO", *company}}});
    }
    static void TearDownTestSuite()
    {
        // The server is deleted first because it was started over files inside dir. The directory
        // goes last, after everything that uses it.
        delete server;
        delete company;
        delete dir;
    }
    // Each case routes message boxes into the recording backend, so ui.messages lists anything the
    // window showed. It also writes the client settings into this case's fake root, so CallProgram
    // finds the suite's server by port and guid.
    void SetUp() override
    {
        hwt::ui::setBackend(&ui);
        hwt::test::writeClientIni(root.path().toStdString(), server->port(), server->guid());
    }
    void TearDown() override
    {
        // The backend is detached so that later code does not write into this fixture's recorder
        // once it is destroyed.
        hwt::ui::setBackend(nullptr);
        windowtest::releaseModule();
    }

    // Runs one start-up through CallProgram and returns what the window showed. The zero-delay
    // timer is queued before the call and fires only once an event loop runs, which is the
    // window's modal display inside CallProgram. The look therefore happens while the form is up,
    // and the Quit click is what lets CallProgram return.
    Seen open(const char *userID, const char *userName)
    {
        Seen seen;
        // The timer is tied to this local object. If it has not fired by the time open returns, it
        // is dropped with context instead of firing later with a dangling reference to seen.
        QObject context;
        QTimer::singleShot(0, &context, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TfrmMain *>(w);
                if (!form || !form->isVisible()) continue;
                seen.shown = true;
                seen.startupOk = form->startupSucceeded();
                seen.caption = form->windowTitle();
                seen.status = form->StatusBar1->panelText(2);
                seen.design = form->btDesign->isEnabled();
                form->btClose->click();
            }
        });
        // Element 4 is the user name that ends the caption and element 5 the user ID that picks
        // the rights row. Element 6 is a handle of 0, so no notice goes to any host window.
        Variant host = Variant::arrayOf({"Host", "Name the host knows", "DEMO", "", userName, userID, int64_t(0)});
        EXPECT_NE(CallProgram(0, *host.raw()), 0) << LastCallProgramError();
        return seen;
    }

    hwt::ui::RecordingBackend ui;
    windowtest::FakeRoot root;
    static hwt::test::TempDir *dir;
    static std::string *company;
    static hwt::test::AppServerProcess *server;
};

hwt::test::TempDir *AppServerStartUp::dir = nullptr;
std::string *AppServerStartUp::company = nullptr;
hwt::test::AppServerProcess *AppServerStartUp::server = nullptr;

TEST_F(AppServerStartUp, DesignerAndClerk)
{
    // The expected name is read straight from the CMSML table of the demo database. The caption
    // check therefore follows whatever makeDemoCompany wrote there.
    const QString companyName = QString::fromStdString(hwt::test::queryScalar(*company, "SELECT ML003 FROM CMSML"));
    ASSERT_FALSE(companyName.isEmpty());
    struct Case {
        const char *id, *name;
        bool design;
    } cases[] = {{"ADMIN", "管理员", true}, {"HR01", "李人事", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const Seen seen = open(c.id, c.name);
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.startupOk) << server->log();
        // With company name N, the caption reads frmMain(REDO13)[N] followed directly by the user
        // name, with no separator.
        EXPECT_EQ(seen.caption, "frmMain(REDO13)[" + companyName + "]" + QString::fromUtf8(c.name));
        EXPECT_EQ(seen.status, QStringLiteral("127.0.0.1-%1").arg(server->port()));
        EXPECT_EQ(seen.design, c.design);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// The 5-second timer is only a fallback. If the window were still visible by then, it would be
// closed by hand and closedByHand would fail the case. A failed start-up is expected to close the
// window on its own well before that.
TEST_F(AppServerStartUp, AnUnknownUserFailsTheStartUpWithoutAMessage)
{
    QObject context;
    bool closedByHand = false;
    QTimer::singleShot(5000, &context, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TfrmMain *>(w); form && form->isVisible()) {
                closedByHand = true;
                form->btClose->click();
            }
    });
    Variant host = Variant::arrayOf({"Host", "X", "DEMO", "", "nobody", "NOBODY", int64_t(0)});
    // CallProgram still reports success: the window was created, even though its start-up failed.
    EXPECT_NE(CallProgram(0, *host.raw()), 0);
    EXPECT_FALSE(closedByHand);
    EXPECT_TRUE(ui.messages.empty());
}

// Uses its own directory and server so the suite's company keeps its CMSML row. The client
// settings written in SetUp are overwritten to point at emptyServer, and emptyServer is destroyed
// before own.
TEST_F(AppServerStartUp, NoCompanyRowLeavesTheNameEmpty)
{
    hwt::test::TempDir own;
    const std::string empty = hwt::test::makeDemoCompany(own.path(), "DEMO", 5, 3);
    hwt::test::runSql(empty, "DELETE FROM CMSML");
    const std::string rights = hwt::test::makeRightsDb(own.file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
    hwt::test::AppServerProcess emptyServer({.dir = own.path(), .rights = rights, .databases = {{"DEMO", empty}}});
    hwt::test::writeClientIni(root.path().toStdString(), emptyServer.port(), emptyServer.guid());
    const Seen seen = open("ADMIN", "管理员");
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.startupOk) << emptyServer.log();
    EXPECT_EQ(seen.caption, "frmMain(REDO13)[]管理员");
}

// Regenerates the window picture of the documentation: run under a virtual
// display with HWT_WINDOW_SCREENSHOT set to the file to write, e.g.
//   HWT_WINDOW_SCREENSHOT=docs/window.png QT_QPA_PLATFORM=xcb xvfb-run -a
//       build/bin/test_window_appserver --gtest_filter='*Screenshot*'
TEST_F(AppServerStartUp, Screenshot)
{
    const QString target = qEnvironmentVariable("HWT_WINDOW_SCREENSHOT");
    if (target.isEmpty()) GTEST_SKIP() << "HWT_WINDOW_SCREENSHOT names no file";
    // HWT_SOURCE_DIR defaults to the current directory. Both language files are copied into the
    // fake root so the picture shows the translated captions and filled lists.
    const QString source = qEnvironmentVariable("HWT_SOURCE_DIR", QStringLiteral(".")) + "/install/Language/";
    for (const char *name : {"Language.ini", "REDO13_set.ini"}) {
        QFile f(source + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(source + name);
        root.write(QStringLiteral("Language/") + name, f.readAll());
    }
    bool saved = false;
    QObject context;
    // saved stays false when no visible form is found or the image cannot be written to target.
    QTimer::singleShot(500, &context, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *form = qobject_cast<TfrmMain *>(w);
            if (!form || !form->isVisible()) continue;
            form->cmbProper->setFocus();
            saved = form->grab().save(target);
            form->btClose->click();
        }
    });
    Variant host = Variant::arrayOf({"Host", "", "DEMO", "", "管理员", "ADMIN", int64_t(0)});
    EXPECT_NE(CallProgram(0, *host.raw()), 0) << LastCallProgramError();
    EXPECT_TRUE(saved);
}

} // namespace

// The QApplication must exist before any widget or timer, so it is created ahead of gtest and
// shared by every case in this binary.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
