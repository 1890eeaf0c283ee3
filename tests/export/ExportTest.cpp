// The export button: what it asks of the automation server, in which
// order, what the window shows around it, and the workbook that the
// built-in server makes of it.
#include "ExportFixture.hpp"
#include "WorkbookReader.hpp"

#include "hwt/automation/Automation.hpp"
#include "hwt/automation/Recording.hpp"

#include <QApplication>

#include <algorithm>
#include <filesystem>

using namespace exporttest;
using hwt::automation::RecordingServer;
using hwt::automation::ScopedServer;

namespace {

// The sheet's columns as the export defines them: heading key, index of
// the roster column in rosterFieldNames() (SI<n> is n, II is 25), and the
// apostrophe prefix.
struct Column {
    const char *key;
    int field;
    bool apostrophe;
};
// Sheet column c (counted from 1) is entry c-1. For example, column C reads field 9 (SI9) with an
// apostrophe, and column Y reads field 25 (II). Only columns A and C carry the apostrophe.
const Column kSheetColumns[25] = {
    {"MYID008", 0, true},   {"MYID009", 1, false},  {"MYID018", 9, true},   {"MYID016", 8, false},
    {"MYID010", 2, false},  {"MYID015", 7, false},  {"MYID011", 23, false}, {"MYID039", 18, false},
    {"MYID014", 6, false},  {"MYID012", 4, false},  {"MYID040", 20, false}, {"MYID017", 19, false},
    {"MYID041", 21, false}, {"MYID042", 22, false}, {"MYID026", 17, false}, {"MYID013", 5, false},
    {"MYID027", 14, false}, {"MYID028", 15, false}, {"MYID029", 16, false}, {"MYID019", 12, false},
    {"MYID020", 10, false}, {"MYID021", 13, false}, {"MYID022", 11, false}, {"MYID047", 24, false},
    {"MYID023", 25, false},
};

// Wraps a value in double quotes, the form string arguments take in the recording server's log
// lines.
std::string q(const std::string &s) { return "\"" + s + "\""; }
std::string q(const QString &s) { return q(s.toStdString()); }

std::string trimLow(const std::string &s)
{
    // Strips every byte at or below 0x20 (blanks, tabs, CR, LF) from both ends and keeps inner
    // ones, so " v1-1\r\n" becomes "v1-1". Comparing as unsigned keeps UTF-8 bytes above 0x7F,
    // which would be negative as plain char.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

// Row n of a roster: values with blanks and control characters around
// them, an employee number with leading zeros, and an empty SI9 in every
// third row (column C then gets an apostrophe alone).
std::vector<std::string> rosterRow(int n)
{
    std::vector<std::string> row(26);
    char number[16];
    // Zero padding to five digits keeps text order equal to numeric order, which the SI0 index
    // relies on when rows arrive out of order; row 4 gets "00004".
    std::snprintf(number, sizeof number, "%05d", n);
    row[0] = std::string(" \t") + number + " ";
    for (int f = 1; f <= 25; ++f)
        row[size_t(f)] = " v" + std::to_string(f) + "-" + std::to_string(n) + "\r\n";
    row[1] = "\xE9\x99\xB3" + std::to_string(n); // 陳n
    // For n = 3, SI9 is two blanks that trim to empty, so column C gets the apostrophe alone; for
    // n = 4 it is "04".
    row[9] = n % 3 == 0 ? "  " : "0" + std::to_string(n);
    return row;
}

// Every late-bound call of one export, each line starting at the
// application object, in order.
std::vector<std::string> expectedCalls(const std::vector<std::vector<std::string>> &rowsInOrder,
                                       const std::string &fileName)
{
    std::vector<std::string> log;
    auto range = [](const std::string &a, const std::string &b) { return "Range(" + q(a) + ", " + q(b) + ")"; };
    // Each prefix of a member chain is logged as its own access before the final call or
    // assignment. For example, {"a","b"} with ".c = x" adds "a", then "a.b", then "a.b.c = x".
    auto path = [&](std::vector<std::string> members, const std::string &tail) {
        std::string p;
        for (const auto &m : members) {
            p += (p.empty() ? "" : ".") + m;
            log.push_back(p);
        }
        log.push_back(p + tail);
    };
    // The first call hides the application; it is made on the application object itself, so it has
    // no prefix entries.
    log.push_back("visible = False");
    path({"workbooks"}, ".add()");
    path({"Cells"}, ".Item(1, 1) = " + q(titleText()));
    path({"rows(1)"}, ".RowHeight = 30");
    path({"cells(1, 1)", "font"}, ".size = 18");
    // Range texts use a lowercase y and are matched exactly; the built-in server still treats it
    // as column Y, as the merge A1:Y1 in the workbook test shows.
    path({range("A1", "y1")}, ".MergeCells = True");
    path({range("A1", "y1")}, ".HorizontalAlignment = 3");
    path({range("A1", "y1"), "Borders(4)"}, ".LineStyle = 1");
    path({range("A1", "y1"), "Borders(4)"}, ".Weight = 4");
    for (int c = 1; c <= 25; ++c)
        path({"Cells"}, ".Item(2, " + std::to_string(c) + ") = " +
                            q(headingText(QLatin1String(kSheetColumns[c - 1].key))));
    path({range("A2", "y2"), "Borders(4)"}, ".LineStyle = 1");
    path({range("A2", "y2"), "Borders(4)"}, ".Weight = 4");
    // Text format is set only for columns A, C, D, I, L and Y.
    for (int c : {1, 3, 4, 9, 12, 25})
        path({"columns(" + std::to_string(c) + ")"}, ".NumberFormatLocal = \"@\"");
    // Data starts at sheet row 3. After the loop, row is 2 plus the number of roster rows, so 0
    // rows give the table A2:y2 and 55 rows give A2:y57.
    int row = 2;
    for (const auto &values : rowsInOrder) {
        ++row;
        for (int c = 1; c <= 25; ++c) {
            const Column &col = kSheetColumns[c - 1];
            const std::string v = (col.apostrophe ? "'" : "") + trimLow(values[size_t(col.field)]);
            path({"Cells"}, ".Item(" + std::to_string(row) + ", " + std::to_string(c) + ") = " + q(v));
        }
    }
    const std::string table = range("A2", "y" + std::to_string(row));
    path({"activesheet", table, "Borders"}, ".LineStyle = 1");
    path({"activesheet", table, "font"}, ".size = 10");
    path({"activesheet", table}, ".RowHeight = 20");
    path({"activesheet", table, "rows"}, ".AutoFit()");
    path({"activesheet", table, "Columns"}, ".AutoFit()");
    path({"ActiveWorkBook"}, ".SaveAs(" + q(fileName) + ")");
    path({"ActiveWorkBook"}, ".close()");
    // Quit is called on the application itself, so no prefix entries come before it.
    log.push_back("Quit()");
    return log;
}

size_t indexOf(const std::vector<std::string> &log, const std::string &line)
{
    // Returns log.size() when the line is absent, a value the failure test's ASSERT_LT then
    // rejects.
    return size_t(std::find(log.begin(), log.end(), line) - log.begin());
}

} // namespace

TEST_F(ExportFixture, NothingHappensBeforeAGeneration)
{
    // No roster has been loaded, so the click must not open the save dialog, show a message or
    // create the server.
    RecordingServer excel;
    ScopedServer scope("Excel.Application", excel.factory());
    answerDialog(QStringLiteral("/tmp/never.xls"));
    form->btExportExcel->click();
    EXPECT_TRUE(ui.saveRequests.empty());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(excel.state().created, 0);
}

TEST_F(ExportFixture, CancelledDialogOrBlankNameStartsNothing)
{
    RecordingServer excel;
    ScopedServer scope("Excel.Application", excel.factory());
    loadRoster({rosterRow(1)});
    // The three clicks use the three answers in order: cancelled, blanks only, and whitespace with
    // control characters. None may create the server or leave COM initialised.
    answerDialog(QStringLiteral("/tmp/chosen.xls"), false);
    answerDialog(QStringLiteral("   "));
    answerDialog(QStringLiteral(" \t\r\n"));
    for (int i = 0; i < 3; ++i)
        form->btExportExcel->click();
    ASSERT_EQ(ui.saveRequests.size(), 3u);
    EXPECT_EQ(ui.saveRequests[0].filter, QStringLiteral("Excel|*.xls"));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(excel.state().created, 0);
    EXPECT_EQ(hwt::automation::comInitCount(), 0);
}

TEST_F(ExportFixture, CallSequenceForEmptyOneAndManyRows)
{
    struct Case {
        int rows;
        QString fileName;
        const char *why;
    } cases[] = {
        {0, QStringLiteral("/data/out/roster.xls"), "title and headings only; the table is A2:y2"},
        {1, QStringLiteral("roster"), "one row lands in sheet row 3; no extension is added"},
        {55, QStringLiteral(" 名冊 .xls "), "the last row is y57; the name is passed as returned, blanks and all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordingServer excel;
        ScopedServer scope("Excel.Application", excel.factory());
        std::vector<std::vector<std::string>> rows;
        // Rows are added from n down to 1, while the SI0 index makes the export walk them in
        // ascending order. The reversed vector is that walking order, which expectedCalls needs.
        for (int n = c.rows; n >= 1; --n) // packet order is not index order
            rows.push_back(rosterRow(n));
        loadRoster(rows);
        std::reverse(rows.begin(), rows.end());
        ui.messages.clear();
        ui.processCalls = 0;
        answerDialog(c.fileName);
        // While the server works, the notice shows and the criteria pages
        // are locked.
        int locked = 0, calls = 0;
        // Counts the calls made while Panel2 shows and PageControl1 is disabled; when this count
        // equals the total, the window stayed in that state for every call.
        excel.state().onCall = [&](const std::string &) {
            ++calls;
            if (!form->Panel2->isHidden() && !form->PageControl1->isEnabled())
                ++locked;
        };

        form->btExportExcelClick();

        const auto expected = expectedCalls(rows, c.fileName.toStdString());
        EXPECT_EQ(excel.log().size(), expected.size());
        for (size_t i = 0; i < std::min(expected.size(), excel.log().size()); ++i)
            ASSERT_EQ(excel.log()[i], expected[i]) << "call " << i;
        EXPECT_EQ(locked, calls);
        // The window processes messages once per roster row, so the count equals the number of
        // rows and is 0 for an empty roster.
        EXPECT_EQ(ui.processCalls, c.rows);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Information);
        EXPECT_EQ(ui.messages[0].buttons, hwt::ui::Buttons::Ok);
        EXPECT_EQ(ui.messages[0].text, doneText() + c.fileName);
        EXPECT_TRUE(form->Panel2->isHidden());
        EXPECT_TRUE(form->PageControl1->isEnabled());
        // Afterwards every automation object is released, no COM initialisation is left open, and
        // the roster cursor sits at its end.
        EXPECT_EQ(excel.state().liveObjects, 0);
        EXPECT_EQ(hwt::automation::comInitCount(), 0);
        EXPECT_TRUE(redo13::DM->cdsResu1.eof());
    }
}

TEST_F(ExportFixture, ASecondClickDuringAnExportDoesNothing)
{
    // The window processes messages after each row, so the button can be
    // pressed again mid-export; a nested export would move the roster's
    // cursor to its end under the running one.
    RecordingServer excel;
    ScopedServer scope("Excel.Application", excel.factory());
    const std::vector<std::vector<std::string>> rows = {rosterRow(1), rosterRow(2), rosterRow(3)};
    loadRoster(rows);
    answerDialog(QStringLiteral("/data/out/first.xls"));
    answerDialog(QStringLiteral("/data/out/second.xls"));
    bool clicked = false;
    // The first message pump during the export clicks the button again. That nested click must
    // neither reach the save dialog nor create a second server, and the first export's log must
    // stay complete.
    ui.onProcessMessages = [&] {
        if (!clicked) {
            clicked = true;
            form->btExportExcel->click();
        }
    };
    form->btExportExcelClick();
    EXPECT_EQ(ui.saveRequests.size(), 1u);
    EXPECT_EQ(excel.state().created, 1);
    EXPECT_EQ(excel.log(), expectedCalls(rows, "/data/out/first.xls"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, doneText() + QStringLiteral("/data/out/first.xls"));
}

TEST_F(ExportFixture, AFailingCallStopsTheExportAndIsShown)
{
    const QString fileName = QStringLiteral("/data/out/roster.xls");
    std::vector<std::vector<std::string>> rows = {rosterRow(1), rosterRow(2), rosterRow(3)};
    const auto expected = expectedCalls(rows, fileName.toStdString());
    struct Case {
        size_t failAt;
        const char *why;
    } cases[] = {
        {0, "the first call"},
        {indexOf(expected, "Cells.Item(4, 7) = \"v23-2\""), "in the middle of the rows"},
        {indexOf(expected, "ActiveWorkBook.SaveAs(\"/data/out/roster.xls\")"), "the save"},
        {expected.size() - 1, "the quit"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_LT(c.failAt, expected.size());
        RecordingServer excel;
        // The recording server fails the call with this index. The export must stop there, so the
        // log holds exactly failAt + 1 entries, the failed call included, and the failure text is
        // shown as an Error.
        excel.state().failAt = long(c.failAt);
        excel.state().failMessage = "The remote procedure call failed.";
        ScopedServer scope("Excel.Application", excel.factory());
        loadRoster(rows);
        ui.messages.clear();
        answerDialog(fileName);

        form->btExportExcel->click(); // through the window's handler wrapper

        EXPECT_EQ(excel.log().size(), c.failAt + 1); // nothing after the failure
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text, QStringLiteral("The remote procedure call failed."));
        EXPECT_TRUE(form->Panel2->isHidden());
        EXPECT_TRUE(form->PageControl1->isEnabled());
        EXPECT_EQ(excel.state().liveObjects, 0);
        EXPECT_EQ(hwt::automation::comInitCount(), 0);
    }
}

TEST_F(ExportFixture, CreationFailureIsShownAndNothingElseHappens)
{
    loadRoster({rosterRow(1)});
    struct Case {
        hwt::automation::ServerFactory factory;
        QString expected;
    } cases[] = {
        {nullptr, QStringLiteral("Invalid class string (Excel.Application is not registered)")},
        {[]() -> std::shared_ptr<hwt::automation::Dispatch> { throw std::runtime_error("refused"); },
         QStringLiteral("Server execution failed (Excel.Application: refused)")},
    };
    for (const Case &c : cases) {
        ScopedServer scope("Excel.Application", c.factory);
        ui.messages.clear();
        ui.processCalls = 0;
        answerDialog(QStringLiteral("/data/out/roster.xls"));
        form->btExportExcel->click();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Error);
        EXPECT_EQ(ui.messages[0].text, c.expected);
        EXPECT_EQ(ui.processCalls, 0);
        EXPECT_TRUE(form->Panel2->isHidden());
        EXPECT_TRUE(form->PageControl1->isEnabled());
        EXPECT_EQ(hwt::automation::comInitCount(), 0);
    }
}

TEST_F(ExportFixture, BuiltInServerWritesTheRosterWorkbook)
{
    // Row 12 comes before row 4 in the packet, but SI0 order puts 00004 in sheet row 3 and 00012
    // in sheet row 4.
    loadRoster({rosterRow(12), rosterRow(4)});
    const std::string dir = tempPath().toStdString();
    // The first pass saves roster.xls and the second saves a file named exactly roster; no .xlsx
    // file may appear for either.
    for (const std::string name : {"roster.xls", "roster"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        ui.messages.clear();
        answerDialog(QString::fromStdString(path));
        form->btExportExcelClick();
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, doneText() + QString::fromStdString(path));
        ASSERT_TRUE(std::filesystem::is_regular_file(path)); // the name as typed
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/roster.xlsx"));

    using hwt::automation::testing::hasLine;
    // Only the roster.xls file is dumped; the expected lines are a sample checked one by one, and
    // the whole dump is attached to any failure.
    const auto lines = hwt::automation::testing::dumpWorkbook(dir + "/roster.xls");
    std::string all;
    for (const auto &l : lines)
        all += l + "\n";
    SCOPED_TRACE(all);
    const std::vector<std::string> expected = {
        "cell A1 s " + q(titleText()),
        "merge A1:Y1",
        "fmt A1 size=18 align=center num=@ border=l:-,t:-,r:-,b:thick",
        "row 1 height=30",
        "cell A2 s " + q(headingText(QStringLiteral("MYID008"))),
        "cell Y2 s " + q(headingText(QStringLiteral("MYID023"))),
        "fmt B2 size=10 align=general num=General border=l:thin,t:thin,r:thin,b:thick",
        // Rows in SI0 order; leading zeros kept in the text columns.
        "cell A3 s \"00004\"",
        "cell A4 s \"00012\"",
        // An empty SI9 in row 12 (the apostrophe alone) is an empty text: the file
        // holds the cell's grid and format, without a value.
        "fmt C4 size=10 align=general num=@ border=l:thin,t:thin,r:thin,b:thin",
        "cell C3 s \"04\"",
        "cell B4 s \"\xE9\x99\xB3" "12\"",
        "cell E3 s \"v2-4\"",
        "fmt A4 size=10 align=general num=@ border=l:thin,t:thin,r:thin,b:thin",
        "fmt E4 size=10 align=general num=General border=l:thin,t:thin,r:thin,b:thin",
        "row 4 height=13.5",
    };
    for (const std::string &line : expected)
        EXPECT_TRUE(hasLine(lines, line)) << line;
}

int main(int argc, char **argv)
{
    // The QApplication must exist before any test builds the window; InitGoogleTest then takes its
    // own flags out of argv.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
