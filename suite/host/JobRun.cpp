// JobRun.cpp — calling the module's headless roster job across the C
// boundary.
#include "JobRun.hpp"
#include "HostRun.hpp"

#include "CallProgram.h"

#include "hwt/DynamicLibrary.hpp"
#include "hwt/Variant.hpp"

namespace host {

int runJob(const std::string &libraryPath, const HostOptions &options, const JobOptions &job, std::ostream &out,
           std::ostream &err)
{
    hwt::DynamicLibrary library(libraryPath);
    if (!library.loaded()) {
        err << "Host: cannot load the module " << libraryPath << ": " << library.error() << std::endl;
        return 1;
    }
    // Both entries are required, because the log is printed after every job, successful or not.
    auto runRosterJob = library.entry<decltype(&RunRosterJob)>("RunRosterJob");
    auto lastLog = library.entry<decltype(&LastRosterJobLog)>("LastRosterJobLog");
    if (!runRosterJob || !lastLog) {
        err << "Host: " << libraryPath << " cannot run a roster job (no entry point RunRosterJob)" << std::endl;
        return 1;
    }

    // A job opens no window, so no window hears of it.
    const hwt::Variant hostArray = makeHostArray(options, 0);

    // Each job pair becomes a two-element array [key, value] in job.pairs order, and the job array
    // holds them all.
    std::vector<hwt::Variant> pairs;
    for (const auto &[key, value] : job.pairs) pairs.push_back(hwt::Variant::arrayOf({key, value}));
    const hwt::Variant jobArray = hwt::Variant::arrayOf(std::move(pairs));

    // The returned code decides the outcome; the module's own texts arrive through the log.
    const int32_t result = runRosterJob(0, *hostArray.raw(), *jobArray.raw());
    // Written before the result is checked, so a failed job still shows what the module reported.
    out << lastLog() << std::flush;
    if (result != ROSTER_JOB_SUCCEEDED) {
        // Maps each known failure code to the step that failed; any other code is reported as
        // unknown, still with its number.
        const char *step = result == ROSTER_JOB_BAD_REQUEST          ? "the job cannot be run as given"
                           : result == ROSTER_JOB_STARTUP_FAILED    ? "the module could not start"
                           : result == ROSTER_JOB_GENERATION_FAILED ? "the roster could not be generated"
                           : result == ROSTER_JOB_OUTPUT_FAILED     ? "a requested file was not written"
                                                                    : "unknown result";
        err << "Host: the roster job failed: " << step << " (result " << result << "); see the log above" << std::endl;
        return 1;
    }
    return 0;
}

} // namespace host
