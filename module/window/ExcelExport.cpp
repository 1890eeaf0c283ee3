// ExcelExport.cpp — the export button: the roster into a new workbook.
//
// The workbook is made by the automation server registered as
// "Excel.Application" (the built-in spreadsheet server unless something
// else is registered), driven by late-bound calls in a fixed order: the
// title row, the heading row, the text columns, one call per cell for the
// roster rows, then the table's grid, font, heights and fits, the save, the
// close and the quit. Every call starts again at the application object
// and fetches each object on its path anew; a server that records the calls
// sees exactly that sequence, which is what the export promises.
//
// The handler runs on the window's thread and lets the window process its
// messages after each row, so it repaints during a long export; only the
// criteria pages are disabled meanwhile. Failures are not caught here: the
// clean-up (release the application, uninitialise COM, hide the notice,
// enable the pages) runs on every path, and the failure goes on to the
// window's handler wrapper, which shows its text. The closing message is
// shown only after the whole sequence completed.
//
// Because messages are processed during the rows, the export button can be
// pressed again while an export runs. A nested export would walk the same
// roster cursor to its end, and the outer one would then save a truncated
// sheet and report success; so a click during an export does nothing.
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "ScheduleFlags.hpp"

#include "hwt/Ui.hpp"
#include "hwt/automation/Automation.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace redo13 {

namespace {

using hwt::Variant;
using hwt::automation::Object;

// One sheet column: its heading key, the roster column it shows, and
// whether the value goes in with an apostrophe in front.
struct ExportColumn {
    const char *headingKey;
    const char *field;
    bool apostrophe;
};

// Columns A to Y. SI3 is not exported.
constexpr std::array<ExportColumn, 25> kColumns = {{
    {"MYID008", "SI0", true},   // A
    {"MYID009", "SI1", false},  // B
    {"MYID018", "SI9", true},   // C
    {"MYID016", "SI8", false},  // D
    {"MYID010", "SI2", false},  // E
    {"MYID015", "SI7", false},  // F
    {"MYID011", "SI23", false}, // G
    {"MYID039", "SI18", false}, // H
    {"MYID014", "SI6", false},  // I
    {"MYID012", "SI4", false},  // J
    {"MYID040", "SI20", false}, // K
    {"MYID017", "SI19", false}, // L
    {"MYID041", "SI21", false}, // M
    {"MYID042", "SI22", false}, // N
    {"MYID026", "SI17", false}, // O
    {"MYID013", "SI5", false},  // P
    {"MYID027", "SI14", false}, // Q
    {"MYID028", "SI15", false}, // R
    {"MYID029", "SI16", false}, // S
    {"MYID019", "SI12", false}, // T
    {"MYID020", "SI10", false}, // U
    {"MYID021", "SI13", false}, // V
    {"MYID022", "SI11", false}, // W
    {"MYID047", "SI24", false}, // X
    {"MYID023", "II", false},   // Y
}};

// Columns set to the text format "@" before any roster row is written, so
// that employee numbers, dates and codes keep their leading zeros.
constexpr std::array<int32_t, 6> kTextColumns = {1, 3, 4, 9, 12, 25};

// Set from the moment the notice shows until the clean-up; one window
// thread, so a plain flag.
bool exportRunning = false;

Variant LangText(const char *key)
{
    return Variant(GetLangText(QLatin1String(key)).toStdString());
}

// The call sequence, lines 1 to 23, on the application object.
void WriteRosterWorkbook(const Object &app, hwt::remote::ClientDataSet &roster, const std::string &fileName)
{
    app.set("visible", false);
    app.get("workbooks").call("add");
    int32_t iRow = 2;
    app.get("Cells").set("Item", {1, 1}, LangText("MYID007"));
    app.get("rows", {1}).set("RowHeight", 30);
    app.get("cells", {1, 1}).get("font").set("size", 18);
    app.get("Range", {"A1", "y1"}).set("MergeCells", true);
    app.get("Range", {"A1", "y1"}).set("HorizontalAlignment", 3);
    app.get("Range", {"A1", "y1"}).get("Borders", {4}).set("LineStyle", 1);
    app.get("Range", {"A1", "y1"}).get("Borders", {4}).set("Weight", 4);
    for (int32_t col = 1; col <= int32_t(kColumns.size()); ++col)
        app.get("Cells").set("Item", {2, col}, LangText(kColumns[size_t(col - 1)].headingKey));
    app.get("Range", {"A2", "y2"}).get("Borders", {4}).set("LineStyle", 1);
    app.get("Range", {"A2", "y2"}).get("Borders", {4}).set("Weight", 4);
    for (int32_t col : kTextColumns)
        app.get("columns", {col}).set("NumberFormatLocal", "@");

    // The fields are looked up by name once; each row reads them afresh.
    std::vector<hwt::remote::Field> fields;
    fields.reserve(kColumns.size());
    for (const ExportColumn &column : kColumns)
        fields.push_back(roster.fieldByName(column.field));
    std::string value;
    roster.first();
    while (!roster.eof()) {
        ++iRow;
        for (int32_t col = 1; col <= int32_t(kColumns.size()); ++col) {
            const std::string text = fields[size_t(col - 1)].asString();
            value.clear();
            if (kColumns[size_t(col - 1)].apostrophe) value += '\'';
            value += TrimBlanksView(text);
            app.get("Cells").set("Item", {iRow, col}, Variant(value));
        }
        hwt::ui::processMessages();
        roster.next();
    }

    std::string last(1, 'y');
    last += std::to_string(iRow);
    app.get("activesheet").get("Range", {"A2", last}).get("Borders").set("LineStyle", 1);
    app.get("activesheet").get("Range", {"A2", last}).get("font").set("size", 10);
    app.get("activesheet").get("Range", {"A2", last}).set("RowHeight", 20);
    app.get("activesheet").get("Range", {"A2", last}).get("rows").call("AutoFit");
    app.get("activesheet").get("Range", {"A2", last}).get("Columns").call("AutoFit");
    app.get("ActiveWorkBook").call("SaveAs", {fileName});
    app.get("ActiveWorkBook").call("close");
    app.call("Quit");
}

} // namespace

void TfrmMain::btExportExcelClick()
{
    if (exportRunning) return;
    if (!DM || !DM->cdsResu1.active()) return;

    const QString sFileName = SaveDialog1.Execute(this) ? SaveDialog1.FileName : QString();
    const std::string fileName = sFileName.toStdString();
    if (TrimBlanksView(fileName).empty()) return;

    hwt::automation::CoInitialize();
    Object app;
    try {
        app = hwt::automation::createObject("Excel.Application");
    } catch (...) {
        hwt::automation::CoUninitialize();
        throw;
    }

    exportRunning = true;
    Panel2->show();
    PageControl1->setEnabled(false);
    auto cleanUp = [&] {
        app.release();
        hwt::automation::CoUninitialize();
        Panel2->hide();
        PageControl1->setEnabled(true);
        exportRunning = false;
    };
    try {
        WriteRosterWorkbook(app, DM->cdsResu1, fileName);
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();

    hwt::ui::showMessage(this, hwt::ui::MessageKind::Information, hwt::ui::Buttons::Ok,
                         GetLangText(QStringLiteral("ID0025")) + sFileName);
}

} // namespace redo13
