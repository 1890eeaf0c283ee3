// SheetModel.hpp — the in-memory workbook behind the spreadsheet server.
//
// Automation calls arrive in no useful order for a file writer: a roster's
// borders, heights and auto-fit come after all its rows. So the server keeps
// the sheet here and writes it once, at SaveAs, in row order.
//
// Formatting is never stored per cell. Every assignment to a range's look
// (font size, alignment, number format, a border's line style or weight) is
// appended to a list of settings, each with the rectangle it covers; the
// format of a cell is the result of replaying, in order, the settings that
// cover it. A 100,000-row table with all its borders is a handful of
// settings. Row heights and column widths are runs of equal values.
//
// Borders follow the edge numbering of the automation members: 7 left,
// 8 top, 9 bottom, 10 right, 11 inside vertical, 12 inside horizontal,
// 5/6 the diagonals. A border setting over a rectangle becomes, for each
// cell, the side of the cell that lies on that edge; "inside" edges are the
// sides between cells of the rectangle.
#pragma once

#include "CellReference.hpp"
#include "CellStore.hpp"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hwt::automation::sheet {

enum BorderEdge : int {
    kDiagonalDown = 5,
    kDiagonalUp = 6,
    kEdgeLeft = 7,
    kEdgeTop = 8,
    kEdgeBottom = 9,
    kEdgeRight = 10,
    kInsideVertical = 11,
    kInsideHorizontal = 12,
};
inline constexpr uint16_t edgeBit(int edge) { return uint16_t(1u << (edge - kDiagonalDown)); }
// The Borders collection without an index: the outline and the inside lines.
inline constexpr uint16_t kAllEdges = edgeBit(kEdgeLeft) | edgeBit(kEdgeTop) | edgeBit(kEdgeBottom) |
                                      edgeBit(kEdgeRight) | edgeBit(kInsideVertical) |
                                      edgeBit(kInsideHorizontal);

// Line styles and weights as the automation members number them.
inline constexpr int kLineNone = -4142;
inline constexpr int kLineContinuous = 1;
inline constexpr int kLineDash = -4115;
inline constexpr int kLineDot = -4118;
inline constexpr int kLineDouble = -4119;
inline constexpr int kLineDashDot = 4;
inline constexpr int kLineDashDotDot = 5;
inline constexpr int kLineSlantDashDot = 13;
inline constexpr int kWeightHairline = 1;
inline constexpr int kWeightThin = 2;
inline constexpr int kWeightMedium = -4138;
inline constexpr int kWeightThick = 4;

// The edge a Borders index names: 5..12 as above, and the older numbering
// that the members also take (1 left, 2 right, 3 top, 4 bottom, and the
// negative side constants). nullopt for anything else.
std::optional<int> normalizeEdge(int index);
bool isLineStyle(int value);
bool isLineWeight(int value);
// Horizontal alignment in 1..8 (general, left, centre, right, fill, justify,
// centre across selection, distributed); accepts both numberings the
// members know (3 and -4108 both centre). nullopt for anything else.
std::optional<uint8_t> normalizeAlignment(int value);
inline constexpr double kDefaultFontSize = 11;
inline constexpr double kMaxFontSize = 409;

struct BorderLine {
    int16_t style = int16_t(kLineNone);
    int16_t weight = int16_t(kWeightThin);
    auto operator<=>(const BorderLine &) const = default;
};

// Everything the look of one cell depends on.
struct CellFormat {
    double fontSize = kDefaultFontSize;
    uint8_t align = 1;
    uint32_t numberFormat = 0; // index into Sheet::numberFormats(); 0 is General
    BorderLine left, top, right, bottom, diagonalDown, diagonalUp;
    auto operator<=>(const CellFormat &) const = default;
};

enum class SettingKind : uint8_t { FontSize, Alignment, NumberFormat, LineStyle, LineWeight };

struct RangeSetting {
    CellRect rect;
    SettingKind kind = SettingKind::FontSize;
    uint16_t edges = 0; // border settings: edgeBit()s
    double value = 0;
};

// Replays one setting onto the format of cell (row, col), which it covers.
void applySetting(const RangeSetting &setting, int32_t row, int32_t col, CellFormat &format);

