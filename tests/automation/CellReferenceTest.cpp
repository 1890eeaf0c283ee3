// Cell references as the automation members receive them.
#include "CellReference.hpp"

#include <gtest/gtest.h>

using namespace hwt::automation::sheet;

TEST(CellReference, ParsesRangesInAnyCase) {
    struct Case {
        const char *text;
        std::optional<CellRect> expected;
    } cases[] = {
        {"A1", CellRect{1, 1, 1, 1}},
        {"y57", CellRect{57, 25, 57, 25}},            // the roster's last column, lower case
        {"A2:y100000", CellRect{2, 1, 100000, 25}},
        {"$B$3", CellRect{3, 2, 3, 2}},
        {"c5:a1", CellRect{1, 1, 5, 3}},              // corners in any order
        {"XFD1048576", CellRect{1048576, 16384, 1048576, 16384}}, // last cell of a sheet
        {"A:C", CellRect{1, 1, kMaxRows, 3}},
        {"2:5", CellRect{2, 1, 5, kMaxCols}},
        {" A1 ", CellRect{1, 1, 1, 1}},
        {"XFE1", std::nullopt},                       // one column past the sheet
        {"A1048577", std::nullopt},                   // one row past the sheet
        {"A0", std::nullopt},
        {"A01", std::nullopt},
        {"1A", std::nullopt},
        {"A1:", std::nullopt},
        {"A:1", std::nullopt},
        {"", std::nullopt},
        {"AB", std::nullopt},
        {"A1B2", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRangeReference(c.text), c.expected);
    }
}

TEST(CellReference, ColumnLettersRoundTrip) {
    for (int32_t col : {1, 25, 26, 27, 52, 702, 703, 16384})
        EXPECT_EQ(parseColumnLetters(columnLetters(col)), col) << col;
    EXPECT_EQ(columnLetters(25), "Y");
    EXPECT_EQ(formatRect(CellRect{2, 1, 57, 25}), "A2:Y57");
}
