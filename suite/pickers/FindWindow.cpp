// FindWindow.cpp — F2Windows, the entry point of FindWindow.DLL.
//
// Arguments (all owned by the caller; nothing here frees them):
//   result   empty variant that receives the pick: an array [code, name]
//            with indices 0 and 1, or stays empty when nothing was picked
//   context  array 0..3: user name, user ID, installation root, the caller's
//            application window handle
//   query    array 0..3: SQL text (code column first, name column second),
//            code column name, current text, extra text (unused)
//   titles   array 0..1: titles of the code and the name column
//
// The call returns when the user has closed the window. Nothing escapes it:
// a failure (bad arguments, no server, a refused statement) is shown in an
// error box and leaves the result empty, which the caller reads as "nothing
// picked".
#include "CandidateSource.hpp"
#include "FindWindowDialog.hpp"
#include "PickerRuntime.hpp"

#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"

#include <optional>
#include <stdexcept>

namespace {

using hwt::Variant;

const Variant &requireArray(const HwtVariant *raw, const char *what)
{
    if (!raw) throw std::runtime_error(std::string("The ") + what + " argument is missing.");
    const Variant &v = Variant::view(raw);
    if (!v.isArray()) throw std::runtime_error(std::string("The ") + what + " argument is not an array.");
    return v;
}

QString textAt(const Variant &array, int index)
{
    return array.hasIndex(index) ? QString::fromStdString(array.textAt(index)) : QString();
}

void pick(HwtVariant *result, const HwtVariant *contextRaw, const HwtVariant *queryRaw, const HwtVariant *titlesRaw)
{
    const Variant &context = requireArray(contextRaw, "context");
    const Variant &query = requireArray(queryRaw, "query");

    hwt::pickers::CandidateQuery request;
    request.userName = textAt(context, 0);
    request.userID = textAt(context, 1);
    const QString installRoot = textAt(context, 2);
    request.sql = textAt(query, 0);
    request.codeColumn = textAt(query, 1);
    const QString currentText = textAt(query, 2);
    if (request.sql.trimmed().isEmpty()) throw std::runtime_error("The lookup statement is empty.");

    QString codeTitle, nameTitle;
    if (titlesRaw && Variant::view(titlesRaw).isArray()) {
        codeTitle = textAt(Variant::view(titlesRaw), 0);
        nameTitle = textAt(Variant::view(titlesRaw), 1);
    }

    const auto candidates =
        hwt::pickers::fetchCandidates(hwt::pickers::readServerSettings(installRoot), request);

    hwt::pickers::FindWindowDialog dialog(candidates, codeTitle, nameTitle, currentText,
                                          hwt::pickers::pickerParent());
    if (hwt::ui::execModal(dialog) != QDialog::Accepted) return;
    if (!dialog.hasChoice()) return;
    Variant::arrayOf({dialog.chosenCode().toStdString(), dialog.chosenName().toStdString()}).detachTo(result);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void F2Windows(HwtVariant *result, const HwtVariant *context,
                                                                  const HwtVariant *query, const HwtVariant *titles)
{
    if (!result) return;
    hwt_var_clear(result);
    // Outlives the dialog, so a failure can still be shown in a box.
    std::optional<hwt::pickers::ApplicationScope> application;
    try {
        application.emplace();
        pick(result, context, query, titles);
    } catch (const std::exception &e) {
        hwt_var_clear(result);
        hwt::pickers::reportFailure(QStringLiteral("The lookup list could not be shown."), QString::fromUtf8(e.what()));
    } catch (...) {
        hwt_var_clear(result);
        hwt::pickers::reportFailure(QStringLiteral("The lookup list could not be shown."), QString());
    }
}
