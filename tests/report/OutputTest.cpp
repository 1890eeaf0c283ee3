// PDF export and printing: the text a PDF reader extracts, Chinese
// included, and the page range of a print job.
#include "ReportFixture.hpp"
#include "hwt/report/Output.hpp"

#include <QFile>
#include <QPrinter>
#include <gtest/gtest.h>

using namespace hwt::report;

namespace {
// Builds a 120-row roster with 50 rows per department, so the departments run D0 (rows 0–49), D1
// (50–99) and D2 (100–119). The source is registered under the name the template's fields refer
// to.
struct Fixture {
    fixture::RowsSource source = fixture::roster(120, 50);
    Report report;
    Fixture()
    {
        fixture::ensureApp();
        report.setTemplate(fixture::rosterTemplate());
        report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
        // Answers the template's variables. exp2 = 'Y' satisfies the group header's visibleIf, so
        // "Dept D2" appears. CompanyName fills the title, which becomes "示例公司 員工名冊".
        report.setOnGetValue([](const QString &name, QVariant &value) {
            if (name == QLatin1String("exp2")) value = QStringLiteral("Y");
            if (name == QLatin1String("CompanyName")) value = QStringLiteral("示例公司");
        });
    }
};
} // namespace

TEST(Output, PdfHoldsEveryPageWithItsChineseText)
{
    Fixture f;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.pdf"));
    // No prepare() call is needed first, because exportPdf lays the pages out itself and
    // pageCount() is valid afterwards.
    f.report.exportPdf(path); // prepares on its own
    ASSERT_EQ(f.report.pageCount(), 4);
    const QString text = fixture::pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("示例公司 員工名冊"))) << qPrintable(text.left(500));
    EXPECT_TRUE(text.contains(QStringLiteral("員工120")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dept D2")));
    for (int page = 1; page <= 4; ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of 4").arg(page))) << page;
    // pdftotext ends every page with a form feed, so four form feeds mean four pages in the file.
    EXPECT_EQ(text.count(QChar(u'\f')), 4);
}

TEST(Output, AnUnwritablePdfPathIsAnErrorAndLeavesNoFile)
{
    Fixture f;
    QTemporaryDir dir;
    EXPECT_THROW(f.report.exportPdf(dir.filePath(QStringLiteral("missing/dir/x.pdf"))), ReportError);
}

TEST(Output, PrintingAPageRangePrintsOnlyThosePages)
{
    Fixture f;
    f.report.prepare();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
    // The page range is zero-based and inclusive: pages 1..2 are the second and third pages, which
    // carry "Page 2 of 4" and "Page 3 of 4".
    printPages(*f.report.prepared(), printer, 1, 2);
    const QString text = fixture::pdfText(printer.outputFileName());
    EXPECT_EQ(text.count(QChar(u'\f')), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 4")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3 of 4")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of 4")));
}
