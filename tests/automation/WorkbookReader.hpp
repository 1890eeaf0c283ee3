// WorkbookReader.hpp — what a reader of an .xlsx file sees (xlsx_dump.py),
// as lines for tests to compare.
#pragma once

#include <string>
#include <vector>

namespace hwt::automation::testing {

// Lines of xlsx_dump.py for `path`; a failed read gives one line "error: ...".
std::vector<std::string> dumpWorkbook(const std::string &path);
// The lines that start with `prefix` ("cell A", "fmt A3 ").
std::vector<std::string> linesStartingWith(const std::vector<std::string> &lines, const std::string &prefix);
bool hasLine(const std::vector<std::string> &lines, const std::string &line);

// A fresh empty folder under the system's temporary folder, removed with
// its content when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const noexcept { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace hwt::automation::testing
