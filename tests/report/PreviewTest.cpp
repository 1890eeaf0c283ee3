// The preview window, offscreen, driven through its actions.
#include "ReportFixture.hpp"
#include "hwt/report/PagePainter.hpp"
#include "hwt/report/PreviewWindow.hpp"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace hwt::report;

namespace {

// Runs `body` on the preview instead of a modal loop.
template <typename Body>
void withPreview(Report &report, Body body)
{
    int shown = 0;
    // Replaces the runner that showPreview uses for its modal loop. The lambda shows the preview
    // offscreen at a fixed size, lets pending events run so the view is laid out, then runs the
    // test body. The previous runner is kept so it can be put back afterwards.
    auto previous = Report::setModalRunner([&](QDialog &dialog) {
        auto *preview = qobject_cast<PreviewWindow *>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (preview) {
            ++shown;
            preview->resize(800, 600);
            preview->show();
            QApplication::processEvents();
            body(*preview);
        }
        // Returning Rejected ends showPreview without a real event loop.
        return int(QDialog::Rejected);
    });
    report.showPreview(nullptr);
    // Restores the earlier runner so later tests see the usual modal behaviour. The count check
    // then proves that the preview was run exactly once.
    Report::setModalRunner(previous);
    EXPECT_EQ(shown, 1);
}

} // namespace

TEST(Preview, NavigatesZoomsFindsAndPaintsOnlyVisiblePages)
{
    fixture::ensureApp();
    auto source = fixture::roster(2000);
    Report report;
    report.setTemplate(fixture::rosterTemplate());
    report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
    withPreview(report, [&](PreviewWindow &w) {
        const int pages = report.pageCount();
        ASSERT_GT(pages, 40);
        EXPECT_EQ(w.pageBox()->value(), 1);
        w.action("actNext")->trigger();
        EXPECT_EQ(w.pageBox()->value(), 2);
        w.action("actLast")->trigger();
        EXPECT_EQ(w.pageBox()->value(), pages);
        w.action("actPrevious")->trigger();
        EXPECT_EQ(w.pageBox()->value(), pages - 1);
        w.action("actFirst")->trigger();
        EXPECT_EQ(w.pageBox()->value(), 1);
        // The page box counts from 1 and the view counts from 0, so box value 10 is view page 9.
        w.pageBox()->setValue(10);
        EXPECT_EQ(w.view()->currentPage(), 9);

        w.action("actFitPage")->trigger();
        w.view()->viewport()->repaint();
        EXPECT_EQ(w.view()->currentPage(), 9);
        // At fit-page zoom only the pages in the viewport are painted, between one and three out
        // of more than 40.
        EXPECT_LE(w.view()->lastPaintedPages(), 3);
        EXPECT_GE(w.view()->lastPaintedPages(), 1);
        const double fitPage = w.view()->zoom();
        w.action("actFitWidth")->trigger();
        EXPECT_GT(w.view()->zoom(), fitPage);
        w.zoomBox()->setCurrentText(QStringLiteral("50%"));
        // setCurrentText alone does not emit textActivated, so the signal is emitted by hand, as a
        // user's choice would.
        emit w.zoomBox()->textActivated(QStringLiteral("50%"));
        EXPECT_DOUBLE_EQ(w.view()->zoom(), 0.5);
        // Zooming in multiplies the zoom by 1.25: 0.5 becomes 0.625. The current page stays at 9.
        w.action("actZoomIn")->trigger();
        EXPECT_DOUBLE_EQ(w.view()->zoom(), 0.625);
        EXPECT_EQ(w.view()->currentPage(), 9);

        // The roster names run 員工1..員工2000. The page the search lands on must hold exactly one box
        // with 員工1500.
        w.findBox()->setText(QStringLiteral("員工1500"));
        w.action("actFind")->trigger();
        const int found = w.view()->currentPage();
        EXPECT_TRUE(report.pageText(found).contains(QStringLiteral("員工1500\n")));
        EXPECT_EQ(findTextBoxes(*report.prepared(), found, QStringLiteral("員工1500")).size(), 1u);
        // A search with no match leaves the current page where it was.
        w.findBox()->setText(QStringLiteral("no such text"));
        w.action("actFind")->trigger();
        EXPECT_EQ(w.view()->currentPage(), found);
    });
}

TEST(Preview, ExportsAndPrintsThroughItsActions)
{
    fixture::ensureApp();
    auto source = fixture::roster(150);
    Report report;
    report.setTemplate(fixture::rosterTemplate());
    report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    withPreview(report, [&](PreviewWindow &w) {
        // Hands back a fixed path in place of a file dialog, so the PDF export writes to the
        // temporary folder.
        w.setFileChooser([&](QWidget *, const QString &) { return pdf; });
        w.action("actExportPdf")->trigger();
        // The chooser receives the full range as zero-based from/to (0..pageCount-1). Setting both
        // to 1 prints only the second page, which the checks below read as "Page 2 of N".
        w.setPrintChooser([&](QWidget *, QPrinter &printer, int &from, int &to) {
            EXPECT_EQ(from, 0);
            EXPECT_EQ(to, report.pageCount() - 1);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            from = to = 1;
            return true;
        });
        w.action("actPrint")->trigger();
    });
    EXPECT_EQ(fixture::pdfText(pdf).count(QChar(u'\f')), report.pageCount());
    const QString page2 = fixture::pdfText(printed);
    EXPECT_EQ(page2.count(QChar(u'\f')), 1);
    EXPECT_TRUE(page2.contains(QStringLiteral("Page 2 of %1").arg(report.pageCount())));
}

// A Report with no template set still prepares one page. The page box therefore tops out at 1, and
// "next" stays on page 0.
TEST(Preview, TheBuiltInReportPreviewsAsOneEmptyPage)
{
    fixture::ensureApp();
    Report report;
    withPreview(report, [&](PreviewWindow &w) {
        EXPECT_EQ(report.pageCount(), 1);
        EXPECT_EQ(w.pageBox()->maximum(), 1);
        w.action("actNext")->trigger();
        EXPECT_EQ(w.view()->currentPage(), 0);
    });
}
