// PostgresBackend.cpp — read-only statements on a PostgreSQL server.
#include "PostgresBackend.hpp"

#include "PgDialect.hpp"
#include "SqlRewriter.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace hwt::appserver {

using remote::ColumnSpec;
using remote::DataPacketWriter;
using remote::FieldType;
using Clock = std::chrono::steady_clock;

namespace {

// The suite's server words this error so, and so does the SQLite backend;
// clients show it as it stands.
const char *const kSubqueryError =
    "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= "
    "or when the subquery is used as an expression.";
// Shown for SQLSTATE 25006 and 42501, the read-only and privilege errors.
const char *const kRefused = "The statement was refused: only reading the company database is allowed";

// How long past its time limit a query may run before we cancel it
// ourselves; the server's statement_timeout normally fires first.
constexpr std::chrono::milliseconds kWatchdogGrace{2000};

// Type OIDs of the built-in types (pg_type.h), stable across versions.
enum : Oid { kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
             // These are the only OIDs the code maps specially; any other type is passed on as
             // text.
             kBpchar = 1042, kVarchar = 1043, kNumeric = 1700 };

std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Accepts 1 to 63 characters of lower-case letters, digits and '_', not starting with a digit.
// Such a name needs no quoting inside the `{a,b}` array literals built below.
bool plainSchema(const std::string &s)
{
    if (s.empty() || s.size() > 63 || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Keeps the text before the first newline and strips a leading "ERROR:  " (eight characters). A
// null or empty message gives "unknown error".
std::string firstLine(const char *msg)
{
    std::string s = msg ? msg : "";
    size_t nl = s.find('\n');
    if (nl != std::string::npos) s.resize(nl);
    if (s.rfind("ERROR:  ", 0) == 0) s.erase(0, 8);
    return s.empty() ? "unknown error" : s;
}

// Owns one PGresult and clears it on destruction. It cannot be copied, so each result is cleared
// exactly once, on every exit path including throws.
struct Result {
    PGresult *r;
    explicit Result(PGresult *res) : r(res) {}
    ~Result() { PQclear(r); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    ExecStatusType status() const { return PQresultStatus(r); }
};

// Only the listed OIDs get Boolean, Integer or Float. All others, such as bpchar, varchar, date or
// text, are String.
std::optional<FieldType> fieldTypeOf(Oid type)
{
    switch (type) {
    case kBool: return FieldType::Boolean;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    default: return FieldType::String;
    }
}

// Reads the number after the first '(': "VARCHAR(10)" gives 10. atoi stops at the comma, so
// "NUMERIC(12,2)" gives 12. No parenthesis gives 0, and a negative value is clamped to 0.
int32_t sizeOfDeclared(const std::string &declared)
{
    size_t paren = declared.find('(');
    return paren == std::string::npos ? 0 : std::max(0, std::atoi(declared.c_str() + paren + 1));
}

// Sends a cancel request for the query running on `c`.
void cancelQuery(PGconn *c)
{
    // Best effort: the cancel's error text is discarded, and a connection without a cancel object
    // is left alone.
    PGcancel *cancel = PQgetCancel(c);
    if (!cancel) return;
    char err[256];
    PQcancel(cancel, err, sizeof err);
    PQfreeCancel(cancel);
}

} // namespace

// Checks the configuration, then opens one connection to check the role, the schemas and the
// helper functions. The constructor throws ConfigError on any problem and otherwise hands that
// connection to the pool.
PostgresBackend::PostgresBackend(std::vector<DatabaseConfig> databases) : dbs_(std::move(databases))
{
    // A database's schema defaults to its name in lower case. `poolSize_` is one value for the
    // whole backend, so a later database's pool_size overwrites an earlier one.
    if (dbs_.empty()) throw ConfigError("A PostgreSQL backend needs a database");
    for (const DatabaseConfig &d : dbs_) {
        std::string schema = lowerAscii(d.name);
        std::string conninfo;
        for (const auto &[key, value] : d.options) {
            if (key == "conninfo") conninfo = value;
            else if (key == "schema") schema = value;
            else if (key == "pool_size") {
                size_t n = 0;
                auto r = std::from_chars(value.data(), value.data() + value.size(), n);
                if (r.ec != std::errc() || r.ptr != value.data() + value.size() || n > 256)
                    throw ConfigError("database " + d.name + ": pool_size must be a whole number from 0 to 256");
                poolSize_ = n;
            } else {
                throw ConfigError("database " + d.name + ": unknown key \"" + key + "\" for type postgresql");
            }
        }
        if (conninfo.empty()) throw ConfigError("database " + d.name + " (postgresql) has no conninfo");
        if (!plainSchema(schema))
            throw ConfigError("database " + d.name + ": schema \"" + schema + "\" must be lower-case letters, digits and '_'");
        // Every database must name the same conninfo; only their schemas differ. `schemas_` is
        // keyed by the upper-case database name.
        if (conninfo_.empty()) conninfo_ = conninfo;
        else if (conninfo != conninfo_) throw ConfigError("database " + d.name + ": one PostgreSQL backend serves one conninfo");
        schemas_[upperAscii(d.name)] = schema;
    }

    // Only the parts that identify the server go into messages: the
    // conninfo may carry a password.
    char *err = nullptr;
    PQconninfoOption *opts = PQconninfoParse(conninfo_.c_str(), &err);
    if (!opts) {
        PQfreemem(err);
        throw ConfigError("database " + dbs_.front().name + ": the conninfo is not a valid libpq connection string");
    }
    std::string host, port, dbname, user;
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        if (!o->val) continue;
        std::string k = o->keyword;
        // `hostaddr` fills in only while no host has been seen yet in the parsed option order. For
        // example, `where_` might read "host db1 port 5433, database suite, user reader".
        if (k == "host" || (k == "hostaddr" && host.empty())) host = o->val;
        else if (k == "port") port = o->val;
        else if (k == "dbname") dbname = o->val;
        else if (k == "user") user = o->val;
    }
    PQconninfoFree(opts);
    where_ = "host " + (host.empty() ? std::string("(default)") : host) + (port.empty() ? "" : " port " + port) +
             ", database " + (dbname.empty() ? std::string("(default)") : dbname) + ", user " +
             (user.empty() ? std::string("(default)") : user);

    PGconn *c = nullptr;
    try {
        // A connect failure here is a configuration problem, so its message is rethrown as
        // ConfigError.
        c = connect();
    } catch (const QueryError &e) {
        throw ConfigError(e.what());
    }
    // Closes the check connection if any test below throws.
    std::unique_ptr<PGconn, void (*)(PGconn *)> guard(c, PQfinish);

    // The role is the real guard; refuse to serve through one that can write.
    Result role(PQexec(c, "SELECT r.rolsuper, has_database_privilege(current_database(), 'CREATE'),"
                          " has_database_privilege(current_database(), 'TEMP'), current_user"
                          " FROM pg_catalog.pg_roles r WHERE r.rolname = current_user"));
    if (role.status() != PGRES_TUPLES_OK || PQntuples(role.r) != 1)
        throw ConfigError("Cannot read the role of the PostgreSQL connection (" + where_ + "): " + firstLine(PQerrorMessage(c)));
    auto yes = [&](int col) { return std::string(PQgetvalue(role.r, 0, col)) == "t"; };
    const std::string roleName = PQgetvalue(role.r, 0, 3);
    // Columns 0 to 2 are superuser, CREATE and TEMP on the database. Any "t" refuses the role.
    if (yes(0) || yes(1) || yes(2))
        throw ConfigError("The PostgreSQL role \"" + roleName + "\" (" + where_ +
                          ") may do more than read: it is a superuser or may create objects or temporary tables. "
                          "Serve through a role that can only SELECT (hwt-demo-db --postgres makes one)");
    std::string list = "{";
    // Schemas are plain names (checked above), so joining them with commas forms a valid
    // text-array literal for $1.
    for (const auto &[db, schema] : schemas_) list += (list.size() > 1 ? "," : "") + schema;
    list += "}";
    const char *params[] = {list.c_str()};
    Result schemas(PQexecParams(c,
                                "SELECT n.nspname, has_schema_privilege(n.oid, 'USAGE'), has_schema_privilege(n.oid, 'CREATE'),"
                                " (SELECT count(*) FROM pg_catalog.pg_class t WHERE t.relnamespace = n.oid AND t.relkind IN ('r','p','v','m')"
                                "   AND (has_table_privilege(t.oid, 'INSERT') OR has_table_privilege(t.oid, 'UPDATE')"
                                "     OR has_table_privilege(t.oid, 'DELETE') OR has_table_privilege(t.oid, 'TRUNCATE')))"
                                " FROM pg_catalog.pg_namespace n WHERE n.nspname = ANY($1::text[])",
                                1, nullptr, params, nullptr, nullptr, 0));
    if (schemas.status() != PGRES_TUPLES_OK)
        throw ConfigError("Cannot read the schemas on the PostgreSQL server (" + where_ + "): " + firstLine(PQerrorMessage(c)));
    std::set<std::string> found;
    for (int i = 0; i < PQntuples(schemas.r); ++i) {
        std::string name = PQgetvalue(schemas.r, i, 0);
        found.insert(name);
        if (std::string(PQgetvalue(schemas.r, i, 1)) != "t")
            throw ConfigError("The PostgreSQL role \"" + roleName + "\" may not use the schema " + name + " (GRANT USAGE)");
        // A schema is refused if the role may create in it, or if it holds any table, view or
        // materialized view the role may insert into, update, delete from or truncate; column 3
        // counts those.
        if (std::string(PQgetvalue(schemas.r, i, 2)) == "t" || std::string(PQgetvalue(schemas.r, i, 3)) != "0")
            throw ConfigError("The PostgreSQL role \"" + roleName + "\" may change the schema " + name +
                              "; serve through a role that can only SELECT");
    }
    // A configured schema that the query did not return does not exist on the server.
    for (const DatabaseConfig &d : dbs_)
        if (!found.count(schemas_[upperAscii(d.name)]))
            throw ConfigError("database " + d.name + ": the PostgreSQL server (" + where_ + ") has no schema " +
                              schemas_[upperAscii(d.name)] + " (provision it with hwt-demo-db --postgres)");
    // Probes one overload of the helper functions that the rewrite calls.
    Result compat(PQexec(c, "SELECT pg_catalog.to_regprocedure('hwt_compat.isnull(text,anynonarray)') IS NOT NULL"));
    if (compat.status() != PGRES_TUPLES_OK || std::string(PQgetvalue(compat.r, 0, 0)) != "t")
        throw ConfigError("The PostgreSQL database (" + where_ +
                          ") lacks the helper functions of schema hwt_compat (provision it with hwt-demo-db --postgres)");
    loadCatalog(c);
    // The check connection becomes the first pooled connection, or is closed if pool_size is 0.
    release(guard.release());
}

PostgresBackend::~PostgresBackend()
{
    // Only idle connections are closed here; leased ones belong to running calls.
    for (PGconn *c : idle_) PQfinish(c);
}

std::vector<std::string> PostgresBackend::databases() const
{
    std::vector<std::string> out;
    for (const DatabaseConfig &d : dbs_) out.push_back(d.name);
    return out;
}

// Opens and prepares one connection. On failure it throws QueryError and leaves nothing open.
PGconn *PostgresBackend::connect()
{
    // Ours come first, so a conninfo that sets them wins.
    const char *keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    // Expand mode (the final 1) treats the dbname value as a whole conninfo. Later settings
    // override earlier ones, so settings in the conninfo override these defaults.
    const char *values[] = {"10", "hwt-appserver", conninfo_.c_str(), nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 1);
    if (!c) throw QueryError("error", "Out of memory for a connection to the company database server");
    if (PQstatus(c) != CONNECTION_OK) {
        std::string msg = firstLine(PQerrorMessage(c));
        PQfinish(c);
        throw QueryError("error", "The company database server (" + where_ + ") cannot be reached: " + msg);
    }
    // Tables are always written with their schema; an empty search path
    // keeps a statement from finding anything else by a bare name. The
    // connection check ends a query whose application server has died
    // instead of letting it run to its time limit.
    Result setup(PQexec(c, "SET search_path = ''; SET default_transaction_read_only = on; SET client_encoding = 'UTF8';"
                           " SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 1;"
                           " SET client_connection_check_interval = 1000"));
    // PQexec runs the SET list as one simple-protocol call; its status is that of the last
    // command.
    if (setup.status() != PGRES_COMMAND_OK) {
        std::string msg = firstLine(PQerrorMessage(c));
        PQfinish(c);
        throw QueryError("error", "Cannot set up the connection to the company database server (" + where_ + "): " + msg);
    }
    return c;
}

// Takes the most recently released idle connection, or opens a new one. `reused` tells the caller
// whether a failure may be a stale pooled connection.
PGconn *PostgresBackend::acquire(bool &reused)
{
    {
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (!idle_.empty()) {
            PGconn *c = idle_.back();
            idle_.pop_back();
            reused = true;
            return c;
        }
    }
    reused = false;
    return connect();
}

void PostgresBackend::release(PGconn *c)
{
    // A connection returns to the pool only when it is healthy, outside a transaction, and the
    // pool holds fewer than pool_size connections. Otherwise it is closed, so with pool_size 0
    // every connection is closed after use.
    if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
        std::lock_guard<std::mutex> lock(poolMutex_);
        if (idle_.size() < poolSize_) {
            idle_.push_back(c);
            return;
        }
    }
    PQfinish(c);
}

// Maps (table OID, column number) to the suite's column name and declared type, for every column
// of every relation in the served schemas. Entries are added or replaced, never removed.
void PostgresBackend::loadCatalog(PGconn *c)
{
    std::string list = "{";
    for (const auto &[db, schema] : schemas_) list += (list.size() > 1 ? "," : "") + schema;
    list += "}";
    const char *params[] = {list.c_str()};
    Result r(PQexecParams(c,
                          "SELECT c.oid::int8, a.attnum, a.attname, coalesce(pg_catalog.col_description(c.oid, a.attnum), '')"
                          " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                          " JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid"
                          " WHERE n.nspname = ANY($1::text[]) AND a.attnum > 0 AND NOT a.attisdropped",
                          1, nullptr, params, nullptr, nullptr, 0));
    // On failure the catalog is left as it was.
    if (r.status() != PGRES_TUPLES_OK) return; // names then stay as the server gives them
    std::lock_guard<std::mutex> lock(catalogMutex_);
    for (int i = 0; i < PQntuples(r.r); ++i) {
        unsigned table = static_cast<unsigned>(std::strtoul(PQgetvalue(r.r, i, 0), nullptr, 10));
        int attnum = std::atoi(PQgetvalue(r.r, i, 1));
        std::string attname = PQgetvalue(r.r, i, 2);
        // The provisioning notes the suite's name and declared type of each
        // column in its comment: "MH001 VARCHAR(10)".
        std::string comment = PQgetvalue(r.r, i, 3);
        ColumnInfo info{attname, ""};
        size_t blank = comment.find(' ');
        std::string first = comment.substr(0, blank);
        // The comment counts only if its first word, lower-cased, equals the column name. For
        // "MH001 VARCHAR(10)" on column mh001 the name is MH001 and the declared type is
        // VARCHAR(10). Otherwise the server's name is kept with no declared type.
        if (!first.empty() && lowerAscii(first) == attname) {
            info.name = first;
            info.declared = blank == std::string::npos ? "" : comment.substr(blank + 1);
        }
        tables_.insert(table);
        columns_[{table, attnum}] = std::move(info);
    }
}

bool PostgresBackend::catalogKnows(unsigned table)
{
    std::lock_guard<std::mutex> lock(catalogMutex_);
    return tables_.count(table) > 0;
}

// Rewrites the statement, runs it in a read-only transaction with a time limit, and streams the
// rows into a data packet. Every failure is turned into a QueryError whose kind is refused, error,
// timeout or limit.
QueryResult PostgresBackend::query(const std::string &tsql, const QueryLimits &limits)
{
    PgStatement st;
    try {
        st = rewriteForPostgres(tsql, schemas_);
    } catch (const SqlRewriteError &e) {
        // A statement the rewriter cannot handle is reported as refused, not as an error.
        throw QueryError("refused", e.what());
    }
    const std::string lost = "The connection to the company database server (" + where_ +
                             ") was lost during the call; the server may have been restarted. Try again";

    // A pooled connection may have died with a restart of the server since
    // its last use; that shows at BEGIN, before anything ran, so the call
    // moves on to another connection, at last to a new one.
    struct Lease {
        PostgresBackend *self;
        PGconn *c = nullptr;
        bool discard = false;
        // Runs on every exit. It closes the connection when it must not be reused and otherwise
        // returns it through release.
        ~Lease()
        {
            if (!c) return;
            if (discard) PQfinish(c);
            else self->release(c);
        }
    } lease{this};
    // statement_timeout without a unit is milliseconds, the unit of the time limit shown in the
    // messages.
    const std::string begin = "BEGIN READ ONLY; SET LOCAL statement_timeout = " + std::to_string(limits.timeLimit.count());
    for (;;) {
        bool reused = false;
        lease.c = acquire(reused);
        Result r(PQexec(lease.c, begin.c_str()));
        if (r.status() == PGRES_COMMAND_OK) break;
        bool dead = PQstatus(lease.c) != CONNECTION_OK;
        std::string msg = firstLine(PQerrorMessage(lease.c));
        PQfinish(lease.c);
        lease.c = nullptr;
        // Only a dead pooled connection is retried. Each retry takes another idle one; once the
        // pool is empty, connect() opens a fresh one, whose failure throws, so the loop ends.
        if (dead && reused) continue;
        throw QueryError("error", dead ? "The company database server (" + where_ + ") cannot be reached: " + msg
                                       : "The company database server cannot start a read-only transaction: " + msg);
    }
    PGconn *c = lease.c;

    // PQexecParams speaks the extended protocol, which takes one statement.
    if (!PQsendQueryParams(c, st.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        lease.discard = true;
        throw QueryError("error", lost);
    }
    // One row per PGresult lets the row and byte limits stop the query while it streams, instead
    // of after it has finished.
    PQsetSingleRowMode(c);

    const int sock = PQsocket(c);
    // The watchdog deadline lies past the server's own timeout by the grace period. With a 5000 ms
    // limit, we cancel ourselves at about 7 s and give the connection up at about 9 s.
    Clock::time_point hardDeadline = Clock::now() + limits.timeLimit + kWatchdogGrace;
    bool watchdogFired = false, connectionLost = false;
    std::optional<DataPacketWriter> writer;
    std::vector<Oid> types;
    std::string limitMessage, errorState, errorMessage;

    // Runs once, on the first result carrying a row description, which is also the case for an
    // empty result.
    auto startWriter = [&](const PGresult *r) {
        const int n = PQnfields(r);
        std::vector<ColumnSpec> cols;
        for (int i = 0; i < n; ++i) {
            Oid table = PQftable(r, i);
            // After one reload attempt the table is marked known even if the reload failed or
            // missed it, so the reload is not repeated for each query.
            if (table != InvalidOid && !catalogKnows(table)) {
                // A table created since the catalog was read: read it again
                // on another connection (this one is busy streaming).
                bool reused = false;
                PGconn *other = nullptr;
                try {
                    other = acquire(reused);
                    loadCatalog(other);
                    release(other);
                } catch (const QueryError &) {
                }
                std::lock_guard<std::mutex> lock(catalogMutex_);
                tables_.insert(table);
            }
        }
        std::lock_guard<std::mutex> lock(catalogMutex_);
        for (int i = 0; i < n; ++i) {
            ColumnSpec spec;
            const std::string fname = PQfname(r, i);
            const Oid type = PQftype(r, i);
            spec.type = fieldTypeOf(type);
            const ColumnInfo *info = nullptr;
            auto it = columns_.find({PQftable(r, i), PQftablecol(r, i)});
            if (it != columns_.end()) info = &it->second;
            // Column name, in order of preference: the alias as the statement wrote it, then the
            // suite's name from the catalog, then the server's name.
            auto alias = st.aliases.find(fname);
            if (alias != st.aliases.end()) spec.name = alias->second;
            else if (info && lowerAscii(info->name) == fname) spec.name = info->name;
            else spec.name = fname;
            if (info && !info->declared.empty()) spec.size = sizeOfDeclared(info->declared);
            else if ((type == kBpchar || type == kVarchar) && PQfmod(r, i) > 4) spec.size = PQfmod(r, i) - 4;
            types.push_back(type);
            cols.push_back(std::move(spec));
        }
        writer.emplace(std::move(cols));
    };
    auto addRow = [&](const PGresult *r) {
        for (size_t i = 0; i < types.size(); ++i) {
            const int col = static_cast<int>(i);
            if (PQgetisnull(r, 0, col)) {
                writer->addNull();
                continue;
            }
            const char *v = PQgetvalue(r, 0, col);
            const size_t len = static_cast<size_t>(PQgetlength(r, 0, col));
            switch (types[i]) {
            case kInt2:
            case kInt4:
            case kInt8:
            case kOid: {
                int64_t x = 0;
                auto res = std::from_chars(v, v + len, x);
                // A value that does not parse whole as int64 is sent as text.
                if (res.ec == std::errc() && res.ptr == v + len) writer->addInteger(x);
                else writer->addText(std::string_view(v, len));
                break;
            }
            case kFloat4:
            case kFloat8:
            case kNumeric: {
                char *end = nullptr;
                double x = std::strtod(v, &end);
                if (end == v + len) writer->addFloat(x);
                else writer->addText(std::string_view(v, len)); // NaN, Infinity
                break;
            }
            case kBool: writer->addBool(v[0] == 't'); break;
            default: writer->addText(std::string_view(v, len));
            }
        }
        writer->endRow();
        // The limits are checked after the row is added, so a limit of 100 trips on row 101. A
        // limit of 0 means no limit. Once tripped, the query is cancelled and later rows are
        // skipped.
        if (limits.maxRows && writer->rowCount() > limits.maxRows)
            limitMessage = "The result has more than " + std::to_string(limits.maxRows) +
                           " rows, the limit of this server; narrow the selection";
        else if (limits.maxBytes && writer->byteCount() > limits.maxBytes)
            limitMessage = "The result is larger than " + std::to_string(limits.maxBytes) +
                           " bytes, the limit of this server; narrow the selection";
        if (!limitMessage.empty()) cancelQuery(c);
    };

    for (;;) {
        while (PQisBusy(c) && !connectionLost) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(hardDeadline - Clock::now()).count();
            pollfd pfd{sock, POLLIN, 0};
            // Each poll waits at most 1 s, so the deadline is checked at least once a second. A
            // deadline already passed skips polling entirely.
            int rc = left > 0 ? ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 1000))) : 0;
            // The first expiry sends a cancel and grants one more grace period; the second gives
            // the connection up.
            if (rc == 0 && Clock::now() >= hardDeadline) {
                if (watchdogFired) { // not even a cancel gets through: give the connection up
                    lease.discard = true;
                    throw QueryError("timeout", "The statement took longer than the time limit of " +
                                                    std::to_string(limits.timeLimit.count()) + " ms and was stopped");
                }
                watchdogFired = true;
                cancelQuery(c);
                hardDeadline = Clock::now() + kWatchdogGrace;
                continue;
            }
            if (rc < 0 && errno != EINTR) connectionLost = true;
            // Input is read only when the socket is readable; a failed read marks the connection
            // lost.
            if (rc > 0 && !PQconsumeInput(c)) connectionLost = true;
        }
        PGresult *raw = PQgetResult(c);
        if (!raw) break;
        Result r(raw);
        switch (r.status()) {
        case PGRES_SINGLE_TUPLE:
            if (!writer) startWriter(r.r);
            if (limitMessage.empty()) addRow(r.r);
            break;
        case PGRES_TUPLES_OK:
            if (!writer) startWriter(r.r);
            break;
        default: {
            const char *state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
            const char *primary = PQresultErrorField(r.r, PG_DIAG_MESSAGE_PRIMARY);
            // Only the first error of the statement is kept.
            if (errorState.empty()) {
                errorState = state ? state : "";
                errorMessage = primary ? primary : firstLine(PQresultErrorMessage(r.r));
            }
        }
        }
        if (PQstatus(c) != CONNECTION_OK) {
            connectionLost = true;
            break;
        }
    }

    // Class 08 (connection exception) and 57P (operator intervention, such as a server shutdown)
    // are reported as a lost connection, and the connection is closed rather than pooled.
    if (connectionLost || PQstatus(c) != CONNECTION_OK || errorState.rfind("08", 0) == 0 || errorState.rfind("57P", 0) == 0) {
        lease.discard = true;
        throw QueryError("error", lost);
    }
    // Ends the read-only transaction so the connection is idle again. If the rollback fails, the
    // connection is closed instead of pooled.
    Result rollback(PQexec(c, "ROLLBACK"));
    if (rollback.status() != PGRES_COMMAND_OK) lease.discard = true;

    // Checked before the SQLSTATE. The cancel sent for a tripped limit ends the query with 57014,
    // which would otherwise be reported as a timeout.
    if (!limitMessage.empty()) throw QueryError("limit", limitMessage);
    if (!errorState.empty()) {
        if (errorState == "21000") throw QueryError("error", kSubqueryError);
        if (errorState == "57014")
            throw QueryError("timeout", "The statement took longer than the time limit of " +
                                            std::to_string(limits.timeLimit.count()) + " ms and was stopped");
        if (errorState == "25006" || errorState == "42501") throw QueryError("refused", kRefused);
        // The extended protocol rejects a string of several statements with 42601, which is
        // recognized by its message.
        if (errorState == "42601" && errorMessage.find("multiple commands") != std::string::npos)
            throw QueryError("refused", "Only one statement per call is allowed");
        if (errorState.rfind("42", 0) == 0) throw QueryError("error", "The statement is not valid: " + errorMessage);
        throw QueryError("error", "The database could not run the statement: " + errorMessage);
    }
    // Without a row description the statement returned no rows; for example, it was a command.
    if (!writer) throw QueryError("error", "The statement returns no rows (only queries are allowed)");
    QueryResult out;
    out.rows = writer->rowCount();
    out.packet = writer->finish();
    return out;
}

} // namespace hwt::appserver
