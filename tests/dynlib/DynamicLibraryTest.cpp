// Loading a library, finding its entry point and unloading it, with the
// failures coming back as values the picker routines turn into their boxes.
#include "hwt/DynamicLibrary.hpp"

#include <gtest/gtest.h>

#include <utility>

using hwt::DynamicLibrary;

namespace {

using Entry = int (*)(int);

TEST(DynamicLibrary, LoadsCallsAndUnloads)
{
    {
        DynamicLibrary lib(SAMPLE_LIBRARY);
        ASSERT_TRUE(lib.loaded()) << lib.error();
        auto entry = lib.entry<Entry>("SampleEntry");
        ASSERT_NE(entry, nullptr) << lib.error();
        EXPECT_EQ(entry(1), 1);
        EXPECT_EQ(entry(1), 2);
    }
    // Unloaded at the end of the scope: a second load starts from a fresh
    // copy, as each picker call must.
    DynamicLibrary again(SAMPLE_LIBRARY);
    ASSERT_TRUE(again.loaded());
    EXPECT_EQ(again.entry<Entry>("SampleEntry")(1), 1);
    again.unload();
    EXPECT_FALSE(again.loaded());
    EXPECT_EQ(again.symbol("SampleEntry"), nullptr);
}

TEST(DynamicLibrary, FailuresAreValues)
{
    struct Case { const char *why; std::string path; const char *inError; } cases[] = {
        {"no such file", std::string(SAMPLE_LIBRARY) + ".missing", "No such file"},
        {"a file that is no library", NOT_A_LIBRARY, "CMakeLists.txt"},
        {"empty path, which dlopen would take for the program", "", "no library file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DynamicLibrary lib(c.path);
        EXPECT_FALSE(lib.loaded());
        EXPECT_EQ(lib.symbol("SampleEntry"), nullptr);
        EXPECT_NE(lib.error().find(c.inError), std::string::npos) << lib.error();
    }
}

TEST(DynamicLibrary, MissingEntryPointIsAValue)
{
    DynamicLibrary lib(SAMPLE_LIBRARY);
    ASSERT_TRUE(lib.loaded());
    EXPECT_EQ(lib.symbol("F2Windows"), nullptr);
    EXPECT_NE(lib.error().find("F2Windows"), std::string::npos) << lib.error();
    EXPECT_TRUE(lib.loaded()); // the library stays usable after a failed lookup
    EXPECT_NE(lib.symbol("SampleEntry"), nullptr);
}

TEST(DynamicLibrary, MovingPassesOwnership)
{
    DynamicLibrary a(SAMPLE_LIBRARY);
    auto entry = a.entry<Entry>("SampleEntry");
    EXPECT_EQ(entry(5), 5);
    DynamicLibrary b(std::move(a));
    EXPECT_FALSE(a.loaded()); // NOLINT: moved-from is empty by contract
    ASSERT_TRUE(b.loaded());
    EXPECT_EQ(entry(1), 6); // still mapped: b owns it now

    DynamicLibrary c;
    c = std::move(b);
    EXPECT_TRUE(c.loaded());
    EXPECT_EQ(entry(1), 7);
    c = DynamicLibrary(); // unloads
    EXPECT_FALSE(c.loaded());
    EXPECT_EQ(DynamicLibrary(SAMPLE_LIBRARY).entry<Entry>("SampleEntry")(1), 1);
}

} // namespace
