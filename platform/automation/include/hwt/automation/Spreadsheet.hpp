// Spreadsheet.hpp — the built-in "Excel.Application".
//
// An automation server over an in-memory workbook model: the application
// (Visible, Workbooks, ActiveWorkbook, ActiveSheet, Cells, Rows, Columns,
// Range, Quit), workbooks (Add, SaveAs, Close) and ranges (Item, Value,
// Font.Size, RowHeight, ColumnWidth, MergeCells, HorizontalAlignment,
// Borders[edge].LineStyle/Weight, NumberFormat(Local), Rows, Columns,
// Cells, AutoFit). SaveAs writes the workbook as an .xlsx (OOXML) file under
// exactly the name given, whatever its extension.
//
// It is registered under kSpreadsheetProgId when the process starts.
#pragma once

#include "hwt/automation/Automation.hpp"

#include <memory>

namespace hwt::automation {

inline constexpr const char *kSpreadsheetProgId = "Excel.Application";

// A new application object with no workbook open.
std::shared_ptr<Dispatch> createSpreadsheetApplication();

} // namespace hwt::automation
