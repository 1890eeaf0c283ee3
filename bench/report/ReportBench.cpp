// bench_report [rows] — prepare and PDF export of a roster of `rows` rows
// (100,000 by default), against a baseline that draws the same strings in
// the same places with QPdfWriter directly, measured in the same run.
//
// Prints the times, their ratio (goal: at most 1.5) and the memory of the
// prepared report: its page records grow with the page count, the strings
// do not, since texts are evaluated only while a page is painted.
#include "hwt/report/Layout.hpp"
#include "hwt/report/Output.hpp"
#include "hwt/report/PagePainter.hpp"
#include "hwt/report/Report.hpp"
#include "hwt/report/Template.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace hwt::report;

namespace {

// Both the engine template and the hand-drawn baseline use these two constants, so their cells
// land in the same places; 14 columns of 19 mm span 266 mm.
constexpr int kColumns = 14;
constexpr double kColumnWidth = 19; // mm: 14 columns fill a landscape A4 line

// Computes each cell from its row and field number on request and stores no strings. Its static
// cell() is also what the baseline draws, so both sides paint identical text.
class GeneratedRoster : public DataSource {
public:
    explicit GeneratedRoster(int rows) : rows_(rows) {}
    QStringList fieldNames() const override
    {
        QStringList names;
        for (int c = 0; c < kColumns; ++c)
            names << QStringLiteral("SI%1").arg(c);
        return names;
    }
    int rowCount() const override { return rows_; }
    QString value(int row, int field) const override { return cell(row, field); }
    // Field 1 is a name followed by the row number. Every other field is "E", the row zero-padded
    // to six digits, "-" and the field number. For example, row 42 field 3 gives "E000042-3".
    static QString cell(int row, int field)
    {
        return field == 1 ? QStringLiteral("員工%1").arg(row) : QStringLiteral("E%1-%2").arg(row, 6, 10, QLatin1Char('0')).arg(field);
    }

private:
    int rows_;
};

// Lays out one framed cell 6 mm high at a column's offset, e.g. column 3 starts at 57 mm. The
// baseline adds the page margins to these offsets itself.
ReportObject cellObject(int column, const QString &text)
{
    ReportObject o;
    o.text = text;
    o.left = column * kColumnWidth;
    o.width = kColumnWidth;
    o.height = 6;
    o.font.pixelSize = 11;
    o.frame = FrameAll;
    o.frameWidth = 0.1;
    return o;
}

// Builds three bands. The page header holds the column titles, the master-data band holds one
// field expression per column, and the footer holds the page number. The data band's dataset name
// must match the name registered in main, or the rows have no source.
Template benchTemplate()
{
    Template t;
    t.page.orientation = Orientation::Landscape;
    Band header;
    header.kind = BandKind::PageHeader;
    header.height = 6;
    Band data;
    data.kind = BandKind::MasterData;
    data.height = 6;
    data.dataSet = QStringLiteral("frxDBDataset1");
    for (int c = 0; c < kColumns; ++c) {
        header.objects.push_back(cellObject(c, QStringLiteral("Column %1").arg(c)));
        data.objects.push_back(cellObject(c, QStringLiteral("[frxDBDataset1.\"SI%1\"]").arg(c)));
    }
    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.height = 8;
    // Reuses the cell's font and offset, but is 80 mm wide with no frame. The baseline draws its
    // footer the same way.
    ReportObject pageNo = cellObject(0, QStringLiteral("Page [Page#] of [TotalPages#]"));
    pageNo.width = 80;
    pageNo.frame = FrameNone;
    footer.objects.push_back(pageNo);
    t.bands = {header, data, footer};
    return t;
}

// The same page as the engine makes it, drawn by hand: header, rows,
// footer at fixed places, each cell framed and its text drawn in its box.
void baseline(int rows, const QString &path)
{
    const Template t = benchTemplate();
    QPdfWriter writer(path);
    writer.setResolution(96);
    writer.setPageLayout(pageLayoutOf(t.page));
    QPainter p(&writer);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = toQFont(t.bands[1].objects[0].font);
    QPen pen(Qt::black);
    pen.setWidthF(0.1 * kPxPerMm);
    const double top = t.page.topMargin, left = t.page.leftMargin;
    const double footerTop = t.page.height() - t.page.bottomMargin - 8;
    // Counts the rows that fit between the header row and the footer, 6 mm each. The 1e-9 keeps an
    // exact fit from rounding down one row. For example, 180 mm of space gives (180 - 6) / 6 = 29
    // rows.
    const int perPage = int((footerTop - top - 6) / 6 + 1e-9);
    // Rounds up, so 100,000 rows at 29 per page give 3449 pages.
    const int pages = std::max(1, (rows + perPage - 1) / perPage);
    // Converts millimetres to device pixels, draws the frame as four lines and then the padded
    // text. The pen is reset to plain black after the frame so the text is not drawn with the thin
    // frame pen.
    auto drawCell = [&](double x, double y, double w, const QString &text, bool frame) {
        const QRectF r(x * kPxPerMm, y * kPxPerMm, w * kPxPerMm, 6 * kPxPerMm);
        if (frame) {
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topRight(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.bottomRight());
        }
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(kTextPaddingPx, kTextPaddingPx, -kTextPaddingPx, -kTextPaddingPx),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    };
    int row = 0;
    for (int page = 0; page < pages; ++page) {
        // The writer already starts on a page, so only the later pages open a new one.
        if (page > 0)
            writer.newPage();
        for (int c = 0; c < kColumns; ++c)
            drawCell(left + c * kColumnWidth, top, kColumnWidth, QStringLiteral("Column %1").arg(c), true);
        for (int i = 0; i < perPage && row < rows; ++i, ++row)
            for (int c = 0; c < kColumns; ++c)
                drawCell(left + c * kColumnWidth, top + 6 + i * 6, kColumnWidth, GeneratedRoster::cell(row, c), true);
        // The total page count is known up front here; the engine resolves it through
        // [TotalPages#].
        drawCell(left, footerTop, 80, QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages), false);
    }
}

