// HostRun.cpp — loading the module and calling it across the C boundary.
//
// The host window is a handle in the shared window table with a procedure
// that prints every notice it receives; that is how a user (or a test) sees
// the module's window open (wParam 1) and close (wParam 0).
#include "HostRun.hpp"

#include "CallProgram.h"

#include "hwt/DynamicLibrary.hpp"
#include "hwt/Variant.hpp"
#include "hwt/winmsg.h"

#include <filesystem>
#include <sstream>

namespace host {

namespace {

using CallProgramFn = decltype(&CallProgram);
using LastErrorFn = decltype(&LastCallProgramError);

intptr_t hostWindowProcedure(void *ctx, uint32_t hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    auto &out = *static_cast<std::ostream *>(ctx);
    if (msg == WM_MODULE_NOTICE) {
        out << "notice WM_MODULE_NOTICE to window " << hwnd << ": wParam " << wparam << " ("
            << (wparam == 1 ? "module window opens" : wparam == 0 ? "module window closed" : "?") << "), lParam " << lparam
            << std::endl;
    }
    return 0;
}

} // namespace

std::string executableFolder()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

hwt::Variant makeHostArray(const HostOptions &options, int64_t window)
{
    hwt::Variant hostArray = hwt::Variant::array(7);
    hostArray[0] = "Host";
    hostArray[1] = options.company;
    hostArray[2] = options.database;
    hostArray[3] = options.item3;
    hostArray[4] = options.userName;
    hostArray[5] = options.userID;
    hostArray[6] = window;
    return hostArray;
}

int runModule(const std::string &libraryPath, const HostOptions &options, std::ostream &out, std::ostream &err)
{
    hwt::DynamicLibrary library(libraryPath);
    if (!library.loaded()) {
        err << "Host: cannot load the module " << libraryPath << ": " << library.error() << std::endl;
        return 1;
    }
    auto callProgram = library.entry<CallProgramFn>("CallProgram");
    if (!callProgram) {
        err << "Host: " << libraryPath << " has no entry point CallProgram: " << library.error() << std::endl;
        return 1;
    }
    auto lastError = library.entry<LastErrorFn>("LastCallProgramError");

    const uint32_t window = hwt_wnd_register(&hostWindowProcedure, &out);
    const hwt::Variant hostArray = makeHostArray(options, static_cast<int64_t>(window));

    // The array stays the host's: the module copies what it needs.
    const intptr_t result = callProgram(0, *hostArray.raw());
    hwt_wnd_unregister(window);

    if (result == 0) {
        const char *reason = lastError ? lastError() : nullptr;
        err << "Host: the module failed: " << (reason && *reason ? reason : "no reason given") << std::endl;
        return 1;
    }
    std::ostringstream hex;
    hex << std::hex << result;
    out << "CallProgram returned 0x" << hex.str() << std::endl;
    return 0;
}

} // namespace host
