// ReportActions.cpp — preview, design and the report's variable values.
#include "MainFormUnit.hpp"

namespace redo13 {

void TfrmMain::loadReportTemplate() {}
void TfrmMain::btPreviewClick() {}
void TfrmMain::btDesignClick() {}
void TfrmMain::frxReport1GetValue(const QString &VarName, QVariant &Value)
{
    Q_UNUSED(VarName);
    Q_UNUSED(Value);
}

} // namespace redo13
