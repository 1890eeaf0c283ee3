// The comma texts of the drop-down item lists. The window acts on item
// indexes, so every case checks the whole list, empty items included.
#include "hwt/Profile.hpp"

#include <gtest/gtest.h>

using hwt::profile::splitCommaText;
using Items = std::vector<std::string>;

namespace {

// One input together with its complete expected list, so a missing empty item or a shifted index
// fails the case.
struct Case {
    const char *why;
    const char *text;
    Items expected;
};

// Outside quotes, blanks and control characters separate items, and only commas make empty ones:
// "a, ,b" has one empty item between its commas, and a trailing comma adds one at the end. A
// double quote opens a quoted item only at an item's start, and inside such an item a doubled
// quote stands for one.
const Case kCases[] = {
    {"plain items", "a,b,c", {"a", "b", "c"}},
    {"nothing at all", "", {}},
    {"only blanks", "  \t ", {}},
    {"blanks around items dropped", "  a , b  ,c  ", {"a", "b", "c"}},
    {"a blank separates items", "a b", {"a", "b"}},
    {"control characters separate too", "a\tb\r\nc", {"a", "b", "c"}},
    {"two commas give an empty item", "a,,b", {"a", "", "b"}},
    {"a blank between commas is still empty", "a, ,b", {"a", "", "b"}},
    {"a trailing comma gives an empty item", "a,", {"a", ""}},
    {"a trailing comma with blanks after it", "a, ", {"a", ""}},
    {"a leading comma gives an empty item", ",a", {"", "a"}},
    {"a lone comma", ",", {"", ""}},
    {"quoted item keeps blanks and commas", "\"a b, c\",d", {"a b, c", "d"}},
    {"doubled quote stands for one", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
    {"empty quoted item", "\"\",x", {"", "x"}},
    {"unclosed quote runs to the end", "\"a,b", {"a,b"}},
    {"text after the closing quote starts a new item", "\"ab\"cd,e", {"ab", "cd", "e"}},
    {"a quote inside an item is kept", "a\"b,c", {"a\"b", "c"}},
    {"single quotes are ordinary", "'a b'", {"'a", "b'"}},
    {"CJK items", "\xE5\x9C\xA8\xE8\x81\xB7,\xE9\x9B\xA2\xE8\x81\xB7",
     {"\xE5\x9C\xA8\xE8\x81\xB7", "\xE9\x9B\xA2\xE8\x81\xB7"}},
};

TEST(CommaText, SplitsLikeTheItemListsAreWritten)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.why);
        // Comparing whole vectors checks both the item count and the position of every item.
        EXPECT_EQ(splitCommaText(c.text), c.expected);
    }
}

} // namespace
