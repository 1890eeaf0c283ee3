// CallProgram as a host calls it: the host array, the two notices, the
// start-up against a server (caption, status bar, design right, lists and
// dates from the language files), a failed start-up that closes the window
// at once, and a later call in the same process that starts afresh.
//
// The server here answers from a script, so the rights reply can be "y" and
// the company table can be empty; the run against the real application
// server lives in the host tests.
#include "../data/ScriptedServer.hpp"
#include "CallProgram.h"
#include "MainFormUnit.hpp"
#include "WindowTestSupport.hpp"
#include "hwt/test/Loopback.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <QTimer>



using namespace redo13;
using hwt::Variant;
using hwt::remote::Reply;
using hwt::remote::Request;

namespace {

// One WM_MODULE_NOTICE as the registered host window received it.
struct Notice {
    uintptr_t wParam;
    intptr_t lParam;
};

// What the window showed while it was up.
struct Observed {
    // The index fields start at -2 rather than -1, because QComboBox reports -1 when nothing is
    // chosen. A -2 therefore shows that observe never ran.
    bool seen = false;
    bool startupOk = false;
    QString caption, status;
    bool designEnabled = false;
    QStringList proper, orderBy, ok, places;
    int properIndex = -2, placeIndex = -2;
    QString date1, date2, date3, date4;
};

class CallProgramTest : public ::testing::Test {
protected:
    // hostProcedure is registered as a window with this fixture as its context, and hostWindow is
    // the handle that hostArray puts in element 6. The fixed clock makes the date fields that
    // default to today predictable, which is what date2 and date4 are checked against.
    void SetUp() override
    {
        hwt::ui::setBackend(&ui);
        hostWindow = hwt_wnd_register(&CallProgramTest::hostProcedure, this);
        SetClock([] { return QDateTime(QDate(2026, 3, 9), QTime(10, 0)); });
    }
    void TearDown() override
    {
        hwt_wnd_unregister(hostWindow);
        // An empty function restores the real clock so later suites see the actual time.
        SetClock({});
        hwt::ui::setBackend(nullptr);
        windowtest::releaseModule();
    }

    // Only WM_MODULE_NOTICE is recorded, with its wParam and lParam in arrival order. Every
    // message is answered with 0.
    static intptr_t hostProcedure(void *ctx, uint32_t, uint32_t msg, uintptr_t wParam, intptr_t lParam)
    {
        auto *self = static_cast<CallProgramTest *>(ctx);
        if (msg != WM_MODULE_NOTICE) return 0;
        self->notices.push_back({wParam, lParam});
        return 0;
    }

    // Looks at the window once its modal display runs, then quits it, as a
    // user would. With closeByQuit false the test waits for the window to
    // close by itself and presses Quit only as a last resort.
    void lookThenQuit()
    {
        // When closeByQuit is false, the 5000 ms delay leaves the start-up time to close the
        // window itself. In that case no visible form is found and seen.seen stays false. The
        // timer belongs to timerContext, so call can cancel it.
        QTimer::singleShot(closeByQuit ? 0 : 5000, timerContext.get(), [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TfrmMain *>(w);
                if (!form || !form->isVisible()) continue;
                observe(*form);
                form->btClose->click();
            }
        });
    }

    // Copies everything a case may check while the form is still up: the caption, status panel 2,
    // the design button's state, the items and current index of each list, and the four date
    // fields.
    void observe(TfrmMain &f)
    {
        seen.seen = true;
        seen.startupOk = f.startupSucceeded();
        seen.caption = f.windowTitle();
        seen.status = f.StatusBar1->panelText(2);
        seen.designEnabled = f.btDesign->isEnabled();
        // Lists every item of a combo box in display order, including the ones not chosen.
        auto items = [](QComboBox *c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
            return l;
        };
        seen.proper = items(f.cmbProper);
        seen.orderBy = items(f.cmbOrderBy);
        seen.ok = items(f.cmbOK);
        seen.places = items(f.wcbMH006);
        seen.properIndex = f.cmbProper->currentIndex();
        seen.placeIndex = f.wcbMH006->currentIndex();
        seen.date1 = f.meDate1->Text();
        seen.date2 = f.meDate2->Text();
        seen.date3 = f.meDate3->Text();
        seen.date4 = f.meDate4->Text();
    }

    // All elements except 6 are fixed. Element 4, "wang", is the name that ends the caption, and
    // element 2 names the database.
    Variant hostArray(const Variant &element6) const
    {
        Variant a = Variant::array(7);
        a[0] = "Host";
        a[1] = "Company of the host";
        a[2] = "DEMO";
        a[3] = "item3";
        a[4] = "wang";
        a[5] = "U001";
        a[6] = element6;
        return a;
    }
    // The handle is widened to a 64-bit integer, the form the first HostArrays case calls a
    // complete host array.
    Variant hostArray() const { return hostArray(Variant(int64_t(hostWindow))); }

