// What an assigned value becomes in a cell.
#include "CellValue.hpp"

#include <gtest/gtest.h>

using namespace hwt;
using namespace hwt::automation::sheet;

namespace {

std::string describe(const std::optional<CellContent> &c) {
    if (!c)
        return "cleared";
    switch (c->kind) {
    case CellKind::Text:
        return "text:" + c->text;
    case CellKind::Number:
        return "number:" + generalNumberText(c->number);
    case CellKind::Boolean:
        return c->boolean ? "bool:TRUE" : "bool:FALSE";
    }
    return "?";
}

} // namespace

TEST(CellValue, TextIsInterpretedAsTheSpreadsheetDoes) {
    struct Case {
        Variant value;
        bool textFormat;
        const char *expected;
    } cases[] = {
        {Variant("'0012"), false, "text:0012"},     // the apostrophe marks text
        {Variant("'0012"), true, "text:0012"},      // and is never part of it
        {Variant("'"), false, "text:"},             // an apostrophe alone: empty text
        {Variant("0012"), true, "text:0012"},       // a text cell keeps leading zeros
        {Variant("0012"), false, "number:12"},      // a General cell makes a number
        {Variant(" -1.5e3 "), false, "number:-1500"},
        {Variant(".5"), false, "number:0.5"},
        {Variant("1e999"), false, "text:1e999"},    // past a double: kept as typed
        {Variant("12a"), false, "text:12a"},
        {Variant("1,234"), false, "text:1,234"},
        {Variant("=SUM(A1)"), false, "text:=SUM(A1)"}, // never a formula
        {Variant(""), false, "cleared"},
        {Variant(""), true, "cleared"},
        {Variant(), false, "cleared"},
        {Variant(int32_t(42)), false, "number:42"},
        {Variant(int32_t(42)), true, "text:42"},
        {Variant(true), false, "bool:TRUE"},
        {Variant(std::string_view("a\0b\xff", 4)), false, "text:ab\xEF\xBF\xBD"}, // NUL dropped, bad byte replaced
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(describe(cellFromValue(c.value, c.textFormat)), c.expected);
    }
    EXPECT_THROW(cellFromValue(Variant::arrayOf({Variant(1)}), false), VariantError);
}

TEST(CellValue, GeneralNumberText) {
    EXPECT_EQ(generalNumberText(12), "12");
    EXPECT_EQ(generalNumberText(0.5), "0.5");
    EXPECT_EQ(generalNumberText(1.5e20), "1.5E+20");
    EXPECT_EQ(generalNumberText(123456789012.0), "1.23456789E+11");
}
