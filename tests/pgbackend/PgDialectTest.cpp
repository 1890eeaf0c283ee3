// The T-SQL to PostgreSQL rewrite, text in and text out.
#include "PgDialect.hpp"
#include "SqlRewriter.hpp"

#include <gtest/gtest.h>

using namespace hwt::appserver;

namespace {

// Maps each database name as the T-SQL writes it (upper case) to the PostgreSQL schema it becomes;
// the rewritten text quotes the schema, so DEMO..CMSML turns into "demo".CMSML. A database missing
// from this map, such as OTHER, makes the rewrite throw.
const std::map<std::string, std::string> kSchemas = {{"DEMO", "demo"}, {"HR2", "hr_2"}};

// Keeps only the rewritten text and drops the rest of the PgStatement, such as the alias map.
std::string pg(const std::string &tsql) { return rewriteForPostgres(tsql, kSchemas).sql; }

} // namespace

// Table-driven: each case pairs an input statement with the exact text expected, spacing included,
// so a trailing blank in the input must reappear in the output.
TEST(PgDialect, RewritesTheSuitesStatements)
{
    struct Case {
        const char *tsql;
        const char *expected;
    } cases[] = {
        // Both forms of a three-part name name the configured schema.
        {"SELECT ML003 FROM DEMO..CMSML LEFT JOIN DEMO..CMSMA ON 1=1  ",
         "SELECT ML003 FROM \"demo\".CMSML LEFT JOIN \"demo\".CMSMA ON 1=1  "},
        {"select * from demo.dbo.QEVTD WHERE TD002='202601'", "select * from \"demo\".QEVTD WHERE TD002='202601'"},
        {"SELECT * FROM [HR2].[dbo].[PALMH]", "SELECT * FROM \"hr_2\".\"palmh\""},
        // TOP becomes LIMIT after the ORDER BY, which gets the NULL order of
        // the suite's database: NULLs lowest.
        {"select distinct TOP 10 MG001,MG002 FROM DEMO.dbo.PALMG",
         "select distinct MG001,MG002 FROM \"demo\".PALMG LIMIT 10"},
        {"SELECT TOP 10 MH001,MH002 FROM DEMO.dbo.PALMH ORDER BY MH001 DESC  ",
         "SELECT MH001,MH002 FROM \"demo\".PALMH ORDER BY MH001 DESC NULLS LAST LIMIT 10  "},
        {"SELECT MH001 FROM DEMO..PALMH ORDER BY MH013,MH001", "SELECT MH001 FROM \"demo\".PALMH ORDER BY MH013 NULLS FIRST,MH001 NULLS FIRST"},
        {"SELECT MH001 FROM DEMO..PALMH ORDER BY MH018 ASC, MH001 desc", "SELECT MH001 FROM \"demo\".PALMH ORDER BY MH018 ASC NULLS FIRST, MH001 desc NULLS LAST"},
        {"SELECT MH001 FROM DEMO..PALMH ORDER BY MH018 NULLS LAST", "SELECT MH001 FROM \"demo\".PALMH ORDER BY MH018 NULLS LAST"},
        {"SELECT (SELECT TOP 1 MJ005 FROM DEMO..PALMJ ORDER BY MJ002) FROM DEMO..PALMH ORDER BY 1",
         "SELECT (SELECT MJ005 FROM \"demo\".PALMJ ORDER BY MJ002 NULLS FIRST LIMIT 1 ) FROM \"demo\".PALMH ORDER BY 1 NULLS FIRST"},
        {"SELECT row_number() OVER (ORDER BY MH001) FROM DEMO..PALMH",
         "SELECT row_number() OVER (ORDER BY MH001 NULLS FIRST) FROM \"demo\".PALMH"},
        // ISNULL is typed by its first argument, by a function of ours.
        {",ISNULL((SELECT MJ005 FROM DEMO.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM DEMO..PALMH",
         ",hwt_compat.isnull((SELECT MJ005 FROM \"demo\".PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM \"demo\".PALMH"},
        // Nothing inside a literal or a comment changes.
        {"SELECT 'DEMO..CMSML ORDER BY x', N'名' FROM DEMO..CMSML -- ORDER BY y",
         "SELECT 'DEMO..CMSML ORDER BY x', '名' FROM \"demo\".CMSML -- ORDER BY y"},
    };
    // Every case runs even when an earlier one fails; EXPECT_EQ does not stop the loop.
    for (const Case &c : cases) {
        // Labels any failure with the input statement, because otherwise all cases would report
        // the same line.
        SCOPED_TRACE(c.tsql);
        EXPECT_EQ(pg(c.tsql), c.expected);
    }
}

TEST(PgDialect, KeepsTheAliasesAsWritten)
{
    // The result carries the rewritten SQL and an alias map keyed by the lower-cased alias,
    // holding the spelling the caller wrote, whether bare, bracketed or double-quoted.
    PgStatement st = rewriteForPostgres("SELECT MH001 AS SI0, MH002 as [Name], MH003 AS \"x y\" FROM DEMO..PALMH ORDER BY SI0", kSchemas);
    EXPECT_EQ(st.aliases.at("si0"), "SI0");
    EXPECT_EQ(st.aliases.at("name"), "Name");
    EXPECT_EQ(st.aliases.at("x y"), "x y");
    // The bracketed alias [Name] reaches the SQL lower-cased and double-quoted as "name", which is
    // why the original spelling has to be kept in the map.
    EXPECT_NE(st.sql.find("as \"name\""), std::string::npos) << st.sql;
}

TEST(PgDialect, RefusesWhatTheRewriterRefuses)
{
    // The four inputs are two statements joined by a semicolon, a database not in kSchemas, TOP
    // with PERCENT, and an unterminated literal; each one must throw SqlRewriteError rather than
    // return text.
    for (const char *sql : {"SELECT 1 FROM DEMO..CMSML; DELETE FROM DEMO..CMSML", "SELECT * FROM OTHER.dbo.PALMH",
                            "SELECT TOP 5 PERCENT MH001 FROM DEMO..PALMH", "SELECT 'open FROM DEMO..PALMH"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(pg(sql), SqlRewriteError);
    }
}
