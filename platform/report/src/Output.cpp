// Output.cpp — printer and PDF output of prepared pages.
#include "hwt/report/Output.hpp"
#include "hwt/report/PagePainter.hpp"

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace hwt::report {

// Builds a layout with the exact paper size in millimetres and zero margins, so the only margins
// are those the layout step already placed. ExactMatch keeps Qt from snapping to a nearby standard
// size.
QPageLayout pageLayoutOf(const PageSetup &page)
{
    const QPageSize size(QSizeF(page.paperWidth, page.paperHeight), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    // The margins belong to the layout: the device prints edge to edge.
    return QPageLayout(size,
                       page.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// from and to are zero-based and inclusive, and are clamped to the prepared pages. The painter
// scales 96-dpi units to the device's dpi, so pages drawn in 96-dpi pixels fill the device.
// newPage is called only between pages because the first page already exists. Throws ReportError
// when the painter cannot begin.
void paintPages(const PreparedReport &report, QPagedPaintDevice &device, int from, int to)
{
    from = std::max(0, from);
    to = std::min(to, report.pageCount() - 1);
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError("The printer or file could not be opened for output");
    const double scale = device.logicalDpiX() / 96.0;
    for (int page = from; page <= to; ++page) {
        if (page > from)
            device.newPage();
        painter.save();
        painter.scale(scale, device.logicalDpiY() / 96.0);
        paintPreparedPage(report, page, painter);
        painter.restore();
    }
    painter.end();
}

void writePdf(const PreparedReport &report, const QString &path, const QString &title)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed export
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write the PDF file %1: %2").arg(path, file.errorString()).toStdString());
    {
        // The writer lives in its own scope so it finishes the PDF before the file is committed.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("hwt report"));
        // 96 dpi makes the writer's unit the painter's unit; the output is
        // vectors and embedded fonts, so the number costs no quality.
        writer.setResolution(96);
        writer.setPageLayout(pageLayoutOf(report.tpl.page));
        paintPages(report, writer, 0, std::max(0, report.pageCount() - 1));
    }
    if (!file.commit())
        throw ReportError(QStringLiteral("Cannot write the PDF file %1: %2").arg(path, file.errorString()).toStdString());
}

void printPages(const PreparedReport &report, QPrinter &printer, int from, int to)
{
    // Full-page mode puts the painter's origin at the paper corner, matching the zero-margin
    // layout.
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutOf(report.tpl.page));
    paintPages(report, printer, from, to);
}

} // namespace hwt::report
