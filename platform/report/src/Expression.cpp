// Expression.cpp — compiling and evaluating texts and conditions.
#include "hwt/report/Expression.hpp"

#include <QRegularExpression>

namespace hwt::report {

// Resolves the text between brackets once, at compile time, so evaluation only indexes or looks
// up.
Reference compileReference(const QString &inner, const NameTable &names)
{
    const QString name = inner.trimmed();
    // The built-in names match exactly and case-sensitively after trimming.
    if (name == QLatin1String("Page#")) return {RefKind::PageNumber, {}, -1, -1};
    if (name == QLatin1String("TotalPages#")) return {RefKind::TotalPages, {}, -1, -1};
    if (name == QLatin1String("Date")) return {RefKind::Date, {}, -1, -1};
    if (name == QLatin1String("Time")) return {RefKind::Time, {}, -1, -1};
    // DataSet."Field" or DataSet.Field
    static const QRegularExpression field(QStringLiteral(R"re(^([^."\[\]]+)\.(?:"([^"]*)"|([^."\[\]]+))$)re"));
    const auto m = field.match(name);
    if (m.hasMatch()) {
        const QString fieldName = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        int ds = -1, f = -1;
        if (names.findField(m.captured(1).trimmed(), fieldName, ds, f))
            return {RefKind::Field, name, ds, f};
    }
    // Anything else, including a data set and field that findField does not know, becomes a
    // variable named by the whole trimmed text, such as "Orders.Missing".
    return {RefKind::Variable, name, -1, -1};
}

QString evaluateReference(const Reference &ref, const Scope &scope)
{
    switch (ref.kind) {
    case RefKind::Literal: return ref.text;
    case RefKind::Field: return scope.fieldValue(ref.dataSet, ref.field);
    case RefKind::Variable: return scope.variable(ref.text);
    case RefKind::PageNumber: return QString::number(scope.pageNumber());
    case RefKind::TotalPages: return QString::number(scope.totalPages());
    case RefKind::Date: return scope.date();
    case RefKind::Time: return scope.time();
    }
    // Reached only for a kind the switch does not list, giving an empty string.
    return {};
}

// Splits text into literal and reference parts: Total: [Orders."Sum"] EUR gives the literal
// "Total: ", a field reference and the literal " EUR".
CompiledText CompiledText::compile(const QString &text, const NameTable &names)
{
    CompiledText out;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // The closing bracket of a field reference may follow a quoted name
        // that itself holds brackets; quotes are honoured.
        qsizetype j = i + 1;
        bool quoted = false;
        // Quotes toggle the scan: in [Orders."a]b"] the first ] is inside quotes, so the reference
        // ends at the last one.
        while (j < text.size() && (quoted || text.at(j) != QLatin1Char(']'))) {
            if (text.at(j) == QLatin1Char('"'))
                quoted = !quoted;
            ++j;
        }
        // A bracket with no closing ] stays text: "a [b" compiles to the single literal "a [b".
        if (j >= text.size()) {
            literal += text.mid(i);
            break;
        }
        // The pending literal is flushed before the reference so the parts keep their order.
        if (!literal.isEmpty()) {
            out.parts_.push_back({RefKind::Literal, literal, -1, -1});
            literal.clear();
        }
        out.parts_.push_back(compileReference(text.mid(i + 1, j - i - 1), names));
        i = j + 1;
    }
    if (!literal.isEmpty())
        out.parts_.push_back({RefKind::Literal, literal, -1, -1});
    return out;
}

QString CompiledText::evaluate(const Scope &scope) const
{
    // A lone part is returned as is; with no parts the loop below yields an empty string.
    if (parts_.size() == 1)
        return evaluateReference(parts_[0], scope);
    QString s;
    for (const Reference &r : parts_)
        s += evaluateReference(r, scope);
    return s;
}

