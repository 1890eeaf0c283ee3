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

// ISNULL(a, b) is typed by `a`: a text column, or a scalar sub-select of
// one, makes `b` text; anything else is left to IFNULL.
TEST(SqlRewriter, IsnullTakesTheTypeOfATextFirstArgument)
{
    SqlDialect dialect;
    dialect.columnKind = [](const std::string &db, const std::string &table, const std::string &column) {
        static const std::map<std::string, ColumnKind> kinds = {
            {"DEMO.PALMJ.MJ005", ColumnKind::Text}, {"DEMO.PALMJ.MJ001", ColumnKind::Text},
            {"DEMO.PALMJ.MJ002", ColumnKind::Other}, {"DEMO.PALMH.MH001", ColumnKind::Text},
            {"DEMO.PALMH.MH020", ColumnKind::Other}, {"HR.T.MJ005", ColumnKind::Other}};
        auto it = kinds.find(db + "." + table + "." + column);
        return it == kinds.end() ? ColumnKind::Unknown : it->second;
    };
    struct Case { const char *in, *out; } cases[] = {
        {"SELECT ISNULL((SELECT MJ005 FROM DEMO.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II FROM DEMO..PALMH",
         "SELECT IFNULL((SELECT hwt_single(MJ005) FROM DEMO.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),CAST(0 AS TEXT)) AS II FROM DEMO.PALMH"},
        {"SELECT ISNULL((SELECT J.[MJ005] AS K FROM DEMO..PALMJ J), 1 + 2) FROM DEMO..PALMH",
         "SELECT IFNULL((SELECT hwt_single(J.[MJ005]) AS K FROM DEMO.PALMJ J), CAST(1 + 2 AS TEXT)) FROM DEMO.PALMH"},
        {"SELECT isnull(MH001, 0), ISNULL(H.MH001,'-') FROM DEMO..PALMH H",
         "SELECT IFNULL(MH001, CAST(0 AS TEXT)), IFNULL(H.MH001,CAST('-' AS TEXT)) FROM DEMO.PALMH H"},
        // A numeric column keeps a numeric result.
        {"SELECT ISNULL(MH020, 0), ISNULL((SELECT MJ002 FROM DEMO..PALMJ), 0) FROM DEMO..PALMH",
         "SELECT IFNULL(MH020, 0), IFNULL((SELECT hwt_single(MJ002) FROM DEMO.PALMJ), 0) FROM DEMO.PALMH"},
        // Not a plain column, not known, or known differently by two tables.
        {"SELECT ISNULL(MH001 + 1, 0), ISNULL(MX001, 0), ISNULL((SELECT MJ005 FROM DEMO..PALMJ) + 1, 0) FROM DEMO..PALMH",
         "SELECT IFNULL(MH001 + 1, 0), IFNULL(MX001, 0), IFNULL((SELECT hwt_single(MJ005) FROM DEMO.PALMJ) + 1, 0) FROM DEMO.PALMH"},
        {"SELECT ISNULL(MJ005, 0) FROM DEMO..PALMJ JOIN HR..T ON 1=1", "SELECT IFNULL(MJ005, 0) FROM DEMO.PALMJ JOIN Hr.T ON 1=1"},
        // The sub-select's own table decides, not the outer one.
        {"SELECT ISNULL((SELECT MJ005 FROM HR..T), 0) FROM DEMO..PALMJ",
         "SELECT IFNULL((SELECT hwt_single(MJ005) FROM Hr.T), 0) FROM DEMO.PALMJ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SqlRewriter(c.in).rewrite(dialect, {{"DEMO", "DEMO"}, {"HR", "Hr"}}), c.out);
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
