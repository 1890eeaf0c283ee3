// The built-in spreadsheet server, end to end: calls go in through the
// automation layer, the saved file is read back with openpyxl.
#include "WorkbookReader.hpp"

#include "hwt/automation/Automation.hpp"
#include "hwt/automation/Spreadsheet.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace hwt;
using namespace hwt::automation;
using hwt::automation::testing::dumpWorkbook;
using hwt::automation::testing::hasLine;
using hwt::automation::testing::linesStartingWith;
using hwt::automation::testing::TempDir;

namespace {

// Pairs CoInitialize with CoUninitialize for the life of a test. Each test therefore leaves the
// thread's COM count where it found it, and the count ends at zero even when an assertion returns
// early.
struct ComScope {
    ComScope() { CoInitialize(); }
    ~ComScope() { CoUninitialize(); }
};

// Gives SCOPED_TRACE the whole dump, so a failing check prints every line read back.
std::string join(const std::vector<std::string> &lines) {
    std::string out;
    for (const auto &l : lines)
        out += l + "\n";
    return out;
}

// The roster export's calls: title, headings, text columns, rows, then the
// table's borders, font, heights and fits, and the save.
void writeRoster(const Object &app, const std::vector<std::vector<std::string>> &rows, const std::string &path) {
    // The order matters. The title is written before column A gets its "@" format, yet its dump
    // still shows num=@, so the format comes from the column setting rather than being fixed when
    // the value was stored. The text columns are set before any data row, so "0912" in column D
    // stays text.
    app.set("visible", false);
    app.get("workbooks").call("add");
    // The counter starts at the heading row and is increased before each data row. Data therefore
    // begins on row 3, and with no rows it stays at 2.
    int32_t row = 2;
    app.get("Cells").set("Item", {1, 1}, "Roster");
    app.get("rows", {1}).set("RowHeight", 30);
    app.get("cells", {1, 1}).get("font").set("size", 18);
    // The lower-case "y1" is accepted as a reference. In the dump, Borders(4) with LineStyle 1 and
    // Weight 4 comes out as the bottom edge, b:thick.
    app.get("Range", {"A1", "y1"}).set("MergeCells", true);
    app.get("Range", {"A1", "y1"}).set("HorizontalAlignment", 3);
    app.get("Range", {"A1", "y1"}).get("Borders", {4}).set("LineStyle", 1);
    app.get("Range", {"A1", "y1"}).get("Borders", {4}).set("Weight", 4);
    for (int32_t c = 1; c <= 25; ++c)
        app.get("Cells").set("Item", {2, c}, "H" + std::to_string(c));
    app.get("Range", {"A2", "y2"}).get("Borders", {4}).set("LineStyle", 1);
    app.get("Range", {"A2", "y2"}).get("Borders", {4}).set("Weight", 4);
    // These six columns, A, C, D, I, L and Y, get the text format "@".
    for (int32_t c : {1, 3, 4, 9, 12, 25})
        app.get("columns", {c}).set("NumberFormatLocal", "@");
    for (const auto &values : rows) {
        ++row;
        for (int32_t c = 1; c <= 25; ++c) {
            // Rows with fewer than 25 values are padded with empty strings, and writing an empty
            // string clears the cell.
            std::string v = size_t(c - 1) < values.size() ? values[size_t(c - 1)] : "";
            // Columns A and C get an apostrophe, which marks the value as text and is not stored.
            // An empty value becomes a lone "'", which is empty text.
            if (c == 1 || c == 3)
                v = "'" + v;
            app.get("Cells").set("Item", {row, c}, v);
        }
    }
    // With two data rows, `row` ends at 4, so the table range is A2:y4. With none it is A2:y2, the
    // heading row alone.
    const std::string last = "y" + std::to_string(row);
    // Borders with no index applies the line style to every edge of the range, which gives the
    // thin grid. The 20 pt row height set next is then replaced by the AutoFit, which sizes rows
    // for the 10 pt font.
    app.get("activesheet").get("Range", {"A2", last}).get("Borders").set("LineStyle", 1);
    app.get("activesheet").get("Range", {"A2", last}).get("font").set("size", 10);
    app.get("activesheet").get("Range", {"A2", last}).set("RowHeight", 20);
    app.get("activesheet").get("Range", {"A2", last}).get("rows").call("AutoFit");
    app.get("activesheet").get("Range", {"A2", last}).get("Columns").call("AutoFit");
    // The workbook is saved, then closed, and the application is quit, in the same order as the
    // export.
    app.get("ActiveWorkBook").call("SaveAs", {path});
    app.get("ActiveWorkBook").call("close");
    app.call("Quit");
}

std::vector<std::string> rosterRow(const std::string &number, const std::string &name) {
    // Only the columns named below get values, and the other 18 stay empty. Column B gets the
    // name.
    std::vector<std::string> v(25);
    v[0] = number;
    v[1] = name;
    v[2] = "007";     // column C, prefixed
    v[3] = "0912";    // column D, text format
    v[4] = "12";      // column E, General: a number
    v[8] = "19990101"; // column I, text format
    v[24] = "01";     // column Y, text format
    return v;
}

} // namespace

