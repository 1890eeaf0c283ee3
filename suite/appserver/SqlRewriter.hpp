// SqlRewriter.hpp — from the suite's T-SQL to the dialect of a backend.
//
// Clients write statements for the suite's own database server: tables as
// three-part names (DB.dbo.T, DB..T), SELECT [DISTINCT] TOP n, ISNULL(a,b),
// N'...' literals. The rewriter tokenizes the text (string literals, quoted
// names and comments are single tokens, so nothing inside a literal is ever
// touched) and rewrites only tokens outside them:
//
//   DB.dbo.T, DB..T, [DB].[dbo].[T]  ->  DB.T     (DB: a served database)
//   SELECT [DISTINCT] TOP n | TOP (n) ...  ->  SELECT [DISTINCT] ... LIMIT n
//   ISNULL(  ->  IFNULL( or COALESCE(,  LEN(  ->  LENGTH(,  N'x'  ->  'x'
//
// ISNULL(a, b) takes the type of `a` on the suite's server: with a text
// column for `a`, ISNULL(code, 0) is the text '0'. IFNULL would give the
// integer 0, so a result column would be text or integer depending on its
// first row. Where the dialect can tell the declared type of a column
// (`columnKind`), and `a` is a column or a scalar sub-select of one column,
// `b` becomes CAST(b AS TEXT) when that column is text. The column is looked
// up in the tables the statement names (for a sub-select: the tables of its
// own FROM); when they disagree or none has it, ISNULL stays a plain IFNULL.
//
// Scalar sub-selects: on the suite's server a sub-select used as a value
// that yields more than one row fails the whole statement ("Subquery
// returned more than 1 value..."), where SQLite would quietly take the
// first row. With `wrapScalarSubqueries` the rewriter wraps the single
// select expression of such a sub-select in the aggregate hwt_single(),
// which the SQLite backend registers and which raises that error on a
// second row. A sub-select that already aggregates, groups, orders, limits
// or has several columns is left as it is (it is single-row already, or is
// not a scalar sub-select). Sub-selects after IN, EXISTS, ANY, ALL, SOME and
// derived tables after FROM, JOIN or a comma of a FROM list are not scalar.
//
// Refused (SqlRewriteError): a second statement after ';', TOP ... PERCENT
// or WITH TIES, TOP in a compound (UNION ...) select, an unterminated
// literal or comment. The engine-level guard (authorizer, read-only
// databases) stands behind this; the rewriter is about dialect, not safety.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hwt::appserver {

class SqlRewriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SqlToken {
    enum class Kind { Space, Comment, Word, QuotedName, String, Number, Punct };
    Kind kind;
    std::string text;
};

// Splits SQL into tokens; throws SqlRewriteError on an unterminated literal,
// quoted name or comment.
std::vector<SqlToken> tokenizeSql(const std::string &sql);

// True when the text holds nothing but blanks, comments and semicolons;
// never throws (an unterminated literal or comment is not blank).
bool onlyBlanksAndComments(const std::string &sql);

enum class ColumnKind { Unknown, Text, Other };

struct SqlDialect {
    std::string isnullFunction = "IFNULL";
    bool wrapScalarSubqueries = true;
    // Declared kind of a column: (database as written, in upper case, table,
    // column, both unquoted in upper case). Unknown: no such column.
    std::function<ColumnKind(const std::string &db, const std::string &table, const std::string &column)> columnKind = nullptr;
};

class SqlRewriter {
public:
    explicit SqlRewriter(const std::string &sql);

    // Database names of the three-part table names, as written.
    const std::set<std::string> &databases() const noexcept { return databases_; }
    // Rewrites for a dialect. `names` maps each written database name in
    // upper case to the name the backend knows it by; a name missing from it
    // throws SqlRewriteError.
    std::string rewrite(const SqlDialect &dialect, const std::map<std::string, std::string> &names) const;

private:
    std::vector<SqlToken> tokens_;
    std::set<std::string> databases_;
};

std::string upperAscii(std::string s);

} // namespace hwt::appserver
