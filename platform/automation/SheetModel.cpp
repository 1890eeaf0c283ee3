// SheetModel.cpp — the in-memory workbook (see SheetModel.hpp).
#include "SheetModel.hpp"

#include "hwt/automation/Automation.hpp"

#include <algorithm>
#include <cmath>

namespace hwt::automation::sheet {

// The older numbers 1..4 and the negative side constants map onto 7..10, and 5..12 pass through
// unchanged; since 1..4 lie below 5, the two numberings never clash. Example: -4131 gives
// kEdgeLeft (7), and 0 gives nullopt.
std::optional<int> normalizeEdge(int index) {
    switch (index) {
    case 1:
    case -4131:
        return kEdgeLeft;
    case 2:
    case -4152:
        return kEdgeRight;
    case 3:
    case -4160:
        return kEdgeTop;
    case 4:
    case -4107:
        return kEdgeBottom;
    default:
        if (index >= kDiagonalDown && index <= kInsideHorizontal)
            return index;
        return std::nullopt;
    }
}

bool isLineStyle(int v) {
    switch (v) {
    case kLineNone:
    case kLineContinuous:
    case kLineDash:
    case kLineDot:
    case kLineDouble:
    case kLineDashDot:
    case kLineDashDotDot:
    case kLineSlantDashDot:
        return true;
    default:
        return false;
    }
}

bool isLineWeight(int v) {
    return v == kWeightHairline || v == kWeightThin || v == kWeightMedium || v == kWeightThick;
}

// Values 1..8 pass through, and the negative constants map onto them: -4108 gives 3 (centre), and
// 9 gives nullopt.
std::optional<uint8_t> normalizeAlignment(int v) {
    switch (v) {
    case 1:
        return 1;
    case 2:
    case -4131:
        return 2;
    case 3:
    case -4108:
        return 3;
    case 4:
    case -4152:
        return 4;
    case 5:
        return 5;
    case 6:
    case -4130:
        return 6;
    case 7:
        return 7;
    case 8:
    case -4117:
        return 8;
    default:
        return std::nullopt;
    }
}

// Font size, alignment and number format simply overwrite their field, so when settings are
// replayed in order the last one covering a cell wins. The two border kinds fall through to the
// edge logic below.
void applySetting(const RangeSetting &s, int32_t row, int32_t col, CellFormat &f) {
    switch (s.kind) {
    case SettingKind::FontSize:
        f.fontSize = s.value;
        return;
    case SettingKind::Alignment:
        f.align = uint8_t(s.value);
        return;
    case SettingKind::NumberFormat:
        f.numberFormat = uint32_t(s.value);
        return;
    case SettingKind::LineStyle:
    case SettingKind::LineWeight:
        break;
    }
    const CellRect &r = s.rect;
    auto has = [&](int edge) { return (s.edges & edgeBit(edge)) != 0; };
    auto apply = [&](BorderLine &line) {
        if (s.kind == SettingKind::LineStyle) {
            line.style = int16_t(s.value);
        } else {
            // A weight on an edge without a line draws a continuous one.
            line.weight = int16_t(s.value);
            if (line.style == kLineNone)
                line.style = int16_t(kLineContinuous);
        }
    };
    // Sides are judged against the setting's rectangle, not the cell. With columns 2..4 and the
    // inside-vertical edge, column 2 gets only a right side, column 3 both sides and column 4 only
    // a left side; a line between two cells is thus set on both of them.
    if ((has(kEdgeLeft) && col == r.c1) || (has(kInsideVertical) && col > r.c1))
        apply(f.left);
    if ((has(kEdgeRight) && col == r.c2) || (has(kInsideVertical) && col < r.c2))
        apply(f.right);
    if ((has(kEdgeTop) && row == r.r1) || (has(kInsideHorizontal) && row > r.r1))
        apply(f.top);
    if ((has(kEdgeBottom) && row == r.r2) || (has(kInsideHorizontal) && row < r.r2))
        apply(f.bottom);
    if (has(kDiagonalDown))
        apply(f.diagonalDown);
    if (has(kDiagonalUp))
        apply(f.diagonalUp);
}

// ---- RunMap -------------------------------------------------------------

void RunMap::assign(int32_t first, int32_t last, double value) {
    if (first > last)
        return;
    // Cuts a run that starts before `at` and reaches it into two runs, so that `at` starts a run
    // and the erase below removes only whole runs. Example: with [1..10]=15, assign(4, 6, 20)
    // splits into [1..3], [4..6] and [7..10], erases [4..6] and inserts [4..6]=20.
    auto split = [&](int32_t at) {
        auto it = runs_.upper_bound(at);
        if (it == runs_.begin())
            return;
        --it;
        if (it->first < at && it->second.last >= at) {
            Run tail{it->second.last, it->second.value};
            it->second.last = at - 1;
            runs_.emplace(at, tail);
        }
    };
    split(first);
    split(last + 1);
    runs_.erase(runs_.lower_bound(first), runs_.upper_bound(last));
    // 0 means "not set", so clearing leaves the range without any run.
    if (value == 0)
        return;
    // Joins touching neighbours of equal value, so runs stay maximal. Continuing the example,
    // assign(4, 6, 15) joins [1..3] and then [7..10], and one run [1..10]=15 is left.
    auto it = runs_.emplace(first, Run{last, value}).first;
    if (it != runs_.begin()) {
        auto prev = std::prev(it);
        if (prev->second.last == first - 1 && prev->second.value == value) {
            prev->second.last = last;
            runs_.erase(it);
            it = prev;
        }
    }
    auto next = std::next(it);
    if (next != runs_.end() && next->first == it->second.last + 1 && next->second.value == value) {
        it->second.last = next->second.last;
        runs_.erase(next);
    }
}

// Looks up the run with the largest start not above `index`; outside every run the result is 0.
// Example: with [4..6]=20, at(7) is 0.
double RunMap::at(int32_t index) const {
    auto it = runs_.upper_bound(index);
    if (it == runs_.begin())
        return 0;
    --it;
    return it->second.last >= index ? it->second.value : 0;
}

// ---- Metrics ------------------------------------------------------------

double rowHeightForFont(double fontSize) {
    // A line is about 1.3 times the font size; heights snap to whole pixels
    // (0.75 pt at 96 dpi), which gives the familiar 15 pt for 11 pt text.
    return std::ceil(fontSize * 1.3 / 0.75 - 1e-9) * 0.75;
}

// The result is rounded to hundredths and capped at 255 characters. Example: 10 units at 22 pt
// give 20.00.
double columnWidthForText(double units, double fontSize) {
    // Widths count characters of the default font; text of another size
    // scales. The writer adds the cell margin of a few pixels itself.
    const double chars = units * fontSize / kDefaultFontSize;
    return std::min(255.0, std::round(chars * 100) / 100);
}

// Steps through the text by UTF-8 lead byte. Only three-byte sequences are decoded, and only far
// enough to compare with 0x2E80; every four-byte sequence counts two units and every two-byte
// sequence one. Example: "ab" gives 2, and two three-byte ideographs give 4.
double textUnits(std::string_view s) {
    double units = 0;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        uint32_t cp = b;
        if (b >= 0xF0) {
            len = 4;
            cp = 0x10000;
        } else if (b >= 0xE0) {
            len = 3;
            // A lead byte at the end of the text reads 0 instead of reading past it.
            const auto b1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
            cp = (uint32_t(b & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6);
        } else if (b >= 0xC0) {
            len = 2;
            cp = 0x80;
        }
        // CJK ideographs, kana, hangul and full-width forms are twice as wide.
        units += cp >= 0x2E80 ? 2 : 1;
        i += len;
    }
    return units;
}

// ---- RowFormatter -------------------------------------------------------

RowFormatter::RowFormatter(const Sheet &sheet) : sheet_(sheet) {}

// The signature records, for each setting, whether it covers row r (1), whether r is its first row
// (2) and whether r is its last (4). applySetting depends on the row only through those
// comparisons, so an equal signature means equal formats. Example: for rows 2..100, row 2 gives 3,
// rows 3..99 give 1 and row 100 gives 5, so rows 4..99 reuse row 3's result.
const std::vector<CellFormat> &RowFormatter::row(int32_t r, int32_t width) {
    const auto &settings = sheet_.settings();
    signature_.assign(settings.size(), 0);
    for (size_t i = 0; i < settings.size(); ++i) {
        const CellRect &rect = settings[i].rect;
        if (r < rect.r1 || r > rect.r2)
            continue;
        signature_[i] = uint8_t(1 | (r == rect.r1 ? 2 : 0) | (r == rect.r2 ? 4 : 0));
    }
    // The returned reference stays the same vector, but its contents change on the next
    // recomputing call.
    if (width == width_ && signature_ == previous_)
        return formats_;
    // Only columns 1..width are computed, and formats_[c - 1] holds column c; settings reaching
    // past width are clipped below.
    formats_.assign(size_t(std::max(width, 0)), CellFormat{});
    for (size_t i = 0; i < settings.size(); ++i) {
        if (!signature_[i])
            continue;
        const RangeSetting &s = settings[i];
        const int32_t last = std::min(s.rect.c2, width);
        for (int32_t c = s.rect.c1; c <= last; ++c)
            applySetting(s, r, c, formats_[size_t(c - 1)]);
    }
    // The swap keeps this row's signature for the next comparison and reuses the old buffer.
    previous_.swap(signature_);
    width_ = width;
    ++generation_;
    return formats_;
}

// ---- Sheet --------------------------------------------------------------

namespace {

// Counts UTF-16 code units, the measure checked against kMaxCellText: continuation bytes add
// nothing, and a four-byte lead adds two for its surrogate pair. Example: "a" followed by one
// four-byte character gives 3.
size_t utf16Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char b : s) {
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

} // namespace

// Entry 0 is General, which matches the default CellFormat::numberFormat of 0.
Sheet::Sheet() { numberFormats_.push_back("General"); }

void Sheet::setValue(int32_t row, int32_t col, const Variant &value) {
    // Only the area's first cell may be written; any other cell of a merged area throws before the
    // value is interpreted.
    if (const CellRect *m = mergeAt(row, col); m && !(m->r1 == row && m->c1 == col))
        throw AutomationError("Cannot change part of a merged cell (" + formatCell(row, col) + " lies in " +
                              formatRect(*m) + ").");
    // The text format is read at assignment, so a later "@" setting does not change values already
    // stored.
    auto content = cellFromValue(value, isTextFormat(row, col));
    if (!content) {
        cells_.clear(row, col);
        return;
    }
    if (content->kind == CellKind::Text && utf16Length(content->text) > kMaxCellText)
        throw AutomationError("The text for cell " + formatCell(row, col) +
                              " is longer than a cell can hold (32,767 characters).");
    cells_.set(row, col, *content);
}

// Each number-format setting is remembered by its index. The column cache holds only while every
// such setting spans whole columns, and it is dropped because the new setting can change its
// answers. Whole-column settings do not raise the last row, and whole-row settings do not raise
// the last column.
void Sheet::addSetting(const RangeSetting &setting) {
    if (setting.kind == SettingKind::NumberFormat) {
        numberFormatSettings_.push_back(settings_.size());
        numberFormatsByColumn_ = numberFormatsByColumn_ && setting.rect.wholeColumns();
        textColumns_.clear();
    }
    settings_.push_back(setting);
    if (!setting.rect.wholeColumns())
        partialLastRow_ = std::max(partialLastRow_, setting.rect.r2);
    if (!setting.rect.wholeRows())
        partialLastCol_ = std::max(partialLastCol_, setting.rect.c2);
}

// Empty text, General and the listed local form give 0. Any other format is found by a linear
// search or appended, so equal formats share one id and ids never change.
uint32_t Sheet::numberFormatId(std::string_view format) {
    // The local notation of General in a Chinese-language installation.
    if (format.empty() || sameName(format, "General") || format == "G/\xE9\x80\x9A\xE7\x94\xA8\xE6\xA0\xBC\xE5\xBC\x8F")
        return 0;
    for (size_t i = 1; i < numberFormats_.size(); ++i)
        if (numberFormats_[i] == format)
            return uint32_t(i);
    numberFormats_.emplace_back(format);
    return uint32_t(numberFormats_.size() - 1);
}

// Replays every setting that covers the cell, at a cost linear in the number of settings;
// RowFormatter serves whole rows.
CellFormat Sheet::formatAt(int32_t row, int32_t col) const {
    CellFormat f;
    for (const RangeSetting &s : settings_)
        if (s.rect.contains(row, col))
            applySetting(s, row, col, f);
    return f;
}

// The last number-format setting covering the cell decides, hence the walk from the end. On the
// cached path every setting spans whole columns, so testing row 1 answers for the whole column.
// The cache grows to `col` entries, where -1 means not yet known; col must be at least 1.
bool Sheet::isTextFormat(int32_t row, int32_t col) const {
    if (numberFormatsByColumn_) {
        if (textColumns_.size() < size_t(col))
            textColumns_.resize(size_t(col), -1);
        int8_t &known = textColumns_[size_t(col - 1)];
        if (known < 0) {
            known = 0;
            for (auto it = numberFormatSettings_.rbegin(); it != numberFormatSettings_.rend(); ++it) {
                const RangeSetting &s = settings_[*it];
                if (s.rect.contains(1, col)) {
                    // s.value holds the id that numberFormatId returned.
                    known = numberFormats_[size_t(s.value)] == "@" ? 1 : 0;
                    break;
                }
            }
        }
        return known == 1;
    }
    for (auto it = numberFormatSettings_.rbegin(); it != numberFormatSettings_.rend(); ++it) {
        const RangeSetting &s = settings_[*it];
        if (s.rect.contains(row, col))
            return numberFormats_[size_t(s.value)] == "@";
    }
    return false;
}

void Sheet::setRowHeight(int32_t first, int32_t last, double points) { rowHeights_.assign(first, last, points); }

void Sheet::setColumnWidth(int32_t first, int32_t last, double characters) {
    columnWidths_.assign(first, last, characters);
}

// Returns the first merge that contains the cell. merge() removes any intersecting merges first,
// so at most one can match.
const CellRect *Sheet::mergeAt(int32_t row, int32_t col) const {
    for (const CellRect &m : merges_)
        if (m.contains(row, col))
            return &m;
    return nullptr;
}

// A single cell is not merged. Values other than the first cell's are collected and cleared after
// each row's walk, so the row is not changed during forEachInRow; rows past the last stored row
// hold nothing and are skipped.
void Sheet::merge(const CellRect &rect) {
    if (rect.cellCount() < 2)
        return;
    unmerge(rect);
    const int32_t lastRow = std::min(rect.r2, cells_.lastRow());
    std::vector<int32_t> doomed;
    for (int32_t r = rect.r1; r <= lastRow; ++r) {
        doomed.clear();
        cells_.forEachInRow(r, [&](const CellEntry &e) {
            if (e.col >= rect.c1 && e.col <= rect.c2 && !(r == rect.r1 && e.col == rect.c1))
                doomed.push_back(e.col);
        });
        for (int32_t c : doomed)
            cells_.clear(r, c);
    }
    merges_.push_back(rect);
}

// Removes the whole of every merged area the rectangle touches, even one it covers only in part.
void Sheet::unmerge(const CellRect &rect) {
    std::erase_if(merges_, [&](const CellRect &m) { return m.intersects(rect); });
}

// True when both corners of the rectangle lie in the same merged area.
bool Sheet::isMerged(const CellRect &rect) const {
    for (const CellRect &m : merges_)
        if (m.contains(rect.r1, rect.c1) && m.contains(rect.r2, rect.c2))
            return true;
    return false;
}

// Each row gets its height from the largest font among its stored cells outside merged areas.
// Formats are computed only for rows that have such a cell. A row without one gets 0 (not set).
// Example: 11 pt and 14 pt cells give 14 × 1.3 / 0.75 = 24.27, which rounds up to 25 and gives
// 18.75 pt.
void Sheet::autoFitRows(int32_t first, int32_t last) {
    const int32_t end = std::min(last, cells_.lastRow());
    const int32_t width = cells_.lastColumn();
    RowFormatter formatter(*this);
    for (int32_t r = first; r <= end; ++r) {
        double largest = 0;
        const std::vector<CellFormat> *formats = nullptr;
        cells_.forEachInRow(r, [&](const CellEntry &e) {
            // Merged areas keep their height: the fit looks past them.
            if (const CellRect *m = mergeAt(r, e.col); m && m->cellCount() > 1)
                return;
            if (!formats)
                formats = &formatter.row(r, width);
            largest = std::max(largest, (*formats)[size_t(e.col - 1)].fontSize);
        });
        rowHeights_.assign(r, r, largest > 0 ? rowHeightForFont(largest) : 0);
    }
    if (last > end)
        rowHeights_.assign(std::max(first, end + 1), last, 0);
}

// Each column of the rectangle gets the widest width among its stored cells outside merged areas,
// where a number counts the characters of its General text and a boolean 4 or 5. Columns with
// nothing to measure keep their width. Example: 12.5 at 11 pt is 4 units, giving 4.00.
void Sheet::autoFitColumns(const CellRect &rect) {
    const int32_t end = std::min(rect.r2, cells_.lastRow());
    const int32_t lastCol = std::min(rect.c2, cells_.lastColumn());
    if (lastCol < rect.c1)
        return;
    std::vector<double> widest(size_t(lastCol - rect.c1 + 1), 0);
    RowFormatter formatter(*this);
    std::string shown;
    for (int32_t r = rect.r1; r <= end; ++r) {
        const std::vector<CellFormat> *formats = nullptr;
        cells_.forEachInRow(r, [&](const CellEntry &e) {
            if (e.col < rect.c1 || e.col > lastCol)
                return;
            if (const CellRect *m = mergeAt(r, e.col); m && m->cellCount() > 1)
                return;
            if (!formats)
                formats = &formatter.row(r, lastCol);
            double units;
            if (e.kind == CellKind::Text)
                units = textUnits(e.text);
            else if (e.kind == CellKind::Number)
                units = double(generalNumberText(e.number).size());
            else
                units = e.boolean ? 4 : 5;
            const double width = columnWidthForText(units, (*formats)[size_t(e.col - 1)].fontSize);
            double &w = widest[size_t(e.col - rect.c1)];
            w = std::max(w, width);
        });
    }
    for (size_t i = 0; i < widest.size(); ++i)
        if (widest[i] > 0)
            columnWidths_.assign(rect.c1 + int32_t(i), rect.c1 + int32_t(i), widest[i]);
}

// The extent is the largest of the stored cells, the partial settings and the merged areas, so a
// merge or border reaching past the last value is still written.
int32_t Sheet::lastRow() const {
    int32_t last = std::max(cells_.lastRow(), partialLastRow_);
    for (const CellRect &m : merges_)
        last = std::max(last, m.r2);
    return last;
}

int32_t Sheet::lastColumn() const {
    int32_t last = std::max(cells_.lastColumn(), partialLastCol_);
    for (const CellRect &m : merges_)
        last = std::max(last, m.c2);
    return last;
}

} // namespace hwt::automation::sheet
