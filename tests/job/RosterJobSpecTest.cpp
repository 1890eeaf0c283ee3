// Checking a roster job before anything runs: keys, dates, outputs, and
// list choices by index or by item text.
#include "RosterJobSpec.hpp"

#include <gtest/gtest.h>

using namespace redo13;

TEST(RosterJobSpec, KeysValuesAndDefaults)
{
    const auto parsed = parseRosterJob({{"proper", "3"},
                                        {"ORDERBY", "部門"},
                                        {"EmployeeFrom", " 000200 "},
                                        {"LeaveFrom", "2024-01-31"},
                                        {"LeaveTo", "2024/12/31"},
                                        {"EntryTo", "20261215"},
                                        {"NativePlace", ""},
                                        {"Xlsx", "/out/r.xlsx"}});
    ASSERT_TRUE(parsed.job) << parsed.error.toStdString();
    const RosterJobSpec &job = *parsed.job;
    EXPECT_EQ(job.proper, "3");
    EXPECT_EQ(job.orderBy, "部門");
    // Free text reaches the field as typed; the roster query trims it.
    EXPECT_EQ(job.employeeFrom, " 000200 ");
    EXPECT_EQ(job.leaveFrom, "20240131");
    EXPECT_EQ(job.leaveTo, "20241231");
    EXPECT_EQ(job.entryTo, "20261215");
    // Empty and absent values keep the window's start values.
    EXPECT_FALSE(job.nativePlace);
    EXPECT_FALSE(job.entryFrom);
    EXPECT_FALSE(job.status);
    EXPECT_EQ(job.xlsx, "/out/r.xlsx");
    EXPECT_TRUE(job.pdf.isEmpty());
}

TEST(RosterJobSpec, RefusedJobsNameTheirFault)
{
    struct Case {
        JobPairs pairs;
        const char *reason;
    } cases[] = {
        {{{"Xlsx", "a.xlsx"}, {"Colour", "red"}}, "unknown job key \"Colour\""},
        {{{"Xlsx", "a.xlsx"}, {"xlsx", "b.xlsx"}}, "gives Xlsx twice"},
        {{{"Pdf", "a.pdf"}, {"EntryFrom", "2026-1-31"}}, "EntryFrom \"2026-1-31\" is not a date"},
        {{{"Pdf", "a.pdf"}, {"LeaveTo", "2026-01/31"}}, "LeaveTo"},
        {{{"Pdf", "a.pdf"}, {"EntryTo", "2026013"}}, "EntryTo"},
        {{{"Proper", "0"}}, "asks for no file"},
        {{{"Xlsx", " "}, {"Pdf", ""}}, "asks for no file"},
        {{{"Xlsx", "/out/same"}, {"Pdf", "/out/same"}}, "name the same file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        const auto parsed = parseRosterJob(c.pairs);
        EXPECT_FALSE(parsed.job);
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.reason))) << parsed.error.toStdString();
    }
}

TEST(RosterJobSpec, ListChoiceByIndexOrText)
{
    const QStringList items = {"在職人員(入廠日期)", "全部人員(入廠日期)", "在職人員(比較入廠日期)", "離職人員(離職日期)"};
    struct Case {
        const char *choice;
        int index; // -1: refused
    } cases[] = {
        {"0", 0}, {"3", 3}, {" 2 ", 2}, {"離職人員(離職日期)", 3}, {" 全部人員(入廠日期) ", 1},
        {"4", -1},  // one past the last item
        {"-1", -1}, // not digits, and no item is called so
        {"離職人員", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        const auto resolved = resolveListChoice("Proper", QString::fromUtf8(c.choice), items);
        if (c.index >= 0) {
            ASSERT_TRUE(std::holds_alternative<int>(resolved)) << std::get<QString>(resolved).toStdString();
            EXPECT_EQ(std::get<int>(resolved), c.index);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(resolved));
            // The reason lists the items, so the user can pick one.
            EXPECT_TRUE(std::get<QString>(resolved).contains(items[3])) << std::get<QString>(resolved).toStdString();
        }
    }
}