// ru_maxrss is the process's peak, not its current size. Each difference main prints is therefore
// how far a phase raised the peak, and it is 0 when a phase stays under an earlier peak.
long maxRssKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    // Keeps any platform the caller set; otherwise it uses offscreen, so no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // A missing or non-numeric count turns into at least one row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;

    // Fonts load and glyph caches fill on first use: warm both paths up so
    // neither side pays for that in its timing.
    {
        baseline(300, dir.filePath(QStringLiteral("warm-baseline.pdf")));
        GeneratedRoster warm(300);
        Report warmReport;
        warmReport.setTemplate(benchTemplate());
        warmReport.registerDataSet(QStringLiteral("frxDBDataset1"), &warm);
        warmReport.exportPdf(dir.filePath(QStringLiteral("warm-engine.pdf")));
    }

    QElapsedTimer clock;
    clock.start();
    baseline(rows, dir.filePath(QStringLiteral("baseline.pdf")));
    const double baseMs = double(clock.nsecsElapsed()) / 1e6;
    // The baseline runs first, so the later peak figures show only what the engine adds on top of
    // it.
    const long rssAfterBaseline = maxRssKiB();

    GeneratedRoster roster(rows);
    Report report;
    report.setTemplate(benchTemplate());
    report.registerDataSet(QStringLiteral("frxDBDataset1"), &roster);
    clock.restart();
    // Prepare and export are timed apart, and their sum is set against the baseline.
    report.prepare();
    const double prepareMs = double(clock.nsecsElapsed()) / 1e6;
    const long rssAfterPrepare = maxRssKiB();
    clock.restart();
    report.exportPdf(dir.filePath(QStringLiteral("engine.pdf")));
    const double exportMs = double(clock.nsecsElapsed()) / 1e6;
    const long rssAfterExport = maxRssKiB();

    const PreparedReport &r = *report.prepared();
    // Uses the vectors' capacity rather than their size, so allocated but unused slack is counted
    // too.
    const double recordKiB = (double(r.placements.capacity()) * sizeof(BandPlacement) + double(r.pages.capacity()) * sizeof(PageRecord)) / 1024.0;
    std::printf("report bench: %d rows, %d pages\n", rows, report.pageCount());
    std::printf("  baseline (QPdfWriter, same strings and places): %9.1f ms\n", baseMs);
    std::printf("  engine prepare:                                  %9.1f ms\n", prepareMs);
    std::printf("  engine PDF export:                               %9.1f ms\n", exportMs);
    std::printf("  engine total / baseline:                         %9.2f x (goal <= 1.50)\n", (prepareMs + exportMs) / baseMs);
    std::printf("  page records: %zu placements, %.1f KiB (%.0f bytes per page)\n", r.placements.size(), recordKiB,
                recordKiB * 1024.0 / std::max(1, report.pageCount()));
    std::printf("  peak RSS: after baseline %ld KiB, after prepare %ld KiB (+%ld), after export %ld KiB (+%ld)\n",
                rssAfterBaseline, rssAfterPrepare, rssAfterPrepare - rssAfterBaseline, rssAfterExport,
                rssAfterExport - rssAfterPrepare);
    return 0;
}
