// The workbook model: compact cells, settings replayed into cell formats,
// runs of heights and widths, and the fits.
#include "SheetModel.hpp"

#include <gtest/gtest.h>

using namespace hwt;
using namespace hwt::automation::sheet;

TEST(CellStore, OverwritesAndOutOfOrderWritesKeepColumnOrder) {
    // A CellStore keeps each row's cells in column order. This test writes out of order,
    // overwrites, stores a long text and clears a cell, then checks that the order and contents
    // survive.
    CellStore store;
    auto text = [](const char *t) {
        CellContent c;
        c.text = t;
        return c;
    };
    store.set(2, 3, text("c"));
    store.set(2, 1, text("a"));   // before the last: the row is rebuilt
    store.set(2, 3, text("C"));   // overwrite
    CellContent n;
    n.kind = CellKind::Number;
    n.number = 7;
    store.set(2, 2, n);
    store.set(5, 1, text(std::string(300, 'x').c_str())); // a length that needs two bytes
    // Clearing (2,2) removes the number, so forEachInRow visits only columns 1 and 3, in ascending
    // order.
    store.clear(2, 2);
    std::string seen;
    store.forEachInRow(2, [&](const CellEntry &e) { seen += std::to_string(e.col) + std::string(e.text) + ";"; });
    EXPECT_EQ(seen, "1a;3C;");
    EXPECT_EQ(store.get(5, 1)->text.size(), 300u);
    // Row 4 was never written, so get returns an empty optional.
    EXPECT_FALSE(store.get(4, 1).has_value());
    // lastRow is the highest row holding a cell: 5, even though rows 3 and 4 are empty.
    EXPECT_EQ(store.lastRow(), 5);
}

TEST(RunMap, AssignSplitsAndJoinsRuns) {
    RunMap m;
    m.assign(1, 100, 20);
    // Assigning 50..60 inside 1..100 splits it into three runs: 1-49 at 20, 50-60 at 13.5 and
    // 61-100 at 20.
    m.assign(50, 60, 13.5);
    EXPECT_EQ(m.at(49), 20);
    EXPECT_EQ(m.at(50), 13.5);
    EXPECT_EQ(m.at(61), 20);
    EXPECT_EQ(m.runCount(), 3u);
    for (int32_t r = 50; r <= 60; ++r) // row by row, as a fit assigns
        m.assign(r, r, 20);
    // Equal neighbours are joined as they are assigned, so the three runs collapse back into one,
    // 1-100 at 20.
    EXPECT_EQ(m.runCount(), 1u);
    m.assign(10, 10, 0);
    EXPECT_EQ(m.at(10), 0);
    EXPECT_EQ(m.at(101), 0);
    // Index 101 lies outside every run and reads 0. Splitting at row 10 with 0 gives a count of 2,
    // not 3, so a value of 0 is held as a gap between the runs 1-9 and 11-100 rather than as a run
    // of its own.
    EXPECT_EQ(m.runCount(), 2u);
}

