// Ownership and conversions of the value that crosses every library
// boundary. The suite runs under LeakSanitizer, so a payload left behind by
// any case below fails the run at exit.
#include "hwt/Variant.hpp"

#include <gtest/gtest.h>

#include <cstring>

using hwt::Variant;
using hwt::VariantError;

namespace {

// A host array as CallProgram receives it, with an array nested inside.
Variant nestedSample()
{
    return Variant::arrayOf({"zero", Variant::arrayOf({int32_t(1), Variant::arrayOf({"deep", Variant::bytes("\x01\x02", 2)})}),
                             int64_t(42), Variant()});
}

TEST(VariantOwnership, CopyIsDeepAtEveryLevel)
{
    Variant original = nestedSample();
    Variant copy = original;
    EXPECT_EQ(copy, original);

    // Writing into the copy's innermost array leaves the original alone...
    copy[1][1][0] = "changed";
    EXPECT_EQ(original[1][1][0].toText(), "deep");
    // ...and the copy outlives the original.
    original.clear();
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(copy[1][1][0].toText(), "changed");
    EXPECT_EQ(copy[1][1][1].toBytes(), (std::vector<uint8_t>{1, 2}));

    // The same through the C functions a picker library uses.
    HwtVariant a, b;
    hwt_var_init(&a);
    hwt_var_init(&b);
    ASSERT_EQ(hwt_var_copy(&a, copy.raw()), 0);
    ASSERT_EQ(hwt_var_copy(&b, &a), 0);
    hwt_var_clear(&a);
    EXPECT_EQ(Variant::view(&b), copy);
    hwt_var_clear(&b);
    EXPECT_EQ(hwt_var_type(&b), HWT_VT_EMPTY);
}

TEST(VariantOwnership, ReplacingAValueFromInsideItself)
{
    // Each of these reads the source out of storage that the assignment
    // frees; they must take the value first.
    Variant v = nestedSample();
    v = std::move(v[1]); // the element's array becomes the whole value
    EXPECT_EQ(v[0].toInt32(), 1);
    EXPECT_EQ(v[1][0].toText(), "deep");

    v = v[1]; // copy of an element into its own container
    EXPECT_EQ(v[0].toText(), "deep");

    Variant t("some text");
    size_t len = 0;
    const char *own = hwt_var_text(t.raw(), &len);
    ASSERT_EQ(hwt_var_set_text(t.raw(), own + 5, len - 5), 0);
    EXPECT_EQ(t.toText(), "text");

    Variant b = Variant::bytes("abcdef", 6);
    const uint8_t *bytes = hwt_var_bytes(b.raw(), &len);
    ASSERT_EQ(hwt_var_set_bytes(b.raw(), bytes + 3, 3), 0);
    EXPECT_EQ(b.toBytes(), (std::vector<uint8_t>{'d', 'e', 'f'}));

    Variant self = nestedSample();
    Variant &alias = self;
    self = alias;
    self = std::move(alias);
    EXPECT_EQ(self, nestedSample());
}

TEST(VariantOwnership, MoveAdoptAndDetach)
{
    Variant a = nestedSample();
    Variant b = std::move(a);
    EXPECT_TRUE(a.isEmpty()); // NOLINT: a moved-from variant is empty by contract
    EXPECT_EQ(b[2].toInt64(), 42);

    HwtVariant raw;
    hwt_var_init(&raw);
    b.detachTo(&raw);
    EXPECT_TRUE(b.isEmpty());
    Variant back = Variant::adopt(&raw);
    EXPECT_EQ(hwt_var_type(&raw), HWT_VT_EMPTY);
    EXPECT_EQ(back, nestedSample());

    // Setters replace and free the old payload.
    back[0] = int32_t(7);
    back[1] = "text instead of an array";
    back = Variant::null();
    EXPECT_TRUE(back.isNull());
}

TEST(VariantArrays, BoundsAndMissingElements)
{
    Variant a = Variant::array(3, 5); // indices 5..7
    EXPECT_EQ(a.lowBound(), 5);
    EXPECT_EQ(a.highBound(), 7);
    EXPECT_EQ(a.count(), 3);
    EXPECT_FALSE(a.hasIndex(4));
    EXPECT_TRUE(a[7].isEmpty());
    Variant empty = Variant::array(0);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.hasIndex(0));

