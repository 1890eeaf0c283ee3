// RunRosterJob inside a host that runs its own Qt application, against a
// real hwt-appserver over the demo company: the files a job writes hold the
// rows that the window generates for the same criteria, the range check of
// the window runs on the job's values, the leaving-date attribute selects
// the leavers, and a failure of any step is a failure of the job.
#include "CallProgram.h"
#include "JobTestSupport.hpp"
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Variant.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>
#include <set>

using namespace redo13;
using jobtest::FileRow;

namespace {

// The return code of RunRosterJob together with the log read from LastRosterJobLog right after it,
// so each test can check both what the job returned and what it reported.
struct JobRun {
    int32_t result;
    QString log;
};

// One demo company, rights database and application server serve the whole suite and are made once
// in SetUpTestSuite. Each test gets its own out_ folder holding a fresh installation root.
class RosterJob : public ::testing::Test {
protected:
    // The shared objects are held through static pointers so that they outlive single tests.
    // TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        dir_ = new hwt::test::TempDir;
        company_ = new std::string(hwt::test::makeDemoCompany(dir_->path(), "DEMO", 120, 11));
        const std::string rights = hwt::test::makeRightsDb(dir_->file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
        server_ = new hwt::test::AppServerProcess({.dir = dir_->path(), .rights = rights, .databases = {{"DEMO", *company_}}});
    }
    static void TearDownTestSuite()
    {
        // The server goes first, so its process stops before the company file and the folder it
        // uses are removed.
        delete server_;
        delete company_;
        delete dir_;
    }
    void SetUp() override
    {
        // The trailing slash lets later paths be joined by plain concatenation, as in root_ +
        // "Bin" for ".../root/Bin".
        root_ = out_.file("root/");
        std::filesystem::create_directories(root_ + "Bin");
        // The job and the window are pointed at a Host executable inside root_, and TearDown
        // clears this again so that no later test inherits the path.
        SetExecutablePathForTesting(QString::fromStdString(root_ + "Bin/Host"));
        // This writes the client settings with the suite server's port and GUID.
        // FailuresAreReportedAndWriteNothing rewrites them later to make the start-up fail.
        hwt::test::writeClientIni(root_, server_->port(), server_->guid());
        jobtest::installSuiteFiles(root_);
    }
    void TearDown() override { SetExecutablePathForTesting(QString()); }

    // Each pair becomes a two-element array [key, value], and the job is the array of those. The
    // host array carries the same database, user name and user ID that windowRoster puts in the
    // globals, so the job and the window generate under the same login.
    JobRun runJob(const std::vector<std::pair<std::string, std::string>> &pairs)
    {
        std::vector<hwt::Variant> items;
        for (const auto &[k, v] : pairs) items.push_back(hwt::Variant::arrayOf({k, v}));
        const hwt::Variant job = hwt::Variant::arrayOf(std::move(items));
        const hwt::Variant host = hwt::Variant::arrayOf({"Host", "Demo", "DEMO", "", "管理员", "ADMIN", int64_t(0)});
        const int32_t result = RunRosterJob(0, *host.raw(), *job.raw());
        return {result, QString::fromUtf8(LastRosterJobLog())};
    }

    // The roster the window generates when `set` has set its controls, in
    // the order its readers see it.
    std::vector<FileRow> windowRoster(const std::function<void(TfrmMain &)> &set)
    {
        // The recording backend takes the window's message boxes so that nothing waits for a user.
        // ScopedBackend puts the previous backend back when windowRoster returns.
        hwt::ui::RecordingBackend ui;
        hwt::ui::ScopedBackend scoped(ui);
        // These are the globals the window reads at start-up. They match the host array that
        // runJob passes.
        sDBName = "DEMO";
        sUserID = "ADMIN";
        sUserName = "管理员";
        sHostItem3 = "";
        std::vector<FileRow> rows;
        {
            // The form lives in an inner block, so it is destroyed before DM is deleted. The rows
            // are therefore copied out as trimmed QStrings while the dataset still exists.
            TfrmMain form;
            EXPECT_TRUE(form.startupSucceeded()) << form.startupFailure().toStdString();
            set(form);
            // Generating fills DM->cdsResu1. The loop walks it from first to eof in the dataset's
            // own order, which is the order the file writers read.
            form.btDataBring->click();
            auto &roster = DM->cdsResu1;
            EXPECT_TRUE(roster.active());
            for (roster.first(); !roster.eof(); roster.next())
                rows.push_back({QString::fromStdString(roster.fieldByName("SI0").asString()).trimmed(),
                                QString::fromStdString(roster.fieldByName("SI1").asString()).trimmed(),
                                QString::fromStdString(roster.fieldByName("SI17").asString()).trimmed()});
        }
        // DM is deleted and set to null so that the job run after this does not find the window's
        // data module left over.
        delete DM;
        DM = nullptr;
        hwt_quit_reset();
        return rows;
    }

