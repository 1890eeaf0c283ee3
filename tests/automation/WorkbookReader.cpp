// WorkbookReader.cpp — runs xlsx_dump.py on a produced workbook.
#include "WorkbookReader.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace hwt::automation::testing {

namespace {

// Wraps s in single quotes for the shell. Each embedded quote becomes '\'' (close the quote, add
// an escaped quote, reopen), so it's turns into 'it'\''s' and the shell passes it on as one
// unchanged word.
std::string quoteForShell(const std::string &s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Root used to find the script: HWT_SOURCE_DIR when it is set, otherwise the current directory.
std::string sourceDir() {
    const char *dir = std::getenv("HWT_SOURCE_DIR");
    return dir ? dir : ".";
}

} // namespace

std::vector<std::string> dumpWorkbook(const std::string &path) {
    // Both the script path and the workbook path are quoted. 2>&1 folds the script's error output
    // into the lines read back, so a Python traceback shows up in the result.
    const std::string command = "/usr/bin/python3 " + quoteForShell(sourceDir() + "/tests/automation/xlsx_dump.py") +
                                " " + quoteForShell(path) + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {"error: cannot run python3"};
    std::vector<std::string> lines;
    std::string line;
    std::array<char, 4096> buf{};
    // fgets stops at a newline or after 4095 characters, so a long line can arrive in pieces. line
    // collects the pieces until one ends in '\n', and that newline is dropped.
    while (std::fgets(buf.data(), int(buf.size()), pipe)) {
        line += buf.data();
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    // Output whose last line has no newline still keeps that line.
    if (!line.empty())
        lines.push_back(line);
    // pclose yields the child's wait status. Any nonzero status puts the error marker in front of
    // whatever output was read, and that output is kept.
    const int status = ::pclose(pipe);
    if (status != 0)
        lines.insert(lines.begin(), "error: xlsx_dump.py failed");
    return lines;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> out;
    for (const auto &l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

bool hasLine(const std::vector<std::string> &lines, const std::string &line) {
    for (const auto &l : lines)
        if (l == line)
            return true;
    return false;
}

} // namespace hwt::automation::testing
