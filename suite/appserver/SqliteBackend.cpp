// SqliteBackend.cpp — read-only statements over attached SQLite files.
#include "SqliteBackend.hpp"

#include "SqlRewriter.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <map>
#include <optional>
#include <cstdlib>

namespace hwt::appserver {

using remote::ColumnSpec;
using remote::DataPacketWriter;
using remote::FieldType;
using Clock = std::chrono::steady_clock;

// The suite's server words this error so; clients show it as it stands.
static const char *const kSubqueryError =
    "Subquery returned more than 1 value. This is not permitted when the subquery follows =, !=, <, <= , >, >= "
    "or when the subquery is used as an expression.";

// Pool entry: one SQLite handle plus the state that the authorizer and progress callbacks read
// through their user pointer, so it must outlive every statement prepared on `db`.
struct SqliteBackend::Connection {
    sqlite3 *db = nullptr;
    // Filled by acquire() after each file attaches and passes its schema check; the authorizer
    // allows READ only for schemas in this set.
    std::set<std::string> served; // lower-case schema names
    // Set by query() before prepare, so both preparing and stepping are bounded by the same time
    // limit.
    Clock::time_point deadline;
    ~Connection()
    {
        if (db) sqlite3_close_v2(db);
    }
};

namespace {

// ASCII-only lowering, so schema and function names compare without regard to case; bytes outside
// A–Z pass through unchanged.
std::string lowerAscii(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Functions a reading query may call. Everything else (load_extension,
// readfile, fts3_tokenizer, sqlite_*, ...) is denied.
const std::set<std::string> &allowedFunctions()
{
    // A function-local static, built once on first use; the authorizer looks up names in lower
    // case.
    static const std::set<std::string> names = {
        "abs", "avg", "char", "coalesce", "count", "date", "datetime", "format", "glob", "group_concat", "hex",
        "hwt_single", "ifnull", "iif", "instr", "julianday", "length", "like", "lower", "ltrim", "max", "min",
        "nullif", "printf", "replace", "round", "rtrim", "sign", "strftime", "substr", "substring", "sum", "time",
        "total", "trim", "typeof", "unicode", "upper", "row_number", "rank", "dense_rank"};
    return names;
}

// Allow-list authorizer: SQLite calls it while preparing, and any SQLITE_DENY fails the prepare.
// For SQLITE_READ, a1 is the table and a2 the column; for SQLITE_FUNCTION, a2 is the function
// name.
int authorize(void *user, int action, const char *a1, const char *a2, const char *dbName, const char *)
{
    auto *conn = static_cast<SqliteBackend::Connection *>(user);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    case SQLITE_READ:
        // A common table expression has no database; real tables always do.
        if (!dbName) return SQLITE_OK;
        return conn->served.count(lowerAscii(dbName)) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION:
        return a2 && allowedFunctions().count(lowerAscii(a2)) ? SQLITE_OK : SQLITE_DENY;
    default: (void)a1; return SQLITE_DENY;
    }
}

// SQLite calls this every 1000 VM steps (set in acquire()); a nonzero return aborts the statement
// with SQLITE_INTERRUPT.
int progress(void *user)
{
    auto *conn = static_cast<SqliteBackend::Connection *>(user);
    return Clock::now() > conn->deadline ? 1 : 0;
}

// Per-group state of hwt_single. SQLite zero-fills it on first allocation, so count starts at 0
// and value at null.
struct Single {
    sqlite3_int64 count;
    sqlite3_value *value;
};

void singleStep(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *s = static_cast<Single *>(sqlite3_aggregate_context(ctx, sizeof(Single)));
    if (!s) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    // The second row of the group fails the whole statement with the server's wording; query()
    // passes that message through unchanged.
    if (++s->count >= 2) {
        sqlite3_result_error(ctx, kSubqueryError, -1);
        return;
    }
    // The argument is only valid during this call, so a private copy is kept for singleFinal.
    s->value = sqlite3_value_dup(argv[0]);
}

void singleFinal(sqlite3_context *ctx)
{
    // Size 0 allocates nothing: a null here means step never ran. An empty sub-select thus yields
    // NULL, as a scalar sub-select over no rows should.
    auto *s = static_cast<Single *>(sqlite3_aggregate_context(ctx, 0));
    if (!s) {
        sqlite3_result_null(ctx);
        return;
    }
    if (s->count == 1 && s->value) sqlite3_result_value(ctx, s->value);
    else sqlite3_result_null(ctx);
    // sqlite3_value_free accepts null, so this also covers a group whose value was never copied.
    sqlite3_value_free(s->value);
}

// Builds a read-only file URI, percent-encoding every byte except letters, digits and / . - _;
// e.g. "/data/a b.db" becomes "file:/data/a%20b.db?mode=ro".
std::string uriOf(const std::string &path)
{
    std::string out = "file:";
    static const char *hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "?mode=ro";
}

// Maps a declared column type to a packet field type by substring, checking INT before the text
// names. For example, "VARCHAR(40)" gives String with size 40, "BIGINT" gives Integer, and
// "DECIMAL(10,2)" gives size 10 and no type. A null decl (an expression column) gives no type and
// size 0.
std::optional<FieldType> typeOfDeclared(const char *decl, int32_t &size)
{
    size = 0;
    if (!decl) return std::nullopt;
    std::string d = upperAscii(decl);
    size_t paren = d.find('(');
    // atoi stops at the first non-digit, so "(10,2)" reads as 10; the max clamps a negative size
    // to 0.
    if (paren != std::string::npos) size = std::max(0, std::atoi(d.c_str() + paren + 1));
    if (d.find("INT") != std::string::npos) return FieldType::Integer;
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return FieldType::String;
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos)
        return FieldType::Float;
    if (d.find("BOOL") != std::string::npos) return FieldType::Boolean;
    return std::nullopt;
}

struct StatementGuard {
    sqlite3_stmt *stmt = nullptr;
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

} // namespace

SqliteBackend::SqliteBackend(std::vector<DatabaseConfig> databases) : dbs_(std::move(databases))
{
    // Opening one connection now turns a missing or unreadable file into a
    // start-up error instead of a failure of the first call.
    Connection *c = acquire();
    // The catalog is read past the guard, which allows no pragma functions;
    // the files are attached read-only all the same.
    sqlite3_set_authorizer(c->db, nullptr, nullptr);
    // Catalog rows become "DB.TABLE.COLUMN" keys in upper case, the form the rewriter's columnKind
    // callback builds. If a database's catalog cannot be prepared, that database has no entries,
    // and its columns read as Unknown.
    for (const DatabaseConfig &d : dbs_) {
        const std::string sql = "SELECT m.name, p.name, p.type FROM \"" + d.name + "\".sqlite_master m"
                                " JOIN pragma_table_info(m.name, ?1) p WHERE m.type IN ('table', 'view')";
        StatementGuard g;
        if (sqlite3_prepare_v2(c->db, sql.c_str(), -1, &g.stmt, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(g.stmt, 1, d.name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(g.stmt) == SQLITE_ROW) {
            auto text = [&](int col) {
                const unsigned char *v = sqlite3_column_text(g.stmt, col);
                return std::string(v ? reinterpret_cast<const char *>(v) : "");
            };
            int32_t size = 0;
            const std::string type = text(2);
            columnKinds_[upperAscii(d.name + "." + text(0) + "." + text(1))] =
                typeOfDeclared(type.c_str(), size) == FieldType::String ? ColumnKind::Text : ColumnKind::Other;
        }
    }
    // Reinstall the guard before the connection returns to the pool, since query() relies on it
    // being present.
    sqlite3_set_authorizer(c->db, authorize, c);
    release(c);
}

SqliteBackend::~SqliteBackend()
{
    for (Connection *c : idle_) delete c;
}

std::vector<std::string> SqliteBackend::databases() const
{
    std::vector<std::string> out;
    for (const DatabaseConfig &d : dbs_) out.push_back(d.name);
    return out;
}

// Reuses an idle connection when one exists. Otherwise it opens a new one outside the lock, so
// slow attaches do not block other callers. If a throw happens partway, the unique_ptr closes the
// half-built handle.
SqliteBackend::Connection *SqliteBackend::acquire()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!idle_.empty()) {
            Connection *c = idle_.back();
            idle_.pop_back();
            return c;
        }
    }
    auto conn = std::make_unique<Connection>();
    // An in-memory main database holds no company data; the URI flag lets ATTACH honour mode=ro in
    // uriOf's strings.
    int rc = sqlite3_open_v2(":memory:", &conn->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) throw ConfigError("SQLite cannot open a connection: " + std::string(sqlite3_errstr(rc)));
    sqlite3 *db = conn->db;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // A high cap while attaching; it is lowered to exactly the number of served files once they
    // are attached.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 125);
    for (const DatabaseConfig &d : dbs_) {
        sqlite3_stmt *st = nullptr;
        std::string sql = "ATTACH ?1 AS \"" + d.name + "\"";
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            std::string uri = uriOf(d.path);
            sqlite3_bind_text(st, 1, uri.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw ConfigError("Cannot open the company database " + d.name + " (" + d.path + "): " + sqlite3_errmsg(db));
        // An empty or foreign file attaches fine; reading its schema does not.
        std::string check = "SELECT count(*) FROM \"" + d.name + "\".sqlite_master";
        rc = sqlite3_exec(db, check.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw ConfigError("The company database " + d.name + " (" + d.path + ") is not readable: " + sqlite3_errmsg(db));
        // Only files that attached and whose schema could be read become readable through the
        // authorizer.
        conn->served.insert(lowerAscii(d.name));
    }
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, static_cast<int>(dbs_.size()));
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1000000);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 200);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 50);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 250000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 32);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 1);
    // Registered with no user data and as an aggregate, so the rewriter's wrapping of scalar
    // sub-selects works on every pooled connection.
    sqlite3_create_function_v2(db, "hwt_single", 1, SQLITE_UTF8, nullptr, nullptr, singleStep, singleFinal, nullptr);
    sqlite3_set_authorizer(db, authorize, conn.get());
    sqlite3_progress_handler(db, 1000, progress, conn.get());
    return conn.release();
}