    // Lists the employee column in row order, for comparison with the numbers that pdfEmployees
    // reads back from the PDF text.
    static QStringList employees(const std::vector<FileRow> &rows)
    {
        QStringList list;
        for (const FileRow &r : rows) list << r.employee;
        return list;
    }

    static hwt::test::TempDir *dir_;
    static std::string *company_;
    static hwt::test::AppServerProcess *server_;
    hwt::test::TempDir out_;
    std::string root_;
};

hwt::test::TempDir *RosterJob::dir_ = nullptr;
std::string *RosterJob::company_ = nullptr;
hwt::test::AppServerProcess *RosterJob::server_ = nullptr;

TEST_F(RosterJob, FilesHoldTheRowsTheWindowGenerates)
{
    // With an empty setter the window keeps its start values, which are also the values the job
    // uses when it is given no criteria.
    const std::vector<FileRow> expected = windowRoster([](TfrmMain &) {});
    // More than 50 rows makes sure the comparison covers a real roster and not an almost empty
    // one.
    ASSERT_GT(expected.size(), 50u);

    // A "%1" in a name is a name, not a place for a number in the log.
    const std::string xlsx = out_.file("roster%1.xlsx"), pdf = out_.file("roster%2.pdf");
    const JobRun run = runJob({{"Xlsx", xlsx}, {"Pdf", pdf}});
    ASSERT_EQ(run.result, ROSTER_JOB_SUCCEEDED) << run.log.toStdString();

    EXPECT_EQ(jobtest::workbookRows(xlsx), expected);
    const QString text = jobtest::pdfText(pdf);
    EXPECT_EQ(jobtest::pdfEmployees(text), employees(expected));
    EXPECT_TRUE(text.contains(expected.front().name)) << text.left(2000).toStdString();

    // The log says what a user would have seen and what was done.
    EXPECT_TRUE(run.log.contains("information box: 資料產生完畢!")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("information box: 資料已導出至:" + QString::fromStdString(xlsx)));
    // The log's row count line must match the window's count, for example "rows: 87\n" for 87
    // rows.
    EXPECT_TRUE(run.log.contains(QStringLiteral("rows: %1\n").arg(expected.size())));
    // This counts the rows per status (SI17). Each status must then show in the log as one line,
    // such as "status 在職: 40".
    std::map<QString, int> statuses;
    for (const FileRow &r : expected) ++statuses[r.status];
    for (const auto &[status, count] : statuses)
        EXPECT_TRUE(run.log.contains(QStringLiteral("status %1: %2\n").arg(status).arg(count))) << run.log.toStdString();
    // Only the part up to the opening bracket is fixed, because the text inside the brackets is
    // not set by this test.
    EXPECT_TRUE(run.log.contains("written: " + QString::fromStdString(pdf) + " (")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("written: " + QString::fromStdString(xlsx) + " (")) << run.log.toStdString();
    // endsWith makes sure that no step logged anything after the success line.
    EXPECT_TRUE(run.log.endsWith("the roster job succeeded\n"));
}

TEST_F(RosterJob, RangesOutOfOrderAreExchangedAsTheWindowDoes)
{
    // The job gives the employee numbers the wrong way round; leaving the
    // group puts them in order before the roster is generated.
    const std::vector<FileRow> expected = windowRoster([](TfrmMain &w) {
        // The window is given the range in ascending order. The job below gives the same numbers
        // reversed, so matching rows prove that the job exchanged them.
        w.edtUserNoB->setText("000020");
        w.edtUserNoE->setText("000090");
        // Index 1 of the order list is the item that the job names by its text, 部門.
        w.cmbOrderBy->setCurrentIndex(1);
    });
    ASSERT_FALSE(expected.empty());

    const std::string xlsx = out_.file("range.xlsx");
    const JobRun run = runJob({{"EmployeeFrom", "000090"}, {"EmployeeTo", "000020"}, {"OrderBy", "部門"}, {"Xlsx", xlsx}});
    ASSERT_EQ(run.result, ROSTER_JOB_SUCCEEDED) << run.log.toStdString();
    // The log shows the range already exchanged, 000020 first.
    EXPECT_TRUE(run.log.contains("工號 000020~000090")) << run.log.toStdString();
    EXPECT_EQ(jobtest::workbookRows(xlsx), expected);
    // The six-digit numbers are zero-padded, so string comparison orders them like numbers.
    for (const FileRow &r : expected) {
        EXPECT_GE(r.employee, "000020");
        EXPECT_LE(r.employee, "000090");
    }
}

TEST_F(RosterJob, LeavingDateAttributeListsTheLeaversOfTheRange)
{
    // Today's date as yyyyMMdd is the upper bound for both the window and the job.
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    const std::vector<FileRow> expected = windowRoster([&](TfrmMain &w) {
        // Index 3 is the leaving-date attribute, which the job names by its text 離職人員(離職日期). The
        // change handler is then called explicitly before the dates are set.
        w.cmbProper->setCurrentIndex(3);
        w.cmbProperChange();
        w.meDate3->SetText("20000101");
        w.meDate4->SetText(today);
    });
    // Every leaver of the range, once per PALMJ row but at least once.
    std::set<QString> leavers;
    // This lambda splits group_concat's comma list into IDs. "a,b" gives "a" and then "b". An
    // empty result gives no IDs, which the assertion below turns into a failure.
    for (const std::string &id : [&] {
             std::vector<std::string> ids;
             const std::string list = hwt::test::queryScalar(
                 *company_, "SELECT group_concat(MH001, ',') FROM PALMH WHERE MH017='V' AND MH018>='20000101' AND MH018<='" +
                                today.toStdString() + "'");
             size_t start = 0;
             while (start < list.size()) {
                 const size_t comma = list.find(',', start);
                 ids.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                 start = comma == std::string::npos ? list.size() : comma + 1;
             }
             return ids;
         }())
        leavers.insert(QString::fromStdString(id).trimmed());
    ASSERT_FALSE(leavers.empty()) << "the demo company has leavers";

    const std::string pdf = out_.file("leavers.pdf");
    // Status is given on purpose, and the log must mark it as not used for this attribute.
    const JobRun run = runJob({{"Proper", "離職人員(離職日期)"},
                               {"LeaveFrom", "2000-01-01"},
                               {"LeaveTo", today.toStdString()},
                               {"Status", "在職"}, // disabled for leavers: not used
                               {"Pdf", pdf}});
    ASSERT_EQ(run.result, ROSTER_JOB_SUCCEEDED) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("離職日期 20000101~" + today)) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains("(not used for this attribute)"));
    const QStringList printed = jobtest::pdfEmployees(jobtest::pdfText(pdf));
    // The printed order must equal the window's order, and the set of printed numbers must equal
    // every leaver in the table.
    EXPECT_EQ(printed, employees(expected));
    EXPECT_EQ(std::set<QString>(printed.begin(), printed.end()), leavers);
}

