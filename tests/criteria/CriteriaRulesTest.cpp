// The rules of the criteria page as tables: the range check, the personnel
// attribute states and the lookup buttons' picker arguments.
#include "CriteriaRules.hpp"

#include <gtest/gtest.h>

#include <ostream>

// Defined in QString's namespace so gtest finds it by argument-dependent lookup and prints failing
// QString values as quoted text rather than raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace redo13;

namespace {

// Each case gives the two field texts, the texts expected back from orderedRange, and a reason
// shown through SCOPED_TRACE when a check fails.
TEST(RangeCheck, Table)
{
    struct Case {
        const char *begin, *end;
        const char *newBegin, *newEnd;
        const char *why;
    } cases[] = {
        {"B200", "A100", "A100", "B200", "out of order: exchanged"},
        {"000200 ", "000100", "000100", "000200", "exchanged; the begin text arrives in the end field trimmed"},
        {"  B200", "A100", "  B200", "A100", "a leading blank sorts before letters and digits: kept"},
        {"A100", "A100", "A100", "A100", "equal: kept"},
        {"A100", "A100 ", "A100", "A100 ", "a proper beginning is the smaller: kept"},
        {"A100 ", "A100", "A100", "A100", "the longer text is the greater: exchanged, trailing blank gone"},
        {"", "A100", "", "A100", "end only: kept"},
        {"B200", "", "B200", "", "begin only stays a lower bound: kept"},
        {"", "", "", "", "both empty"},
        {"b100", "B200", "B200", "b100", "by code value: lower case letters sort after upper case"},
        {"A100", " B200", " B200", "A100", "the end is compared untrimmed too, and moves unchanged"},
        {"B2\t", "B1", "B1", "B2", "control characters are trimmed like blanks"},
        {"\u3000B2", "B1", "B1", "\u3000B2", "an ideographic space belongs to the value"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const RangeTexts result = orderedRange(QString::fromUtf8(c.begin), QString::fromUtf8(c.end));
        EXPECT_EQ(result.begin, QString::fromUtf8(c.newBegin));
        EXPECT_EQ(result.end, QString::fromUtf8(c.newEnd));
        // The expected RangeOrder comes from the table itself: Exchange exactly when the begin
        // text changed. For example, "A100 " against "A100" comes back with begin "A100", which
        // differs, so Exchange is expected even though the two values look alike.
        const bool exchanged = QString::fromUtf8(c.begin) != QString::fromUtf8(c.newBegin);
        EXPECT_EQ(orderRange(QString::fromUtf8(c.begin), QString::fromUtf8(c.end)),
                  exchanged ? RangeOrder::Exchange : RangeOrder::Keep);
    }
}

// Items 0 to 3 are the four personnel-attribute entries, and -1 and 4 lie outside them and must
// give no state. Only item 3 shows the leaving dates and hides the entry dates. Status stays
// enabled only for items 0 and 2.
TEST(PersonnelAttribute, Table)
{
    struct Case {
        int item;
        bool known, entry, leaving, status;
    } cases[] = {
        {0, true, true, false, true},   {1, true, true, false, false}, {2, true, true, false, true},
        {3, true, false, true, false},  {-1, false, false, false, false}, {4, false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const auto state = properState(c.item);
        // ASSERT ends the whole test on a mismatch, so the dereferences below never run against an
        // empty optional that was expected to hold a value.
        ASSERT_EQ(state.has_value(), c.known);
        if (!state) continue;
        EXPECT_EQ(state->entryDatesShown, c.entry);
        EXPECT_EQ(state->leavingDatesShown, c.leaving);
        EXPECT_EQ(state->statusEnabled, c.status);
    }
}

TEST(LookupButtons, Requests)
{
    int langCalls = 0;
    // The stub tags each key as <key>, so an expected title such as "<MYID001>" shows which
    // language key was asked for. Fixed Chinese titles in the table show that no lookup took
    // place.
    auto lang = [&](const QString &key) {
        ++langCalls;
        return QStringLiteral("<%1>").arg(key);
    };
    struct Case {
        Lookup lookup;
        const char *sql, *codeColumn, *current, *codeTitle, *nameTitle;
    } cases[] = {
        {Lookup::EmployingUnit, "select distinct TOP 10 MG001,MG002 FROM HWT01.dbo.PALMG", "MG001", "U 01", "<MYID001>",
         "<MYID002>"},
        {Lookup::Department, "select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA", "MA001", "", "部门代码",
         "部门名称"},
        {Lookup::Employee, "select distinct TOP 10 MH001,MH002 FROM HWT01.dbo.PALMH", "MH001", "", "职工工号",
         "职工姓名"},
        {Lookup::JobTitle, "select distinct TOP 10 MD001,MD002 FROM HWT01.dbo.PALMD", "MD001", "U 01", "<MYID011>",
         "<MYID011>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codeColumn);
        // The field's text goes along trimmed, and only where the button
        // offers it: department and employee buttons pass nothing.
        const LookupRequest r = lookupRequest(c.lookup, "HWT01", "  U 01 ", lang);
        EXPECT_EQ(r.sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(r.codeColumn, QString::fromUtf8(c.codeColumn));
        EXPECT_EQ(r.currentText, QString::fromUtf8(c.current));
        EXPECT_EQ(r.codeTitle, QString::fromUtf8(c.codeTitle));
        EXPECT_EQ(r.nameTitle, QString::fromUtf8(c.nameTitle));
    }
    // JobTitle asks for MYID011 twice, once per title, and each request counts. The department and
    // employee buttons add nothing.
    EXPECT_EQ(langCalls, 4); // two keys per click of the two language-titled buttons
}

TEST(LookupButtons, ResultsWrittenOnlyWhenTheyHoldMoreThanBlanks)
{
    // Non-blank text is returned exactly as given. Empty or all-blank text yields nullopt, so the
    // field is not overwritten.
    EXPECT_EQ(lookupFieldText(" A001 "), std::optional<QString>(" A001 ")); // untrimmed
    EXPECT_EQ(lookupFieldText("   "), std::nullopt);
    EXPECT_EQ(lookupFieldText(""), std::nullopt);
}

} // namespace
