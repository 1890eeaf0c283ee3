// Template file: round trip, byte-stable saving, and errors that name the
// fault instead of loading half a template.
#include "ReportFixture.hpp"
#include "hwt/report/TemplateFile.hpp"

#include <QFile>
#include <gtest/gtest.h>

using namespace hwt::report;

namespace {

Template richTemplate()
{
    // Starts from the roster and changes a property of each kind so the round trip covers them
    // all. Page orientation and a fractional margin are set here.
    Template t = fixture::rosterTemplate();
    t.page.orientation = Orientation::Landscape;
    t.page.leftMargin = 12.5;
    // bands[3] is the MasterData band, and objects[1] is its name cell.
    ReportObject &o = t.bands[3].objects[1];
    o.font = Font{QStringLiteral("WenQuanYi Micro Hei"), 11, true, true, true};
    o.alignment = Qt::AlignRight | Qt::AlignBottom;
    o.wordWrap = false;
    o.canGrow = true;
    o.frame = FrameLeft | FrameBottom;
    o.frameWidth = 0.5;
    o.color = QColor(QStringLiteral("#123456"));
    o.fill = QColor(QStringLiteral("#fafafa"));
    // The condition and the text carry quotes, <, >, &, a newline, and leading and trailing
    // blanks, all of which must survive writing and reading.
    o.visibleIf = QStringLiteral("[exp2] <> 'N' and not [x] = '<&>'");
    o.text = QStringLiteral("  leading blanks, \"quotes\", <markup> & 中文\nsecond line  ");
    ReportObject line;
    line.kind = ObjectKind::Line;
    // A line with negative width and zero height, and a rectangle with only a fill, test values
    // away from the object defaults.
    line.width = -20;
    line.height = 0;
    t.bands[3].objects.push_back(line);
    ReportObject rect;
    rect.kind = ObjectKind::Rect;
    rect.fill = Qt::yellow;
    t.bands[3].objects.push_back(rect);
    return t;
}

} // namespace

TEST(TemplateFile, RoundTripKeepsEveryPropertyAndSavesTheSameBytes)
{
    const Template t = richTemplate();
    // Three checks: reading gives an equal template, saving that template again gives the same
    // bytes, and saving the original twice gives the same bytes.
    const QByteArray first = writeTemplate(t);
    const Template back = readTemplate(first);
    EXPECT_EQ(back, t);
    EXPECT_EQ(writeTemplate(back), first);
    EXPECT_EQ(writeTemplate(t), first);
}

TEST(TemplateFile, NumbersAreStoredToAHundredthOfAMillimetre)
{
    Template t;
    // The height 6.123456789 is written as 6.12, and once rounded it stays at 6.12 through further
    // saves.
    t.bands.push_back(fixture::band(BandKind::MasterData, QStringLiteral("D"), 6.123456789));
    const QByteArray once = writeTemplate(readTemplate(writeTemplate(t)));
    EXPECT_EQ(writeTemplate(readTemplate(once)), once);
    EXPECT_DOUBLE_EQ(readTemplate(once).bands[0].height, 6.12);
}

