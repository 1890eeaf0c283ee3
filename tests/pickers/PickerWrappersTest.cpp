// ShowFindWindow and ShowDateWindow against stand-in picker libraries that
// log their loading, their arguments and their unloading (fakes/FakeLog.h).
#include "PublicUnit.hpp"

#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

using namespace redo13;

// gtest finds PrintTo by argument-dependent lookup, so it has to sit in QString's own namespace;
// failed comparisons then print the text in quotes instead of as raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Each test gets its own temporary folder as the application path, with an empty c_pkg folder that
// install copies the picker libraries into, and the user globals the wrappers pass on.
class PickerWrappers : public ::testing::Test {
public:
    QTemporaryDir root;
    // Message boxes raised by the wrappers are recorded in messages, each with its kind, buttons
    // and text, and the tests read them back from there.
    hwt::ui::RecordingBackend boxes;
    // Declared after boxes, so it is built after boxes and destroyed before it, and boxes stays
    // alive for as long as scope refers to it.
    hwt::ui::ScopedBackend scope{boxes};

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("c_pkg"));
        // sAppPath ends in a slash; the logged call lines show it unchanged, and install's copies
        // land in its c_pkg folder.
        sAppPath = root.path() + "/";
        sUserName = QString::fromUtf8("王小明");
        sUserID = "U001";
        // Set before any library loads, because the library logs "load" from its constructor as
        // the loader maps it; the flag 1 replaces any earlier value.
        setenv("HWT_FAKE_PICKER_LOG", logPath().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        unsetenv("HWT_FAKE_PICKER_LOG");
        // Cleared so one test's answer mode cannot leak into the next.
        unsetenv("HWT_FAKE_PICKER");
    }

    QString logPath() const { return root.filePath("picker.log"); }
    // A missing file gives an empty list, which is how a test sees that no library was ever
    // loaded; SkipEmptyParts drops the empty piece after the final newline.
    QStringList log() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Puts `library` (a file of the build) in the picker's place.
    void install(const char *library, const QString &name)
    {
        // QFile::copy does not overwrite an existing file, so a test that installs more than once
        // must remove the earlier copy first.
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), root.filePath("c_pkg/" + name)));
    }
    // Every recorded message must be an error with a single OK button; only the texts come back,
    // in the order they were raised.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &m : boxes.messages) {
            EXPECT_EQ(m.kind, hwt::ui::MessageKind::Error);
            EXPECT_EQ(m.buttons, hwt::ui::Buttons::Ok);
            texts << m.text;
        }
        return texts;
    }

    // The fixed query, key field MA001 and the two column titles reappear in the query and titles
    // parts of the logged call line.
    static QString find(const QString &current = {})
    {
        return ShowFindWindow("select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA", "MA001", current, "",
                              hwt::Variant::arrayOf({"部门代码", "部门名称"}));
    }
};

