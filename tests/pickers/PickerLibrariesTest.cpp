// The picker libraries as a caller meets them: loaded from their files,
// called through their C entry points, their windows driven by a user.
#include "QtTestEnvironment.hpp"

#include "hwt/DynamicLibrary.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

// Registers the Qt environment during static initialisation; the pointer is kept only so that the
// call runs.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new pickertest::QtEnvironment);

using ActiveDateWindowFn = void (*)(unsigned char *, uint32_t, int32_t, const unsigned char *);
using F2WindowsFn = void (*)(HwtVariant *, const HwtVariant *, const HwtVariant *, const HwtVariant *);

// Reads a length-prefixed string: byte 0 gives the count and the characters follow. For example
// {3,'a','b','c'} gives "abc". The length cannot exceed 255.
std::string shortString(const unsigned char *buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer + 1), buffer[0]);
}

// The button box is found by its object name "buttons"; ASSERT_NE returns from this helper only,
// not from the calling test.
void pressButton(QWidget *window, QDialogButtonBox::StandardButton which)
{
    auto *box = window->findChild<QDialogButtonBox *>("buttons");
    ASSERT_NE(box, nullptr);
    box->button(which)->click();
}

class DateWindowLibrary : public ::testing::Test {
protected:
    // Calls the entry point with `input` as the date, while `act` plays the
    // user; returns the short string written into the result buffer.
    std::string call(const std::string &input, std::function<void(QWidget *)> act)
    {
        // Each call loads the library again and unloads it when `library` goes out of scope.
        hwt::DynamicLibrary library(DATEWINDOW_PATH);
        EXPECT_TRUE(library.loaded()) << library.error();
        auto entry = library.entry<ActiveDateWindowFn>("ActiveDateWindow");
        EXPECT_NE(entry, nullptr);
        if (!entry) return {};

        // Builds the input in the same length-prefixed form. The input must stay under 256 bytes,
        // because the cast would otherwise wrap the length.
        unsigned char date[256] = {};
        date[0] = static_cast<unsigned char>(input.size());
        std::memcpy(date + 1, input.data(), input.size());
        unsigned char result[256];
        // Bytes past the length stay 0xEE, and result[0]=0 makes an unwritten buffer read back as
        // an empty string.
        std::memset(result, 0xEE, sizeof result); // not a short string until written
        result[0] = 0;
        bool seen = false;
        pickertest::whenModal(act, &seen);
        entry(result, 7, 1, date);
        EXPECT_TRUE(seen);
        return shortString(result);
    }
};

// The calendar must open on 1999-01-01 from "19990101", and the chosen day comes back as eight
// yyyyMMdd digits.
TEST_F(DateWindowLibrary, StartsOnTheFieldsDateAndWritesTheChosenDay)
{
    QDate shown;
    const std::string result = call("19990101", [&](QWidget *window) {
        auto *calendar = window->findChild<QCalendarWidget *>("calendar");
        ASSERT_NE(calendar, nullptr);
        shown = calendar->selectedDate();
        calendar->setSelectedDate(QDate(2024, 2, 29));
        pressButton(window, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shown, QDate(1999, 1, 1));
    EXPECT_EQ(result, "20240229");
}

TEST_F(DateWindowLibrary, ATextThatIsNoDateStartsOnToday)
{
    QDate shown;
    // Month 13 makes the text no date, so the calendar falls back to today.
    const std::string result = call("1999/13/01", [&](QWidget *window) {
        shown = window->findChild<QCalendarWidget *>("calendar")->selectedDate();
        pressButton(window, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shown, QDate::currentDate());
    EXPECT_EQ(result, QDate::currentDate().toString("yyyyMMdd").toStdString());
}

// " 2024031 " is nine bytes that parse to no date; on Cancel the library must write back exactly
// those bytes, blanks included.
TEST_F(DateWindowLibrary, CancelWritesBackTheInputAsItCame)
{
    // Blanks and a position left empty: the caller gets its own bytes back.
    const std::string input = " 2024031 ";
    const std::string result = call(input, [](QWidget *window) { pressButton(window, QDialogButtonBox::Cancel); });
    EXPECT_EQ(result, input);
}

class FindWindowLibrary : public ::testing::Test {
protected:
    // An empty temporary directory, so no client settings file is found under it.
    QTemporaryDir root;
    hwt::ui::RecordingBackend boxes;

    hwt::Variant call(const hwt::Variant &context, const hwt::Variant &query, const hwt::Variant &titles)
    {
        hwt::DynamicLibrary library(FINDWINDOW_PATH);
        EXPECT_TRUE(library.loaded()) << library.error();
        auto entry = library.entry<F2WindowsFn>("F2Windows");
        EXPECT_NE(entry, nullptr);
        hwt::Variant result;
        if (entry) entry(result.raw(), context.raw(), query.raw(), titles.raw());
        return result;
    }

    hwt::Variant context() const
    {
        // Same layout as the server test: user name, user ID, settings directory with a trailing
        // slash, then 7.
        return hwt::Variant::arrayOf({"wang", "U001", (root.path() + "/").toStdString(), int32_t(7)});
    }
};

TEST_F(FindWindowLibrary, FailuresEndInOneErrorBoxAndNoPick)
{
    hwt::ui::ScopedBackend scope(boxes);
    const hwt::Variant titles = hwt::Variant::arrayOf({"Code", "Name"});
    const hwt::Variant query = hwt::Variant::arrayOf({"select MA001,MA002 FROM HWT01.dbo.ADMMA", "MA001", "", ""});

    // Each case changes one argument from a working call: an unreachable server, a context that is
    // not an array, or an empty statement.
    struct Case {
        const char *why;
        hwt::Variant context, query;
    } cases[] = {
        // No settings file: the default address, where no server listens on
        // the default port in a test machine.
        {"server unreachable", context(), query},
        {"context is not an array", hwt::Variant("wang"), query},
        {"no statement", context(), hwt::Variant::arrayOf({"", "MA001", "", ""})},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Cleared for each case so the count below checks exactly one box per failure.
        boxes.messages.clear();
        const hwt::Variant result = call(c.context, c.query, titles);
        EXPECT_TRUE(result.isEmpty());
        ASSERT_EQ(boxes.messages.size(), 1u);
        // Each failure must be shown as an Error box with only an Ok button, beginning with the
        // common lead text.
        EXPECT_EQ(boxes.messages[0].kind, hwt::ui::MessageKind::Error);
        EXPECT_EQ(boxes.messages[0].buttons, hwt::ui::Buttons::Ok);
        EXPECT_TRUE(boxes.messages[0].text.startsWith("The lookup list could not be shown."));
    }
}

} // namespace
