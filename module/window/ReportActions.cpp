// ReportActions.cpp — preview, design and the report's variable values.
//
// The report reads the roster through frxDBDataset1, a view of the client
// data set that the data module's dsResu1 points at, row by row in the
// order of its index (SI0). The view follows DM at every call, so a data
// module created anew by a later start-up is read, never a freed one, and it
// leaves the roster open: the next preview, the designer and the Excel
// export read the same rows.
#include "DMUnit.hpp"
#include "MainFormUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/report/Report.hpp"

#include <QFileInfo>

namespace redo13 {

namespace {

class RosterDataSource : public hwt::report::DataSource {
public:
    QStringList fieldNames() const override
    {
        QStringList names;
        if (const auto *set = openSet())
            for (const auto &def : set->fieldDefs())
                names << QString::fromStdString(def.name);
        return names;
    }
    int rowCount() const override
    {
        const auto *set = openSet();
        return set ? set->recordCount() : 0;
    }
    QString value(int row, int field) const override
    {
        const auto *set = openSet();
        if (!set || row < 0 || row >= set->recordCount() || field < 0 || field >= set->fieldCount())
            return {};
        const std::string_view text = set->cellText(row, field);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }

private:
    static const hwt::remote::ClientDataSet *openSet()
    {
        if (!DM || !DM->dsResu1.DataSet || !DM->dsResu1.DataSet->active())
            return nullptr;
        return DM->dsResu1.DataSet;
    }
};

RosterDataSource &frxDBDataset1()
{
    static RosterDataSource source;
    return source;
}

bool rosterOpen() { return DM && DM->cdsResu1.active(); }

} // namespace

void TfrmMain::loadReportTemplate()
{
    if (!frxReport1)
        frxReport1 = std::make_unique<hwt::report::Report>();
    frxReport1->setOnGetValue([this](const QString &name, QVariant &value) { frxReport1GetValue(name, value); });
    frxReport1->registerDataSet(QStringLiteral("frxDBDataset1"), &frxDBDataset1());
    frxReport1->setVariableNames({QStringLiteral("CompanyName"), QStringLiteral("exp1"), QStringLiteral("exp2"),
                                  QStringLiteral("exp3")});
    const QString path = sAppPath + QStringLiteral("c_rpt/") + sProgramID + QStringLiteral(".fr3");
    frxReport1->setSuggestedFileName(path);
    // A missing template keeps the built-in report; one that cannot be
    // read throws and so fails the start-up.
    if (QFileInfo::exists(path))
        frxReport1->loadFromFile(path);
}

void TfrmMain::btPreviewClick()
{
    if (!rosterOpen() || !frxReport1)
        return;
    frxReport1->clearPrepared();
    frxReport1->showPreview(this);
}

void TfrmMain::btDesignClick()
{
    if (!rosterOpen() || !frxReport1)
        return;
    frxReport1->design(this);
}

void TfrmMain::frxReport1GetValue(const QString &VarName, QVariant &Value)
{
    if (VarName == QLatin1String("CompanyName"))
        Value = sCompanyName;
    if (VarName == QLatin1String("exp1")) {
        Value = GetLangText(cmbProper->currentIndex() == 3 ? QStringLiteral("MYID005") : QStringLiteral("MYID006"));
    } else if (VarName == QLatin1String("exp2")) {
        Value = cmbOrderBy->currentIndex() == 1 ? QStringLiteral("Y") : QStringLiteral("N");
    } else if (VarName == QLatin1String("exp3")) {
        Value = cEx;
    } else if (!GetLangText(VarName).trimmed().isEmpty()) {
        // The text is given as the files hold it, blanks included.
        Value = GetLangText(VarName);
    }
}

} // namespace redo13
