// JobRun.hpp — one headless roster job as the host runs it: load the
// module, hand it the host array and the job, print the job's log.
#pragma once

#include "HostOptions.hpp"
#include "JobOptions.hpp"

#include <ostream>
#include <string>

namespace host {

// Calls RunRosterJob of `libraryPath` and writes the job's log (the texts the
// window would have shown, the rows, the statuses counted, the files
// written) to `out`, a failure's reason also to `err`. Returns the process
// exit code: 0 when every requested file was written, 1 otherwise.
int runJob(const std::string &libraryPath, const HostOptions &options, const JobOptions &job, std::ostream &out,
           std::ostream &err);

} // namespace host