TEST(Spreadsheet, RosterSheetReadsBackAsWritten) {
    TempDir dir;
    const std::string path = dir.file("roster.xls");
    ComScope com;
    Object app = createObject("Excel.Application");
    // The first name is three CJK characters in UTF-8, and the second row's name is the ASCII
    // "Lee".
    writeRoster(app, {rosterRow("0012", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E"), rosterRow("0100", "Lee")}, path);

    const auto lines = dumpWorkbook(path);
    SCOPED_TRACE(join(lines));
    // Any line starting with "error" means the saved file could not be read back, so the rest of
    // the test is pointless.
    ASSERT_TRUE(linesStartingWith(lines, "error").empty());
    // Title: merged, centred, 18 pt, 30 pt high, thick line below.
    EXPECT_TRUE(hasLine(lines, "cell A1 s \"Roster\""));
    EXPECT_TRUE(hasLine(lines, "merge A1:Y1"));
    // (A1 lies in column A, which became a text column after the title.)
    EXPECT_TRUE(hasLine(lines, "fmt A1 size=18 align=center num=@ border=l:-,t:-,r:-,b:thick"));
    // The rest of the merged title keeps its own look: the line runs on.
    EXPECT_TRUE(hasLine(lines, "fmt B1 size=11 align=center num=General border=l:-,t:-,r:-,b:thick"));
    // Column Y is a text column, so the last cell of the merged title shows num=@, just as A1
    // does.
    EXPECT_TRUE(hasLine(lines, "fmt Y1 size=11 align=center num=@ border=l:-,t:-,r:-,b:thick"));
    EXPECT_TRUE(hasLine(lines, "row 1 height=30"));
    // Headings keep the thick line below them inside the thin table grid.
    EXPECT_TRUE(hasLine(lines, "cell B2 s \"H2\""));
    // B2's size is 10 because the table's font setting covers the heading row as well as the data
    // rows.
    EXPECT_TRUE(hasLine(lines, "fmt B2 size=10 align=general num=General border=l:thin,t:thin,r:thin,b:thick"));
    // Leading zeros survive in the apostrophe and text columns; General
    // columns turn numeric text into numbers.
    EXPECT_TRUE(hasLine(lines, "cell A3 s \"0012\""));
    EXPECT_TRUE(hasLine(lines, "cell C3 s \"007\""));
    EXPECT_TRUE(hasLine(lines, "cell D3 s \"0912\""));
    // E3 is in a General column, so "12" is stored as the number 12.
    EXPECT_TRUE(hasLine(lines, "cell E3 n 12"));
    EXPECT_TRUE(hasLine(lines, "cell I3 s \"19990101\""));
    // Y4 is column Y of the second data row, which is a text column, so "01" keeps its zero.
    EXPECT_TRUE(hasLine(lines, "cell Y4 s \"01\""));
    EXPECT_TRUE(hasLine(lines, "fmt A3 size=10 align=general num=@ border=l:thin,t:thin,r:thin,b:thin"));
    EXPECT_TRUE(hasLine(lines, "fmt E4 size=10 align=general num=General border=l:thin,t:thin,r:thin,b:thin"));
    // Empty values still carry the table's grid; an apostrophe alone is an
    // empty text.
    EXPECT_TRUE(hasLine(lines, "fmt F3 size=10 align=general num=General border=l:thin,t:thin,r:thin,b:thin"));
    // F3 was written with an empty string, so it has no cell line, but it still has a fmt line.
    EXPECT_TRUE(linesStartingWith(lines, "cell F3").empty());
    // Fitted rows follow the 10 pt table font; the title row keeps 30.
    EXPECT_TRUE(hasLine(lines, "row 2 height=13.5"));
    EXPECT_TRUE(hasLine(lines, "row 4 height=13.5"));
    // Column B is fitted to its three CJK characters (six units at 10 pt),
    // column A to "0100"; both keep their column formats.
    EXPECT_TRUE(hasLine(lines, "col B-B width=6.14062 style=-"));
    EXPECT_TRUE(hasLine(lines, "col A-A width=4.28516 style=@"));
}

// With no data rows, the table range is A2:y2, so the grid, font and fit settings reach only the
// headings.
TEST(Spreadsheet, EmptyRosterFormatsTheHeadingRowOnly) {
    TempDir dir;
    const std::string path = dir.file("empty");
    ComScope com;
    writeRoster(createObject("Excel.Application"), {}, path);
    // SaveAs writes to exactly the path it is given, even one without an extension.
    ASSERT_TRUE(std::filesystem::exists(path)); // no extension added
    const auto lines = dumpWorkbook(path);
    SCOPED_TRACE(join(lines));
    // C2 is a heading in a text column, so it shows num=@, with its thick bottom line inside the
    // thin grid.
    EXPECT_TRUE(hasLine(lines, "fmt C2 size=10 align=general num=@ border=l:thin,t:thin,r:thin,b:thick"));
    EXPECT_TRUE(linesStartingWith(lines, "cell A3").empty());
    EXPECT_TRUE(linesStartingWith(lines, "fmt A3").empty());
}

// Every refused SaveAs must throw an AutomationError whose text names both the reason and the
// path.
TEST(Spreadsheet, SaveAsFailsClearlyWhereItCannotWrite) {
    TempDir dir;
    ComScope com;
    Object app = createObject("Excel.Application");
    app.get("Workbooks").call("Add");
    app.get("Cells").set("Item", {1, 1}, "x");
    const std::string readOnly = dir.file("locked");
    std::filesystem::create_directory(readOnly);
    ::chmod(readOnly.c_str(), 0555);
    const std::string existing = dir.file("old.xlsx");
    std::ofstream(existing) << "precious";
    ::chmod(existing.c_str(), 0444);
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {dir.file("missing/out.xlsx"), "the folder does not exist"},
        {dir.path(), "a folder of that name exists"},
        {"/proc/hwt-roster.xlsx", "Cannot save the workbook"}, // refused even to root
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Permission bits do not stop root, so the two permission cases run only for other users.
    if (::geteuid() != 0) { // root writes anywhere
        all.push_back({readOnly + "/out.xlsx", "permission denied"});
        all.push_back({existing, "read-only"});
    }
    for (const Case &c : all) {
        SCOPED_TRACE(c.path);
        try {
            app.get("ActiveWorkbook").call("SaveAs", {c.path});
            ADD_FAILURE() << "SaveAs succeeded";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
    }
    ::chmod(existing.c_str(), 0644);
    std::ifstream in(existing);
    std::string content;
    in >> content;
    // The refused save must leave the read-only file's old content in place.
    if (::geteuid() != 0) {
        EXPECT_EQ(content, "precious");
    }
    // Nothing half-written is left behind.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(Spreadsheet, SaveAsReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("again.xlsx");
    // The file holds text that is not a workbook, and SaveAs must replace it rather than refuse
    // it.
    std::ofstream(path) << "old";
    ComScope com;
    Object app = createObject("Excel.Application");
    app.get("Workbooks").call("Add");
    // A Range with one reference and its Value property write the same cell as Cells.Item(2, 2)
    // would.
    app.get("Range", {"b2"}).set("Value", "new");
    app.get("ActiveWorkbook").call("SaveAs", {path});
    EXPECT_TRUE(hasLine(dumpWorkbook(path), "cell B2 s \"new\""));
}

TEST(Spreadsheet, MembersAndReferencesIgnoreCase) {
    TempDir dir;
    const std::string path = dir.file("case.xlsx");
    ComScope com;
    // ProgIDs, member names and cell references are all matched without regard to case.
    Object app = createObject("excel.application");
    app.get("WORKBOOKS").call("ADD");
    // With no index, Borders sets every edge of B2:C3, so C3 gets thin lines on all four sides.
    app.get("range", {"b2", "C3"}).get("BORDERS").set("linestyle", 1);
    // With or without an apostrophe, "=1+1" is stored as the text "=1+1".
    app.get("CELLS").set("item", {2, 2}, "'=1+1");
    app.get("cells").set("ITEM", {3, 3}, "=1+1");
    app.get("activeworkbook").call("saveas", {path});
    const auto lines = dumpWorkbook(path);
    SCOPED_TRACE(join(lines));
    EXPECT_TRUE(hasLine(lines, "fmt C3 size=11 align=general num=General border=l:thin,t:thin,r:thin,b:thin"));
    // Formula-like text stays text: the server never evaluates input.
    EXPECT_TRUE(hasLine(lines, "cell B2 s \"=1+1\""));
    EXPECT_TRUE(hasLine(lines, "cell C3 s \"=1+1\""));
}

TEST(Spreadsheet, MultiRowMergeWithNeighbours) {
    TempDir dir;
    const std::string path = dir.file("merge.xlsx");
    ComScope com;
    Object app = createObject("Excel.Application");
    app.get("Workbooks").call("Add");
    app.get("Range", {"B2:C4"}).set("MergeCells", true);
    // B2 is the top-left corner of the merge, so writing to it is allowed.
    app.get("Cells").set("Item", {2, 2}, "merged");
    for (int32_t r = 1; r <= 5; ++r)
        app.get("Cells").set("Item", {r, 1}, r);
    app.get("Cells").set("Item", {3, 4}, "right");
    // C3 lies inside the merge but is not its corner, so the write is refused and the merge's
    // content is left unchanged.
    EXPECT_THROW(app.get("Cells").set("Item", {3, 3}, "inside"), AutomationError);
    app.get("ActiveWorkbook").call("SaveAs", {path});
    const auto lines = dumpWorkbook(path);
    SCOPED_TRACE(join(lines));
    EXPECT_TRUE(hasLine(lines, "merge B2:C4"));
    EXPECT_TRUE(hasLine(lines, "cell B2 s \"merged\""));
    EXPECT_TRUE(hasLine(lines, "cell A5 n 5"));
    EXPECT_TRUE(hasLine(lines, "cell D3 s \"right\""));
}

// The cases run in array order on one application, and each must throw an AutomationError that
// contains the expected text.
TEST(Spreadsheet, FailuresAreAutomationErrorsWithReadableText) {
    ComScope com;
    Object app = createObject("Excel.Application");
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *expected;
    } cases[] = {
        {"no workbook", [&] { app.get("ActiveWorkbook"); }, "Unable to get the ActiveWorkbook property"},
        {"unknown member", [&] { app.get("Workbooks").call("Frobnicate"); }, "Unknown name (Workbooks.Frobnicate)"},
        {"bad reference",
         [&] {
             // The workbook added here is the one the later cases need, including the "after quit"
             // case that asks for ActiveSheet.
             app.get("Workbooks").call("Add");
             app.get("Range", {"A0", "y1"});
         },
         "\"A0\", \"y1\" is not a cell reference"},
        {"bad weight", [&] { app.get("Range", {"A1"}).get("Borders", {4}).set("Weight", 7); }, "Weight property"},
        {"bad edge", [&] { app.get("Range", {"A1"}).get("Borders", {13}); }, "13 is not a border index"},
        {"not a number", [&] { app.get("Cells").set("Item", {"x", 1}, "v"); }, "Type mismatch"},
        {"fit cells", [&] { app.get("Range", {"A1"}).call("AutoFit"); }, "AutoFit method of Range class failed"},
        {"after quit",
         [&] {
             // The sheet is fetched before Quit. Once the application quits, the object is
             // disconnected, and any use of it throws.
             Object sheet = app.get("ActiveSheet");
             app.call("Quit");
             sheet.get("Cells");
         },
         "disconnected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "no failure";
        } catch (const AutomationError &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}