TEST(SheetModel, BorderSettingsBecomeCellSides) {
    Sheet sheet;
    // Bottom edge thick under A1:C1, then every line of A2:C4 continuous.
    sheet.addSetting({{1, 1, 1, 3}, SettingKind::LineStyle, edgeBit(kEdgeBottom), kLineContinuous});
    sheet.addSetting({{1, 1, 1, 3}, SettingKind::LineWeight, edgeBit(kEdgeBottom), kWeightThick});
    sheet.addSetting({{2, 1, 2, 3}, SettingKind::LineWeight, edgeBit(kEdgeBottom), kWeightThick});
    sheet.addSetting({{2, 1, 4, 3}, SettingKind::LineStyle, kAllEdges, kLineContinuous});
    const BorderLine none{}, thin{int16_t(kLineContinuous), int16_t(kWeightThin)},
        thick{int16_t(kLineContinuous), int16_t(kWeightThick)};
    // Each cell keeps its own four sides. A2's top is thin even though A1's bottom, the same line
    // on the sheet, is thick.
    struct Case {
        int32_t row, col;
        BorderLine left, top, right, bottom;
    } cases[] = {
        {1, 2, none, none, none, thick},
        {2, 1, thin, thin, thin, thick}, // the heading's thick line survives the grid
        {3, 2, thin, thin, thin, thin},  // inside lines
        {4, 3, thin, thin, thin, thin},
        {5, 1, none, none, none, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(formatCell(c.row, c.col));
        const CellFormat f = sheet.formatAt(c.row, c.col);
        EXPECT_EQ(f.left, c.left);
        EXPECT_EQ(f.top, c.top);
        EXPECT_EQ(f.right, c.right);
        EXPECT_EQ(f.bottom, c.bottom);
    }
    // The row formatter agrees with the cell-by-cell replay.
    RowFormatter formatter(sheet);
    for (int32_t r = 1; r <= 5; ++r)
        for (int32_t c = 1; c <= 3; ++c)
            EXPECT_EQ(formatter.row(r, 3)[size_t(c - 1)], sheet.formatAt(r, c)) << r << "," << c;
}

TEST(SheetModel, TextFormatAndMergeGovernAssignments) {
    Sheet sheet;
    // A NumberFormat setting carries the id of the "@" format as its value. Covering rows
    // 1..kMaxRows of column 1 makes the whole of column A a text column.
    sheet.addSetting({{1, 1, kMaxRows, 1}, SettingKind::NumberFormat, 0, double(sheet.numberFormatId("@"))});
    sheet.setValue(3, 1, Variant("0012"));
    // The same "0012" stays text in the "@" column A but becomes a number in column B, which is
    // General.
    sheet.setValue(3, 2, Variant("0012"));
    EXPECT_EQ(sheet.cells().get(3, 1)->kind, CellKind::Text);
    EXPECT_EQ(sheet.cells().get(3, 2)->kind, CellKind::Number);
    sheet.setValue(1, 2, Variant("lost when merged"));
    sheet.setValue(1, 1, Variant("kept"));
    // Merging keeps only the top-left cell's content and clears the other cells of the area. Any
    // later write to a cell inside the merge other than its top-left corner throws.
    sheet.merge({1, 1, 1, 3});
    EXPECT_FALSE(sheet.cells().get(1, 2).has_value());
    EXPECT_EQ(sheet.cells().get(1, 1)->text, "kept");
    EXPECT_THROW(sheet.setValue(1, 3, Variant("x")), std::runtime_error);
    // A text of 32768 characters is refused.
    EXPECT_THROW(sheet.setValue(2, 2, Variant(std::string(32768, 'a'))), std::runtime_error);
    EXPECT_EQ(sheet.numberFormatId("General"), 0u);
}

TEST(SheetModel, FitsFollowContentAndFont) {
    Sheet sheet;
    sheet.setValue(2, 1, Variant("abcd"));
    sheet.setValue(3, 1, Variant("\xE4\xB8\xAD\xE6\x96\x87")); // two CJK characters: four units
    sheet.setValue(3, 2, Variant("x"));
    sheet.addSetting({{2, 1, 3, 2}, SettingKind::FontSize, 0, 10});
    sheet.setValue(1, 1, Variant("a much longer title outside the range"));
    // Only columns 1-2 inside the range are fitted, from the text in rows 2-3 at 10 pt. "abcd" and
    // the CJK pair are both four units, so column A gets the width for 4. The longer title in row
    // 1 lies outside the range and does not count.
    sheet.autoFitColumns({2, 1, 3, 2});
    EXPECT_DOUBLE_EQ(sheet.columnWidths().at(1), columnWidthForText(4, 10));
    EXPECT_DOUBLE_EQ(sheet.columnWidths().at(2), columnWidthForText(1, 10));
    EXPECT_EQ(sheet.columnWidths().at(3), 0); // nothing there: left alone
    sheet.setRowHeight(1, 5, 20);
    // setRowHeight sets rows 1-5 to 20, and the fit then covers rows 2-5 only. Row 2 has 10 pt
    // text and becomes 13.5, row 4 has no cells and goes back to 0, and row 1 keeps its 20.
    sheet.autoFitRows(2, 5);
    EXPECT_EQ(sheet.rowHeights().at(1), 20);
    EXPECT_EQ(sheet.rowHeights().at(2), 13.5);
    EXPECT_EQ(sheet.rowHeights().at(4), 0); // empty rows go back to the default
    EXPECT_EQ(rowHeightForFont(11), 15);
    EXPECT_EQ(rowHeightForFont(18), 24);
    // ASCII counts one unit and a CJK character two, so "a" + one CJK character + "b" is 1 + 2 + 1
    // = 4.
    EXPECT_EQ(textUnits("a\xE4\xB8\xAD" "b"), 4);
}