TEST_F(RosterJob, FailuresAreReportedAndWriteNothing)
{
    const std::string xlsx = out_.file("f.xlsx");
    // Each case names its expected return code and a part of the log. The third case spells the
    // xlsx path differently, through "/./", and must still be recognised as the same file.
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> pairs;
        int32_t result;
        const char *logged;
    } cases[] = {
        {"an item the list does not have", {{"Proper", "7"}, {"Xlsx", xlsx}}, ROSTER_JOB_BAD_REQUEST, "Proper 7 names no item"},
        {"a key the job does not know", {{"Colour", "red"}, {"Xlsx", xlsx}}, ROSTER_JOB_BAD_REQUEST, "unknown job key"},
        {"one file for both outputs, spelt twice",
         {{"Xlsx", xlsx}, {"Pdf", out_.path() + "/./f.xlsx"}},
         ROSTER_JOB_BAD_REQUEST,
         "name the same file"},
        {"a folder that does not exist",
         {{"Xlsx", out_.file("missing/f.xlsx")}},
         ROSTER_JOB_OUTPUT_FAILED,
         "error box: "},
        {"a PDF where a folder stands", {{"Pdf", out_.path()}}, ROSTER_JOB_OUTPUT_FAILED, "Cannot write the PDF file"},
    };
    // After each case, only f.xlsx is checked for existence: no refused or failed job leaves a
    // workbook there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const JobRun run = runJob(c.pairs);
        EXPECT_EQ(run.result, c.result) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains(c.logged)) << run.log.toStdString();
        EXPECT_TRUE(run.log.contains("the roster job failed: ")) << run.log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(xlsx)));
    }

    // The server gone: the start-up fails, and the job says why.
    hwt::test::writeClientIni(root_, 1, server_->guid());
    // The client settings now name a different port, so the window's start-up cannot reach the
    // server.
    const JobRun down = runJob({{"Xlsx", xlsx}});
    EXPECT_EQ(down.result, ROSTER_JOB_STARTUP_FAILED);
    EXPECT_TRUE(down.log.contains("the window's start-up failed: ")) << down.log.toStdString();
    // A failure with an empty reason would log "start-up failed: " followed directly by the
    // newline, and this check rules that out.
    EXPECT_FALSE(down.log.contains("start-up failed: \n")) << "the reason is given";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(xlsx)));
}

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before any test builds a window, and there is one per process.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
