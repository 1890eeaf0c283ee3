// PgCompany.hpp — a company database provisioned into PostgreSQL.
//
// The SQLite file of a company (DemoCompany.hpp, or any file with the
// suite's tables) is copied table by table into one schema of a PostgreSQL
// database, so both backends of the application server serve the same rows.
// The copy keeps what the suite's statements rely on:
//
//   - text columns become bpchar in the "C" collation: comparisons ignore
//     trailing blanks and order by bytes, as the RTRIM collation of the
//     SQLite file does, while values come back exactly as stored;
//   - table and column names are created unquoted (lower case), so the
//     statements' names in any case find them; each column's comment keeps
//     the suite's name and declared type ("MH001 VARCHAR(10)"), from which
//     the server names result columns and gives text columns their width;
//   - primary keys and indexes, and fresh planner statistics.
//
// The reader role (default hwt_reader) gets USAGE on the schema and SELECT
// on its tables and nothing else: it may not create objects or temporary
// tables in the database, and the functions that reach other sessions
// (pg_terminate_backend, pg_cancel_backend) or hold locks beyond a
// transaction (advisory locks) are revoked from PUBLIC. The helper functions
// of the server's dialect (schema hwt_compat) are installed too.
//
// Needs a connection as a role that may create schemas and roles (the
// database owner or a superuser). Everything runs in one transaction: a
// failed copy leaves the database as it was.
#pragma once

#include <string>

namespace hwt::demodb {

struct PgProvisionOptions {
    std::string adminConninfo;          // libpq connection string of the provisioning role
    std::string schema;                 // lower-case letters, digits and '_'
    std::string readerRole = "hwt_reader";
};

// Copies every table of the SQLite company file into `schema`, replacing
// the schema if it exists. Throws std::runtime_error with the reason.
void copyCompanyToPostgres(const std::string &sqlitePath, const PgProvisionOptions &options);

// Drops `schema` with everything in it; no error when it does not exist.
void dropPostgresSchema(const std::string &adminConninfo, const std::string &schema);

// The admin conninfo with the user replaced by `role` and any password
// removed: what the application server's config should carry.
std::string readerConninfo(const std::string &adminConninfo, const std::string &role);

} // namespace hwt::demodb
