// The two picker windows without their libraries: what the lookup window
// selects when it opens and as the user types, and which texts the calendar
// accepts as a start date.
#include "DateWindowDialog.hpp"
#include "FindWindowDialog.hpp"
#include "QtTestEnvironment.hpp"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

using hwt::pickers::Candidate;
using hwt::pickers::FindWindowDialog;

namespace {

const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new pickertest::QtEnvironment);

// Codes as the suite's tables hold them: fixed width, some blank-padded.
const std::vector<Candidate> kDepartments = {
    {"A001 ", "Sales"},
    {"A002", "Stores"},
    {"B100", "Accounts"},
    {"B200", "Sales support"},
};

QLineEdit *filterOf(FindWindowDialog &dialog) { return dialog.findChild<QLineEdit *>("filterEdit"); }

TEST(FindWindowDialog, PreselectsTheCurrentText)
{
    struct Case {
        const char *current;
        const char *selected;
        const char *why;
    } cases[] = {
        {"A002", "A002", "exact code"},
        {"A001", "A001 ", "the code's padding does not hide it"},
        {" A002 ", "A002", "the caller's blanks do not hide it either"},
        {"B", "B100", "no exact code: the first code that begins with the text"},
        {"", "A001 ", "no current text: the first row"},
        {"Z9", "A001 ", "nothing matches: the first row"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FindWindowDialog dialog(kDepartments, "Code", "Name", QString::fromUtf8(c.current));
        EXPECT_EQ(dialog.chosenCode(), QString::fromUtf8(c.selected));
    }
}

TEST(FindWindowDialog, TypingFiltersCodesAndNamesAndKeepsARowSelected)
{
    FindWindowDialog dialog(kDepartments, "Code", "Name", "A002");
    auto *table = dialog.findChild<QTableView *>("candidateTable");
    ASSERT_NE(table, nullptr);

    // "sales" matches two names regardless of case; the selected A002 is
    // filtered out, so the first row left is chosen.
    QTest::keyClicks(filterOf(dialog), "sales");
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(dialog.chosenCode(), "A001 ");

    // The arrow keys step through the list while typing goes on.
    QTest::keyClick(filterOf(dialog), Qt::Key_Down);
    EXPECT_EQ(dialog.chosenCode(), "B200");
    EXPECT_EQ(dialog.chosenName(), "Sales support");

    // A row that still matches stays chosen as the filter narrows.
    QTest::keyClicks(filterOf(dialog), " sup");
    EXPECT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(dialog.chosenCode(), "B200");

    // Matching on the code column too.
    filterOf(dialog)->setText("b1");
    EXPECT_EQ(dialog.chosenCode(), "B100");

    // Nothing left: nothing can be chosen.
    filterOf(dialog)->setText("no such department");
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_FALSE(dialog.hasChoice());

    filterOf(dialog)->clear();
    EXPECT_EQ(table->model()->rowCount(), 4);
    EXPECT_TRUE(dialog.hasChoice());
}

TEST(FindWindowDialog, AnEmptyListOffersNoChoice)
{
    FindWindowDialog dialog({}, "Code", "Name", "A001");
    EXPECT_FALSE(dialog.hasChoice());
    EXPECT_TRUE(dialog.chosenCode().isEmpty());
}

TEST(DateWindowDialog, StartDateTexts)
{
    struct Case {
        const char *text;
        QDate date; // invalid: not a date, the calendar opens on today
    } cases[] = {
        {"19990101", QDate(1999, 1, 1)},
        {" 20240229 ", QDate(2024, 2, 29)},  // blanks around the digits
        {"2024/03/05", QDate(2024, 3, 5)},   // as the field shows it
        {"2024-03-05", QDate(2024, 3, 5)},
        {"20230229", QDate()},               // no such day
        {"2024/0305", QDate()},              // mixed separators
        {"1999010", QDate()},                // a position left empty
        {"", QDate()},
        {"abcdefgh", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = hwt::pickers::parseDateText(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.has_value(), c.date.isValid());
        if (parsed) {
            EXPECT_EQ(*parsed, c.date);
        }
    }
    EXPECT_EQ(hwt::pickers::dateDigits(QDate(987, 6, 5)), "09870605");
}

} // namespace
