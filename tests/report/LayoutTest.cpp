// The prepare step: pages, order of rows, groups, the reserved footer,
// growing bands, variables and the built-in report. No painting device is
// involved except font metrics for texts that grow.
#include "ReportFixture.hpp"
#include "hwt/report/PagePainter.hpp"

#include <gtest/gtest.h>

using namespace hwt::report;

namespace {

// Builds and prepares a report in its constructor and records every variable name the callback is
// asked for. source is declared before report, so it outlives the report that holds its address.
struct Prepared {
    fixture::RowsSource source;
    Report report;
    QStringList asked;

    Prepared(fixture::RowsSource rows, const Template &tpl, const QString &exp2) : source(std::move(rows))
    {
        fixture::ensureApp();
        report.setTemplate(tpl);
        report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
        // Only exp2 and CompanyName get a value. For any other name, value is left untouched, and
        // the tests below see such a name printed as written.
        report.setOnGetValue([this, exp2](const QString &name, QVariant &value) {
            asked << name;
            if (name == QLatin1String("exp2"))
                value = exp2;
            else if (name == QLatin1String("CompanyName"))
                value = QStringLiteral("Example Co");
        });
        report.prepare();
    }
    // Dereferences prepared() without a check, so it is valid only after prepare.
    const PreparedReport &r() const { return *report.prepared(); }
    int bandIndex(const QString &name) const
    {
        const auto &bands = r().tpl.bands;
        for (size_t i = 0; i < bands.size(); ++i)
            if (bands[i].name == name)
                return int(i);
        return -1;
    }
    // The band names in placement order with their rows, across all pages.
    std::vector<std::pair<QString, int>> sequence() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const auto &p : r().placements)
            out.emplace_back(r().tpl.bands[size_t(p.band)].name, p.row);
        return out;
    }
};

} // namespace

