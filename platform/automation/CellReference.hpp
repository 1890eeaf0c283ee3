// CellReference.hpp — A1-style cell references and the rectangles they name.
//
// Rows and columns are 1-based, as the automation members count them. A
// reference is column letters then a row number ("A1", "y57", "$B$3"), in
// any letter case; a range text is one reference or two joined by ':'.
// Whole columns ("A:C") and whole rows ("2:5") are accepted as well.
// Parsers return std::nullopt for anything else, including a reference past
// the last row or column of a sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hwt::automation::sheet {

inline constexpr int32_t kMaxRows = 1048576;
inline constexpr int32_t kMaxCols = 16384;

struct CellPos {
    int32_t row = 1;
    int32_t col = 1;
    friend bool operator==(const CellPos &, const CellPos &) = default;
};

// Inclusive on both ends; r1 <= r2 and c1 <= c2 once normalised.
struct CellRect {
    int32_t r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    friend bool operator==(const CellRect &, const CellRect &) = default;

    bool contains(int32_t r, int32_t c) const noexcept { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool intersects(const CellRect &o) const noexcept {
        return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2;
    }
    bool wholeColumns() const noexcept { return r1 == 1 && r2 == kMaxRows; }
    bool wholeRows() const noexcept { return c1 == 1 && c2 == kMaxCols; }
    int64_t cellCount() const noexcept { return int64_t(r2 - r1 + 1) * (c2 - c1 + 1); }
    static CellRect spanning(CellPos a, CellPos b) noexcept;
};

// "A" -> 1, "z" -> 26, "AA" -> 27; nullopt when empty, not letters or past "XFD".
std::optional<int32_t> parseColumnLetters(std::string_view letters);
std::string columnLetters(int32_t col);

std::optional<CellPos> parseCellReference(std::string_view ref);
std::optional<CellRect> parseRangeReference(std::string_view ref);

// "B3", "A1:Y2": for messages.
std::string formatCell(int32_t row, int32_t col);
std::string formatRect(const CellRect &rect);

} // namespace hwt::automation::sheet
