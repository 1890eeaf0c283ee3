// ExcelExport.cpp — the export button.
#include "MainFormUnit.hpp"

namespace redo13 {

void TfrmMain::btExportExcelClick() {}

} // namespace redo13