void SqliteBackend::release(Connection *c)
{
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(c);
}

// Rewrites the T-SQL, then prepares, checks and streams one read-only statement into a data
// packet. Each refusal, timeout and limit becomes a QueryError carrying its own category.
QueryResult SqliteBackend::query(const std::string &tsql, const QueryLimits &limits)
{
    std::string sql;
    try {
        SqlRewriter rw(tsql);
        // Statements must name at least one served database in three-part form; otherwise there is
        // nothing to map to an attached schema.
        if (rw.databases().empty())
            throw QueryError("refused", "The statement names no company database (tables are written DB.dbo.TABLE)");
        std::map<std::string, std::string> names;
        // Keys are upper case, matching the rewriter's lookup of database names as written; values
        // are the attach names.
        for (const DatabaseConfig &d : dbs_) names[upperAscii(d.name)] = d.name;
        SqlDialect dialect{"IFNULL", true, {}};
        dialect.columnKind = [this](const std::string &db, const std::string &table, const std::string &column) {
            auto it = columnKinds_.find(db + "." + table + "." + column);
            return it == columnKinds_.end() ? ColumnKind::Unknown : it->second;
        };
        sql = rw.rewrite(dialect, names);
    } catch (const SqlRewriteError &e) {
        throw QueryError("refused", e.what());
    }

    Connection *conn = acquire();
    // Declared before the StatementGuard, so it is destroyed after it: the statement is finalized
    // before the connection goes back to the pool on every return or throw.
    struct Releaser {
        SqliteBackend *self;
        Connection *c;
        ~Releaser() { self->release(c); }
    } releaser{this, conn};
    sqlite3 *db = conn->db;
    conn->deadline = Clock::now() + limits.timeLimit;

    StatementGuard g;
    const char *tail = nullptr;
    // Compiles only the first statement; tail points past it, where only blanks and comments may
    // remain.
    int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), 0, &g.stmt, &tail);
    // A denial from the authorizer can surface either as SQLITE_AUTH or as a generic error whose
    // message says "not authorized"; both are reported as a refusal.
    if (rc == SQLITE_AUTH || (rc == SQLITE_ERROR && std::string(sqlite3_errmsg(db)).find("not authorized") != std::string::npos))
        throw QueryError("refused", "The statement was refused: only reading the company database is allowed");
    if (rc == SQLITE_INTERRUPT)
        throw QueryError("timeout", "The statement took longer than the time limit and was stopped");
    if (rc != SQLITE_OK) throw QueryError("error", std::string("The statement is not valid: ") + sqlite3_errmsg(db));
    // Input that is only comments or blanks prepares successfully but yields no statement.
    if (!g.stmt) throw QueryError("refused", "The statement is empty");
    if (tail && !onlyBlanksAndComments(tail)) throw QueryError("refused", "Only one statement per call is allowed");
    // A second gate after the authorizer: any statement SQLite itself does not mark read-only is
    // refused.
    if (!sqlite3_stmt_readonly(g.stmt))
        throw QueryError("refused", "The statement was refused: only reading the company database is allowed");

    const int ncol = sqlite3_column_count(g.stmt);
    std::vector<ColumnSpec> cols;
    cols.reserve(static_cast<size_t>(ncol));
    for (int c = 0; c < ncol; ++c) {
        ColumnSpec spec;
        const char *name = sqlite3_column_name(g.stmt, c);
        spec.name = name ? name : "COLUMN" + std::to_string(c + 1);
        // Expressions have no declared type, so their field type stays empty; typeOfDeclared also
        // fills spec.size.
        spec.type = typeOfDeclared(sqlite3_column_decltype(g.stmt, c), spec.size);
        cols.push_back(std::move(spec));
    }
    DataPacketWriter writer(std::move(cols));
    for (;;) {
        rc = sqlite3_step(g.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            if (rc == SQLITE_INTERRUPT)
                throw QueryError("timeout", "The statement took longer than the time limit of " +
                                                std::to_string(limits.timeLimit.count()) + " ms and was stopped");
            std::string msg = sqlite3_errmsg(db);
            // The hwt_single error is passed on bare, so clients see the same text as from the
            // suite's server.
            if (msg == kSubqueryError) throw QueryError("error", msg);
            throw QueryError("error", "The database could not run the statement: " + msg);
        }
        for (int c = 0; c < ncol; ++c) {
            switch (sqlite3_column_type(g.stmt, c)) {
            case SQLITE_NULL: writer.addNull(); break;
            case SQLITE_INTEGER: writer.addInteger(sqlite3_column_int64(g.stmt, c)); break;
            case SQLITE_FLOAT: writer.addFloat(sqlite3_column_double(g.stmt, c)); break;
            default: {
                // Text and blobs are both read as text. The pointer is fetched before the byte
                // count, the order SQLite documents for getting a matching length.
                const char *p = reinterpret_cast<const char *>(sqlite3_column_text(g.stmt, c));
                int len = sqlite3_column_bytes(g.stmt, c);
                writer.addText(std::string_view(p ? p : "", static_cast<size_t>(len)));
            }
            }
        }
        writer.endRow();
        // A limit of 0 means no limit. The check fires once a row beyond the limit has arrived:
        // with maxRows 100, the 101st row throws.
        if (limits.maxRows && writer.rowCount() > limits.maxRows)
            throw QueryError("limit", "The result has more than " + std::to_string(limits.maxRows) +
                                          " rows, the limit of this server; narrow the selection");
        if (limits.maxBytes && writer.byteCount() > limits.maxBytes)
            throw QueryError("limit", "The result is larger than " + std::to_string(limits.maxBytes) +
                                          " bytes, the limit of this server; narrow the selection");
    }
    QueryResult out;
    out.rows = writer.rowCount();
    out.packet = writer.finish();
    return out;
}

} // namespace hwt::appserver
