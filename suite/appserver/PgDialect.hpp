// PgDialect.hpp — the suite's T-SQL made into a statement PostgreSQL runs
// with the answers the suite's own database gives.
//
// The common rewrites (three-part names, TOP n, N'...') come from
// SqlRewriter; on top of them:
//
//   DB.dbo.T, DB..T      ->  "schema".T   (the schema configured for DB)
//   ISNULL(a, b)         ->  hwt_compat.isnull(a, b): typed by its first
//                            argument as on the suite's server, so
//                            ISNULL((SELECT code ...), 0) with a text code
//                            gives text ('0'), where COALESCE would fail
//                            on text against integer
//   ORDER BY x [ASC]     ->  ORDER BY x NULLS FIRST; DESC -> NULLS LAST
//                            (NULLs are the lowest values there)
//   [name], "Name"       ->  "name": identifiers are case-insensitive in
//                            T-SQL, and our tables are created lower-case
//
// Text comparisons that ignore trailing blanks are not a rewrite: the
// company tables are provisioned with bpchar columns (blank-padded
// comparison, values kept as stored) in the "C" collation, the order of the
// suite's database and of the SQLite backend.
//
// Output column names: PostgreSQL folds unquoted names to lower case. The
// aliases as the statement wrote them are returned, so the backend can give
// each result column the name the client asked for.
//
// A scalar sub-select that yields several rows needs no rewrite here:
// PostgreSQL rejects the statement itself (SQLSTATE 21000).
#pragma once

#include <map>
#include <string>

namespace hwt::appserver {

inline constexpr const char *kPgCompatSchema = "hwt_compat";

struct PgStatement {
    std::string sql;
    std::map<std::string, std::string> aliases; // lower-case alias -> as written
};

// `schemas` maps each served database name in upper case to its schema.
// Throws SqlRewriteError as SqlRewriter does.
PgStatement rewriteForPostgres(const std::string &tsql, const std::map<std::string, std::string> &schemas);

// DDL of the helper functions the rewrite calls (schema hwt_compat). Safe to
// run again; the provisioning installs it in every served database.
const char *pgCompatSql();

// "name" with inner quotes doubled.
std::string quotePgIdent(const std::string &name);

} // namespace hwt::appserver
