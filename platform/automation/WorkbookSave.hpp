// WorkbookSave.hpp — writes a workbook model as an .xlsx file.
//
// The sheet goes out once, in row order, through libxlsxwriter in its
// constant-memory mode, so saving a 100,000-row roster costs a few MiB
// beyond the model. (A merged area that spans several rows cannot be
// written in that mode, whose rows are final once left; such a sheet is
// written in the library's normal mode.)
//
// The file is first written beside the target under a temporary name and
// then renamed onto it, so a failed save never leaves a damaged file and
// never destroys the file it was meant to replace. The name is used
// exactly as given, whatever its extension: the content is always OOXML.
//
// A cell holding empty text is written as a formatted blank: the file format
// library has no empty string cell, and a reader sees the same either way.
//
// Failures throw AutomationError with a sentence naming the file and what
// the user can do about it ("the folder does not exist", "permission
// denied", "the disk is full").
#pragma once

#include "SheetModel.hpp"

#include <string>

namespace hwt::automation::sheet {

void saveWorkbook(const WorkbookModel &workbook, const std::string &path);

} // namespace hwt::automation::sheet
