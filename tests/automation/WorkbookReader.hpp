// WorkbookReader.hpp — what a reader of an .xlsx file sees (xlsx_dump.py),
// as lines for tests to compare.
#pragma once

#include "hwt/test/TempDir.hpp"

#include <string>
#include <vector>

namespace hwt::automation::testing {

// Lines of xlsx_dump.py for `path`; a failed read gives one line "error: ...".
std::vector<std::string> dumpWorkbook(const std::string &path);
// The lines that start with `prefix` ("cell A", "fmt A3 ").
std::vector<std::string> linesStartingWith(const std::vector<std::string> &lines, const std::string &prefix);
bool hasLine(const std::vector<std::string> &lines, const std::string &line);

using hwt::test::TempDir;

} // namespace hwt::automation::testing
