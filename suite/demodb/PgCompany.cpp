// PgCompany.cpp — copy a company SQLite file into a PostgreSQL schema.
#include "PgCompany.hpp"

#include "PgDialect.hpp"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace hwt::demodb {

namespace {

using appserver::quotePgIdent;

// ASCII-only case mapping; bytes outside A-Z, including UTF-8, pass unchanged.
std::string lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Accepts 1-63 characters of lower-case letters, digits and '_', not starting with a digit. This
// is within PostgreSQL's identifier length limit, and the quoted form names the same object as the
// unquoted one.
bool plainName(const std::string &s)
{
    if (s.empty() || s.size() > 63 || (s[0] >= '0' && s[0] <= '9')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// SQL string literal that doubles single quotes, so it's becomes 'it''s'; backslashes are copied
// unchanged.
std::string literal(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

class Pg {
public:
    // PQconnectdb returns a handle even when the connection fails, so its message is read before
    // PQfinish; null means out of memory.
    explicit Pg(const std::string &conninfo) : c_(PQconnectdb(conninfo.c_str()))
    {
        if (!c_ || PQstatus(c_) != CONNECTION_OK) {
            std::string msg = c_ ? PQerrorMessage(c_) : "out of memory";
            PQfinish(c_);
            c_ = nullptr;
            throw std::runtime_error("Cannot connect to PostgreSQL: " + msg);
        }
        // "schema ... does not exist, skipping" and the like are no news.
        PQsetNoticeProcessor(c_, [](void *, const char *) {}, nullptr);
    }
    ~Pg() { PQfinish(c_); }
    PGconn *get() const { return c_; }
    // Runs one or more statements; throws with the server's message.
    void exec(const std::string &sql)
    {
        // For a multi-statement string PQexec returns only the last result; PQclear runs on every
        // exit.
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(c_, sql.c_str()), PQclear);
        ExecStatusType st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(c_)));
    }
    // First column of the first row as text, or an empty string when there are no rows.
    std::string scalar(const std::string &sql)
    {
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(c_, sql.c_str()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(c_)));
        return PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0) : "";
    }

private:
    PGconn *c_;
};

class Lite {
public:
    // Opens read-only, so the copy never changes the SQLite file.
    explicit Lite(const std::string &path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("Cannot open " + path + ": " + msg);
        }
    }
    ~Lite() { sqlite3_close(db_); }
    // Rows of a query, every cell as text; NULL as nullopt.
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_)));
        std::vector<std::vector<std::string>> out;
        // Collects rows until a step stops returning one; a NULL cell becomes an empty string.
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *t = sqlite3_column_text(st, i);
                row.emplace_back(t ? reinterpret_cast<const char *>(t) : "");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        return out;
    }
    sqlite3 *get() const { return db_; }

private:
    sqlite3 *db_ = nullptr;
};

// The PostgreSQL type for a declared SQLite type, by SQLite's own affinity
// rules (INT, then CHAR/CLOB/TEXT, then REAL/FLOA/DOUB).
std::string pgTypeOf(const std::string &declared)
{
    // Order matters: INTEGER matches INT first. VARCHAR(10) contains CHAR and maps to bpchar,
    // whose comparisons ignore trailing blanks like the RTRIM collation, and COLLATE "C" compares
    // bytes. A type matching nothing, including an empty one, also becomes bpchar.
    std::string d = upper(declared);
    if (d.find("INT") != std::string::npos) return "bigint";
    if (d.find("CHAR") != std::string::npos || d.find("CLOB") != std::string::npos || d.find("TEXT") != std::string::npos)
        return "bpchar COLLATE \"C\"";
    if (d.find("REAL") != std::string::npos || d.find("FLOA") != std::string::npos || d.find("DOUB") != std::string::npos)
        return "double precision";
    if (d.find("BOOL") != std::string::npos) return "boolean";
    return "bpchar COLLATE \"C\"";
}

