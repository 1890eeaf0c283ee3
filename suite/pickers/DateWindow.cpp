// DateWindow.cpp — ActiveDateWindow, the entry point of DateWindow.dll.
//
// Arguments (all owned by the caller):
//   result       256-byte buffer that receives a short string: one length
//                byte, then that many bytes of text in the legacy code page
//   appHandle    the caller's application window handle (not needed here:
//                the picker finds the caller's modal window through Qt)
//   mode         1: pick a day. Other values are treated the same way.
//   date         short string holding the current date text
//
// The calendar opens on the date the text stands for, or on today. OK (or a
// double click on a day) writes the day as eight digits, year, month and
// day; Cancel writes back the input unchanged, so the caller's field keeps
// its value. The result buffer holds a short string on every return: the
// input is written first, before anything can fail, and nothing escapes.
#include "DateWindowDialog.hpp"
#include "PickerRuntime.hpp"

#include "hwt/Profile.hpp"
#include "hwt/Ui.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::string readShortString(const unsigned char *shortString)
{
    if (!shortString) return {};
    return std::string(reinterpret_cast<const char *>(shortString + 1), shortString[0]);
}

void writeShortString(unsigned char *buffer, const std::string &bytes)
{
    const size_t length = bytes.size() < 255 ? bytes.size() : 255;
    buffer[0] = static_cast<unsigned char>(length);
    std::memcpy(buffer + 1, bytes.data(), length);
}

void pick(unsigned char *result, const std::string &input)
{
    const QString text = QString::fromStdString(hwt::profile::legacyToUtf8(input));
    const QDate start = hwt::pickers::parseDateText(text).value_or(QDate::currentDate());

    hwt::pickers::DateWindowDialog dialog(start, hwt::pickers::pickerParent());
    if (hwt::ui::execModal(dialog) != QDialog::Accepted) return;
    const QDate chosen = dialog.chosenDate();
    if (!chosen.isValid()) return;
    writeShortString(result, hwt::pickers::dateDigits(chosen).toStdString());
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ActiveDateWindow(unsigned char *result, uint32_t appHandle,
                                                                         int32_t mode, const unsigned char *date)
{
    (void)appHandle;
    (void)mode;
    if (!result) return;
    // The input may share memory with the result: take a copy first.
    const std::string input = readShortString(date);
    writeShortString(result, input);
    // Outlives the dialog, so a failure can still be shown in a box.
    std::optional<hwt::pickers::ApplicationScope> application;
    try {
        application.emplace();
        pick(result, input);
    } catch (const std::exception &e) {
        writeShortString(result, input);
        hwt::pickers::reportFailure(QStringLiteral("The calendar could not be shown."), QString::fromUtf8(e.what()));
    } catch (...) {
        writeShortString(result, input);
        hwt::pickers::reportFailure(QStringLiteral("The calendar could not be shown."), QString());
    }
}
