// The schedule step, the status step and the field trim, over client data
// sets filled from packets that the tests make (the server's answers are
// played by a table of statement -> packet).
#include "ScheduleFlags.hpp"

#include "TextPacket.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace redo13;
using hwt::remote::ClientDataSet;

namespace {

// QEVTD as the suite defines it: TD001, TD002, seven more columns, then the
// 31 day columns from position 9 on.
std::vector<std::string> ScheduleColumns()
{
    std::vector<std::string> names{"TD001", "TD002", "TD034", "TD035", "TD036",
                                   "TD037", "TD038", "TD039", "TD040"};
    for (int day = 1; day <= 31; ++day)
        names.push_back(DayColumnName(day).toStdString());
    return names;
}

// One schedule record: every day holds `fill` except the days given.
TextRow ScheduleRow(const std::string &employee, const std::string &month, const std::string &fill,
                    const std::map<int, std::optional<std::string>> &days = {})
{
    TextRow row{employee, month, "", "", "", "", "", "", ""};
    for (int day = 1; day <= 31; ++day) {
        auto it = days.find(day);
        row.push_back(it == days.end() ? std::optional<std::string>(fill) : it->second);
    }
    return row;
}

// A server that answers known statements and refuses the rest.
struct FakeServer {
    std::map<QString, hwt::Variant> answers;
    std::vector<QString> sent;
    DataSetQuery query()
    {
        return [this](const QString &sql) {
            sent.push_back(sql);
            auto it = answers.find(sql);
            if (it == answers.end())
                throw std::runtime_error("statement refused: " + sql.toStdString());
            return it->second;
        };
    }
};

const QString kScheduleSql = QStringLiteral("select * from HWT01.dbo.QEVTD WHERE TD002='202612'");
const QString kShiftSql = QStringLiteral("select * from HWT01.dbo.QEVMK ");

hwt::Variant ShiftTable()
{
    // MK027 spellings: a truth value is read from the first character.
    return TextPacket({"MK001", "MK002", "MK027"},
                      {{"A", "day", "T"},
                       {"B ", "night", "Y"}, // stored with a trailing blank: trimmed on load
                       {"C", "off", "N"},
                       {"D", "rest", ""},
                       {"E", "yes", "yes"},
                       {"F", "flag", "False"},
                       {"G", "lower", "t"},
                       {"H", "null", std::nullopt}});
}

std::string Cell(ClientDataSet &set, const std::string &field) { return set.fieldByName(field).asString(); }

} // namespace

TEST(ScheduleFlags, MonthAndDayColumn)
{
    struct {
        QDate date;
        const char *month;
        const char *column;
    } cases[] = {
        {QDate(2026, 12, 1), "202612", "TD003"}, // day 1 is the third day column
        {QDate(2026, 12, 7), "202612", "TD009"},
        {QDate(2026, 1, 8), "202601", "TD010"}, // two digits become three
        {QDate(2026, 1, 31), "202601", "TD033"},
        {QDate(999, 3, 15), "099903", "TD017"}, // four-digit year, padded
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(MonthText(c.date).toStdString(), c.month);
        EXPECT_EQ(DayColumnName(c.date.day()).toStdString(), c.column);
    }
}

TEST(ScheduleFlags, ShiftFlagTruth)
{
    // Only the first character counts; a leading blank makes it false.
    for (const char *t : {"T", "t", "Y", "y", "True", "yes", "Yx"})
        EXPECT_TRUE(ShiftFlagIsTrue(t)) << t;
    for (const char *f : {"", "N", "F", "false", " T", "1", "0"})
        EXPECT_FALSE(ShiftFlagIsTrue(f)) << f;
    EXPECT_EQ(TrimBlanksView(" \t A B\r\n"), "A B");
    EXPECT_EQ(TrimBlanksView("   "), "");
}