    HwtVariant raw;
    hwt_var_init(&raw);
    EXPECT_EQ(hwt_var_set_array(&raw, INT32_MAX, 2), -1); // its last index would not fit
    EXPECT_EQ(hwt_var_type(&raw), HWT_VT_EMPTY);
    EXPECT_EQ(hwt_var_array_item(&raw, 0), nullptr);
}

TEST(VariantConversions, ReadsAsTheCallersNeed)
{
    struct Case { const char *why; Variant value; const char *text; } texts[] = {
        {"an integer reads as its decimal text", int32_t(-15), "-15"},
        {"a 64-bit integer too", int64_t(0x100000001), "4294967297"},
        {"empty reads as empty text", Variant(), ""},
        {"text as it is", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"a truth value", true, "True"},
        {"a number, shortest exact form", 0.1, "0.1"},
    };
    for (const Case &c : texts) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.value.toText(), c.text);
    }

    struct IntCase { Variant value; int64_t expected; } ints[] = {
        {" 123 ", 123}, {"-9223372036854775808", INT64_MIN}, {Variant(), 0}, {int32_t(5), 5}, {2.5, 2}, {3.5, 4},
    };
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.value.toText());
        EXPECT_EQ(c.value.toInt64(), c.expected);
    }
    EXPECT_EQ(Variant(static_cast<const char *>(nullptr)).toText(), "");
}

TEST(VariantConversions, FailuresNameTheProblem)
{
    // The host array of CallProgram: element 6 is the window handle.
    Variant host = Variant::arrayOf({"", "Company", "DB", "x", "user", "U1", "not a handle"});
    struct Case { const char *why; std::function<void()> read; const char *message; } cases[] = {
        {"element 6 not an integer", [&] { host.int64At(6); }, "element 6 cannot be read as an integer"},
        {"element 7 missing", [&] { host.textAt(7); }, "element 7 is missing"},
        {"an array is no text", [&] { Variant::arrayOf({Variant::array(1)}).textAt(0); },
         "element 0 cannot be read as text (it holds a value of type array)"},
        {"null is no text", [&] { Variant::null().toText(); }, "a value of type null cannot be read as text"},
        {"too large for 32 bits", [&] { Variant(int64_t(1) << 40).toInt32(); }, "the value 1099511627776 does not fit a 32-bit integer"},
        {"text that is no number", [&] { Variant("12x").toInt64(); }, "the text \"12x\" cannot be read as an integer"},
        {"indexing a non-array", [&] { Variant("x").at(0); }, "expected an array, found a value of type text"},
        {"integer overflow in text", [&] { Variant("9223372036854775808").toInt64(); },
         "the text \"9223372036854775808\" cannot be read as an integer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        try {
            c.read();
            ADD_FAILURE() << "no failure";
        } catch (const VariantError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(VariantConversions, WindowHandleIsTheLow32BitsOfElement6)
{
    struct Case { Variant element; uint32_t handle; } cases[] = {
        {int32_t(0x12345), 0x12345},
        {int64_t(0x7'0001'2345), 0x12345},
        {int64_t(-1), 0xFFFFFFFFu},
        {"65536", 0x10000},
        {int32_t(0), 0},
    };
    for (const Case &c : cases) {
        Variant host = Variant::arrayOf({"", "", "", "", "", "", c.element});
        EXPECT_EQ(static_cast<uint32_t>(host.int64At(6)), c.handle);
    }
}

} // namespace