    intptr_t call(const Variant &array)
    {
        // A fresh context per call, so the timer set up by lookThenQuit always belongs to this
        // call alone.
        timerContext = std::make_unique<QObject>();
        lookThenQuit();
        const intptr_t result = CallProgram(0, *array.raw());
        timerContext.reset(); // a look never taken must not reach the next call
        return result;
    }

    void pointAt(int port)
    {
        root.write("c_dsbin/HWTClient.Ini",
                   QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(port).toUtf8());
    }

    void installLanguageFiles()
    {
        // HWT_SOURCE_DIR has no default here. If it is unset, the path starts at /install and the
        // open fails with the path in the message.
        const QString source = qEnvironmentVariable("HWT_SOURCE_DIR") + "/install/Language/";
        for (const char *name : {"Language.ini", "REDO13_set.ini"}) {
            QFile f(source + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(source + name);
            root.write(QStringLiteral("Language/") + name, f.readAll());
        }
    }

    hwt::ui::RecordingBackend ui;
    windowtest::FakeRoot root;
    uint32_t hostWindow = 0;
    std::vector<Notice> notices;
    Observed seen;
    // True makes the look happen at once. False gives the window time to close on its own first.
    bool closeByQuit = true;
    std::unique_ptr<QObject> timerContext;
};

// A server with the rights reply `grant` and the company rows `companies`.
ScriptedServer::Handler suiteServer(std::string grant, std::vector<std::string> companies)
{
    // Every reply succeeds and echoes the request's arguments. A GetUserProgramLevel request has
    // its argument 2 replaced by the rights array. Any other request gets a data packet in
    // argument 2, with one row per entry of companies.
    return [grant, companies](const Request &request) {
        Reply r{true, "", request.args};
        if (request.method == "GetUserProgramLevel") {
            // The grant is element 0; the eight remaining entries only fill the array out.
            r.args[2] = Variant::arrayOf({grant, "1", "2", "3", "4", "5", "6", "7", "8"});
            return r;
        }
        using hwt::remote::FieldType;
        // Four string columns. ML003 carries the company name, and MA011 is always null.
        hwt::remote::DataPacketWriter writer({{"ML003", FieldType::String, 0, 0},
                                              {"MA001", FieldType::String, 0, 0},
                                              {"MA002", FieldType::String, 0, 0},
                                              {"MA011", FieldType::String, 0, 0}});
        for (const std::string &company : companies) {
            writer.addText(company);
            writer.addText("D01");
            writer.addText("Office");
            writer.addNull();
            writer.endRow();
        }
        r.args[2] = Variant::bytes(writer.finish());
        return r;
    };
}

TEST_F(CallProgramTest, StartUpFillsCaptionStatusBarAndDesignRight)
{
    struct Case {
        const char *grant;
        std::vector<std::string> companies;
        const char *caption;
        bool design;
    } cases[] = {
        {"Y", {"Example Co", "Example Co"}, "frmMain(REDO13)[Example Co]wang", true},
        {"N", {"Example Co"}, "frmMain(REDO13)[Example Co]wang", false},
        {"y", {}, "frmMain(REDO13)[]wang", false}, // no company row: an empty name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grant);
        ScriptedServer server(suiteServer(c.grant, c.companies));
        pointAt(server.port());
        notices.clear();
        seen = Observed();
        EXPECT_NE(call(hostArray()), 0) << LastCallProgramError();
        ASSERT_TRUE(seen.seen);
        EXPECT_TRUE(seen.startupOk);
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(seen.status, QStringLiteral("127.0.0.1-%1").arg(server.port()));
        EXPECT_EQ(seen.designEnabled, c.design);
        // date1 and date3 keep the design-time start date, and date2 and date4 take the fixed
        // clock's day.
        EXPECT_EQ(seen.date1, "19990101");
        EXPECT_EQ(seen.date2, "20260309");
        EXPECT_EQ(seen.date3, "19990101");
        EXPECT_EQ(seen.date4, "20260309");
        // A start-up sends exactly two notices: wParam 1 first, then wParam 0, both carrying the
        // same nonzero lParam.
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].wParam, 1u);
        EXPECT_EQ(notices[1].wParam, 0u);
        EXPECT_NE(notices[0].lParam, 0);
        EXPECT_EQ(notices[0].lParam, notices[1].lParam);
        EXPECT_EQ(DM, nullptr) << "the data module is freed before the call returns";
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(CallProgramTest, InstalledLanguageFilesCaptionAndFillTheLists)
{
    installLanguageFiles();
    ScriptedServer server(suiteServer("Y", {"Example Co"}));
    pointAt(server.port());
    EXPECT_NE(call(hostArray()), 0) << LastCallProgramError();
    ASSERT_TRUE(seen.seen);
    // With the language files, the caption's prefix comes from them instead of the design-time
    // frmMain. The part from (REDO13) on is unchanged.
    EXPECT_TRUE(seen.caption.endsWith("(REDO13)[Example Co]wang")) << qPrintable(seen.caption);
    EXPECT_FALSE(seen.caption.startsWith("frmMain"));
    EXPECT_EQ(seen.proper.size(), 4);
    EXPECT_EQ(seen.orderBy.size(), 4);
    EXPECT_EQ(seen.ok.size(), 3);
    EXPECT_EQ(seen.places, QString("北京,上海,广东,江苏,浙江,四川,湖南,湖北,河南,山东").split(','));
    EXPECT_EQ(seen.properIndex, 0);
    // The first list starts on item 0, while the native-place list has items but none chosen.
    EXPECT_EQ(seen.placeIndex, -1) << "no native place is chosen at start";
}

TEST_F(CallProgramTest, ALanguageValueThatDoesNotConvertFailsTheStartUp)
{
    // A set file whose value does not convert makes the start-up fail. The window then closes by
    // itself, still sends both notices and shows no message.
    root.write("Language/REDO13_set.ini", "[font]\nCharset=GB2312\n");
    ScriptedServer server(suiteServer("Y", {"Example Co"}));
    pointAt(server.port());
    closeByQuit = false;
    EXPECT_NE(call(hostArray()), 0);
    EXPECT_FALSE(seen.seen) << "the window closed by itself";
    EXPECT_EQ(notices.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CallProgramTest, FailedStartUpClosesAtOnceAndALaterCallStartsAfresh)
{
    pointAt(hwt::test::closedPort());
    closeByQuit = false;
    // A closed port fails the start-up, yet the call still returns nonzero because a window was
    // created.
    EXPECT_NE(call(hostArray()), 0) << "a window was created even though its start-up failed";
    EXPECT_FALSE(seen.seen) << "the window closed without user action";
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].wParam, 1u);
    EXPECT_EQ(notices[1].wParam, 0u);
    EXPECT_EQ(notices[0].lParam, notices[1].lParam);
    EXPECT_TRUE(ui.messages.empty()) << "no message for a failed start-up";
    EXPECT_EQ(DM, nullptr);

