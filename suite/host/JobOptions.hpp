// JobOptions.hpp — the host's headless roster job: what to generate and which
// files to write, from a job file (--job FILE) and the plain options --xlsx
// and --pdf.
//
// A job file is an INI file with one section [Job]; its keys are the job
// keys of the module (see CallProgram.h) and are handed over as they stand,
// so the module is the one place that knows and checks them. The command
// line wins over the file: --xlsx and --pdf replace the file's Xlsx and Pdf.
// Relative output paths are made absolute here: those of the command line
// against the current folder, those of a job file against the file's folder.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

using JobPairs = std::vector<std::pair<std::string, std::string>>;

struct JobOptions {
    bool requested = false; // --job, --xlsx or --pdf was given
    std::string jobFile;
    std::string xlsx, pdf;  // from the command line, absolute
    JobPairs pairs;         // what goes to the module, in order
};

// Takes --job, --xlsx and --pdf ("--name value" or "--name=value") out of
// `args`, leaving the other arguments in order. Returns an error text for a
// missing value or a repeated option.
std::optional<std::string> takeJobOptions(std::vector<std::string> &args, JobOptions &job,
                                          const std::string &currentFolder);

// The [Job] pairs of a job file's text, in file order, values by the
// profile rules; `fileFolder` anchors relative Xlsx and Pdf paths. Returns
// an error text for a file without a [Job] section.
std::optional<std::string> parseJobFile(const std::string &bytes, const std::string &fileFolder, JobPairs &pairs);

// Reads the job file (when given) and puts the command line's outputs over
// it into job.pairs. Returns an error text when the file cannot be read.
std::optional<std::string> resolveJob(JobOptions &job);

std::string jobUsageText();

} // namespace host
