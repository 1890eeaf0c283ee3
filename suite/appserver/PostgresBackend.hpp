// PostgresBackend.hpp — company databases kept as schemas of a PostgreSQL
// server, reached through libpq.
//
//   [database DEMO]
//   type = postgresql
//   conninfo = host=/run/postgresql dbname=hwt user=hwt_reader
//   schema = demo          ; default: the database name in lower case
//   pool_size = 8          ; idle connections kept (default 8)
//
// Databases with the same conninfo share one backend (and may be joined in
// one statement). A password belongs in a password file (passfile= or
// PGPASSFILE), not in the config; the conninfo is never logged or shown, a
// failure names only host, port, database and user.
//
// Only reading gets through, enforced by the server, not by reading the text:
//   - the role must not be a superuser and must have neither CREATE nor TEMP
//     on the database nor CREATE on a served schema; the server refuses to
//     start otherwise (the provisioning makes such a role);
//   - every call is BEGIN READ ONLY; SET LOCAL statement_timeout; the query
//     through PQexecParams, which refuses a second statement; ROLLBACK, so
//     not even a set_config() of the client outlives its call;
//   - rows and bytes are counted as they arrive (single-row mode) and the
//     query is cancelled past the limit; a watchdog cancels a query that
//     outlives its time limit by more than a grace period, should the
//     server's own limit not fire.
//
// Connections are pooled: a new one costs tens of milliseconds. One that
// turns out dead when a call starts (the database server was restarted) is
// replaced and the call goes on; a call whose connection dies while its
// query runs fails with a message that says so.
#pragma once

#include "CompanyBackend.hpp"
#include "ServerConfig.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct pg_conn PGconn;

namespace hwt::appserver {

class PostgresBackend : public CompanyBackend {
public:
    // All `databases` share one conninfo. Connects once and checks the role;
    // throws ConfigError with an actionable message when it cannot serve.
    explicit PostgresBackend(std::vector<DatabaseConfig> databases);
    ~PostgresBackend() override;

    std::vector<std::string> databases() const override;
    QueryResult query(const std::string &tsql, const QueryLimits &limits) override;

    struct ColumnInfo {
        std::string name;     // as the suite writes it
        std::string declared; // declared type, e.g. VARCHAR(10)
    };

private:
    PGconn *connect();
    PGconn *acquire(bool &reused);
    void release(PGconn *c);
    void loadCatalog(PGconn *c);
    bool catalogKnows(unsigned table);

    std::vector<DatabaseConfig> dbs_;
    std::string conninfo_;
    std::string where_; // host, port, database and user, for messages
    std::map<std::string, std::string> schemas_; // upper-case database name -> schema
    size_t poolSize_ = 8;

    std::mutex poolMutex_;
    std::vector<PGconn *> idle_;

    std::mutex catalogMutex_;
    std::set<unsigned> tables_;
    std::map<std::pair<unsigned, int>, ColumnInfo> columns_;
};

} // namespace hwt::appserver
