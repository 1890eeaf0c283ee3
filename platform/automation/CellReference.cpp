// CellReference.cpp — A1-style references (see CellReference.hpp).
#include "CellReference.hpp"

#include <algorithm>

namespace hwt::automation::sheet {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Trims the blanks a caller may leave around a reference.
std::string_view trim(std::string_view s) {
    // Only spaces are trimmed; a tab left in the text makes the reference invalid.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Rejects a leading zero ("0", "07") and more than seven digits; seven digits bound the value to
// 9,999,999, so row cannot overflow before the kMaxRows test.
std::optional<int32_t> parseRowNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 7 || digits.front() == '0')
        return std::nullopt;
    int32_t row = 0;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        row = row * 10 + (c - '0');
    }
    if (row > kMaxRows)
        return std::nullopt;
    return row;
}

// One side of a range: a cell, a column alone or a row alone.
struct Part {
    std::optional<int32_t> col, row;
};

// Takes an optional '$', letters, a '$' allowed only after letters, then digits: "$B$3" gives
// column 2 and row 3, "C" a column alone and "12" a row alone. A part with neither fails.
std::optional<Part> parsePart(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '$')
        s.remove_prefix(1);
    size_t letters = 0;
    while (letters < s.size() && isLetter(s[letters]))
        ++letters;
    Part part;
    if (letters > 0) {
        part.col = parseColumnLetters(s.substr(0, letters));
        if (!part.col)
            return std::nullopt;
    }
    std::string_view rest = s.substr(letters);
    // Because a second '$' is taken only after column letters, "$$3" fails as a row.
    if (!rest.empty() && rest.front() == '$' && letters > 0)
        rest.remove_prefix(1);
    if (!rest.empty()) {
        part.row = parseRowNumber(rest);
        if (!part.row)
            return std::nullopt;
    }
    if (!part.col && !part.row)
        return std::nullopt;
    return part;
}

} // namespace

CellRect CellRect::spanning(CellPos a, CellPos b) noexcept {
    return CellRect{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                    std::max(a.col, b.col)};
}

// Bijective base 26, where each letter adds 1 to 26: "AA" = 1*26+1 = 27 and "XFD" = 24*676+6*26+4
// = 16384, the last column. (c | 0x20) lowers the letter, and three letters at most keep the value
// below 18,279 before the kMaxCols test rejects, for example, "ZZZ".
std::optional<int32_t> parseColumnLetters(std::string_view letters) {
    if (letters.empty() || letters.size() > 3)
        return std::nullopt;
    int32_t col = 0;
    for (char c : letters) {
        if (!isLetter(c))
            return std::nullopt;
        col = col * 26 + ((c | 0x20) - 'a' + 1);
    }
    if (col > kMaxCols)
        return std::nullopt;
    return col;
}

// The inverse of parseColumnLetters; subtracting 1 before each step accounts for the missing zero
// digit: 28 gives rem 1, 'B', then 1 gives 'A', so "AB". A column of zero or less yields an empty
// string.
std::string columnLetters(int32_t col) {
    std::string out;
    while (col > 0) {
        const int32_t rem = (col - 1) % 26;
        out.insert(out.begin(), char('A' + rem));
        col = (col - 1) / 26;
    }
    return out;
}

std::optional<CellPos> parseCellReference(std::string_view ref) {
    auto part = parsePart(ref);
    if (!part || !part->col || !part->row)
        return std::nullopt;
    return CellPos{*part->row, *part->col};
}

// Only the first ':' splits, so a second one stays in the right half and fails there. Without a
// colon the text must be a full cell.
std::optional<CellRect> parseRangeReference(std::string_view ref) {
    const size_t colon = ref.find(':');
    if (colon == std::string_view::npos) {
        auto cell = parseCellReference(ref);
        if (!cell)
            return std::nullopt;
        return CellRect{cell->row, cell->col, cell->row, cell->col};
    }
    auto a = parsePart(ref.substr(0, colon));
    auto b = parsePart(ref.substr(colon + 1));
    if (!a || !b)
        return std::nullopt;
    // Both sides must have the same shape; mixing a cell and a column, as in "A1:C", yields
    // nullopt.
    const bool cells = a->col && a->row && b->col && b->row;
    const bool columns = a->col && !a->row && b->col && !b->row;
    const bool rows = !a->col && a->row && !b->col && b->row;
    // spanning orders reversed corners: "C5:A1" becomes rows 1 to 5 and columns 1 to 3.
    if (cells)
        return CellRect::spanning({*a->row, *a->col}, {*b->row, *b->col});
    if (columns)
        return CellRect{1, std::min(*a->col, *b->col), kMaxRows, std::max(*a->col, *b->col)};
    if (rows)
        return CellRect{std::min(*a->row, *b->row), 1, std::max(*a->row, *b->row), kMaxCols};
    return std::nullopt;
}

std::string formatCell(int32_t row, int32_t col) { return columnLetters(col) + std::to_string(row); }

// A one-cell rectangle prints without a colon, as "B3".
std::string formatRect(const CellRect &rect) {
    if (rect.r1 == rect.r2 && rect.c1 == rect.c2)
        return formatCell(rect.r1, rect.c1);
    return formatCell(rect.r1, rect.c1) + ":" + formatCell(rect.r2, rect.c2);
}

} // namespace hwt::automation::sheet
