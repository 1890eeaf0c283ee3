// Generation.cpp — the generate button: schedule, roster, status, notice.
//
// The handler is a thin shell. It reads the controls into a RosterCriteria
// (RosterStatement.*) and runs the five steps in this order:
//
//   1. the schedule step loads this month's schedule and the shift table
//      (ScheduleFlags.*);
//   2. the roster statement and the condition text cEx are built;
//   3. cdsResu1 is closed, the statement goes to the server, the packet is
//      appended and indexed on SI0, the cursor stands on the first row;
//   4. the status step writes SI17 of every row;
//   5. the information box shows the text of ID0018.
//
// Nothing is caught here: the window runs every handler inside
// hwt::ui::guarded, which shows a failure in a message box. The order above
// is what a failure leaves behind: a failed schedule step leaves the last
// roster and cEx untouched; a refused roster query leaves cdsResu1 closed
// and cEx already describing the new criteria.
#include "MainFormUnit.hpp"
#include "Generation.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "RosterStatement.hpp"
#include "ScheduleFlags.hpp"

#include "hwt/Ui.hpp"

#include <stdexcept>

namespace redo13 {

namespace {

DataSetQuery ServerQuery()
{
    return [](const QString &sql) { return DM->GetMyDataSet(sql, QString(), QString()); };
}

} // namespace

RosterCriteria CriteriaOf(const TfrmMain &w)
{
    RosterCriteria criteria;
    criteria.cmbProperIndex = w.cmbProper->currentIndex();
    criteria.cmbProperText = w.cmbProper->currentText();
    criteria.cmbOrderByIndex = w.cmbOrderBy->currentIndex();
    criteria.cmbOKIndex = w.cmbOK->currentIndex();
    criteria.cmbOKEnabled = w.cmbOK->isEnabled();
    criteria.wcbMH006Index = w.wcbMH006->currentIndex();
    criteria.wcbMH006Text = w.wcbMH006->currentText();
    criteria.Edit2 = w.Edit2->text();
    criteria.edtDeptb = w.edtDeptb->text();
    criteria.edtDepte = w.edtDepte->text();
    criteria.ed1 = w.ed1->text();
    criteria.ed2 = w.ed2->text();
    criteria.edtUserNoB = w.edtUserNoB->text();
    criteria.edtUserNoE = w.edtUserNoE->text();
    criteria.meDate1 = w.meDate1->Text();
    criteria.meDate2 = w.meDate2->Text();
    criteria.meDate3 = w.meDate3->Text();
    criteria.meDate4 = w.meDate4->Text();
    criteria.Label1Caption = w.Label1->text();
    criteria.GroupBox2Caption = w.GroupBox2->title();
    criteria.GroupBox3Caption = w.GroupBox3->title();
    criteria.GroupBox4Caption = w.GroupBox4->title();
    return criteria;
}

void TfrmMain::btDataBringClick()
{
    if (!DM)
        throw std::runtime_error("The data module is not available.");

    LoadScheduleMonth(DM->cdsQEVTD, DM->cdsTmp, sDBName, Now().date(), ServerQuery());

    const RosterCriteria criteria = CriteriaOf(*this);
    const QString sql = BuildRosterStatement(criteria, GetLangText, sDBName);
    cEx = BuildConditionText(criteria);

    hwt::remote::ClientDataSet &roster = DM->cdsResu1;
    roster.close();
    roster.appendData(DM->GetMyDataSet(sql, QString(), QString()), true);
    roster.setIndexFieldNames("SI0");
    roster.first();

    ScheduleStatusTexts texts;
    texts.working = GetLangText(QStringLiteral("MYID037")).toStdString();
    texts.notWorking = GetLangText(QStringLiteral("MYID038")).toStdString();
    WriteScheduleStatus(roster, DM->cdsQEVTD, Now().date(), texts);
    // The report and the export start from where the load left the cursor.
    roster.first();

    // A loaded roster never counts below zero, so every generation that got
    // this far ends with the same notice, an empty roster included.
    hwt::ui::showMessage(this, hwt::ui::MessageKind::Information, hwt::ui::Buttons::Ok,
                         GetLangText(QStringLiteral("ID0018")));
}

} // namespace redo13
