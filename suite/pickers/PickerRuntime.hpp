// PickerRuntime.hpp — what both picker libraries need around their dialog:
// a widget application to run it in, a parent for it, and the error box that
// ends a failed call.
//
// A picker is normally called from inside a Qt process (the module's
// window), so it uses the application that is already there. A host that is
// not a Qt program still gets a working picker: ApplicationScope creates an
// application for the duration of the call and removes it afterwards.
#pragma once

#include <QString>
#include <memory>

class QApplication;
class QWidget;

namespace hwt::pickers {

class ApplicationScope {
public:
    ApplicationScope();
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope &) = delete;
    ApplicationScope &operator=(const ApplicationScope &) = delete;

private:
    std::unique_ptr<QApplication> owned_;
};

// The window the picker belongs to: the caller's modal window when there is
// one, so the picker stays above it, else the active window, else none.
QWidget *pickerParent();

// Shows a failure in an error box with one OK button. Never throws: it runs
// on the way out of an entry point that must not let anything escape.
void reportFailure(const QString &what, const QString &why) noexcept;

} // namespace hwt::pickers
