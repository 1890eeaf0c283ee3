// ScheduleFlags.cpp — the schedule step, the status step and the field trim.
//
// Cost: the schedule step touches every day cell of the month (31 per
// employee, 3.1 million for 100,000 employees) and the status step every
// roster row, so both fetch their Field handles and build their key vectors
// once, before the walk, and reuse them: inside the loops there is one
// findKey per cell or row and no lookup of a field by name. The day flag of
// each shift is read once per generation, by its place in the shift index,
// rather than once per cell. Shift codes and employee numbers are short
// (they fit a string's inline buffer), so reading them as std::string
// allocates nothing.
//
// The day columns are found by name (TD003 .. TD033). In the table as the
// suite defines it they are the 31 columns from position 9 on; finding them
// by name converts exactly the columns the status step reads later, even
// where a database orders the table's columns differently.
#include "ScheduleFlags.hpp"

#include <vector>

namespace redo13 {

using hwt::remote::ClientDataSet;
using hwt::remote::Field;

QString MonthText(const QDate &date)
{
    return QStringLiteral("%1%2")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'));
}

QString DayColumnName(int dayOfMonth)
{
    // Day 1 is the third day column (TD001 and TD002 are the employee and
    // the month), so the day number plus two names it.
    return QStringLiteral("TD%1").arg(dayOfMonth + 2, 3, 10, QLatin1Char('0'));
}

bool ShiftFlagIsTrue(std::string_view mk027)
{
    if (mk027.empty())
        return false;
    const char c = mk027.front();
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string_view TrimBlanksView(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

namespace {

void TrimBlanksInPlace(std::string &text)
{
    const std::string_view t = TrimBlanksView(text);
    if (t.size() == text.size())
        return;
    const size_t begin = static_cast<size_t>(t.data() - text.data());
    text.erase(begin + t.size());
    text.erase(0, begin);
}

// Keeps attached controls quiet for a scope, and wakes them again only when
// this scope was the one that silenced them, also when the scope is left by
// a failure.
class ControlsDisabled {
public:
    explicit ControlsDisabled(ClientDataSet &set) : set_(set), owner_(!set.controlsDisabled())
    {
        if (owner_)
            set_.disableControls();
    }
    ~ControlsDisabled()
    {
        if (owner_)
            set_.enableControls();
    }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    ClientDataSet &set_;
    bool owner_;
};

void LoadInto(ClientDataSet &set, const QString &sql, const char *indexFields, const DataSetQuery &query)
{
    set.close();
    const hwt::Variant packet = query(sql);
    set.appendData(packet, true);
    set.setIndexFieldNames(indexFields);
    TrimDataSetFields(set, QString::fromLatin1(indexFields));
}

} // namespace

void TrimDataSetFields(ClientDataSet &dataSet, const QString &fieldNames)
{
    std::vector<Field> fields;
    for (const QString &name : fieldNames.split(u';', Qt::SkipEmptyParts))
        fields.push_back(dataSet.fieldByName(name.toStdString()));

    ControlsDisabled quiet(dataSet);
    std::vector<std::string> trimmed(fields.size());
    for (dataSet.first(); !dataSet.eof(); dataSet.next()) {
        // A record whose fields are already trimmed is left alone: editing
        // it would write back the same texts.
        bool changed = false;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string text = fields[i].asString();
            const std::string_view t = TrimBlanksView(text);
            changed = changed || t.size() != text.size();
            trimmed[i].assign(t);
        }
        if (!changed)
            continue;
        dataSet.edit();
        for (size_t i = 0; i < fields.size(); ++i)
            fields[i].setAsString(trimmed[i]);
        dataSet.post();
    }
}

void LoadScheduleMonth(ClientDataSet &cdsQEVTD, ClientDataSet &cdsTmp, const QString &dbName,
                       const QDate &today, const DataSetQuery &query)
{
    const QString month = MonthText(today);
    LoadInto(cdsQEVTD,
             QStringLiteral("select * from ") + dbName + QStringLiteral(".dbo.QEVTD WHERE TD002='") + month
                 + QStringLiteral("'"),
             "TD001;TD002", query);
    LoadInto(cdsTmp, QStringLiteral("select * from ") + dbName + QStringLiteral(".dbo.QEVMK "), "MK001", query);

    std::vector<Field> days;
    days.reserve(31);
    for (int day = 1; day <= 31; ++day)
        days.push_back(cdsQEVTD.fieldByName(DayColumnName(day).toStdString()));
    Field mk027 = cdsTmp.fieldByName("MK027");

    // The day flag of every shift by its place in cdsTmp's index, read once:
    // a day cell then costs one findKey and no read of MK027. findKey leaves
    // the cursor on the found shift's place in the same index order.
    std::vector<std::string_view> flagAt;
    flagAt.reserve(static_cast<size_t>(cdsTmp.recordCount()));
    for (cdsTmp.first(); !cdsTmp.eof(); cdsTmp.next())
        flagAt.push_back(DayFlag(mk027.asString()));

    std::vector<std::string> key(1);
    for (cdsQEVTD.first(); !cdsQEVTD.eof(); cdsQEVTD.next()) {
        cdsQEVTD.edit();
        for (Field &day : days) {
            key[0] = day.asString();
            TrimBlanksInPlace(key[0]);
            // A code that names no shift keeps its text as loaded; the
            // status step then counts the day as not scheduled.
            if (!cdsTmp.findKey(key))
                continue;
            const size_t at = static_cast<size_t>(cdsTmp.recNo() - 1);
            day.setAsString(at < flagAt.size() ? flagAt[at] : DayFlag(mk027.asString()));
        }
        cdsQEVTD.post();
    }
}

void WriteScheduleStatus(ClientDataSet &roster, ClientDataSet &cdsQEVTD, const QDate &today,
                         const ScheduleStatusTexts &texts)
{
    std::vector<std::string> key{std::string(), MonthText(today).toStdString()};
    Field todayFlag = cdsQEVTD.fieldByName(DayColumnName(today.day()).toStdString());

    roster.setReadOnly(false);
    Field employee = roster.field(0);
    Field si17 = roster.fieldByName("SI17");
    // The server may deliver SI17 read-only (it is a copy of MH001); every
    // row writes it, the rows without a schedule as well.
    si17.setReadOnly(false);

    for (roster.first(); !roster.eof(); roster.next()) {
        roster.edit();
        key[0] = employee.asString();
        TrimBlanksInPlace(key[0]);
        if (cdsQEVTD.findKey(key))
            si17.setAsString(todayFlag.asString() == "Y" ? texts.working : texts.notWorking);
        else
            si17.setAsString(texts.noSchedule);
        roster.post();
    }
}

} // namespace redo13
