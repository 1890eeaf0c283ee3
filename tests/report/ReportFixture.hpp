// ReportFixture.hpp — a data source over rows in memory, a roster-like
// template and the application object the Qt parts need.
#pragma once

#include "hwt/report/Layout.hpp"
#include "hwt/report/Report.hpp"
#include "hwt/report/Template.hpp"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

namespace fixture {

inline void ensureApp()
{
    // QApplication may be created only once per process, so an existing instance is reused.
    if (QApplication::instance())
        return;
    // These are static because QApplication keeps references to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "report_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the process, like a real one
}

// An in-memory DataSource: one QStringList of field names and one QStringList of values per row,
// both fixed at construction.
class RowsSource : public hwt::report::DataSource {
public:
    RowsSource(QStringList fields, std::vector<QStringList> rows) : fields_(std::move(fields)), rows_(std::move(rows)) {}
    QStringList fieldNames() const override { return fields_; }
    int rowCount() const override { return int(rows_.size()); }
    // rows_.at throws std::out_of_range for a bad row index, while QStringList::value returns an
    // empty string for a field index past the end of the row.
    QString value(int row, int field) const override { return rows_.at(size_t(row)).value(field); }

private:
    QStringList fields_;
    std::vector<QStringList> rows_;
};

// Employees E0001.. with departments in runs: `perDept` rows per department.
inline RowsSource roster(int count, int perDept = 7)
{
    // Each row is numbered code, name and department. For example, i = 0 gives "E0001", "員工1",
    // "D0", and with perDept = 7, i = 7 gives department "D1".
    std::vector<QStringList> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({QStringLiteral("E%1").arg(i + 1, 4, 10, QLatin1Char('0')), QStringLiteral("員工%1").arg(i + 1),
                        QStringLiteral("D%1").arg(i / perDept)});
    // The field names SI0, SI1 and SI3 are the ones rosterTemplate refers to through
    // frxDBDataset1.
    return RowsSource({QStringLiteral("SI0"), QStringLiteral("SI1"), QStringLiteral("SI3")}, std::move(rows));
}

// Builds a text object at a horizontal position and width, with a default height of 6.
inline hwt::report::ReportObject text(const QString &content, double left, double width, double height = 6)
{
    hwt::report::ReportObject o;
    o.kind = hwt::report::ObjectKind::Text;
    o.text = content;
    o.left = left;
    o.width = width;
    o.height = height;
    return o;
}

inline hwt::report::Band band(hwt::report::BandKind kind, const QString &name, double height,
                              std::vector<hwt::report::ReportObject> objects = {})
{
    hwt::report::Band b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.objects = std::move(objects);
    return b;
}

// Title, page header, group on SI3 (shown when exp2 = 'Y'), data, group
// footer, summary, page footer "Page x of y".
inline hwt::report::Template rosterTemplate()
{
    using namespace hwt::report;
    Template t;
    t.bands.push_back(band(BandKind::ReportTitle, QStringLiteral("Title"), 15, {text(QStringLiteral("[CompanyName] 員工名冊"), 0, 190, 10)}));
    t.bands.push_back(band(BandKind::PageHeader, QStringLiteral("Header"), 8, {text(QStringLiteral("No"), 0, 30), text(QStringLiteral("Name"), 30, 60)}));
    Band gh = band(BandKind::GroupHeader, QStringLiteral("DeptHeader"), 8, {text(QStringLiteral("Dept [frxDBDataset1.\"SI3\"]"), 0, 100)});
    // The group breaks whenever the SI3 value changes between rows.
    gh.condition = QStringLiteral("frxDBDataset1.\"SI3\"");
    gh.visibleIf = QStringLiteral("[exp2] = 'Y'");
    t.bands.push_back(gh);
    Band md = band(BandKind::MasterData, QStringLiteral("Data"), 6,
                   {text(QStringLiteral("[frxDBDataset1.\"SI0\"]"), 0, 30), text(QStringLiteral("[frxDBDataset1.\"SI1\"]"), 30, 60)});
    md.dataSet = QStringLiteral("frxDBDataset1");
    t.bands.push_back(md);
    Band gf = band(BandKind::GroupFooter, QStringLiteral("DeptFooter"), 7, {text(QStringLiteral("End [frxDBDataset1.\"SI3\"]"), 0, 100)});
    // The footer is tied to its header by the header band's name, "DeptHeader".
    gf.group = QStringLiteral("DeptHeader");
    t.bands.push_back(gf);
    t.bands.push_back(band(BandKind::Summary, QStringLiteral("Summary"), 8, {text(QStringLiteral("Summary"), 0, 50)}));
    // [Page#] and [TotalPages#] give each page text such as "Page 2 of 4", which the output tests
    // look for.
    t.bands.push_back(band(BandKind::PageFooter, QStringLiteral("Footer"), 10, {text(QStringLiteral("Page [Page#] of [TotalPages#]"), 0, 80)}));
    return t;
}

inline QString pdfText(const QString &path)
{
    // Runs pdftotext with -layout and "-" so the extracted text goes to standard output. It waits
    // up to 60 seconds; if the tool cannot start, the returned text is empty.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace fixture
