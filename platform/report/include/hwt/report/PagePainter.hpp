// PagePainter.hpp — the one routine that draws a prepared page, used by the
// preview, the printer and the PDF export alike, and the page's plain text
// for find and tests.
//
// The painter's unit is 1/96 inch with the sheet's top-left corner at the
// origin; each caller scales its device to that (the preview by its zoom,
// the printer by its resolution, the PDF writer is set to 96 dpi).
#pragma once

#include "hwt/report/Layout.hpp"

#include <QFont>
#include <QRectF>
#include <vector>

class QPainter;

namespace hwt::report {

// The font an object prints with: its family first, then families that
// hold Chinese glyphs, so CJK text never comes out as empty boxes.
QFont toQFont(const Font &font);
int textFlags(const ReportObject &object);
// Inner padding of a text within its frame, px.
constexpr double kTextPaddingPx = 2.0;

void paintPreparedPage(const PreparedReport &report, int page, QPainter &painter);
QString preparedPageText(const PreparedReport &report, int page);
// The boxes (painter units) of the page's texts that hold `needle`,
// case-insensitive: what the preview marks after a find.
std::vector<QRectF> findTextBoxes(const PreparedReport &report, int page, const QString &needle);

} // namespace hwt::report
