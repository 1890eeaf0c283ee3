// JobOptions.cpp — the job options of the host and its job file.
#include "JobOptions.hpp"

#include "hwt/Profile.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

namespace {

namespace fs = std::filesystem;

// Compares two names letter case aside, one byte at a time; the unsigned char cast keeps
// std::tolower defined for bytes above 127.
bool sameKey(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips blanks, tabs and the carriage return that getline leaves on lines of a CRLF file; an
// all-blank input gives an empty string.
std::string trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Makes a path absolute against `folder` and normalizes it by text alone: "out/../r.pdf" in
// "/jobs" becomes "/jobs/r.pdf". An empty path stays empty, since empty means no output was asked
// for.
std::string anchored(const std::string &path, const std::string &folder)
{
    if (path.empty()) return path;
    const fs::path p(path);
    return (p.is_absolute() ? p : fs::path(folder) / p).lexically_normal().string();
}

// Replaces the pair named `key` or appends it.
void put(JobPairs &pairs, const std::string &key, const std::string &value)
{
    // A key matched letter case aside keeps its first spelling and its place; only the value
    // changes.
    for (auto &[k, v] : pairs)
        if (sameKey(k, key)) {
            v = value;
            return;
        }
    pairs.emplace_back(key, value);
}

} // namespace

std::optional<std::string> takeJobOptions(std::vector<std::string> &args, JobOptions &job,
                                          const std::string &currentFolder)
{
    struct Option {
        const char *name;
        std::string JobOptions::*field;
    };
    const Option options[] = {{"--job", &JobOptions::jobFile}, {"--xlsx", &JobOptions::xlsx}, {"--pdf", &JobOptions::pdf}};
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const Option *match = nullptr;
        std::optional<std::string> value;
        for (const Option &o : options) {
            const std::string name = o.name;
            if (args[i] == name) {
                if (i + 1 >= args.size()) return "option " + name + " needs a value";
                match = &o;
                value = args[++i];
            } else if (args[i].rfind(name + "=", 0) == 0) {
                match = &o;
                value = args[i].substr(name.size() + 1);
            }
            if (match) break;
        }
        if (!match) {
            rest.push_back(args[i]);
            continue;
        }
        // An empty value is refused in both forms ("--pdf=" or "--pdf" followed by an empty
        // argument), so a non-empty field below reliably marks an option already taken.
        if (value->empty()) return std::string("option ") + match->name + " needs a value";
        if (!(job.*match->field).empty()) return std::string("option ") + match->name + " is given twice";
        job.*match->field = anchored(*value, currentFolder);
        job.requested = true;
    }
    // `args` changes only on success: every early return leaves it as given.
    args = std::move(rest);
    return std::nullopt;
}

std::optional<std::string> parseJobFile(const std::string &bytes, const std::string &fileFolder, JobPairs &pairs)
{
    const auto ini = hwt::profile::ProfileFile::fromBytes(bytes);
    // The profile reader answers for a known key; the names themselves come
    // from the file, so a key the module does not know reaches it and is
    // reported, never silently dropped.
    std::istringstream lines(hwt::profile::decodeToUtf8(bytes));
    std::string line;
    bool inJob = false, sawJob = false;
    // Blank lines and ';' or '#' comments are skipped; a header sets inJob for the lines after it,
    // so the keys of every [Job] section, and only those, are collected.
    while (std::getline(lines, line)) {
        const std::string text = trim(line);
        if (text.empty() || text[0] == ';' || text[0] == '#') continue;
        if (text.front() == '[') {
            const auto close = text.find(']');
            // A header without ']' ends the current section instead of opening one; "[ job ]"
            // counts as [Job].
            inJob = close != std::string::npos && sameKey(trim(std::string_view(text).substr(1, close - 1)), "Job");
            sawJob = sawJob || inJob;
            continue;
        }
        const auto eq = text.find('=');
        if (!inJob || eq == std::string::npos) continue;
        const std::string key = trim(std::string_view(text).substr(0, eq));
        if (key.empty()) continue;
        // The check covers all of `pairs`, so a key repeated in a second [Job] section, or already
        // present before this call, is refused too.
        if (std::any_of(pairs.begin(), pairs.end(), [&](const auto &p) { return sameKey(p.first, key); })) {
            // The profile rules give the first of repeated keys; say so
            // rather than guess which one was meant.
            return "the job file gives " + key + " twice";
        }
        std::string value = ini.value("Job", key).value_or(std::string());
        // Only the output paths are anchored, against the job file's folder; every other value
        // goes to the module as read.
        if (sameKey(key, "Xlsx") || sameKey(key, "Pdf")) value = anchored(value, fileFolder);
        pairs.emplace_back(key, value);
    }
    if (!sawJob) return std::string("the job file has no [Job] section");
    return std::nullopt;
}

std::optional<std::string> resolveJob(JobOptions &job)
{
    // Cleared first, so a second call does not trip parseJobFile's duplicate check on the pairs of
    // the first.
    job.pairs.clear();
    if (!job.jobFile.empty()) {
        // Read in binary so the bytes reach the profile reader unaltered.
        std::ifstream in(job.jobFile, std::ios::binary);
        if (!in) return "cannot read the job file " + job.jobFile;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (auto error = parseJobFile(bytes.str(), fs::path(job.jobFile).parent_path().string(), job.pairs))
            return *error + " (" + job.jobFile + ")";
    }
    // The command line's outputs go in after the file's, replacing its Xlsx or Pdf in place or
    // appending at the end.
    if (!job.xlsx.empty()) put(job.pairs, "Xlsx", job.xlsx);
    if (!job.pdf.empty()) put(job.pairs, "Pdf", job.pdf);
    return std::nullopt;
}

std::string jobUsageText()
{
    return "Headless roster job (no window, no display needed):\n"
           "  --job FILE    criteria and outputs from section [Job] of FILE\n"
           "  --xlsx PATH   write the roster workbook to PATH\n"
           "  --pdf PATH    write the roster report as PDF to PATH\n"
           "With --xlsx or --pdf alone the window's start criteria are used. The exit\n"
           "code is 0 only when every requested file was written.\n";
}

} // namespace host
