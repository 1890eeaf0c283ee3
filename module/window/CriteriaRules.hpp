// CriteriaRules.hpp — the rules behind the criteria handlers of the window,
// as pure functions: the order of a begin/end pair, what the personnel
// attribute shows and enables, and what each lookup button hands the
// picker. The handlers in Criteria.cpp read the controls, call these and
// write the answer back, so every rule is checked by a table without a
// window or a picker.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace redo13 {

// The range check of a begin/end pair, run when the focus leaves its group.
// The texts are compared as they stand, untrimmed, character by character by
// code value (a text that is a proper beginning of the other is the
// smaller). Exchange when the begin text is greater and the end field holds
// something: the end text moves to the begin field unchanged and the begin
// text moves to the end field trimmed (of blanks and control characters,
// U+0000..U+0020, the way the suite trims; wider spaces belong to a value).
//
// A begin value with an empty end field is kept: the roster reads a lone
// begin as a lower bound, and exchanging would turn it into an upper one.
enum class RangeOrder { Keep, Exchange };
RangeOrder orderRange(const QString &begin, const QString &end);

struct RangeTexts {
    QString begin;
    QString end;
};
// The pair after the check.
RangeTexts orderedRange(const QString &begin, const QString &end);

// What an item of the personnel attribute list shows and enables: items 0
// to 2 select by entry date, item 3 by leaving date; items 1 and 3 have no
// status choice. Any other index changes nothing.
struct ProperState {
    bool entryDatesShown;
    bool leavingDatesShown;
    bool statusEnabled;
};
std::optional<ProperState> properState(int item);

// The lookup buttons of the window, by the field they fill.
enum class Lookup {
    EmployingUnit,  // ed1, ed2
    Department,     // edtDeptb, edtDepte
    Employee,       // edtUserNoB, edtUserNoE
    JobTitle,       // Edit2
};

struct LookupRequest {
    QString sql;
    QString codeColumn;
    QString currentText;
    QString codeTitle;
    QString nameTitle;
};

// The picker's arguments for a click on a lookup button. `db` is the company
// database; `fieldText` the text of the field the button fills (passed on,
// trimmed, only where the button offers the current value); `langText`
// answers the language keys of the titles that come from the language files.
LookupRequest lookupRequest(Lookup lookup, const QString &db, const QString &fieldText,
                            const std::function<QString(const QString &)> &langText);

// What a lookup's result does to its field: the result as returned when it
// holds more than blanks, else nothing (the field keeps its text).
std::optional<QString> lookupFieldText(const QString &picked);

} // namespace redo13
