// RightsStore.cpp — lookups in the users-and-rights database.
#include "RightsStore.hpp"

#include "ServerConfig.hpp"

#include <sqlite3.h>

namespace hwt::appserver {

// The ids use COLLATE RTRIM, so "U1 " and "U1" are one primary key and match each other in
// lookups. A rights row given only its two ids grants query, print and export ('Y') and nothing
// else. This file returns the text and never runs it, since the constructor opens the file
// read-only.
const char *RightsStore::schemaSql()
{
    return "CREATE TABLE IF NOT EXISTS users(user_id TEXT PRIMARY KEY COLLATE RTRIM, user_name TEXT NOT NULL DEFAULT '',"
           " active TEXT NOT NULL DEFAULT 'Y');"
           "CREATE TABLE IF NOT EXISTS program_rights(user_id TEXT NOT NULL COLLATE RTRIM,"
           " program_id TEXT NOT NULL COLLATE RTRIM,"
           " design TEXT NOT NULL DEFAULT 'N', query TEXT NOT NULL DEFAULT 'Y', add_rec TEXT NOT NULL DEFAULT 'N',"
           " edit_rec TEXT NOT NULL DEFAULT 'N', delete_rec TEXT NOT NULL DEFAULT 'N', print TEXT NOT NULL DEFAULT 'Y',"
           " export TEXT NOT NULL DEFAULT 'Y', confirm TEXT NOT NULL DEFAULT 'N', unconfirm TEXT NOT NULL DEFAULT 'N',"
           " PRIMARY KEY(user_id, program_id));";
}

RightsStore::RightsStore(const std::string &path)
{
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message comes from that
    // handle when there is one and from the result code otherwise. Nulling db_ after the close
    // leaves the destructor closing a null handle, which SQLite ignores.
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ConfigError("Cannot open the rights database " + path + ": " + msg);
    }
    // With LIMIT 0 no rows come back, but the statements still fail when a table or any named
    // column is missing. A file with the wrong layout is therefore refused at start instead of on
    // the first call.
    rc = sqlite3_exec(db_, "SELECT user_id, user_name, active FROM users LIMIT 0;"
                           "SELECT design, query, add_rec, edit_rec, delete_rec, print, export, confirm, unconfirm"
                           " FROM program_rights LIMIT 0", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        throw ConfigError("The rights database " + path + " lacks its tables: " + msg);
    }
}

RightsStore::~RightsStore() { sqlite3_close(db_); }

bool RightsStore::activeUser(const std::string &userId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT active FROM users WHERE user_id = ?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, userId.data(), static_cast<int>(userId.size()), SQLITE_TRANSIENT);
    bool ok = false;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char *a = sqlite3_column_text(st, 0);
        // Only the first character counts, so 'Y', 'y' and "Yes" are active. NULL, an empty value
        // or 'N' are not, and an unknown user gives no row, so the result is false.
        ok = a && (a[0] == 'Y' || a[0] == 'y');
    }
    sqlite3_finalize(st);
    return ok;
}

std::optional<std::vector<std::string>> RightsStore::programLevel(const std::string &userId, const std::string &programId)
{
    // activeUser takes mutex_ itself and releases it before returning. The lock is taken only
    // after that call because std::mutex is not recursive.
    if (!activeUser(userId)) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_stmt *st = nullptr;
    // "program_id = '*'" is 0 for the program's own row and 1 for the wildcard, so LIMIT 1 prefers
    // the own row. Example: with rows (U1, SALES) and (U1, *), asking SALES gives the SALES row
    // and asking STOCK gives the '*' row.
    sqlite3_prepare_v2(db_,
                       "SELECT design, query, add_rec, edit_rec, delete_rec, print, export, confirm, unconfirm"
                       " FROM program_rights WHERE user_id = ?1 AND program_id IN (?2, '*')"
                       " ORDER BY program_id = '*' LIMIT 1",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, userId.data(), static_cast<int>(userId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, programId.data(), static_cast<int>(programId.size()), SQLITE_TRANSIENT);
    // An active user with neither row gets nine "N", and a NULL column also reads as "N".
    std::vector<std::string> flags(9, "N");
    if (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < 9; ++i) {
            const unsigned char *t = sqlite3_column_text(st, i);
            flags[static_cast<size_t>(i)] = t ? reinterpret_cast<const char *>(t) : "N";
        }
    }
    sqlite3_finalize(st);
    return flags;
}

} // namespace hwt::appserver
