// ScheduleFlags.hpp — today's schedule status of every roster row.
//
// The attendance schedule QEVTD holds one record per employee and month
// with a shift code for each day (TD003 = day 1 ... TD033 = day 31); the
// shift table QEVMK says per shift code (MK001) whether it is a working
// shift (MK027). The generation runs two steps around the roster query:
//
//   LoadScheduleMonth    before: loads the month and the shift table into
//                        cdsQEVTD and cdsTmp and turns every day code into
//                        the day flag "Y" or "N" (a code with no shift stays
//                        as loaded);
//   WriteScheduleStatus  after: writes into SI17 of every roster row
//                        whether the employee works today, does not, or has
//                        no schedule this month.
//
// Both steps take "today" and the server call from the caller, so tests fix
// the date and may answer the queries themselves. Every lookup goes through
// a client-data-set index (cdsTmp on MK001, cdsQEVTD on TD001;TD002): a
// company of 100,000 employees means 3.1 million day cells and 100,000
// roster rows, each one binary search.
//
// Failures (a query refused, a field missing) throw and end the step where
// it stands; what was loaded or written before stays.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/ClientDataSet.hpp"

#include <QDate>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace redo13 {

// Runs one statement on the application server and returns its data packet
// (GetMyDataSet with empty condition and order texts).
using DataSetQuery = std::function<hwt::Variant(const QString &sql)>;

// "yyyymm" of `date`: four-digit year, two-digit month.
QString MonthText(const QDate &date);

// Today's day column: "TD" and the day plus two, three digits (day 1 ->
// "TD003", day 31 -> "TD033").
QString DayColumnName(int dayOfMonth);

// MK027 as a truth value: true when its first character is T, t, Y or y.
bool ShiftFlagIsTrue(std::string_view mk027);

// The day flag of a shift: "Y" for a working shift, "N" otherwise.
inline std::string_view DayFlag(std::string_view mk027) { return ShiftFlagIsTrue(mk027) ? "Y" : "N"; }

// `text` without the characters up to and including the blank at both ends.
std::string_view TrimBlanksView(std::string_view text);

// Trims the listed fields ("A;B") of every record. Attached controls stay
// quiet while it runs and are enabled again afterwards unless they were
// disabled on entry. The cursor is left past the last record.
void TrimDataSetFields(hwt::remote::ClientDataSet &dataSet, const QString &fieldNames);

// The schedule step. `today` decides the month.
void LoadScheduleMonth(hwt::remote::ClientDataSet &cdsQEVTD, hwt::remote::ClientDataSet &cdsTmp,
                       const QString &dbName, const QDate &today, const DataSetQuery &query);

// The fixed text for an employee without a schedule record; it is not a
// language text.
inline constexpr const char *kNoScheduleText = "无排班";

// The three texts the status step writes.
struct ScheduleStatusTexts {
    std::string working;                     // today's flag is "Y" (MYID037)
    std::string notWorking;                  // any other flag, an empty day too (MYID038)
    std::string noSchedule = kNoScheduleText; // no schedule record this month
};

// The status step: the roster's cursor goes from the first row to the last
// and SI17 of each row is written. `today` decides the month and the day.
void WriteScheduleStatus(hwt::remote::ClientDataSet &roster, hwt::remote::ClientDataSet &cdsQEVTD,
                         const QDate &today, const ScheduleStatusTexts &texts);

} // namespace redo13
