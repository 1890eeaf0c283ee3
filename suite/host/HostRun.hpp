// HostRun.hpp — one call of the module as the host makes it: load the
// library, register the host window, build the host array, call
// CallProgram, report the result.
#pragma once

#include "HostOptions.hpp"

#include "hwt/Variant.hpp"

#include <cstdint>
#include <ostream>
#include <string>

namespace host {

// Folder of the running executable, without a trailing "/".
std::string executableFolder();

// The host array of `options` as both entries of the module take it: the
// host's name, company, database, rights value, user name and user ID, and
// `window`, the handle that hears of the module's window (0: none).
hwt::Variant makeHostArray(const HostOptions &options, int64_t window);

// Loads `libraryPath`, calls CallProgram with the host array of `options`
// and writes each notice and the outcome to `out`, failures to `err`.
// Returns the process exit code: 0 when the module ran, 1 otherwise.
int runModule(const std::string &libraryPath, const HostOptions &options, std::ostream &out, std::ostream &err);

} // namespace host
