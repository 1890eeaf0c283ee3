// Texts and conditions: references, unresolved names, operators.
#include "hwt/report/Expression.hpp"

#include <QHash>
#include <gtest/gtest.h>

using namespace hwt::report;

namespace {

// Finds only fields SI0 (index 0) and SI3 (index 1) of frxDBDataset1 and sets d to 0. Any other
// data set or field is not found.
class Names : public NameTable {
public:
    bool findField(const QString &ds, const QString &field, int &d, int &f) const override
    {
        if (ds != QLatin1String("frxDBDataset1"))
            return false;
        const QStringList fields{QStringLiteral("SI0"), QStringLiteral("SI3")};
        f = int(fields.indexOf(field));
        d = 0;
        return f >= 0;
    }
};

// Field 0 reads E01 and every other field reads D1. A variable missing from the table comes back
// as its name in brackets, so unknown names print as written.
class Values : public Scope {
public:
    QString fieldValue(int, int field) const override { return field == 0 ? QStringLiteral("E01") : QStringLiteral("D1"); }
    QString variable(const QString &name) const override
    {
        static const QHash<QString, QString> vars{{QStringLiteral("exp2"), QStringLiteral("Y")},
                                                  {QStringLiteral("n"), QStringLiteral("10")}};
        return vars.value(name, QLatin1Char('[') + name + QLatin1Char(']'));
    }
    int pageNumber() const override { return 3; }
    int totalPages() const override { return 12; }
    QString date() const override { return QStringLiteral("2026/12/15"); }
    QString time() const override { return QStringLiteral("10:00:00"); }
};

} // namespace

// Every reference is replaced with its value. An unknown name and an unclosed bracket stay as
// written, and text without references, including empty text, is returned unchanged.
TEST(Expression, TextsReplaceEveryReference)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"No [frxDBDataset1.\"SI0\"]", "No E01"},
        {"[frxDBDataset1.SI3]/[frxDBDataset1.\"SI0\"]", "D1/E01"},
        {"Page [Page#] of [TotalPages#]", "Page 3 of 12"},
        {"[Date] [Time]", "2026/12/15 10:00:00"},
        {"[exp2][unknown]", "Y[unknown]"},
        // A field the data set lacks goes to the variables like any name.
        {"[frxDBDataset1.\"SI99\"]", "[frxDBDataset1.\"SI99\"]"},
        {"a [ b", "a [ b"},
        {"plain", "plain"},
        {"", ""},
    };
    const Names names;
    const Values values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CompiledText::compile(QString::fromUtf8(c.text), names).evaluate(values), QString::fromUtf8(c.expected));
    }
}

// An empty condition is true. When both sides read as numbers the comparison is numeric, otherwise
// it compares text. Doubled quotes inside a literal stand for one quote.
TEST(Expression, ConditionsCompareTextsAndNumbers)
{
    const struct {
        const char *condition;
        bool expected;
    } cases[] = {
        {"", true},
        {"[exp2] = 'Y'", true},
        {"[exp2] = 'N'", false},
        {"exp2 <> 'N'", true},
        {"[frxDBDataset1.\"SI3\"] = 'D1' and [Page#] > 2", true},
        {"[Page#] >= 4 or not [exp2] = 'Y'", false},
        {"[n] > 9", true},       // numeric: 10 > 9
        {"'10' < '9'", false},   // both numbers, so numeric too
        {"'abc' < 'abd'", true},
        {"[frxDBDataset1.\"SI0\"] + '-' + [exp2] = 'E01-Y'", true},
        {"(1 = 2) or (2 = 2)", true},
        {"'it''s' = 'it''s'", true},
        {"[missing]", true}, // unresolved names print as themselves: not blank
        {"0", false},
    };
    const Names names;
    const Values values;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition);
        EXPECT_EQ(Condition::compile(QString::fromUtf8(c.condition), names).test(values), c.expected);
    }
}

// Each bad condition must throw ReportError at compile time. The cases are an incomplete
// comparison, unclosed quotes, parentheses and brackets, a stray closing parenthesis, a missing
// left operand, 500 nested parentheses, 500 nots, and 2001 literals joined by +.
TEST(Expression, MalformedConditionsAreErrors)
{
    const Names names;
    const QString deep = QString(500, QLatin1Char('(')) + QStringLiteral("1") + QString(500, QLatin1Char(')'));
    const QString negations = QStringLiteral("not ").repeated(500) + QStringLiteral("1");
    QStringList long_{QStringLiteral("'a'")};
    for (int i = 0; i < 2000; ++i)
        long_ << QStringLiteral("'a'");
    for (const QString &bad : {QStringLiteral("[exp2] ="), QStringLiteral("'open"), QStringLiteral("(1 = 1"), QStringLiteral("[exp2"),
                               QStringLiteral("1 = 1 )"), QStringLiteral("= 3"), deep, negations, long_.join(QLatin1Char('+'))}) {
        // Only the first 40 characters go into the trace, because the long cases run to thousands.
        SCOPED_TRACE(bad.left(40).toStdString());
        EXPECT_THROW(Condition::compile(bad, names), ReportError);
    }
}
