// main.cpp — the suite's host application: opens the roster report module,
// or runs its headless roster job (--job, --xlsx, --pdf).
#include "HostOptions.hpp"
#include "HostRun.hpp"
#include "JobOptions.hpp"
#include "JobRun.hpp"

#include <filesystem>
#include <iostream>

int main(int argc, char **argv)
{
    const std::string folder = host::executableFolder();
    host::HostOptions options;
    // Host.ini is read first so that the command line, parsed after it, overrides its values.
    host::loadHostIni(folder + "/Host.ini", options);
    std::vector<std::string> args(argv + 1, argv + argc);
    host::JobOptions job;
    std::error_code ec;
    // With an error code, a failed lookup yields an empty folder instead of an exception.
    const std::string currentFolder = std::filesystem::current_path(ec).string();
    // Job options are removed before host options are parsed; otherwise parseHostOptions would
    // reject --job, --xlsx and --pdf as unknown.
    auto error = host::takeJobOptions(args, job, currentFolder);
    if (!error) error = host::parseHostOptions(args, options);
    if (error) {
        std::cerr << "Host: " << *error << "\n" << host::usageText(argv[0]) << host::jobUsageText();
        return 2;
    }
    if (options.help) {
        std::cout << host::usageText(argv[0]) << host::jobUsageText();
        return 0;
    }
    if (!job.requested) return host::runModule(folder + "/REDO13.so", options, std::cout, std::cerr);
    // The job file is read only after help is handled, and its errors exit with 2 like usage
    // errors.
    if (auto jobError = host::resolveJob(job)) {
        std::cerr << "Host: " << *jobError << std::endl;
        return 2;
    }
    return host::runJob(folder + "/REDO13.so", options, job, std::cout, std::cerr);
}
