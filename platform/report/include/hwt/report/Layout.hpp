// Layout.hpp — prepare: lays a template out over its data into pages.
//
// The layout never paints. It walks the bands in report order (title, then
// per page the page header, group headers, data rows, group footers, the
// summary; the page footer at the bottom of every page), measures the
// bands that can grow, and records where each band lands: a prepared page
// is a run of (band, row, top, height) records, a few bytes per band, and
// the texts are evaluated again when the page is painted. So a report of
// thousands of pages costs its records, not its strings, and [TotalPages#]
// is simply the record count at paint time.
//
// The page footer's height is reserved before any data band is placed, so
// no band ever reaches into it; a band taller than an empty page is placed
// alone on its page rather than looping.
//
// Variables are asked of the value callback once per prepare, before the
// first band is placed, so every page shows the values of one moment.
#pragma once

#include "hwt/report/Expression.hpp"
#include "hwt/report/Report.hpp"
#include "hwt/report/Template.hpp"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace hwt::report {

// Millimetres to the painter's unit, 1/96 inch.
constexpr double kPxPerMm = 96.0 / 25.4;

struct BandPlacement {
    int band = 0;       // index into Template::bands
    int row = -1;       // data row the band shows (-1: none)
    float top = 0;      // mm from the top of the sheet
    float height = 0;   // mm, after growing
};

struct PageRecord {
    int first = 0; // index of the page's first placement
    int count = 0;
};

struct NamedDataSet {
    QString name;
    DataSource *source = nullptr;
    QStringList fields;
};

// Everything paintPage needs: the template, the compiled expressions, the
// variable values of this prepare and the placements.
struct PreparedReport {
    Template tpl;
    std::vector<NamedDataSet> dataSets;
    // Per band, per object: the compiled text and visibility.
    struct CompiledObject {
        CompiledText text;
        Condition visibleIf;
        QFont font;
    };
    std::vector<std::vector<CompiledObject>> objects;
    QHash<QString, QString> variables; // resolved; absent = unresolved
    QDateTime preparedAt;
    std::vector<BandPlacement> placements;
    std::vector<PageRecord> pages;

    int pageCount() const { return int(pages.size()); }
};

// Lays out `tpl` over the data sets. Throws ReportError for a band that
// names an unregistered data set or a malformed expression; failures of the
// callback pass through.
PreparedReport prepareReport(const Template &tpl, const std::vector<NamedDataSet> &dataSets,
                             const Report::ValueCallback &onGetValue);

// The scope of one placement: row, page, variables.
class PlacementScope : public Scope {
public:
    PlacementScope(const PreparedReport &r, int row, int page) : r_(r), row_(row), page_(page) {}
    QString fieldValue(int dataSet, int field) const override;
    QString variable(const QString &name) const override;
    int pageNumber() const override { return page_ + 1; }
    int totalPages() const override { return r_.pageCount(); }
    QString date() const override;
    QString time() const override;
    void setRow(int row) { row_ = row; }

private:
    const PreparedReport &r_;
    int row_;
    int page_;
};

} // namespace hwt::report