    // The second call in the same process starts afresh: it connects, shows the window and sends
    // two new notices.
    ScriptedServer server(suiteServer("Y", {"Example Co"}));
    pointAt(server.port());
    notices.clear();
    closeByQuit = true;
    EXPECT_NE(call(hostArray()), 0);
    ASSERT_TRUE(seen.seen);
    EXPECT_TRUE(seen.startupOk);
    EXPECT_EQ(seen.caption, "frmMain(REDO13)[Example Co]wang");
    EXPECT_EQ(notices.size(), 2u);
}

// Each case states whether the window appears, how many notices arrive and, for a failure, a
// fragment that LastCallProgramError must contain. A failing call returns 0 and sends no notice.
// An accepted call leaves the error text empty.
TEST_F(CallProgramTest, HostArrays)
{
    ScriptedServer server(suiteServer("Y", {"Example Co"}));
    pointAt(server.port());
    struct Case {
        const char *name;
        Variant array;
        bool windowShown;
        size_t noticesReceived;
        const char *error; // part of LastCallProgramError when the call fails
    };
    // Indices 0 to 5 only, so element 6 is missing.
    Variant sixOnly = Variant::array(6);
    for (int i = 0; i < 6; ++i) sixOnly[i] = "x";
    Variant badName = hostArray();
    badName[4] = Variant::arrayOf({"not", "text"});
    Variant badHandle = hostArray();
    badHandle[6] = "window";
    const Case cases[] = {
        {"complete, 64-bit handle", hostArray(), true, 2, nullptr},
        {"handle as a 32-bit integer", hostArray(Variant(int32_t(hostWindow))), true, 2, nullptr},
        {"handle above 32 bits: the low half counts", hostArray(Variant(int64_t(hostWindow) | (int64_t(7) << 32))), true, 2,
         nullptr},
        {"handle 0 reaches nobody", hostArray(Variant(int64_t(0))), true, 0, nullptr},
        {"index 6 missing", sixOnly, false, 0, "element 6"},
        {"user name not text", badName, false, 0, "element 4"},
        {"handle not an integer", badHandle, false, 0, "element 6"},
        {"not an array", Variant("Host"), false, 0, "array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        seen = Observed();
        const intptr_t result = call(c.array);
        EXPECT_EQ(seen.seen, c.windowShown);
        EXPECT_EQ(notices.size(), c.noticesReceived);
        if (c.error) {
            EXPECT_EQ(result, 0);
            EXPECT_NE(std::string(LastCallProgramError()).find(c.error), std::string::npos) << LastCallProgramError();
        } else {
            EXPECT_NE(result, 0);
            EXPECT_STREQ(LastCallProgramError(), "");
        }
    }
    // The failing cases come after the last accepted array. sUserName still holds "wang" from that
    // call, so a rejected array stores none of its host context.
    EXPECT_EQ(sUserName, "wang") << "a malformed array leaves the host context of the last call";
}

} // namespace

// One QApplication for the whole binary, created before gtest and before any window or timer.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
