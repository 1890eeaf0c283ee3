// Output.hpp — putting prepared pages on paper and into PDF files, both
// through paintPreparedPage.
#pragma once

#include "hwt/report/Layout.hpp"

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;
class QPrinter;

namespace hwt::report {

QPageLayout pageLayoutOf(const PageSetup &page);

// Writes the pages into a PDF file (replacing it only once complete).
// Throws ReportError when the file cannot be written.
void writePdf(const PreparedReport &report, const QString &path, const QString &title = {});

// Prints pages from..to (0-based, inclusive) on a printer that is set up.
void printPages(const PreparedReport &report, QPrinter &printer, int from, int to);

// Paints pages from..to on any paged device (printer or PDF writer), each
// scaled from 1/96 inch to the device's resolution.
void paintPages(const PreparedReport &report, QPagedPaintDevice &device, int from, int to);

} // namespace hwt::report
