// RosterJobSpec.hpp — a headless roster job as data: the criteria a user
// would set on the first page of the window and the files to write.
//
// A job arrives as [name, value] pairs of text (the keys of a job file's
// [Job] section). parseRosterJob checks them before any window exists, so a
// typing error in a key, a date or the outputs fails the job at once with a
// message that names it, and nothing is generated. List choices stay text
// here: whether "3" or "離職人員(離職日期)" names an item depends on the
// language files, which only the started window knows (resolveListChoice).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace redo13 {

struct RosterJobSpec {
    // Lists: an item index ("0") or an item's text. Unset: the start item.
    std::optional<QString> proper, orderBy, status, nativePlace;
    // Free-text fields, as a user types them (blanks kept; the roster query
    // trims them).
    std::optional<QString> unitFrom, unitTo, deptFrom, deptTo, employeeFrom, employeeTo, jobTitle;
    // Date fields: eight digits YYYYMMDD.
    std::optional<QString> entryFrom, entryTo, leaveFrom, leaveTo;
    // Files to write; empty: not requested. At least one is set.
    QString xlsx, pdf;
};

using JobPairs = std::vector<std::pair<QString, QString>>;

struct RosterJobParse {
    std::optional<RosterJobSpec> job;
    QString error; // set when job is empty
};

// Keys are matched without regard to case; an empty value counts as not
// given. Fails on an unknown or repeated key, a date that is not eight
// digits (a "-" or "/" between year, month and day is allowed), no output,
// or the same file for both outputs.
RosterJobParse parseRosterJob(const JobPairs &pairs);

// The eight digits of a job date, or nullopt. "20260131", "2026-01-31" and
// "2026/01/31" all give "20260131". Like the window's date fields, only
// digits are checked, not whether the day exists.
std::optional<QString> jobDateDigits(const QString &value);

// The item a list choice names among `items`: digits are an index, anything
// else must equal an item's text (blanks around it ignored). An int is the
// index; a QString is the reason it names none.
std::variant<int, QString> resolveListChoice(const QString &key, const QString &choice, const QStringList &items);

// The job keys in the order a job file documents them.
const QStringList &rosterJobKeys();

} // namespace redo13
