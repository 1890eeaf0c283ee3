// CriteriaRules.cpp — range order, personnel attribute states and lookup
// requests of the criteria page.
#include "CriteriaRules.hpp"

#include "Blanks.hpp"

namespace redo13 {

RangeOrder orderRange(const QString &begin, const QString &end)
{
    if (end.isEmpty()) return RangeOrder::Keep;
    // Ordinal comparison of UTF-16 code units: the code value order of the
    // codes, which are plain ASCII in the suite's tables.
    return QString::compare(begin, end, Qt::CaseSensitive) > 0 ? RangeOrder::Exchange : RangeOrder::Keep;
}

RangeTexts orderedRange(const QString &begin, const QString &end)
{
    if (orderRange(begin, end) == RangeOrder::Keep) return {begin, end};
    return {end, TrimBlanks(begin)};
}

std::optional<ProperState> properState(int item)
{
    switch (item) {
    case 0: return ProperState{true, false, true};
    case 1: return ProperState{true, false, false};
    case 2: return ProperState{true, false, true};
    case 3: return ProperState{false, true, false};
    default: return std::nullopt;
    }
}

namespace {

struct LookupSpec {
    const char *columns;     // code column first, name column second
    const char *table;
    const char *codeColumn;
    bool passesFieldText;
    const char *codeTitle;   // a language key when titlesAreKeys
    const char *nameTitle;
    bool titlesAreKeys;
};

const LookupSpec &specOf(Lookup lookup)
{
    static const LookupSpec unit{"MG001,MG002", "PALMG", "MG001", true, "MYID001", "MYID002", true};
    static const LookupSpec department{"MA001,MA002", "ADMMA", "MA001", false, "部门代码", "部门名称", false};
    static const LookupSpec employee{"MH001,MH002", "PALMH", "MH001", false, "职工工号", "职工姓名", false};
    static const LookupSpec jobTitle{"MD001,MD002", "PALMD", "MD001", true, "MYID011", "MYID011", true};
    switch (lookup) {
    case Lookup::EmployingUnit: return unit;
    case Lookup::Department: return department;
    case Lookup::Employee: return employee;
    case Lookup::JobTitle: return jobTitle;
    }
    return unit;
}

} // namespace

LookupRequest lookupRequest(Lookup lookup, const QString &db, const QString &fieldText,
                            const std::function<QString(const QString &)> &langText)
{
    const LookupSpec &spec = specOf(lookup);
    LookupRequest request;
    request.sql = QStringLiteral("select distinct TOP 10 ") + QLatin1String(spec.columns) + QStringLiteral(" FROM ") +
                  db + QStringLiteral(".dbo.") + QLatin1String(spec.table);
    request.codeColumn = QLatin1String(spec.codeColumn);
    if (spec.passesFieldText) request.currentText = TrimBlanks(fieldText);
    const QString codeTitle = QString::fromUtf8(spec.codeTitle);
    const QString nameTitle = QString::fromUtf8(spec.nameTitle);
    // The language texts are fetched at each click, so a changed language
    // file shows at the next one.
    request.codeTitle = spec.titlesAreKeys && langText ? langText(codeTitle) : codeTitle;
    request.nameTitle = spec.titlesAreKeys && langText ? langText(nameTitle) : nameTitle;
    return request;
}

std::optional<QString> lookupFieldText(const QString &picked)
{
    if (TrimBlanks(picked).isEmpty()) return std::nullopt;
    return picked;
}

} // namespace redo13
