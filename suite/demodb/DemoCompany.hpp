// DemoCompany.hpp — a company database with plausible personnel data.
//
// Builds, from a seed and a size, the SQLite file of one company database
// (the tables the roster module reads, docs/company-database.md) and a
// users-and-rights database for the application server. The same seed,
// size and month give the same bytes of data on every machine: the numbers
// come from our own generator, not from the standard library's
// distributions, whose results differ between implementations.
//
// What the data exercises: a three-level department tree (A.MA010 names the
// parent B, B.MA006 names the grandparent C); employees with status Y, N and
// V (V with a leaving date); 0-3 PALMJ rows per employee with at most one
// that is not 'V', so the roster's scalar sub-select stays single-row; a
// schedule month in QEVTD for most employees with day codes padded with
// blanks, codes missing from QEVMK, empty days, and some TD001 values with
// trailing blanks; a shift table whose MK027 holds 'Y', 'T', 'N', 'F', ''.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hwt::demodb {

struct DemoOptions {
    std::string dir;          // created when missing
    std::string name = "DEMO"; // database name; the file is <dir>/<name>.sqlite
    int employees = 200;
    uint64_t seed = 1;
    std::string month;        // yyyymm; empty: the current month
};

struct DemoUser {
    std::string id;
    std::string name;
    bool active = true;
    bool design = false;
};

// Native places, exactly as the language files list them.
const std::vector<std::string> &nativePlaces();

// DDL of the company tables (text columns compare ignoring trailing blanks).
const char *companySchemaSql();

// Creates <dir>/<name>.sqlite (replacing it) and returns its path. Throws
// std::runtime_error with the reason on failure.
std::string makeDemoCompany(const DemoOptions &options);

// Creates a users-and-rights database at `path` (replacing it).
void makeRightsDatabase(const std::string &path, const std::vector<DemoUser> &users);

// The users of the demo: ADMIN (design), HR01 (no design), OLD01 (inactive).
std::vector<DemoUser> demoUsers();

// The current month as yyyymm, local time.
std::string currentMonth();

} // namespace hwt::demodb