bool isTrue(const QString &value)
{
    const QString v = value.trimmed();
    // Only blank text, "0" and "false" in any case are false; "0.0", "no" and "-1" are all true.
    return !v.isEmpty() && v != QLatin1String("0") && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// Recursive descent over the condition grammar of Expression.hpp.
class ConditionParser {
public:
    // Holds references to the text and to the Condition it fills, so both must outlive parse;
    // nodes go into out_.nodes_ and the root index into out_.root_.
    ConditionParser(const QString &text, const NameTable &names, Condition &out) : s_(text), names_(names), out_(out) {}

    // Grammar from loosest to tightest: or, and, not, one comparison, +, operand. Blank text adds
    // no nodes and leaves root_ as it was; text left over after a full expression is an error.
    void parse()
    {
        skipBlanks();
        if (pos_ >= s_.size())
            return;
        out_.root_ = parseOr();
        skipBlanks();
        if (pos_ < s_.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(s_.mid(pos_)));
    }

private:
    using Op = Condition::Op;

    [[noreturn]] void fail(const QString &what)
    {
        // Every syntax error throws ReportError quoting the whole expression, so compile returns
        // either a complete tree or nothing.
        throw ReportError(QStringLiteral("Expression \"%1\": %2").arg(s_, what).toStdString());
    }
    void skipBlanks()
    {
        while (pos_ < s_.size() && s_.at(pos_).isSpace())
            ++pos_;
    }
    bool keyword(const char *word)
    {
        skipBlanks();
        const QLatin1String w(word);
        // Case-insensitive, and the word must end there: "OR" matches, but "order" does not match
        // "or" because a letter follows.
        if (s_.mid(pos_, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = pos_ + w.size();
        if (end < s_.size() && (s_.at(end).isLetterOrNumber() || s_.at(end) == QLatin1Char('_')))
            return false;
        pos_ = end;
        return true;
    }
    bool symbol(const char *sym)
    {
        skipBlanks();
        const QLatin1String w(sym);
        // Symbols match case-sensitively, with no boundary check.
        if (!s_.mid(pos_).startsWith(w))
            return false;
        pos_ += w.size();
        return true;
    }
    // Templates are files a user may edit by hand: nesting and length are
    // bounded, so evaluation never runs out of stack.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxNodes = 1000;
    // Counts one nesting level for its lifetime; parseNot and each parenthesis add a level, so
    // "(x)" costs two, and going past 64 fails.
    struct Nesting {
        explicit Nesting(ConditionParser &p) : p_(p)
        {
            if (++p_.depth_ > kMaxDepth)
                p_.fail(QStringLiteral("nested too deeply"));
        }
        ~Nesting() { --p_.depth_; }
        ConditionParser &p_;
    };

    int add(Op op, int lhs, int rhs, Reference ref = {})
    {
        // The operand calls run before add, so children always have lower indices than their
        // parent; Ref nodes use -1 for both children.
        if (out_.nodes_.size() >= kMaxNodes)
            fail(QStringLiteral("the expression is too long"));
        out_.nodes_.push_back({op, std::move(ref), lhs, rhs});
        return int(out_.nodes_.size()) - 1;
    }
    int parseOr()
    {
        int l = parseAnd();
        // The loops build left-leaning trees: "a or b or c" becomes Or(Or(a, b), c).
        while (keyword("or"))
            l = add(Op::Or, l, parseAnd());
        return l;
    }
    int parseAnd()
    {
        int l = parseNot();
        while (keyword("and"))
            l = add(Op::And, l, parseNot());
        return l;
    }
    int parseNot()
    {
        const Nesting nesting(*this);
        // Recursing lets "not not x" stack, each not counting toward the nesting limit.
        if (keyword("not"))
            return add(Op::Not, parseNot(), -1);
        return parseCompare();
    }
    int parseCompare()
    {
        int l = parseConcat();
        // Two-character operators come before "<", ">" and "=", so "<=" is not read as "<" then
        // "=". Only one comparison is taken: in "a = b = c" the rest "= c" is left over and parse
        // reports it.
        static const struct { const char *sym; Op op; } ops[] = {
            {"<>", Op::Ne}, {"<=", Op::Le}, {">=", Op::Ge}, {"=", Op::Eq}, {"<", Op::Lt}, {">", Op::Gt}};
        for (const auto &o : ops)
            if (symbol(o.sym))
                return add(o.op, l, parseConcat());
        return l;
    }
    int parseConcat()
    {
        int l = parsePrimary();
        // "+" joins texts, not numbers: 1 + 2 evaluates to "12".
        while (symbol("+"))
            l = add(Op::Concat, l, parsePrimary());
        return l;
    }
    int parsePrimary()
    {
        skipBlanks();
        if (pos_ >= s_.size())
            fail(QStringLiteral("an operand is missing at the end"));
        const QChar c = s_.at(pos_);
        if (c == QLatin1Char('(')) {
            const Nesting nesting(*this);
            ++pos_;
            const int n = parseOr();
            if (!symbol(")"))
                fail(QStringLiteral("a closing parenthesis is missing"));
            return n;
        }
        if (c == QLatin1Char('\'')) {
            // SQL-style: a doubled quote inside stands for one quote.
            QString lit;
            ++pos_;
            for (;;) {
                if (pos_ >= s_.size())
                    fail(QStringLiteral("a closing quote is missing"));
                // 'it''s' yields it's; a quote not followed by another ends the literal.
                if (s_.at(pos_) == QLatin1Char('\'')) {
                    if (pos_ + 1 < s_.size() && s_.at(pos_ + 1) == QLatin1Char('\'')) {
                        lit += QLatin1Char('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                lit += s_.at(pos_++);
            }
            return add(Op::Ref, -1, -1, {RefKind::Literal, lit, -1, -1});
        }
        if (c == QLatin1Char('[')) {
            qsizetype j = pos_ + 1;
            bool quoted = false;
            // The same quote-aware scan as CompiledText::compile; the inner text resolves through
            // compileReference.
            while (j < s_.size() && (quoted || s_.at(j) != QLatin1Char(']'))) {
                if (s_.at(j) == QLatin1Char('"'))
                    quoted = !quoted;
                ++j;
            }
            if (j >= s_.size())
                fail(QStringLiteral("a closing bracket is missing"));
            const QString inner = s_.mid(pos_ + 1, j - pos_ - 1);
            pos_ = j + 1;
            return add(Op::Ref, -1, -1, compileReference(inner, names_));
        }
        // A leading '-' or '.' starts a number, and digits and dots follow unchecked, so "-5" and
        // "1.2.3" both become literals and a lone "-" is the literal "-".
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            qsizetype j = pos_ + 1;
            while (j < s_.size() && (s_.at(j).isDigit() || s_.at(j) == QLatin1Char('.')))
                ++j;
            const QString lit = s_.mid(pos_, j - pos_);
            pos_ = j;
            return add(Op::Ref, -1, -1, {RefKind::Literal, lit, -1, -1});
        }
        // A bare reference: a name, optionally ."Field" or .Field.
        qsizetype j = pos_;
        bool quoted = false;
        // Quoted stretches may hold any character, so Orders."Unit price" is read as one operand,
        // and Page# keeps its '#'.
        while (j < s_.size()) {
            const QChar d = s_.at(j);
            if (d == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && !(d.isLetterOrNumber() || d == QLatin1Char('_') || d == QLatin1Char('#') || d == QLatin1Char('.')))
                break;
            ++j;
        }
        // A character that can start no operand, such as ")" or "*", is an error.
        if (j == pos_)
            fail(QStringLiteral("unexpected \"%1\"").arg(s_.mid(pos_)));
        const QString inner = s_.mid(pos_, j - pos_);
        pos_ = j;
        return add(Op::Ref, -1, -1, compileReference(inner, names_));
    }

    const QString &s_;
    const NameTable &names_;
    Condition &out_;
    qsizetype pos_ = 0;
    int depth_ = 0;
};

Condition Condition::compile(const QString &text, const NameTable &names)
{
    Condition c;
    // The parser fills c directly; on a throw nothing is returned.
    ConditionParser(text, names, c).parse();
    return c;
}

// Every Ref node in node order, literal nodes included.
std::vector<Reference> Condition::references() const
{
    std::vector<Reference> refs;
    for (const Node &n : nodes_)
        if (n.op == Op::Ref)
            refs.push_back(n.ref);
    return refs;
}

namespace {
// Numeric when both sides parse after trimming, so "10" is greater than "9" though it sorts before
// it as text; otherwise the untrimmed texts are compared case-sensitively by QString::compare.
int compareValues(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const double x = a.trimmed().toDouble(&okA);
    const double y = b.trimmed().toDouble(&okB);
    if (okA && okB)
        return x < y ? -1 : (x > y ? 1 : 0);
    return a.compare(b);
}
// "1" and "0" read back through isTrue as true and false.
QString boolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

QString Condition::eval(int node, const Scope &scope) const
{
    const Node &n = nodes_[size_t(node)];
    switch (n.op) {
    case Op::Ref: return evaluateReference(n.ref, scope);
    case Op::Not: return boolText(!isTrue(eval(n.lhs, scope)));
    // C++ && and || skip the right operand once the left one decides.
    case Op::And: return boolText(isTrue(eval(n.lhs, scope)) && isTrue(eval(n.rhs, scope)));
    case Op::Or: return boolText(isTrue(eval(n.lhs, scope)) || isTrue(eval(n.rhs, scope)));
    case Op::Concat: return eval(n.lhs, scope) + eval(n.rhs, scope);
    default: break;
    }
    // Only comparison ops get here; both sides are compared as numbers or as text.
    const int c = compareValues(eval(n.lhs, scope), eval(n.rhs, scope));
    switch (n.op) {
    case Op::Eq: return boolText(c == 0);
    case Op::Ne: return boolText(c != 0);
    case Op::Lt: return boolText(c < 0);
    case Op::Gt: return boolText(c > 0);
    case Op::Le: return boolText(c <= 0);
    case Op::Ge: return boolText(c >= 0);
    default: return {};
    }
}

QString Condition::value(const Scope &scope) const
{
    // A condition with no root has no value.
    return root_ < 0 ? QString() : eval(root_, scope);
}

bool Condition::test(const Scope &scope) const
{
    // A condition with no root passes every test.
    return root_ < 0 || isTrue(eval(root_, scope));
}

} // namespace hwt::report
