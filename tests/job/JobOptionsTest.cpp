// The host's job options: the plain options, the job file and which wins.
#include "JobOptions.hpp"
#include "hwt/test/Support.hpp"

#include <gtest/gtest.h>

using host::JobOptions;
using host::JobPairs;

TEST(JobOptions, PlainOptionsAreTakenOutAndAnchored)
{
    // takeJobOptions removes only the job options from args, keeping the rest in order for the
    // host's own parser. Relative outputs are joined to the given folder ("out/r.xlsx" under
    // "/srv/roster" gives "/srv/roster/out/r.xlsx"); absolute ones stay as given.
    std::vector<std::string> args = {"--user-id", "HR01", "--xlsx", "out/r.xlsx", "--pdf=/abs/r.pdf", "--company=X"};
    JobOptions job;
    ASSERT_FALSE(host::takeJobOptions(args, job, "/srv/roster"));
    EXPECT_TRUE(job.requested);
    EXPECT_EQ(job.xlsx, "/srv/roster/out/r.xlsx");
    EXPECT_EQ(job.pdf, "/abs/r.pdf");
    EXPECT_EQ(args, (std::vector<std::string>{"--user-id", "HR01", "--company=X"}));
    // Without a job file, resolveJob builds the pairs from the command line alone, Xlsx before
    // Pdf.
    ASSERT_FALSE(host::resolveJob(job));
    EXPECT_EQ(job.pairs, (JobPairs{{"Xlsx", "/srv/roster/out/r.xlsx"}, {"Pdf", "/abs/r.pdf"}}));

    struct Case {
        std::vector<std::string> args;
        const char *error;
    } bad[] = {
        {{"--xlsx"}, "--xlsx needs a value"},
        {{"--pdf="}, "--pdf needs a value"},
        {{"--job", "a.ini", "--job=b.ini"}, "--job is given twice"},
    };
    // A missing value, an empty value after "=" and a second --job, in either spelling, are all
    // errors.
    for (Case &c : bad) {
        JobOptions j;
        const auto error = host::takeJobOptions(c.args, j, "/");
        ASSERT_TRUE(error) << c.error;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }

    std::vector<std::string> none = {"--company", "X"};
    JobOptions j;
    ASSERT_FALSE(host::takeJobOptions(none, j, "/"));
    // Arguments without any job option leave requested false.
    EXPECT_FALSE(j.requested) << "without job options the host opens the window";
}

TEST(JobOptions, JobFileKeysPassThroughAndTheCommandLineWins)
{
    hwt::test::TempDir dir;
    // The file mixes in a comment line, a second section whose Proper must be ignored, blanks
    // around "=" and a quoted value.
    hwt::test::writeFile(dir.file("jobs/leavers.ini"), "; leavers of 2025\n"
                                                       "[Other]\nProper=0\n"
                                                       "[job]\n"
                                                       "Proper = 離職人員(離職日期)\n"
                                                       "LeaveFrom=\"20250101\"\n"
                                                       "Colour=red\n"
                                                       "Xlsx=out/leavers.xlsx\n"
                                                       "Pdf=/abs/leavers.pdf\n");
    JobOptions job;
    job.jobFile = dir.file("jobs/leavers.ini");
    // The pairs keep the file's order; blanks around "=" and the surrounding quotes are gone, and
    // the lower-case [job] section is found as the Job section.
    ASSERT_FALSE(host::resolveJob(job));
    // Unknown keys reach the module, which names them; relative outputs are
    // anchored at the job file's folder.
    EXPECT_EQ(job.pairs, (JobPairs{{"Proper", "離職人員(離職日期)"},
                                   {"LeaveFrom", "20250101"},
                                   {"Colour", "red"},
                                   {"Xlsx", dir.file("jobs/out/leavers.xlsx")},
                                   {"Pdf", "/abs/leavers.pdf"}}));

    // A command-line output replaces the file's value in its own place (index 3) instead of being
    // appended.
    job.xlsx = "/cli/r.xlsx";
    ASSERT_FALSE(host::resolveJob(job));
    EXPECT_EQ(job.pairs[3], (std::pair<std::string, std::string>{"Xlsx", "/cli/r.xlsx"}));

    struct Case {
        const char *text;
        const char *error;
    } bad[] = {
        {"[Host]\nCompany=X\n", "no [Job] section"},
        {"[Job]\nPdf=a.pdf\npdf=b.pdf\n", "gives pdf twice"},
    };
    // Duplicate keys are found without regard to case: Pdf followed by pdf is reported under the
    // second spelling.
    for (const Case &c : bad) {
        JobPairs pairs;
        const auto error = host::parseJobFile(c.text, "/", pairs);
        ASSERT_TRUE(error) << c.error;
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
    // An unreadable job file is an error from resolveJob, not an empty job.
    JobOptions missing;
    missing.jobFile = dir.file("none.ini");
    const auto error = host::resolveJob(missing);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("cannot read the job file"), std::string::npos);
}
