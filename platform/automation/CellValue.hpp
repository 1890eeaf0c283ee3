// CellValue.hpp — what a value assigned to a cell turns into.
//
// The spreadsheet interprets text the way a user typing it would see it
// interpreted: a leading apostrophe marks text and is not part of the value
// (an apostrophe alone is an empty text), a cell formatted as text ("@")
// keeps text as text, and numeric text in any other cell becomes a number.
// Text that looks like a formula stays text: the server never evaluates
// what it is handed, so exported data cannot turn into live formulas.
//
// Numbers and booleans assigned as such stay numbers and booleans, except
// in a text cell, where they are stored as their text. An empty value (or
// empty text without an apostrophe) clears the cell.
#pragma once

#include "hwt/Variant.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hwt::automation::sheet {

enum class CellKind : uint8_t { Text = 1, Number = 2, Boolean = 3 };

struct CellContent {
    CellKind kind = CellKind::Text;
    std::string text; // Text
    double number = 0;  // Number
    bool boolean = false; // Boolean
};

// Longest text a cell holds.
inline constexpr size_t kMaxCellText = 32767;

// nullopt: the assignment clears the cell. Throws VariantError for a value
// that cannot go into a cell (an array, a byte array).
std::optional<CellContent> cellFromValue(const Variant &value, bool textFormat);

// The number a General cell makes of `text`, if it is one: blanks around it,
// a sign, digits with one decimal point, an exponent.
std::optional<double> parseNumericText(std::string_view text);

// Text as a cell can hold it: valid UTF-8 (each broken sequence becomes
// U+FFFD) without NUL characters.
std::string cleanText(std::string_view text);

// Number in the General format, as the cell shows it ("12", "0.5", "1.5E+20").
std::string generalNumberText(double number);

} // namespace hwt::automation::sheet