// One cell in COPY's text format.
void appendCopyCell(std::string &out, const unsigned char *text, int len)
{
    // Backslash, tab, newline and carriage return are escaped as COPY's text format requires;
    // other bytes, including UTF-8, are copied raw.
    for (int i = 0; i < len; ++i) {
        char c = static_cast<char>(text[i]);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
}

void copyRows(Lite &lite, Pg &pg, const std::string &table, const std::string &target, size_t columns)
{
    sqlite3_stmt *st = nullptr;
    // SELECT * returns columns in table_info order, the order the CREATE TABLE was built from, so
    // COPY's positional columns line up.
    std::string sql = "SELECT * FROM \"" + table + "\"";
    if (sqlite3_prepare_v2(lite.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(lite.get())));
    // Finalizes the statement on every exit, including throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(st, sqlite3_finalize);
    {
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(pg.get(), ("COPY " + target + " FROM STDIN").c_str()), PQclear);
        // The connection must be in copy-in mode before any data is sent.
        if (PQresultStatus(r.get()) != PGRES_COPY_IN) throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(pg.get())));
    }
    std::string buf;
    // Sends the buffered lines; PQputCopyData returns 1 when the data is queued.
    auto flush = [&] {
        if (!buf.empty() && PQputCopyData(pg.get(), buf.data(), static_cast<int>(buf.size())) != 1)
            throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(pg.get())));
        buf.clear();
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (size_t i = 0; i < columns; ++i) {
            if (i) buf += '\t';
            int col = static_cast<int>(i);
            // SQLite NULL is written as \N, COPY's text marker for NULL; other values go through
            // their text form.
            if (sqlite3_column_type(st, col) == SQLITE_NULL) {
                buf += "\\N";
                continue;
            }
            const unsigned char *t = sqlite3_column_text(st, col);
            appendCopyCell(buf, t, sqlite3_column_bytes(st, col));
        }
        buf += '\n';
        // Flushes once the buffer passes 64 KiB, so memory stays bounded for large tables.
        if (buf.size() > (1 << 16)) flush();
    }
    flush();
    // Ends the copy. The server's verdict arrives as the next result, and the loop after it drains
    // any further results so the connection accepts new commands.
    if (PQputCopyEnd(pg.get(), nullptr) != 1) throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(pg.get())));
    std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQgetResult(pg.get()), PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) throw std::runtime_error("PostgreSQL: " + std::string(PQerrorMessage(pg.get())));
    while (PGresult *more = PQgetResult(pg.get())) PQclear(more);
}

} // namespace