TEST(ScheduleFlags, TrimDataSetFields)
{
    ClientDataSet set("cdsQEVTD");
    set.appendData(TextPacket({"TD001", "TD002", "X"},
                              {{"  002 ", "202612 ", " x "},
                               {"001", "202612", " y "},
                               {"003\t", std::nullopt, " z "}}));
    set.setIndexFieldNames("TD001;TD002");
    TrimDataSetFields(set, "TD001;TD002");

    EXPECT_TRUE(set.eof()); // left past the last record
    EXPECT_FALSE(set.controlsDisabled());
    // Lookups see the trimmed keys; fields not listed keep their blanks.
    ASSERT_TRUE(set.findKey({"002", "202612"}));
    EXPECT_EQ(Cell(set, "X"), " x ");
    ASSERT_TRUE(set.findKey({"003", ""}));
    EXPECT_EQ(Cell(set, "X"), " z ");
    ASSERT_TRUE(set.findKey({"001", "202612"}));
    EXPECT_EQ(set.recordCount(), 3);

    // Controls disabled by the caller stay disabled.
    set.disableControls();
    TrimDataSetFields(set, "X");
    EXPECT_TRUE(set.controlsDisabled());
    ASSERT_TRUE(set.findKey({"002", "202612"}));
    EXPECT_EQ(Cell(set, "X"), "x");
    set.enableControls();

    // An unknown field fails before anything is edited, and the controls
    // are awake again.
    EXPECT_THROW(TrimDataSetFields(set, "TD001;NOPE"), hwt::remote::DataSetError);
    EXPECT_FALSE(set.controlsDisabled());
}

TEST(ScheduleFlags, ScheduleStepConvertsDayCodes)
{
    FakeServer server;
    server.answers[kScheduleSql] =
        TextPacket(ScheduleColumns(),
                   {ScheduleRow(" 001 ", "202612", "A",
                                {{1, " A "},        // blanks around a code: trimmed for the lookup -> Y
                                 {2, "B"},          // stored "B " in QEVMK, trimmed there -> Y
                                 {3, "C"},          // MK027 "N" -> N
                                 {4, "D"},          // MK027 empty -> N
                                 {5, "E"},          // "yes" -> Y
                                 {6, "F"},          // "False" -> N
                                 {7, "G"},          // "t" -> Y
                                 {8, "H"},          // MK027 NULL -> N
                                 {9, " ZZ "},       // no such shift: kept as loaded, blanks and all
                                 {10, ""},          // empty day: no shift named "" -> stays empty
                                 {11, std::nullopt}, // NULL day reads as empty text
                                 {12, "a"}}),       // codes compare exactly: "a" is not "A"
                    ScheduleRow("002", "202612", "C")});
    server.answers[kShiftSql] = ShiftTable();

    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    LoadScheduleMonth(qevtd, shifts, "HWT01", QDate(2026, 12, 15), server.query());

    ASSERT_EQ(server.sent.size(), 2u);
    EXPECT_EQ(server.sent[0], kScheduleSql);
    EXPECT_EQ(server.sent[1], kShiftSql);
    EXPECT_EQ(qevtd.indexFieldNames(), "TD001;TD002");
    EXPECT_EQ(shifts.indexFieldNames(), "MK001");

    ASSERT_TRUE(qevtd.findKey({"001", "202612"}));
    const char *expected[] = {"Y", "Y", "N", "N", "Y", "N", "Y", "N", " ZZ ", "", "", "a"};
    for (int day = 1; day <= 12; ++day)
        EXPECT_EQ(Cell(qevtd, DayColumnName(day).toStdString()), expected[day - 1]) << "day " << day;
    for (int day = 13; day <= 31; ++day)
        EXPECT_EQ(Cell(qevtd, DayColumnName(day).toStdString()), "Y") << "day " << day;
    // Columns before the days are not touched.
    EXPECT_EQ(Cell(qevtd, "TD034"), "");

    ASSERT_TRUE(qevtd.findKey({"002", "202612"}));
    EXPECT_EQ(Cell(qevtd, "TD033"), "N");
}

TEST(ScheduleFlags, EmptyShiftTableLeavesCodesAsLoaded)
{
    FakeServer server;
    server.answers[kScheduleSql] = TextPacket(ScheduleColumns(), {ScheduleRow("001", "202612", "A", {{2, "Y"}})});
    server.answers[kShiftSql] = TextPacket({"MK001", "MK027"}, {});
    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    LoadScheduleMonth(qevtd, shifts, "HWT01", QDate(2026, 12, 15), server.query());
    ASSERT_TRUE(qevtd.findKey({"001", "202612"}));
    EXPECT_EQ(Cell(qevtd, "TD003"), "A");
    EXPECT_EQ(Cell(qevtd, "TD004"), "Y");
}

TEST(ScheduleFlags, ShiftTableRefusedKeepsTheScheduleAsLoaded)
{
    FakeServer server;
    server.answers[kScheduleSql] = TextPacket(ScheduleColumns(), {ScheduleRow("001", "202612", "A")});
    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    EXPECT_THROW(LoadScheduleMonth(qevtd, shifts, "HWT01", QDate(2026, 12, 15), server.query()),
                 std::runtime_error);
    EXPECT_TRUE(qevtd.active());
    EXPECT_FALSE(shifts.active());
    ASSERT_TRUE(qevtd.findKey({"001", "202612"}));
    EXPECT_EQ(Cell(qevtd, "TD003"), "A");
}

