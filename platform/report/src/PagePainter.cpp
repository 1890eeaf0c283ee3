// PagePainter.cpp — drawing one prepared page.
//
// Texts are evaluated here, at paint time, from the placement's row; only
// the pages being shown, printed or exported are ever evaluated.
#include "hwt/report/PagePainter.hpp"

#include <QPainter>
#include <QPen>

namespace hwt::report {

// Tries the requested family first, then the CJK families as fallbacks. The pixel size is at least
// 1.
QFont toQFont(const Font &f)
{
    QFont font;
    font.setFamilies({f.family, QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Sans CJK TC"), QStringLiteral("AR PL UMing TW")});
    font.setPixelSize(std::max(1, f.pixelSize));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    // Unhinted metrics are the same on screen, printer and PDF, so the
    // layout measured on one device fits on the others.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Combines the object's alignment, taken as Qt alignment flags, with word wrap. The layout
// measures with these same flags, so measured and painted text agree.
int textFlags(const ReportObject &o)
{
    int flags = int(o.alignment);
    if (o.wordWrap)
        flags |= Qt::TextWordWrap;
    return flags;
}

namespace {

// Converts an object's millimetre position within its band to page pixels. A can-grow text object
// stretches down to the placed band's bottom, which the layout already raised to fit. For example,
// band height 13, top 4 and design height 6 give 9 mm.
QRectF objectRect(const ReportObject &o, double bandLeft, double bandTop, double bandHeight)
{
    double h = o.height;
    if (o.kind == ObjectKind::Text && o.canGrow)
        h = std::max(h, bandHeight - o.top);
    return QRectF((bandLeft + o.left) * kPxPerMm, (bandTop + o.top) * kPxPerMm, o.width * kPxPerMm, h * kPxPerMm);
}

QPen penFor(const ReportObject &o)
{
    QPen pen(o.color);
    // Frame width is converted from millimetres to pixels, and a negative width becomes 0, which
    // Qt draws as a cosmetic one-pixel pen.
    pen.setWidthF(std::max(0.0, o.frameWidth) * kPxPerMm);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// Draws the fill, then each frame side its flag bit selects, then the text inset by the same
// padding textHeightMm added.
void paintText(QPainter &p, const ReportObject &o, const QFont &font, const QRectF &r, const QString &text)
{
    if (o.fill.isValid())
        p.fillRect(r, o.fill);
    if (o.frame != FrameNone) {
        p.setPen(penFor(o));
        if (o.frame & FrameLeft) p.drawLine(r.topLeft(), r.bottomLeft());
        if (o.frame & FrameTop) p.drawLine(r.topLeft(), r.topRight());
        if (o.frame & FrameRight) p.drawLine(r.topRight(), r.bottomRight());
        if (o.frame & FrameBottom) p.drawLine(r.bottomLeft(), r.bottomRight());
    }
    if (text.isEmpty())
        return;
    p.setFont(font);
    p.setPen(o.color);
    p.drawText(r.adjusted(kTextPaddingPx, kTextPaddingPx, -kTextPaddingPx, -kTextPaddingPx), textFlags(o), text);
}

} // namespace

// Draws one page's placements in layout order, evaluating each object's visibility and text with
// the placement's row and this page index. The drawing is in page pixels, and the caller sets the
// scale. An out-of-range page draws nothing. An empty visibility condition is not tested.
void paintPreparedPage(const PreparedReport &report, int page, QPainter &p)
{
    if (page < 0 || page >= report.pageCount())
        return;
    const PageRecord &rec = report.pages[size_t(page)];
    const double left = report.tpl.page.leftMargin;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    for (int i = rec.first; i < rec.first + rec.count; ++i) {
        const BandPlacement &pl = report.placements[size_t(i)];
        const Band &band = report.tpl.bands[size_t(pl.band)];
        const auto &compiled = report.objects[size_t(pl.band)];
        const PlacementScope scope(report, pl.row, page);
        for (size_t k = 0; k < band.objects.size(); ++k) {
            const ReportObject &o = band.objects[k];
            const auto &c = compiled[k];
            if (!c.visibleIf.isEmpty() && !c.visibleIf.test(scope))
                continue;
            const QRectF r = objectRect(o, left, pl.top, pl.height);
            switch (o.kind) {
            case ObjectKind::Text:
                paintText(p, o, c.font, r, c.text.evaluate(scope));
                break;
            case ObjectKind::Line:
                p.setPen(penFor(o));
                // Draws from the top-left to the bottom-right corner of the rectangle, so a zero
                // height gives a horizontal line.
                p.drawLine(QPointF(r.left(), r.top()), QPointF(r.left() + r.width(), r.top() + r.height()));
                break;
            case ObjectKind::Rect:
                p.setPen(penFor(o));
                p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
                p.drawRect(r);
                // The brush is reset so that a later rectangle without a fill is not filled with
                // this one's colour.
                p.setBrush(Qt::NoBrush);
                break;
            }
        }
    }
    p.restore();
}

// Collects the visible, non-empty texts of a page, one per line in placement order, for searching.
QString preparedPageText(const PreparedReport &report, int page)
{
    if (page < 0 || page >= report.pageCount())
        return {};
    const PageRecord &rec = report.pages[size_t(page)];
    QStringList lines;
    for (int i = rec.first; i < rec.first + rec.count; ++i) {
        const BandPlacement &pl = report.placements[size_t(i)];
        const Band &band = report.tpl.bands[size_t(pl.band)];
        const PlacementScope scope(report, pl.row, page);
        for (size_t k = 0; k < band.objects.size(); ++k) {
            const auto &c = report.objects[size_t(pl.band)][k];
            if (band.objects[k].kind != ObjectKind::Text || !c.visibleIf.test(scope))
                continue;
            const QString t = c.text.evaluate(scope);
            if (!t.isEmpty())
                lines << t;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Returns, in page pixels, the boxes of visible text objects whose text contains needle without
// regard to case. It uses the same geometry as painting, so the highlights cover the drawn boxes.
std::vector<QRectF> findTextBoxes(const PreparedReport &report, int page, const QString &needle)
{
    std::vector<QRectF> boxes;
    if (needle.isEmpty() || page < 0 || page >= report.pageCount())
        return boxes;
    const PageRecord &rec = report.pages[size_t(page)];
    for (int i = rec.first; i < rec.first + rec.count; ++i) {
        const BandPlacement &pl = report.placements[size_t(i)];
        const Band &band = report.tpl.bands[size_t(pl.band)];
        const PlacementScope scope(report, pl.row, page);
        for (size_t k = 0; k < band.objects.size(); ++k) {
            const ReportObject &o = band.objects[k];
            const auto &c = report.objects[size_t(pl.band)][k];
            if (o.kind != ObjectKind::Text || !c.visibleIf.test(scope))
                continue;
            if (c.text.evaluate(scope).contains(needle, Qt::CaseInsensitive))
                boxes.push_back(objectRect(o, report.tpl.page.leftMargin, pl.top, pl.height));
        }
    }
    return boxes;
}

} // namespace hwt::report