// Runs of equal values over 1-based indices (row heights, column widths);
// 0 means "not set".
class RunMap {
public:
    void assign(int32_t first, int32_t last, double value);
    double at(int32_t index) const;
    bool empty() const noexcept { return runs_.empty(); }
    size_t runCount() const noexcept { return runs_.size(); }
    template <class F>
    void forEachRun(F &&f) const { // f(first, last, value)
        for (const auto &[first, run] : runs_)
            f(first, run.last, run.value);
    }

private:
    struct Run {
        int32_t last;
        double value;
    };
    std::map<int32_t, Run> runs_;
};

// Height in points of a row whose largest font is `fontSize`, and width in
// characters of a column whose widest text is `units` wide (a CJK character
// counts two units).
double rowHeightForFont(double fontSize);
double columnWidthForText(double units, double fontSize);
double textUnits(std::string_view utf8);

// Formats of the cells of one row, columns 1..width. Consecutive rows that
// the same settings cover in the same way share one computation, which is
// what makes a 100,000-row table cheap to walk.
class RowFormatter {
public:
    explicit RowFormatter(const class Sheet &sheet);
    const std::vector<CellFormat> &row(int32_t r, int32_t width);
    // Changes whenever row() computed anew, so callers can cache what they
    // derive from the formats.
    uint64_t generation() const noexcept { return generation_; }

private:
    const Sheet &sheet_;
    std::vector<uint8_t> signature_, previous_;
    std::vector<CellFormat> formats_;
    int32_t width_ = -1;
    uint64_t generation_ = 0;
};

class Sheet {
public:
    Sheet();

    // Cells. setValue interprets the value as the cell's current number
    // format says (CellValue.hpp). Throws AutomationError for a cell inside
    // a merged area other than its first, for text past kMaxCellText, and
    // for a value that cannot go into a cell.
    void setValue(int32_t row, int32_t col, const Variant &value);
    const CellStore &cells() const noexcept { return cells_; }

    // Settings and the formats they make.
    void addSetting(const RangeSetting &setting);
    const std::vector<RangeSetting> &settings() const noexcept { return settings_; }
    uint32_t numberFormatId(std::string_view format); // "General" and its local form are 0
    const std::vector<std::string> &numberFormats() const noexcept { return numberFormats_; }
    CellFormat formatAt(int32_t row, int32_t col) const;
    bool isTextFormat(int32_t row, int32_t col) const;

    // Geometry.
    void setRowHeight(int32_t first, int32_t last, double points);
    void setColumnWidth(int32_t first, int32_t last, double characters);
    const RunMap &rowHeights() const noexcept { return rowHeights_; }
    const RunMap &columnWidths() const noexcept { return columnWidths_; }

    // Merged areas. Merging keeps the value of the area's first cell and
    // clears the others, as the spreadsheet does when it is not asked.
    void merge(const CellRect &rect);
    void unmerge(const CellRect &rect);
    bool isMerged(const CellRect &rect) const; // wholly one merged area
    const std::vector<CellRect> &merges() const noexcept { return merges_; }
    const CellRect *mergeAt(int32_t row, int32_t col) const;

    // Best fit from the content, as of the call.
    void autoFitRows(int32_t first, int32_t last);
    void autoFitColumns(const CellRect &rect);

    // Extent of what must be written: the last row and column that hold a
    // value, a merge or a setting that is not whole rows or whole columns.
    int32_t lastRow() const;
    int32_t lastColumn() const;

private:
    CellStore cells_;
    std::vector<RangeSetting> settings_;
    std::vector<size_t> numberFormatSettings_; // indices into settings_
    // Whether a column is text-formatted, while every number format set so
    // far covers whole columns (the usual case): one lookup per assignment
    // instead of a walk over the settings. -1: not known yet.
    mutable std::vector<int8_t> textColumns_;
    bool numberFormatsByColumn_ = true;
    std::vector<std::string> numberFormats_;
    std::vector<CellRect> merges_;
    RunMap rowHeights_, columnWidths_;
    int32_t partialLastRow_ = 0, partialLastCol_ = 0;
};

struct WorkbookModel {
    std::string name; // "Book1", then the file's name once saved
    Sheet sheet;
};

} // namespace hwt::automation::sheet
