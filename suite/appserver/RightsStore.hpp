// RightsStore.hpp — users and their rights on programs, from an SQLite file.
//
// Schema (docs/protocol.md shows it with an example):
//
//   users(user_id TEXT PRIMARY KEY, user_name TEXT, active TEXT)   -- active 'Y'/'N'
//   program_rights(user_id TEXT, program_id TEXT,
//                  design, query, add_rec, edit_rec, delete_rec,
//                  print, export, confirm, unconfirm)             -- each 'Y'/'N'
//
// A program_id of '*' holds a user's rights on every program without a row
// of its own. The nine flags, in that order, are the reply of
// GetUserProgramLevel; index 0 ("Y" grants design) is what the module reads.
// User IDs compare ignoring trailing blanks, as codes do in the suite.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace hwt::appserver {

class RightsStore {
public:
    // Opens read-only; throws ConfigError when the file or its tables are missing.
    explicit RightsStore(const std::string &path);
    ~RightsStore();
    RightsStore(const RightsStore &) = delete;
    RightsStore &operator=(const RightsStore &) = delete;

    // True when the user exists and is active.
    bool activeUser(const std::string &userId);
    // The nine flags for a program; empty when the user is unknown or inactive.
    std::optional<std::vector<std::string>> programLevel(const std::string &userId, const std::string &programId);

    static const char *schemaSql();

private:
    std::mutex mutex_;
    sqlite3 *db_ = nullptr;
};

} // namespace hwt::appserver
