// The T-SQL rewrites, as a table: input, expected SQLite text. Literals and
// comments must come out untouched whatever they hold.
#include "SqlRewriter.hpp"

#include <gtest/gtest.h>

using namespace hwt::appserver;

namespace {

std::string rw(const std::string &sql)
{
    SqlRewriter r(sql);
    return r.rewrite(SqlDialect{}, {{"DEMO", "DEMO"}, {"HR", "Hr"}});
}

} // namespace

TEST(SqlRewriter, RewritesTheDialectOutsideLiterals)
{
    struct Case { const char *in, *out; } cases[] = {
        {"SELECT * FROM DEMO.dbo.PALMH", "SELECT * FROM DEMO.PALMH"},
        {"SELECT * FROM demo..CMSML LEFT JOIN DEMO..CMSMA ON 1=1", "SELECT * FROM DEMO.CMSML LEFT JOIN DEMO.CMSMA ON 1=1"},
        {"SELECT * FROM [DEMO].[dbo].[PALMH]", "SELECT * FROM DEMO.[PALMH]"},
        {"select * from hr.dbo.T", "select * from Hr.T"},
        // Literals, quoted names and comments are left alone.
        {"SELECT 'DEMO.dbo.X', 'ISNULL(a)' FROM DEMO..T -- DEMO.dbo.Y TOP 5", "SELECT 'DEMO.dbo.X', 'ISNULL(a)' FROM DEMO.T -- DEMO.dbo.Y TOP 5"},
        {"SELECT 'it''s TOP 3' FROM DEMO..T", "SELECT 'it''s TOP 3' FROM DEMO.T"},
        {"SELECT N'中文' FROM DEMO..T", "SELECT '中文' FROM DEMO.T"},
        // TOP moves to a LIMIT at the end of its own select.
        {"SELECT TOP 10 MH001 FROM DEMO..PALMH ORDER BY MH001  ", "SELECT MH001 FROM DEMO.PALMH ORDER BY MH001 LIMIT 10  "},
        {"SELECT DISTINCT TOP (3) a FROM DEMO..T", "SELECT DISTINCT a FROM DEMO.T LIMIT 3"},
        {"SELECT a FROM DEMO..T WHERE a IN (SELECT TOP 2 b FROM DEMO..U) ORDER BY a",
         "SELECT a FROM DEMO.T WHERE a IN (SELECT b FROM DEMO.U LIMIT 2 ) ORDER BY a"},
        {"SELECT ISNULL(a,0), isnull (b, 1), LEN(c) FROM DEMO..T", "SELECT IFNULL(a,0), IFNULL (b, 1), LENGTH(c) FROM DEMO.T"},
        // A scalar sub-select is wrapped so a second row fails the statement ...
        {"SELECT ISNULL((SELECT MJ005 FROM DEMO.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM DEMO..PALMH",
         "SELECT IFNULL((SELECT hwt_single(MJ005) FROM DEMO.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM DEMO.PALMH"},
        {"SELECT a FROM DEMO..T WHERE b = (SELECT c AS x FROM DEMO..U)", "SELECT a FROM DEMO.T WHERE b = (SELECT hwt_single(c) AS x FROM DEMO.U)"},
        // ... but not one that is a list, a table, an aggregate or limited.
        {"SELECT a FROM DEMO..T WHERE b IN (SELECT c FROM DEMO..U)", "SELECT a FROM DEMO.T WHERE b IN (SELECT c FROM DEMO.U)"},
        {"SELECT a FROM DEMO..T WHERE EXISTS (SELECT c FROM DEMO..U)", "SELECT a FROM DEMO.T WHERE EXISTS (SELECT c FROM DEMO.U)"},
        {"SELECT a FROM (SELECT a FROM DEMO..T) x, (SELECT b FROM DEMO..U) y", "SELECT a FROM (SELECT a FROM DEMO.T) x, (SELECT b FROM DEMO.U) y"},
        {"SELECT (SELECT MAX(c) FROM DEMO..U) FROM DEMO..T", "SELECT (SELECT MAX(c) FROM DEMO.U) FROM DEMO.T"},
        {"SELECT (SELECT c FROM DEMO..U ORDER BY c LIMIT 1) FROM DEMO..T", "SELECT (SELECT c FROM DEMO.U ORDER BY c LIMIT 1) FROM DEMO.T"},
        {"SELECT a, (SELECT c, d FROM DEMO..U) FROM DEMO..T", "SELECT a, (SELECT c, d FROM DEMO.U) FROM DEMO.T"},
        // One statement and blanks after it.
        {"SELECT 1 FROM DEMO..T;  -- end", "SELECT 1 FROM DEMO.T;  -- end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(rw(c.in), c.out);
    }
}

TEST(SqlRewriter, RefusesWhatItCannotRewriteFaithfully)
{
    const char *bad[] = {
        "SELECT 1 FROM DEMO..T; DELETE FROM DEMO..T",
        "SELECT TOP 10 PERCENT a FROM DEMO..T",
        "SELECT TOP 5 WITH TIES a FROM DEMO..T ORDER BY a",
        "SELECT TOP x a FROM DEMO..T",
        "SELECT TOP 5 a FROM DEMO..T UNION SELECT b FROM DEMO..U",
        "SELECT 'open FROM DEMO..T",
        "SELECT a FROM DEMO..T /* open",
        "SELECT a FROM OTHER.dbo.T",
    };
    for (const char *sql : bad) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(rw(sql), SqlRewriteError);
    }
}

TEST(SqlRewriter, ReportsTheDatabasesItNames)
{
    SqlRewriter r("SELECT * FROM DEMO.dbo.A JOIN hr..B ON 1=1 WHERE x='OTHER..C'");
    EXPECT_EQ(r.databases(), (std::set<std::string>{"DEMO", "hr"}));
    EXPECT_TRUE(onlyBlanksAndComments("  ; -- x\n /* y */ "));
    EXPECT_FALSE(onlyBlanksAndComments(" SELECT 1"));
}
