// SqliteBackend.hpp — company databases kept in SQLite files.
//
// Each pooled connection is an in-memory main database with every served
// file attached read-only under its configured name, so "DB.dbo.T" becomes
// "DB.T" and statements may join across served databases. Only reading gets
// through, and that is enforced by the engine, not by looking at the text:
//   - the files are attached with mode=ro, before the guard is installed;
//   - an allow-list authorizer: SELECT, READ of the served databases,
//     RECURSIVE, and the functions of a fixed list; everything else (writes,
//     ATTACH, PRAGMA, temp tables, other functions) is denied at prepare;
//   - exactly one statement: only blanks and comments may follow it;
//   - defensive mode, no extension loading, untrusted schema, lowered limits;
//   - a progress handler that stops a statement past the time limit, and
//     row and byte limits checked while the result is streamed.
//
// The declared kind (text or not) of every column of the served files is
// read once at start-up, so ISNULL(a, b) can be typed by its first argument
// as on the suite's server (see SqlRewriter.hpp).
#pragma once

#include "CompanyBackend.hpp"
#include "SqlRewriter.hpp"
#include "ServerConfig.hpp"

#include <map>
#include <mutex>
#include <vector>

struct sqlite3;

namespace hwt::appserver {

class SqliteBackend : public CompanyBackend {
public:
    // Checks that every file opens; throws ConfigError otherwise.
    explicit SqliteBackend(std::vector<DatabaseConfig> databases);
    ~SqliteBackend() override;

    std::vector<std::string> databases() const override;
    QueryResult query(const std::string &tsql, const QueryLimits &limits) override;

    struct Connection;

private:
    Connection *acquire();
    void release(Connection *c);

    std::vector<DatabaseConfig> dbs_;
    // "DB.TABLE.COLUMN" in upper case -> declared kind; written only while
    // constructing, read-only afterwards.
    std::map<std::string, ColumnKind> columnKinds_;
    std::mutex mutex_;
    std::vector<Connection *> idle_;
};

} // namespace hwt::appserver
