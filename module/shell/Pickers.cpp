// Pickers.cpp — ShowFindWindow and ShowDateWindow: the module's side of the
// suite's picker libraries in c_pkg/, and the application window handle
// they are given.
//
// Each call loads its library, calls the entry point once and unloads the
// library again on every path (the DynamicLibrary handle does that when it
// goes out of scope), so a picker library replaced on disk is picked up at
// the next click and nothing of it stays mapped while the window is idle.
// The calling forms are written down in docs/pickers.md.
//
// A missing library or entry point is the one failure these routines report
// themselves, with the suite's fixed English texts, and then behave as if the
// user had cancelled. Anything else (a picker that returns a value of the
// wrong shape) is raised to the caller after the library is unloaded, and
// the window's handler shows it.
#include "Blanks.hpp"
#include "PublicUnit.hpp"

#include "hwt/DynamicLibrary.hpp"
#include "hwt/Profile.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"
#include "hwt/winmsg.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace redo13 {
namespace {

using F2WindowsFn = void (*)(HwtVariant *result, const HwtVariant *context, const HwtVariant *query,
                             const HwtVariant *titles);
using ActiveDateWindowFn = void (*)(unsigned char *result, uint32_t appHandle, int32_t mode,
                                    const unsigned char *date);

constexpr size_t kShortStringMax = 255;

void showLoadError(const char *text)
{
    hwt::ui::showMessage(nullptr, hwt::ui::MessageKind::Error, hwt::ui::Buttons::Ok, QString::fromLatin1(text));
}

// The application object's window answers nothing: a picker only needs a
// handle that stands for the module's application.
intptr_t applicationWindowProc(void *, uint32_t, uint32_t, uintptr_t, intptr_t) { return 0; }

} // namespace

uint32_t ApplicationHandle()
{
    static const uint32_t handle = hwt_wnd_register(applicationWindowProc, nullptr);
    return handle;
}

QString ShowFindWindow(const QString &sql, const QString &codeColumn, const QString &currentText,
                       const QString &extraText, const hwt::Variant &titles)
{
    QString picked;
    hwt::DynamicLibrary library((sAppPath + QStringLiteral("c_pkg/FindWindow.DLL")).toStdString());
    if (!library.loaded()) {
        showLoadError("FindWindow Load Faild!");
        return picked;
    }
    auto entry = library.entry<F2WindowsFn>("F2Windows");
    if (!entry) {
        showLoadError("Get F2Windows Component Error!");
        return picked;
    }

    const hwt::Variant context = hwt::Variant::arrayOf({sUserName.toStdString(), sUserID.toStdString(),
                                                        sAppPath.toStdString(),
                                                        static_cast<int32_t>(ApplicationHandle())});
    const hwt::Variant query = hwt::Variant::arrayOf(
        {sql.toStdString(), codeColumn.toStdString(), currentText.toStdString(), extraText.toStdString()});
    hwt::Variant result;
    entry(result.raw(), context.raw(), query.raw(), titles.raw());

    if (result.isEmpty()) return picked;
    if (!result.isArray())
        throw std::runtime_error(std::string("The lookup window returned ") + result.typeName() +
                                 " where a list with the chosen code was expected.");
    picked = QString::fromStdString(result.textAt(0));
    return picked;
}

QString ShowDateWindow(const QString &date, int mode)
{
    const QString input = TrimBlanks(date);
    hwt::DynamicLibrary library((sAppPath + QStringLiteral("c_pkg/DateWindow.dll")).toStdString());
    if (!library.loaded()) {
        showLoadError("DateWindow Load Faild!");
        return input;
    }
    auto entry = library.entry<ActiveDateWindowFn>("ActiveDateWindow");
    if (!entry) {
        showLoadError("Get ActiveDateWindow Component Error!");
        return input;
    }

    std::string bytes = hwt::profile::utf8ToLegacy(input.toStdString());
    if (bytes.size() > kShortStringMax) bytes.resize(kShortStringMax);
    unsigned char in[kShortStringMax + 1] = {};
    in[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(in + 1, bytes.data(), bytes.size());
    unsigned char out[kShortStringMax + 1] = {}; // an empty short string until the picker writes one

    entry(out, ApplicationHandle(), mode, in);
    const std::string returned(reinterpret_cast<const char *>(out + 1), out[0]);
    library.unload();
    return TrimBlanks(QString::fromStdString(hwt::profile::legacyToUtf8(returned)));
}

} // namespace redo13
