// RosterJobSpec.cpp — checking a headless roster job before it runs.
#include "RosterJobSpec.hpp"

#include <QSet>

namespace redo13 {

namespace {

using Field = std::optional<QString> RosterJobSpec::*;

// One row of the key table: the spelling used in messages, the member it fills, and whether the
// value must pass jobDateDigits. A null member marks Xlsx or Pdf, which go to the plain QString
// outputs instead.
struct KeyField {
    const char *key;
    Field field; // nullptr: an output path
    bool date;
};

// The order here is the order of the window's page, and of the README.
const KeyField kKeys[] = {
    {"Proper", &RosterJobSpec::proper, false},
    {"OrderBy", &RosterJobSpec::orderBy, false},
    {"Status", &RosterJobSpec::status, false},
    {"UnitFrom", &RosterJobSpec::unitFrom, false},
    {"UnitTo", &RosterJobSpec::unitTo, false},
    {"DeptFrom", &RosterJobSpec::deptFrom, false},
    {"DeptTo", &RosterJobSpec::deptTo, false},
    {"EntryFrom", &RosterJobSpec::entryFrom, true},
    {"EntryTo", &RosterJobSpec::entryTo, true},
    {"EmployeeFrom", &RosterJobSpec::employeeFrom, false},
    {"EmployeeTo", &RosterJobSpec::employeeTo, false},
    {"LeaveFrom", &RosterJobSpec::leaveFrom, true},
    {"LeaveTo", &RosterJobSpec::leaveTo, true},
    {"NativePlace", &RosterJobSpec::nativePlace, false},
    {"JobTitle", &RosterJobSpec::jobTitle, false},
    {"Xlsx", nullptr, false},
    {"Pdf", nullptr, false},
};

// True only for a non-empty run of ASCII 0 to 9. An empty text is not digits, so jobDateDigits and
// resolveListChoice never take "" as a date or an index.
bool allDigits(const QString &text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

const QStringList &rosterJobKeys()
{
    // Built once, on the first call, from kKeys, so the list and its order always follow the
    // table.
    static const QStringList keys = [] {
        QStringList list;
        for (const KeyField &k : kKeys) list << QLatin1String(k.key);
        return list;
    }();
    return keys;
}

std::optional<QString> jobDateDigits(const QString &value)
{
    const QString text = value.trimmed();
    if (text.size() == 8 && allDigits(text)) return text;
    // Year, month and day with one separator kind between them.
    if (text.size() == 10 && (text[4] == QLatin1Char('-') || text[4] == QLatin1Char('/')) && text[7] == text[4]) {
        // For "2026-01-31": left(4) gives "2026", mid(5,2) gives "01" and mid(8,2) gives "31", so
        // digits is "20260131". The digit check then rejects a letter in any of the three parts.
        const QString digits = text.left(4) + text.mid(5, 2) + text.mid(8, 2);
        if (allDigits(digits)) return digits;
    }
    return std::nullopt;
}

RosterJobParse parseRosterJob(const JobPairs &pairs)
{
    RosterJobSpec job;
    QSet<QString> seen;
    for (const auto &[rawKey, value] : pairs) {
        const QString key = rawKey.trimmed();
        const KeyField *match = nullptr;
        for (const KeyField &k : kKeys)
            if (key.compare(QLatin1String(k.key), Qt::CaseInsensitive) == 0) match = &k;
        if (!match)
            return {std::nullopt, QStringLiteral("unknown job key \"%1\"; the keys are %2")
                                      .arg(key, rosterJobKeys().join(QStringLiteral(", ")))};
        // The table's spelling, not the typed one, so "pdf" and "PDF" both count as Pdf for the
        // repeat check and in messages.
        const QString name = QLatin1String(match->key);
        if (seen.contains(name)) return {std::nullopt, QStringLiteral("the job gives %1 twice").arg(name)};
        seen.insert(name);
        // An empty value keeps what the window starts with.
        if (value.trimmed().isEmpty()) continue;

        // Outputs are stored trimmed, while list and free-text values at the last branch keep
        // their blanks as given.
        if (!match->field) {
            (name == QLatin1String("Xlsx") ? job.xlsx : job.pdf) = value.trimmed();
        } else if (match->date) {
            const auto digits = jobDateDigits(value);
            if (!digits)
                return {std::nullopt,
                        QStringLiteral("%1 \"%2\" is not a date of eight digits YYYYMMDD").arg(name, value)};
            // The stored date is the eight digits, whichever separator was typed.
            job.*match->field = *digits;
        } else {
            job.*match->field = value;
        }
    }
    // Checked only after the loop, because either output may come in any pair or not at all.
    if (job.xlsx.isEmpty() && job.pdf.isEmpty())
        return {std::nullopt, QStringLiteral("the job asks for no file: give Xlsx, Pdf or both")};
    // Both empty has already failed, so equal here means the same non-empty path.
    if (job.xlsx == job.pdf)
        return {std::nullopt, QStringLiteral("Xlsx and Pdf name the same file %1").arg(job.xlsx)};
    return {job, QString()};
}

std::variant<int, QString> resolveListChoice(const QString &key, const QString &choice, const QStringList &items)
{
    const QString wanted = choice.trimmed();
    if (allDigits(wanted)) {
        bool ok = false;
        const int index = wanted.toInt(&ok);
        // allDigits rules out a sign, so index is never negative. ok is false when the digits
        // overflow an int, which leads to the message below. With three items, "3" fails with "0
        // to 2".
        if (ok && index < items.size()) return index;
        return QStringLiteral("%1 %2 names no item; the list has %3 items, 0 to %4: %5")
            .arg(key, wanted, QString::number(items.size()), QString::number(items.size() - 1),
                 items.join(QStringLiteral(", ")));
    }
    // Reached for any choice that holds a non-digit. A blank choice trims to empty and so matches
    // only an item whose text is blank.
    for (int i = 0; i < items.size(); ++i)
        if (items[i].trimmed() == wanted) return i;
    return QStringLiteral("%1 \"%2\" is not an item of the list: %3").arg(key, wanted, items.join(QStringLiteral(", ")));
}

} // namespace redo13