void copyCompanyToPostgres(const std::string &sqlitePath, const PgProvisionOptions &o)
{
    // Both names are validated before any connection is made.
    if (!plainName(o.schema)) throw std::runtime_error("The schema \"" + o.schema + "\" must be lower-case letters, digits and '_'");
    if (!plainName(o.readerRole)) throw std::runtime_error("The reader role \"" + o.readerRole + "\" must be lower-case letters, digits and '_'");
    Lite lite(sqlitePath);
    Pg pg(o.adminConninfo);
    const std::string schema = quotePgIdent(o.schema);
    const std::string role = quotePgIdent(o.readerRole);

    // Everything up to COMMIT is one transaction; after a throw it is rolled back when ~Pg closes
    // the connection.
    pg.exec("BEGIN");
    // Provisionings running side by side (parallel tests) would otherwise
    // race on the role and the helper functions.
    pg.exec("SELECT pg_advisory_xact_lock(7265301)");
    // The role is created only when no role of that name exists; an existing role keeps its
    // attributes.
    if (pg.scalar("SELECT count(*) FROM pg_catalog.pg_roles WHERE rolname = " + literal(o.readerRole)) == "0")
        pg.exec("CREATE ROLE " + role + " LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT");
    const std::string db = quotePgIdent(pg.scalar("SELECT current_database()"));
    // Removes PUBLIC's rights to create objects and temporary tables in the database and in schema
    // public, and to call the listed backend-signalling and session advisory lock functions. The
    // reader role is later granted only USAGE and SELECT on the new schema.
    pg.exec("REVOKE CREATE, TEMPORARY ON DATABASE " + db + " FROM PUBLIC");
    pg.exec("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    pg.exec("REVOKE EXECUTE ON FUNCTION pg_catalog.pg_terminate_backend(integer, bigint), pg_catalog.pg_cancel_backend(integer),"
            " pg_catalog.pg_advisory_lock(bigint), pg_catalog.pg_advisory_lock(integer, integer),"
            " pg_catalog.pg_advisory_lock_shared(bigint), pg_catalog.pg_advisory_lock_shared(integer, integer),"
            " pg_catalog.pg_try_advisory_lock(bigint), pg_catalog.pg_try_advisory_lock(integer, integer),"
            " pg_catalog.pg_try_advisory_lock_shared(bigint), pg_catalog.pg_try_advisory_lock_shared(integer, integer)"
            " FROM PUBLIC");
    pg.exec(appserver::pgCompatSql());
    // Recreating the schema replaces any earlier copy along with all its objects.
    pg.exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    pg.exec("CREATE SCHEMA " + schema);

    // Tables in name order, skipping SQLite's internal ones.
    for (const auto &t : lite.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        const std::string &table = t[0];
        // Names are lower-cased before quoting, so PALMH becomes palmh and unquoted queries find
        // it.
        const std::string target = schema + "." + quotePgIdent(lower(table));
        auto cols = lite.rows("PRAGMA table_info(\"" + table + "\")"); // cid, name, type, notnull, default, pk
        std::string ddl = "CREATE TABLE " + target + " (";
        std::vector<std::pair<int, std::string>> pk;
        std::string comments;
        for (size_t i = 0; i < cols.size(); ++i) {
            const std::string &name = cols[i][1], &type = cols[i][2];
            ddl += (i ? ", " : "") + quotePgIdent(lower(name)) + " " + pgTypeOf(type);
            if (cols[i][3] == "1") ddl += " NOT NULL";
            // table_info's pk column is the 1-based position in the key, or 0; sorting restores
            // key order, e.g. PALMJ gives PRIMARY KEY (mj001, mj002).
            if (cols[i][5] != "0") pk.emplace_back(std::stoi(cols[i][5]), quotePgIdent(lower(name)));
            // Each column's comment keeps its SQLite name followed by its declared type, such as
            // 'ML002 VARCHAR(40)'.
            comments += "COMMENT ON COLUMN " + target + "." + quotePgIdent(lower(name)) + " IS " +
                        literal(type.empty() ? name : name + " " + type) + ";\n";
        }
        if (!pk.empty()) {
            std::sort(pk.begin(), pk.end());
            ddl += ", PRIMARY KEY (";
            for (size_t i = 0; i < pk.size(); ++i) ddl += (i ? ", " : "") + pk[i].second;
            ddl += ")";
        }
        pg.exec(ddl + ")");
        pg.exec(comments);
        // Rows are copied before the secondary indexes are created, so each index is built once
        // over the loaded data.
        copyRows(lite, pg, table, target, cols.size());
        for (const auto &idx : lite.rows("PRAGMA index_list(\"" + table + "\")")) { // seq, name, unique, origin, partial
            // Skips indexes behind the primary key, which is already declared, and partial
            // indexes.
            if (idx[3] == "pk" || idx[4] == "1") continue;
            std::string list;
            for (const auto &c : lite.rows("PRAGMA index_info(\"" + idx[1] + "\")")) // seqno, cid, name
                list += (list.empty() ? "" : ", ") + quotePgIdent(lower(c[2]));
            // An index with no named columns, such as one on expressions, is not copied.
            if (list.empty()) continue;
            // The index is named table_index in lower case, cut to 63 bytes: PALMH_MH013 on PALMH
            // becomes palmh_palmh_mh013.
            pg.exec(std::string(idx[2] == "1" ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    quotePgIdent(lower(table + "_" + idx[1]).substr(0, 63)) + " ON " + target + " (" + list + ")");
        }
        // Collects planner statistics for the loaded table.
        pg.exec("ANALYZE " + target);
    }
    pg.exec("GRANT USAGE ON SCHEMA " + schema + " TO " + role);
    // Covers the tables that exist at this point, which are all the copied ones.
    pg.exec("GRANT SELECT ON ALL TABLES IN SCHEMA " + schema + " TO " + role);
    pg.exec("COMMIT");
}

void dropPostgresSchema(const std::string &adminConninfo, const std::string &schema)
{
    // Runs outside any explicit transaction, so the drop commits at once.
    if (!plainName(schema)) throw std::runtime_error("The schema \"" + schema + "\" must be lower-case letters, digits and '_'");
    Pg pg(adminConninfo);
    pg.exec("DROP SCHEMA IF EXISTS " + quotePgIdent(schema) + " CASCADE");
}

std::string readerConninfo(const std::string &adminConninfo, const std::string &role)
{
    char *err = nullptr;
    // Parses either conninfo form; on failure err may hold a message, which is freed here.
    PQconninfoOption *opts = PQconninfoParse(adminConninfo.c_str(), &err);
    if (!opts) {
        PQfreemem(err);
        throw std::runtime_error("The PostgreSQL connection string is not valid");
    }
    // Conninfo value quoting: quotes and backslashes get a backslash, so it's becomes 'it\'s'.
    auto quoted = [](const std::string &v) {
        std::string out = "'";
        for (char c : v) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string out;
    // Keeps every option the admin string set except user and password, then names the role as
    // user. For example, host=db user=admin password=x dbname=hr yields host='db' and dbname='hr',
    // with user='reader' appended, and no password is carried over.
    for (PQconninfoOption *o = opts; o->keyword; ++o) {
        std::string k = o->keyword;
        if (!o->val || k == "user" || k == "password") continue;
        out += (out.empty() ? "" : " ") + k + "=" + quoted(o->val);
    }
    PQconninfoFree(opts);
    return out + (out.empty() ? "" : " ") + "user=" + quoted(role);
}

} // namespace hwt::demodb