TEST(TemplateFile, MalformedFilesAreRejectedWithTheirFault)
{
    // Each malformed input must throw a ReportError whose message contains the expected phrase.
    // Being accepted counts as a failure.
    const struct {
        const char *xml;
        const char *fault;
    } cases[] = {
        {"", "no report template"},
        {"<html/>", "not a report template"},
        {"<report version='1'><page><band kind='sideways'/></page></report>", "unknown band kind"},
        {"<report version='1'><page><band kind='summary' height='abc'/></page></report>", "not a number"},
        {"<report version='1'><page leftMargin='150' rightMargin='70'/></report>", "margins"},
        {"<report version='1'><page><band kind='summary'><text fontSize='0'/></band></page></report>", "fontSize is out of range"},
        {"<report version='1'><page><band kind='summary'><text fontSize='1e300'/></band></page></report>", "fontSize is out of range"},
        {"<report version='1'><page paperSize='-1e300'/></report>", "paperSize is out of range"},
        {"<report version='1'><page><band kind='summary'><text>cut", "line"},
        {"<report version='1'><page/><page/></report>", "one page"},
        {"<report version='9'/>", "newer version"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        // SCOPED_TRACE names the input in any failure, so each case reports separately.
        try {
            readTemplate(QByteArray(c.xml));
            ADD_FAILURE() << "accepted";
        } catch (const ReportError &e) {
            EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
        }
    }
}

TEST(TemplateFile, ReportLoadsSavesAndKeepsItsTemplateWhenAFileIsMissingOrBroken)
{
    fixture::ensureApp();
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.fr3"));
    const QString broken = dir.filePath(QStringLiteral("broken.fr3"));
    writeTemplateFile(good, richTemplate());
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<report><page><band kind='nope'/></page></report>");
    f.close();

    Report report;
    // A missing file returns false rather than throwing, and the template stays the default one.
    EXPECT_FALSE(report.loadFromFile(dir.filePath(QStringLiteral("missing.fr3"))));
    EXPECT_EQ(report.reportTemplate(), Template());
    ASSERT_TRUE(report.loadFromFile(good));
    EXPECT_EQ(report.fileName(), good);
    // A broken file throws, and the template loaded from good.fr3 stays in place.
    EXPECT_THROW(report.loadFromFile(broken), ReportError);
    EXPECT_EQ(report.reportTemplate(), richTemplate());

    const QString copy = dir.filePath(QStringLiteral("copy.fr3"));
    // Saving what was loaded reproduces good.fr3 byte for byte.
    report.saveToFile(copy);
    QFile a(good), b(copy);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // A path whose folder does not exist makes saveToFile throw.
    EXPECT_THROW(report.saveToFile(dir.filePath(QStringLiteral("no/such/folder/x.fr3"))), ReportError);
}

TEST(TemplateFile, TheInstalledRosterTemplateIsCanonicalAndPrepares)
{
    fixture::ensureApp();
    // The template is read from the source tree named by HWT_SOURCE_DIR, and it must already be in
    // the exact bytes that writeTemplate produces.
    const QString path = qEnvironmentVariable("HWT_SOURCE_DIR") + QStringLiteral("/install/c_rpt/REDO13.fr3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    const QByteArray bytes = f.readAll();
    const Template t = readTemplate(bytes);
    EXPECT_EQ(writeTemplate(t), bytes) << writeTemplate(t).constData();
    EXPECT_EQ(t.page.orientation, Orientation::Landscape);
    EXPECT_EQ(t.page.paperSize, 9);

    QStringList fields;
    // The source has fields SI0..SI24 plus II, 26 in all. Each value is "name-row", for example
    // "SI1-5".
    for (int i = 0; i <= 24; ++i)
        fields << QStringLiteral("SI%1").arg(i);
    fields << QStringLiteral("II");
    std::vector<QStringList> rows;
    for (int r = 0; r < 60; ++r) {
        QStringList row;
        for (const QString &name : fields)
            row << QStringLiteral("%1-%2").arg(name).arg(r);
        // row[3] is SI3, the department: rows 0–24 get Dept0, 25–49 get Dept1 and 50–59 get Dept2.
        row[3] = QStringLiteral("Dept%1").arg(r / 25);
        rows.push_back(row);
    }
    fixture::RowsSource source(fields, rows);
    Report report;
    report.setTemplate(t);
    report.registerDataSet(QStringLiteral("frxDBDataset1"), &source);
    // Only exp2 and MYID008 are answered, so [MYID009] is left in the page text as written.
    report.setOnGetValue([](const QString &name, QVariant &value) {
        if (name == QLatin1String("exp2"))
            value = QStringLiteral("Y");
        else if (name == QLatin1String("MYID008"))
            value = QStringLiteral("工號");
    });
    report.prepare();
    ASSERT_GE(report.pageCount(), 2);
    const QString first = report.pageText(0);
    EXPECT_TRUE(first.contains(QStringLiteral("工號\n[MYID009]"))) << qPrintable(first.left(300));
    EXPECT_TRUE(first.contains(QStringLiteral("Dept0\nSI0-0\n")));
    // The last page's text ends with its own number and the total, and the two are the same.
    EXPECT_TRUE(report.pageText(report.pageCount() - 1)
                    .endsWith(QStringLiteral("第 %1 頁 / 共 %1 頁").arg(report.pageCount())));
}
