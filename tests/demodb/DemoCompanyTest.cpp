// The demo company: the same inputs give the same data, and the data has
// the shapes the roster and the schedule steps rely on.
#include "DemoCompany.hpp"
#include "hwt/test/Support.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

using hwt::test::queryScalar;

namespace {

// Every row of every table, as text.
std::string dump(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string out;
    // The table list fixes the table order and rowid fixes the row order, so two databases built
    // from the same inputs give identical strings, and any difference in a listed table shows.
    for (const char *t : {"CMSML", "CMSMA", "ADMMA", "PALMD", "PALMB", "PALMG", "PALMH", "PALMJ", "QEVTD", "QEVMK"}) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + t + " ORDER BY rowid").c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char *v = sqlite3_column_text(st, c);
                // A SQL NULL prints as <null>, which keeps it apart from an empty text; every
                // value ends with a bar and every row with a newline.
                out += v ? reinterpret_cast<const char *>(v) : "<null>";
                out += '|';
            }
            out += '\n';
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

} // namespace

TEST(DemoCompany, SameSeedSameData)
{
    hwt::test::TempDir a, b, c;
    // The same name, size, seed and month in two directories must give the same dump; changing
    // only the seed from 5 to 6 must change it.
    std::string first = dump(hwt::test::makeDemoCompany(a.path(), "DEMO", 80, 5, "202402"));
    EXPECT_EQ(first, dump(hwt::test::makeDemoCompany(b.path(), "DEMO", 80, 5, "202402")));
    EXPECT_NE(first, dump(hwt::test::makeDemoCompany(c.path(), "DEMO", 80, 6, "202402")));
    // A month part of 13 is out of range, so the builder must throw runtime_error instead of
    // writing a company.
    EXPECT_THROW(hwt::test::makeDemoCompany(c.path(), "DEMO", 1, 1, "202413"), std::runtime_error);
}

