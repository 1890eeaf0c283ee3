// CallProgram.cpp — the exported entry of REDO13.so.
//
// The host calls CallProgram on its user-interface thread with a host array
// (company, database, a value for the rights query, user name, user ID and
// the window that receives the notices). The call copies the array into the
// host context, creates the report window, tells the host the window opens,
// shows it modally, and then, whatever happened, frees the data module,
// tells the host the window has closed and destroys the window.
//
// Nothing may cross this C boundary as an exception: a host array that
// cannot be read ends the call with result 0 before any window exists, and
// the reason is kept for LastCallProgramError.
#include "CallProgram.h"
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "HostArray.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"
#include "hwt/variant.h"
#include "hwt/winmsg.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <string>

namespace {

std::string g_lastError;

redo13::HostArray readHostArray(const HwtVariant &raw)
{
    hwt::Variant copy; // the module's own counted copy for the call
    if (hwt_var_copy(copy.raw(), &raw) != 0) throw std::runtime_error("out of memory copying the host array");
    return redo13::ReadHostArray(copy);
}

std::string describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) const char *LastCallProgramError(void) { return g_lastError.c_str(); }

extern "C" __attribute__((visibility("default"))) intptr_t CallProgram(int32_t unused, HwtVariant hostArray)
{
    (void)unused;
    using namespace redo13;
    g_lastError.clear();
    // A quit request left by an earlier failed start-up must not close this
    // call's window: every call starts afresh.
    hwt_quit_reset();

    HostArray host;
    try {
        host = readHostArray(hostArray);
    } catch (...) {
        g_lastError = "CallProgram: " + describe(std::current_exception());
        return 0;
    }
    sCompanyName = host.company;
    sDBName = host.database;
    sHostItem3 = host.item3;
    sUserName = host.userName;
    sUserID = host.userID;

    // A host without a Qt application gets one for the length of the call.
    static int argc = 1;
    static char name[] = "REDO13";
    static char *argv[] = {name, nullptr};
    std::unique_ptr<QApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        ownApplication = std::make_unique<QApplication>(argc, argv);
    } else if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        g_lastError = "CallProgram: the host runs a Qt application without widgets; the window cannot be shown";
        return 0;
    }

    TfrmMain *form = nullptr;
    try {
        form = new TfrmMain(nullptr);
    } catch (...) {
        g_lastError = "CallProgram: the window could not be created: " + describe(std::current_exception());
        delete DM;
        DM = nullptr;
        return 0;
    }
    const intptr_t result = reinterpret_cast<intptr_t>(form);
    const uint32_t formHandle = form->Handle();

    std::exception_ptr failure;
    try {
        hwt_send_message(host.hostWindow, WM_MODULE_NOTICE, 1, static_cast<intptr_t>(formHandle));
        hwt::ui::execModal(*form);
    } catch (...) {
        failure = std::current_exception();
    }

    // The data module goes first, the notice is sent while the window still
    // exists, the window goes last.
    delete DM;
    DM = nullptr;
    hwt_send_message(host.hostWindow, WM_MODULE_NOTICE, 0, static_cast<intptr_t>(formHandle));
    delete form;
    hwt_quit_reset();

    if (failure) {
        g_lastError = "CallProgram: " + describe(failure);
        return 0;
    }
    return result;
}