TEST(ScheduleFlags, StatusStep)
{
    FakeServer server;
    server.answers[QStringLiteral("select * from HWT01.dbo.QEVTD WHERE TD002='202601'")] =
        TextPacket(ScheduleColumns(),
                   {ScheduleRow("001   ", "202601", "A", {{8, "C"}}), // padded in TD001
                    ScheduleRow("002", "202601", "C", {{8, "A"}}),
                    ScheduleRow("003", "202601", "A", {{8, "ZZ"}}), // unknown code
                    ScheduleRow("004", "202601", "A", {{8, ""}}),   // empty day
                    ScheduleRow("005", "202601", "A", {{8, "Y"}}),  // the code "Y" itself reads as working
                    ScheduleRow("006", "202512", "A")});           // another month: not loaded
    server.answers[kShiftSql] = ShiftTable();
    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    const QDate today(2026, 1, 8);
    LoadScheduleMonth(qevtd, shifts, "HWT01", today, server.query());

    ClientDataSet roster("cdsResu1");
    roster.appendData(TextPacket({"SI0", "SI1", "SI17"},
                                 {{"002", "two", "002"},
                                  {"001", "one", "001"},
                                  {" 001 ", "one again", "001"}, // padded in MH001
                                  {"003", "three", "003"},
                                  {"004", "four", "004"},
                                  {"005", "five", "005"},
                                  {"006", "six", "006"},      // no record this month
                                  {"999", "nobody", "999"}})); // no record at all
    roster.setIndexFieldNames("SI0");
    roster.setReadOnly(true);
    roster.first();
    WriteScheduleStatus(roster, qevtd, today, {"上班", "休息"});

    std::map<std::string, std::string> status;
    for (roster.first(); !roster.eof(); roster.next())
        status[Cell(roster, "SI1")] = Cell(roster, "SI17");
    const std::map<std::string, std::string> expected = {
        {"one", "休息"},       // day 8 = TD010 holds C -> N
        {"one again", "休息"}, // same employee, same status
        {"two", "上班"},
        {"three", "休息"},
        {"four", "休息"},
        {"five", "上班"},
        {"six", kNoScheduleText},
        {"nobody", kNoScheduleText},
    };
    EXPECT_EQ(status, expected);
    EXPECT_FALSE(roster.readOnly());
}

// SI17 is a copy of MH001 and may arrive read-only. The rows without a
// schedule record are written too, so the flag is switched off for all of
// them, not only once a row with a record comes along.
TEST(ScheduleFlags, StatusStepWritesAReadOnlySI17)
{
    FakeServer server;
    server.answers[kScheduleSql] = TextPacket(ScheduleColumns(), {ScheduleRow("002", "202612", "A")});
    server.answers[kShiftSql] = ShiftTable();
    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    const QDate today(2026, 12, 15);
    LoadScheduleMonth(qevtd, shifts, "HWT01", today, server.query());
    ClientDataSet roster("cdsResu1");
    roster.appendData(TextPacket({"SI0", "SI17"}, {{"001", "001"}, {"002", "002"}}, {"SI17"}));
    roster.setIndexFieldNames("SI0");
    WriteScheduleStatus(roster, qevtd, today, {"W", "R"});
    ASSERT_TRUE(roster.findKey({"001"}));
    EXPECT_EQ(Cell(roster, "SI17"), kNoScheduleText);
    ASSERT_TRUE(roster.findKey({"002"}));
    EXPECT_EQ(Cell(roster, "SI17"), "W");
}

TEST(ScheduleFlags, EmptyScheduleMonth)
{
    FakeServer server;
    server.answers[kScheduleSql] = TextPacket(ScheduleColumns(), {});
    server.answers[kShiftSql] = ShiftTable();
    ClientDataSet qevtd("cdsQEVTD"), shifts("cdsTmp");
    const QDate today(2026, 12, 31);
    LoadScheduleMonth(qevtd, shifts, "HWT01", today, server.query());
    ClientDataSet roster("cdsResu1");
    roster.appendData(TextPacket({"SI0", "SI17"}, {{"001", "001"}, {"002", "002"}}));
    WriteScheduleStatus(roster, qevtd, today, {"W", "R"});
    for (roster.first(); !roster.eof(); roster.next())
        EXPECT_EQ(Cell(roster, "SI17"), kNoScheduleText);
}