TEST(DemoCompany, HasTheShapesTheModuleReads)
{
    hwt::test::TempDir dir;
    // The checks rely on variety that this seeded company of 400 employees must contain, such as
    // all three statuses and an employee with three PALMJ rows.
    std::string db = hwt::test::makeDemoCompany(dir.path(), "DEMO", 400, 11, "202402");
    // Each check is one SQL query whose single value is compared as text; a null expected value
    // means the result only has to differ from "0".
    struct Check { const char *why, *sql, *expected; } checks[] = {
        {"employee numbers are six digits", "SELECT count(*) FROM PALMH WHERE length(MH001)<>6 OR MH001 GLOB '*[^0-9]*'", "0"},
        {"native places come from the list",
         "SELECT count(*) FROM PALMH WHERE MH006 NOT IN ('北京','上海','广东','江苏','浙江','四川','湖南','湖北','河南','山东')", "0"},
        {"sex is M or F", "SELECT count(*) FROM PALMH WHERE MH003 NOT IN ('M','F')", "0"},
        {"all three statuses occur", "SELECT count(DISTINCT MH017) FROM PALMH", "3"},
        {"status V has a leaving date on or after entry",
         "SELECT count(*) FROM PALMH WHERE MH017='V' AND (MH018='' OR MH018<MH011)", "0"},
        {"others have none", "SELECT count(*) FROM PALMH WHERE MH017<>'V' AND MH018<>''", "0"},
        {"at most one PALMJ row that is not V per employee",
         "SELECT count(*) FROM (SELECT MJ001 FROM PALMJ WHERE MJ007<>'V' GROUP BY MJ001 HAVING count(*)>1)", "0"},
        {"up to three PALMJ rows", "SELECT max(n) FROM (SELECT count(*) n FROM PALMJ GROUP BY MJ001)", "3"},
        {"A.MA010 names a level-2 parent whose MA006 names a level-1 department",
         "SELECT count(*) FROM ADMMA A JOIN ADMMA B ON B.MA001=A.MA010 JOIN ADMMA C ON C.MA001=B.MA006"
         " WHERE A.MA003='3' AND B.MA003='2' AND C.MA003='1'",
         nullptr},
        {"QEVTD is of the month", "SELECT count(*) FROM QEVTD WHERE TD002<>'202402'", "0"},
        {"some TD001 carry trailing blanks", "SELECT count(*)>0 FROM QEVTD WHERE TD001 <> rtrim(TD001) COLLATE BINARY", "1"},
        {"some day codes have blanks around them", "SELECT count(*)>0 FROM QEVTD WHERE TD005 <> trim(TD005) COLLATE BINARY", "1"},
        {"some day codes name no shift", "SELECT count(*)>0 FROM QEVTD WHERE trim(TD010) NOT IN (SELECT MK001 FROM QEVMK) AND TD010<>''", "1"},
        {"days past the month's end are empty", "SELECT count(*) FROM QEVTD WHERE TD032<>'' OR TD033<>''", "0"},
        {"MK027 holds Y, T, N, F and empty", "SELECT group_concat(MK027,',') FROM (SELECT DISTINCT MK027 FROM QEVMK WHERE MK027 IN ('Y','T','N','F','') ORDER BY 1)", ",F,N,T,Y"},
        {"one company row with a Chinese name", "SELECT count(*) || ML003 FROM CMSML", "1华仁示范科技有限公司"},
        {"codes compare ignoring trailing blanks", "SELECT count(*) FROM PALMH WHERE MH001='000001   '", "1"},
    };
    // All checks share one loop, so the trace tags any failure with the reason of the check that
    // failed.
    for (const Check &c : checks) {
        SCOPED_TRACE(c.why);
        std::string got = queryScalar(db, c.sql);
        if (c.expected) EXPECT_EQ(got, c.expected);
        else EXPECT_NE(got, "0");
    }
    // select * puts TD001, TD002 at 7 and 8 and the days at 9..39.
    sqlite3 *h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    // The statement is only prepared, never stepped; column names are known after prepare, so
    // these checks do not depend on QEVTD having rows.
    sqlite3_prepare_v2(h, "SELECT * FROM QEVTD", -1, &st, nullptr);
    EXPECT_STREQ(sqlite3_column_name(st, 7), "TD001");
    EXPECT_STREQ(sqlite3_column_name(st, 8), "TD002");
    EXPECT_STREQ(sqlite3_column_name(st, 9), "TD003");
    EXPECT_STREQ(sqlite3_column_name(st, 39), "TD033");
    sqlite3_finalize(st);
    sqlite3_close(h);
}

TEST(DemoCompany, CommandLineWritesCompanyRightsAndServerConfig)
{
    hwt::test::TempDir dir;
    // The tool is found under the build directory named by HWT_BUILD_DIR and run through the
    // shell, with its standard output discarded.
    std::string exe = std::string(std::getenv("HWT_BUILD_DIR")) + "/bin/hwt-demo-db";
    std::string cmd = exe + " --out " + dir.path() + " --name ACME --employees 20 --seed 3 --month 202401" +
                      " --server-config " + dir.file("appserver.ini") + " --guid '{6B1F3A52-9C4E-4D7A-8E21-3F5C7B9D0A14}'" +
                      " > /dev/null";
    // std::system returns the shell's wait status, so 0 means the tool exited with status 0.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The company file takes its name from --name and is written into the --out directory, next to
    // rights.sqlite; 20 employees give 20 PALMH rows.
    EXPECT_EQ(queryScalar(dir.file("ACME.sqlite"), "SELECT count(*) FROM PALMH"), "20");
    EXPECT_EQ(queryScalar(dir.file("rights.sqlite"), "SELECT design FROM program_rights WHERE user_id='ADMIN'"), "Y");
    EXPECT_NE(hwt::test::readFile(dir.file("appserver.ini")).find("[database ACME]"), std::string::npos);
    // Bad options fail with status 2 or 1 and a reason, not a crash.
    EXPECT_NE(std::system((exe + " --employees 5 2>/dev/null").c_str()), 0);
    // The first command has no --out and this one gives a four-digit month; each only has to exit
    // non-zero, with its error output discarded.
    EXPECT_NE(std::system((exe + " --out " + dir.path() + " --month 2024 2>/dev/null").c_str()), 0);
}
