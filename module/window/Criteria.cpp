// Criteria.cpp — the handlers of the criteria page: the eleven picker
// buttons, the range checks when the focus leaves a range group, and the
// personnel-attribute switch between the entry-date and leaving-date group.
//
// The rules live in CriteriaRules; the handlers only read the controls,
// call the pickers and write the answers back. A lookup button leaves the
// focus where it was (speed buttons never take it); a date button puts it
// into its date field, whatever the picker answered.
#include "CriteriaRules.hpp"
#include "MainFormUnit.hpp"
#include "PublicUnit.hpp"

#include "hwt/Variant.hpp"

#include <QApplication>

namespace redo13 {
namespace {

void runLookup(Lookup lookup, QLineEdit *field)
{
    const LookupRequest request = lookupRequest(lookup, sDBName, field->text(), &GetLangText);
    const hwt::Variant titles =
        hwt::Variant::arrayOf({request.codeTitle.toStdString(), request.nameTitle.toStdString()});
    const QString picked = ShowFindWindow(request.sql, request.codeColumn, request.currentText, QString(), titles);
    if (const auto text = lookupFieldText(picked)) field->setText(*text);
}

void runDatePicker(TMaskEdit *field)
{
    field->SetText(ShowDateWindow(field->Text(), 1));
    // The picker's window has just closed; the platform hands the activation
    // back to this window later. Take it back now, so the focus moves from
    // the control that had it to the date field as one step of this window
    // and the group that held the focus sees itself left.
    QWidget *window = field->window();
    if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
    field->setFocus(Qt::OtherFocusReason);
}

void checkRange(QLineEdit *begin, QLineEdit *end)
{
    if (orderRange(begin->text(), end->text()) == RangeOrder::Keep) return;
    const RangeTexts ordered = orderedRange(begin->text(), end->text());
    begin->setText(ordered.begin);
    end->setText(ordered.end);
}

} // namespace

void TfrmMain::cmbProperChange()
{
    const auto state = properState(cmbProper->currentIndex());
    if (!state) return;
    // Hiding a group keeps its fields' values; a disabled cmbOK keeps its
    // item, and the roster ignores it while it is disabled.
    gpbdate->setVisible(state->entryDatesShown);
    gpbdate2->setVisible(state->leavingDatesShown);
    cmbOK->setEnabled(state->statusEnabled);
}

void TfrmMain::GroupBox2Exit() { checkRange(edtDeptb, edtDepte); }
void TfrmMain::GroupBox3Exit() { checkRange(edtUserNoB, edtUserNoE); }
void TfrmMain::GroupBox4Exit() { checkRange(ed1, ed2); }

void TfrmMain::SpeedButton1Click() { runLookup(Lookup::EmployingUnit, ed1); }
void TfrmMain::SpeedButton2Click() { runLookup(Lookup::EmployingUnit, ed2); }
void TfrmMain::SpeedButton3Click() { runLookup(Lookup::Department, edtDeptb); }
void TfrmMain::SpeedButton4Click() { runLookup(Lookup::Department, edtDepte); }
void TfrmMain::SpeedButton5Click() { runDatePicker(meDate1); }
void TfrmMain::SpeedButton6Click() { runDatePicker(meDate2); }
void TfrmMain::SpeedButton7Click() { runDatePicker(meDate3); }
void TfrmMain::SpeedButton8Click() { runDatePicker(meDate4); }
void TfrmMain::SpeedButton9Click() { runLookup(Lookup::Employee, edtUserNoB); }
void TfrmMain::SpeedButton10Click() { runLookup(Lookup::JobTitle, Edit2); }
void TfrmMain::SpeedButton11Click() { runLookup(Lookup::Employee, edtUserNoE); }

} // namespace redo13