TEST(Layout, RowsFillPagesOnceInOrderAndNeverReachTheFooter)
{
    Prepared p(fixture::roster(200), fixture::rosterTemplate(), QStringLiteral("N"));
    // Page 1: 10 mm margin, title 15, header 8, rows of 6 mm down to the
    // footer's top at 297 - 10 - 10 = 277: (277 - 33) / 6 = 40 rows; later
    // pages (277 - 18) / 6 = 43 rows; 200 rows need 40 + 3 * 43 + 31.
    ASSERT_EQ(p.report.pageCount(), 5);

    const int data = p.bandIndex(QStringLiteral("Data"));
    const int footer = p.bandIndex(QStringLiteral("Footer"));
    std::vector<int> rows;
    // Each page must hold exactly one footer, at 277, and no other band may end below it. The data
    // rows collected over all pages must be 0 to 199, each once and in order.
    for (int page = 0; page < p.r().pageCount(); ++page) {
        const PageRecord &rec = p.r().pages[size_t(page)];
        int footers = 0;
        for (int i = rec.first; i < rec.first + rec.count; ++i) {
            const BandPlacement &pl = p.r().placements[size_t(i)];
            if (pl.band == footer) {
                ++footers;
                EXPECT_FLOAT_EQ(pl.top, 277.f);
                continue;
            }
            // The 1e-3 slack absorbs float rounding in the summed heights.
            EXPECT_LE(pl.top + pl.height, 277.f + 1e-3) << "page " << page;
            if (pl.band == data)
                rows.push_back(pl.row);
        }
        EXPECT_EQ(footers, 1) << "page " << page;
        // The page footer's text is last on each page and numbers it out of 5.
        EXPECT_TRUE(p.report.pageText(page).endsWith(QStringLiteral("Page %1 of 5").arg(page + 1)));
    }
    ASSERT_EQ(rows.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(rows[size_t(i)], i);
    EXPECT_TRUE(p.report.pageText(0).startsWith(QStringLiteral("Example Co 員工名冊\nNo\nName\nE0001\n員工1")));
    EXPECT_FALSE(p.report.pageText(0).contains(QStringLiteral("Dept"))); // exp2 = 'N' hides the groups
    EXPECT_TRUE(p.report.pageText(4).contains(QStringLiteral("Summary")));
}

// roster(10, 4) gives groups of four rows. At each change of group, the old group's footer, tagged
// with that group's last row, comes before the new header. The final footer, the summary and the
// page footer all carry row 9.
TEST(Layout, GroupFootersFollowTheLastRowOfTheirGroup)
{
    Prepared p(fixture::roster(10, 4), fixture::rosterTemplate(), QStringLiteral("Y"));
    using Seq = std::vector<std::pair<QString, int>>;
    Seq expected{{QStringLiteral("Title"), -1}, {QStringLiteral("Header"), -1}, {QStringLiteral("DeptHeader"), 0}};
    for (int row = 0; row < 10; ++row) {
        if (row > 0 && row % 4 == 0) {
            expected.emplace_back(QStringLiteral("DeptFooter"), row - 1);
            expected.emplace_back(QStringLiteral("DeptHeader"), row);
        }
        expected.emplace_back(QStringLiteral("Data"), row);
    }
    expected.emplace_back(QStringLiteral("DeptFooter"), 9);
    expected.emplace_back(QStringLiteral("Summary"), 9);
    expected.emplace_back(QStringLiteral("Footer"), 9);
    EXPECT_EQ(p.sequence(), expected);
    // Rows 4 to 7 form group D1, so its header precedes E0005 and its footer follows E0008.
    EXPECT_TRUE(p.report.pageText(0).contains(QStringLiteral("Dept D1\nE0005")));
    EXPECT_TRUE(p.report.pageText(0).contains(QStringLiteral("E0008\n員工8\nEnd D1\n")));
}

// Rows 0 and 1 share outer key A with different inner keys, so only the inner group closes between
// them. Row 2 changes the outer key, so both groups close, inner first.
TEST(Layout, NestedGroupsCloseInnermostFirst)
{
    using namespace hwt::report;
    Template t;
    Band outer = fixture::band(BandKind::GroupHeader, QStringLiteral("Outer"), 5);
    outer.condition = QStringLiteral("[frxDBDataset1.\"SI3\"]");
    Band inner = fixture::band(BandKind::GroupHeader, QStringLiteral("Inner"), 5);
    inner.condition = QStringLiteral("[frxDBDataset1.\"SI4\"]");
    Band data = fixture::band(BandKind::MasterData, QStringLiteral("Data"), 5);
    data.dataSet = QStringLiteral("frxDBDataset1");
    // Unnamed footers close the innermost open header first.
    t.bands = {outer, inner, data, fixture::band(BandKind::GroupFooter, QStringLiteral("InnerEnd"), 5),
               fixture::band(BandKind::GroupFooter, QStringLiteral("OuterEnd"), 5)};
    std::vector<QStringList> rows{{QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("x")},
                                  {QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("y")},
                                  {QStringLiteral("3"), QStringLiteral("B"), QStringLiteral("y")}};
    Prepared p(fixture::RowsSource({QStringLiteral("SI0"), QStringLiteral("SI3"), QStringLiteral("SI4")}, rows), t, QStringLiteral("N"));
    using Seq = std::vector<std::pair<QString, int>>;
    // Row 2 starts a new outer group with the same inner key: the inner
    // group restarts with it.
    EXPECT_EQ(p.sequence(), (Seq{{QStringLiteral("Outer"), 0}, {QStringLiteral("Inner"), 0}, {QStringLiteral("Data"), 0},
                                 {QStringLiteral("InnerEnd"), 0}, {QStringLiteral("Inner"), 1}, {QStringLiteral("Data"), 1},
                                 {QStringLiteral("InnerEnd"), 1}, {QStringLiteral("OuterEnd"), 1}, {QStringLiteral("Outer"), 2},
                                 {QStringLiteral("Inner"), 2}, {QStringLiteral("Data"), 2}, {QStringLiteral("InnerEnd"), 2},
                                 {QStringLiteral("OuterEnd"), 2}}));
}

TEST(Layout, AGroupHeaderNeverStandsAloneAtThePageFoot)
{
    // Title 12 + header 8 from the 10 mm margin: the first group header
    // lies at 30..38, 37 rows bring it to 260, its footer to 267, leaving
    // 10 mm above the footer at 277: room for the next 8 mm group header
    // but not for it and its first 6 mm row, so both go to page 2.
    Template t = fixture::rosterTemplate();
    t.bands[0].height = 12;
    Prepared p(fixture::roster(60, 37), t, QStringLiteral("Y"));
    ASSERT_GE(p.r().pageCount(), 2);
    const PageRecord &second = p.r().pages[1];
    // The group header is the second placement on page 2, right after the band that opens the
    // page.
    EXPECT_EQ(p.r().tpl.bands[size_t(p.r().placements[size_t(second.first + 1)].band)].name, QStringLiteral("DeptHeader"));
    for (int page = 0; page < p.r().pageCount(); ++page) {
        const PageRecord &rec = p.r().pages[size_t(page)];
        for (int i = rec.first; i < rec.first + rec.count; ++i) {
            const BandPlacement &pl = p.r().placements[size_t(i)];
            if (p.r().tpl.bands[size_t(pl.band)].name != QLatin1String("DeptHeader"))
                continue;
            // A DeptHeader that is the last placement on its page fails at once.
            ASSERT_LT(i + 1, rec.first + rec.count) << "header last on page " << page;
            EXPECT_EQ(p.r().tpl.bands[size_t(p.r().placements[size_t(i + 1)].band)].name, QStringLiteral("Data"));
        }
    }
}

// Object 1 of band 3 is narrowed to 20 and allowed to grow. The data band must stay 6 high for the
// short name and become more than 12 high for the long one.
TEST(Layout, CanGrowTextsMakeTheirBandTaller)
{
    Template t = fixture::rosterTemplate();
    ReportObject &name = t.bands[3].objects[1];
    name.canGrow = true;
    name.width = 20;
    std::vector<QStringList> rows{{QStringLiteral("E1"), QStringLiteral("short"), QStringLiteral("D")},
                                  {QStringLiteral("E2"), QStringLiteral("a name long enough to wrap over several lines of the column"), QStringLiteral("D")}};
    Prepared p(fixture::RowsSource({QStringLiteral("SI0"), QStringLiteral("SI1"), QStringLiteral("SI3")}, rows), t, QStringLiteral("N"));
    const int data = p.bandIndex(QStringLiteral("Data"));
    std::vector<float> heights;
    for (const auto &pl : p.r().placements)
        if (pl.band == data)
            heights.push_back(pl.height);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_FLOAT_EQ(heights[0], 6.f);
    EXPECT_GT(heights[1], 12.f);
}

// With no rows there are no data or group bands. Title, header, summary and page footer still
// appear, each with row -1.
TEST(Layout, EmptyDataGivesOnePageWithoutDataBands)
{
    Prepared p(fixture::roster(0), fixture::rosterTemplate(), QStringLiteral("Y"));
    ASSERT_EQ(p.report.pageCount(), 1);
    using Seq = std::vector<std::pair<QString, int>>;
    EXPECT_EQ(p.sequence(), (Seq{{QStringLiteral("Title"), -1}, {QStringLiteral("Header"), -1},
                                 {QStringLiteral("Summary"), -1}, {QStringLiteral("Footer"), -1}}));
}

// A Report with no template still prepares one page, with no text.
TEST(Layout, TheBuiltInReportIsOneEmptyPage)
{
    fixture::ensureApp();
    Report report;
    report.prepare();
    ASSERT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(report.pageText(0).isEmpty());
    EXPECT_EQ(report.reportTemplate().page.name, QStringLiteral("Page1"));
    EXPECT_EQ(report.reportTemplate().page.paperSize, 9);
    EXPECT_DOUBLE_EQ(report.reportTemplate().page.width(), 210);
    EXPECT_DOUBLE_EQ(report.reportTemplate().page.height(), 297);
}

// Each name is asked for once, even over 100 rows and several pages. The unknown name, left
// without a value, prints as written on page 2 as well.
TEST(Layout, VariablesAreAskedOnceAndUnknownNamesShowAsWritten)
{
    Template t = fixture::rosterTemplate();
    t.bands[3].objects.push_back(fixture::text(QStringLiteral("[NobodyKnows]"), 100, 40));
    Prepared p(fixture::roster(100), t, QStringLiteral("Y"));
    QStringList asked = p.asked;
    asked.sort();
    EXPECT_EQ(asked, (QStringList{QStringLiteral("CompanyName"), QStringLiteral("NobodyKnows"), QStringLiteral("exp2")}));
    EXPECT_TRUE(p.report.pageText(1).contains(QStringLiteral("[NobodyKnows]")));
}

// Each 400-high row is too tall for any page, so it is placed alone on its own page instead of
// being moved on forever. Three rows and the summary give four pages.
TEST(Layout, ABandTallerThanThePageStandsAloneInsteadOfLooping)
{
    Template t = fixture::rosterTemplate();
    t.bands[3].height = 400;
    Prepared p(fixture::roster(3), t, QStringLiteral("N"));
    EXPECT_EQ(p.report.pageCount(), 4); // three rows, then the summary

}

// The template's data set is never registered, so prepare throws ReportError.
TEST(Layout, AnUnregisteredDataSetIsAnError)
{
    fixture::ensureApp();
    Report report;
    report.setTemplate(fixture::rosterTemplate());
    EXPECT_THROW(report.prepare(), ReportError);
}