TEST_F(PickerWrappers, LookupLibraryMissingOrWithoutEntryPoint)
{
    struct Case {
        const char *why;
        std::function<void(PickerWrappers &)> prepare;
        const char *message;
        QStringList log;
    } cases[] = {
        {"no library", [](PickerWrappers &) {}, "FindWindow Load Faild!", {}},
        {"a file that is no library",
         [](PickerWrappers &t) {
             QFile f(t.root.filePath("c_pkg/FindWindow.DLL"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("MZ not an ELF object");
         },
         "FindWindow Load Faild!", {}},
        // Loaded, found wanting, and unloaded again.
        {"no entry point", [](PickerWrappers &t) { t.install(FAKE_NOENTRY_PATH, "FindWindow.DLL"); },
         "Get F2Windows Component Error!", {"load", "unload"}},
    };
    // All cases share one fixture, so each first removes the library and the log and clears the
    // messages left by the case before.
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(root.filePath("c_pkg/FindWindow.DLL"));
        QFile::remove(logPath());
        boxes.messages.clear();
        c.prepare(*this);
        // Every failure returns an empty string, whatever current code was passed in.
        EXPECT_EQ(find("A001"), QString());
        EXPECT_EQ(messageTexts(), QStringList{c.message});
        // A file that fails to load never runs the library's constructor, so nothing is logged;
        // the library without F2Windows logs load and then unload, showing it was released after
        // the failed lookup.
        EXPECT_EQ(log(), c.log);
    }
}

TEST_F(PickerWrappers, LookupResults)
{
    install(FAKE_FINDWINDOW_PATH, "FindWindow.DLL");
    struct Case {
        const char *mode;
        QString expected;
        const char *why;
    } cases[] = {
        {"empty", "", "cancelled"},
        {"blanks", "   ", "blanks only come back as they are; the window leaves its field alone"},
        {"code", " A001 ", "the code untrimmed, as the picker returned it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // fakeMode reads this variable on every call, so changing it between calls changes the
        // answer without reinstalling the library.
        setenv("HWT_FAKE_PICKER", c.mode, 1);
        EXPECT_EQ(find(), c.expected);
    }
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(PickerWrappers, LookupArgumentsAndAFreshLoadForEachCall)
{
    install(FAKE_FINDWINDOW_PATH, "FindWindow.DLL");
    setenv("HWT_FAKE_PICKER", "code", 1);
    find(" keeps blanks ");
    find();
    const QString call = QString::fromUtf8("call in=0 context=王小明|U001|%1|#%2 "
                                           "query=select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA|MA001|%3|"
                                           " titles=部门代码|部门名称")
                             .arg(sAppPath)
                             .arg(ApplicationHandle());
    // Each find logs its own load and unload, so the library is loaded anew for every call. in=0
    // is the result's variant type on entry. The context carries user name, user ID, sAppPath and
    // the handle as an integer. The query carries the SQL, the key field, the current code and an
    // empty fourth item. The two arg calls fill %1 and %2, leaving %3 as the lowest placeholder
    // for call.arg.
    EXPECT_EQ(log(), (QStringList{"load", call.arg(" keeps blanks "), "unload", "load", call.arg(""), "unload"}));
    EXPECT_NE(ApplicationHandle(), 0u);
}

TEST_F(PickerWrappers, ALookupResultOfTheWrongShapeFailsAfterTheUnload)
{
    install(FAKE_FINDWINDOW_PATH, "FindWindow.DLL");
    for (const char *mode : {"text", "from-one"}) {
        SCOPED_TRACE(mode);
        QFile::remove(logPath());
        setenv("HWT_FAKE_PICKER", mode, 1);
        // "text" answers a plain string and "from-one" an array indexed from 1; neither is the
        // two-item array that setPair builds.
        EXPECT_THROW(find(), std::exception);
        ASSERT_FALSE(log().isEmpty());
        // Unload as the last log line shows the library was released before the exception left the
        // wrapper.
        EXPECT_EQ(log().last(), "unload");
    }
    EXPECT_TRUE(boxes.messages.empty());
}

TEST_F(PickerWrappers, DateLibraryMissingOrWithoutEntryPointGivesTheTrimmedInput)
{
    // No library is installed yet, so the first recorded message comes from this call, and the
    // input still comes back trimmed.
    EXPECT_EQ(ShowDateWindow(" 19990101 ", 1), "19990101");
    install(FAKE_NOENTRY_PATH, "DateWindow.dll");
    EXPECT_EQ(ShowDateWindow("20040101\t", 1), "20040101");
    EXPECT_EQ(messageTexts(), (QStringList{"DateWindow Load Faild!", "Get ActiveDateWindow Component Error!"}));
    EXPECT_EQ(log(), (QStringList{"load", "unload"}));
}

TEST_F(PickerWrappers, DateBuffers)
{
    install(FAKE_DATEWINDOW_PATH, "DateWindow.dll");
    const QString handle = QString::number(ApplicationHandle());

    // The picked date comes back without the blanks around it; the picker
    // got the trimmed input, an empty result buffer, the handle and mode 1.
    setenv("HWT_FAKE_PICKER", " 20240229 ", 1);
    EXPECT_EQ(ShowDateWindow(" 19990101 ", 1), "20240229");
    // in=0 is the result buffer's length byte on entry, so the buffer starts empty; the date field
    // is the trimmed input's bytes in hex, without their length byte.
    EXPECT_EQ(log(), (QStringList{"load", "call in=0 handle=" + handle + " mode=1 date=3139393930313031", "unload"}));

    // Text travels in the legacy code page both ways (GB18030 by default).
    QFile::remove(logPath());
    setenv("HWT_FAKE_PICKER", "echo", 1);
    EXPECT_EQ(ShowDateWindow(QString::fromUtf8(" 日期 "), 1), QString::fromUtf8("日期"));
    // Entry 0 is the load line, so value(1) is the call line; its hex shows the input trimmed and
    // converted to the legacy code page before the call.
    EXPECT_EQ(log().value(1), "call in=0 handle=" + handle + " mode=1 date=C8D5C6DA");

    // At most 255 bytes go in.
    EXPECT_EQ(ShowDateWindow(QString(300, QLatin1Char('9')), 1), QString(255, QLatin1Char('9')));
    EXPECT_TRUE(boxes.messages.empty());
}

} // namespace
