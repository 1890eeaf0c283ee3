// The automation layer: COM stand-ins, the ProgID table, the recording
// double that the module's tests rely on.
#include "hwt/automation/Automation.hpp"
#include "hwt/automation/Recording.hpp"
#include "hwt/automation/Spreadsheet.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace hwt;
using namespace hwt::automation;

namespace {

// Runs f and returns the text of the AutomationError it throws, or "(no failure)" if it returns.
// Other exception types pass straight through to the test.
std::string failureOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const AutomationError &e) {
        return e.what();
    }
    return "(no failure)";
}

} // namespace

TEST(Automation, CreationNeedsComAndARegisteredProgId) {
    // The count is read on the test's own thread, so this assumes no earlier test left COM
    // initialised there.
    EXPECT_EQ(comInitCount(), 0);
    EXPECT_EQ(failureOf([] { createObject("Excel.Application"); }), "CoInitialize has not been called.");
    CoInitialize();
    EXPECT_EQ(failureOf([] { createObject("Nowhere.Application"); }),
              "Invalid class string (Nowhere.Application is not registered)");
    // The ProgID lookup ignores case: "EXCEL.application" finds the server registered as
    // Excel.Application.
    EXPECT_TRUE(bool(createObject("EXCEL.application")));
    // The count is per thread: another thread starts uninitialised.
    int other = -1;
    // The join comes before `other` is read, so the thread's write is visible.
    std::thread([&] { other = comInitCount(); }).join();
    EXPECT_EQ(other, 0);
    CoUninitialize();
    CoUninitialize(); // an extra call is harmless
    EXPECT_EQ(comInitCount(), 0);
}

TEST(Automation, ScopedServerReplacesAndRestores) {
    CoInitialize();
    {
        RecordingServer recorder;
        // For its lifetime, the scope maps the ProgID to the recorder's factory. `created` counts
        // how many objects that factory has made.
        ScopedServer scope(kSpreadsheetProgId, recorder.factory());
        Object app = createObject(kSpreadsheetProgId);
        app.set("visible", false);
        EXPECT_EQ(recorder.state().created, 1);
        EXPECT_EQ(recorder.log(), std::vector<std::string>{"visible = False"});
    }
    {
        // A factory that throws is reported as "Server execution failed", with the ProgID and the
        // exception's text. A null factory behaves as if the ProgID were not registered.
        ScopedServer failing("Excel.Application", []() -> std::shared_ptr<Dispatch> {
            throw std::runtime_error("the server is not installed");
        });
        EXPECT_EQ(failureOf([] { createObject("Excel.Application"); }),
                  "Server execution failed (Excel.Application: the server is not installed)");
        ScopedServer none("Excel.Application", nullptr);
        EXPECT_NE(failureOf([] { createObject("Excel.Application"); }).find("is not registered"), std::string::npos);
    }
    // The built-in server is back.
    Object app = createObject(kSpreadsheetProgId);
    EXPECT_FALSE(app.value("Visible").toBool());
    {
        // A scope can add a ProgID that had no entry, and when it ends the entry is removed, not
        // left behind.
        ScopedServer added("Test.Only", RecordingServer().factory());
        EXPECT_TRUE(isRegistered("test.only"));
    }
    EXPECT_FALSE(isRegistered("Test.Only"));
    CoUninitialize();
}

TEST(Automation, RecordingServerLogsWholePathsAndFailsOnRequest) {
    RecordingServer recorder;
    // In the expected log below, SaveAs is entry 6 counting from zero. The failure therefore lands
    // on that call, and the call is still logged.
    recorder.state().failAt = 6;
    recorder.state().failMessage = "SaveAs method of Workbook class failed";
    {
        // factory() returns the factory, and the second () calls it for a Dispatch, which is
        // wrapped in an Object.
        Object app(recorder.factory()());
        app.get("Cells").set("Item", {1, 2}, "x");
        app.get("Range", {"A1", "y1"}).get("Borders", {4}).set("Weight", 4);
        // The temporaries made by chained get calls are released at the end of each statement, so
        // only `app` is still alive.
        EXPECT_EQ(recorder.state().liveObjects, 1); // paths let go at once
        Object workbook = app.get("ActiveWorkBook");
        EXPECT_EQ(failureOf([&] { workbook.call("SaveAs", {"a.xls"}); }), "SaveAs method of Workbook class failed");
    }
    // Leaving the block releases `app` and `workbook`. A reference kept anywhere would show here
    // as a non-zero count.
    EXPECT_EQ(recorder.state().liveObjects, 0);
    // Each entry is the full member path from the application. String arguments are quoted, and
    // each set is written as "= value".
    const std::vector<std::string> expected = {
        "Cells",
        "Cells.Item(1, 2) = \"x\"",
        "Range(\"A1\", \"y1\")",
        "Range(\"A1\", \"y1\").Borders(4)",
        "Range(\"A1\", \"y1\").Borders(4).Weight = 4",
        "ActiveWorkBook",
        "ActiveWorkBook.SaveAs(\"a.xls\")",
    };
    EXPECT_EQ(recorder.log(), expected);
}

TEST(Automation, EmptyHandleFailsReadably) {
    // A default-constructed Object holds no dispatch, so any member access throws, and the message
    // names the member.
    Object none;
    EXPECT_EQ(failureOf([&] { none.get("Cells"); }), "Object variable not set (Cells)");
}
