// Expression.hpp — the texts and conditions of a template.
//
// A text object holds literal text with references in square brackets:
//   [frxDBDataset1."SI0"]   a field of a registered data set, this row
//   [Page#] [TotalPages#]   page number and page count, known when painting
//   [Date] [Time]           when the report was prepared
//   [CompanyName]           any other name: asked of the value callback
// A bracket without its closing bracket is literal text.
//
// A condition (band or object visibility, group break) is a small
// expression: operands are references in brackets or bare
// (frxDBDataset1."SI3", Page#), 'quoted' texts and numbers; operators are
// + (joins texts), = <> < > <= >= (numeric when both sides are numbers,
// else by text), not, and, or, and parentheses. A condition is true when
// its value is a non-empty text other than "0" and "false".
//
// Both are compiled once per prepare against the registered data sets, so
// a field reference costs an index lookup per row and no name search.
#pragma once

#include "hwt/report/Report.hpp"

#include <QString>
#include <vector>

namespace hwt::report {

enum class RefKind { Literal, Field, Variable, PageNumber, TotalPages, Date, Time };

struct Reference {
    RefKind kind = RefKind::Literal;
    QString text;     // literal text, or the variable's name
    int dataSet = -1; // Field: index of the data set in the name table
    int field = -1;   // Field: index of the field in that data set
};

// How compile-time names map to indices.
class NameTable {
public:
    virtual ~NameTable() = default;
    // Finds `dataSet`."field"; false leaves the reference to the callback.
    virtual bool findField(const QString &dataSet, const QString &field, int &dataSetIndex, int &fieldIndex) const = 0;
};

// What a reference is worth at one place of the report.
class Scope {
public:
    virtual ~Scope() = default;
    virtual QString fieldValue(int dataSet, int field) const = 0;
    virtual QString variable(const QString &name) const = 0;
    virtual int pageNumber() const = 0; // 1-based
    virtual int totalPages() const = 0;
    virtual QString date() const = 0;
    virtual QString time() const = 0;
};

// Turns the text between brackets into a reference.
Reference compileReference(const QString &inner, const NameTable &names);
QString evaluateReference(const Reference &ref, const Scope &scope);

class CompiledText {
public:
    static CompiledText compile(const QString &text, const NameTable &names);
    QString evaluate(const Scope &scope) const;
    const std::vector<Reference> &parts() const { return parts_; }
    bool isLiteral() const { return parts_.size() <= 1 && (parts_.empty() || parts_[0].kind == RefKind::Literal); }

private:
    std::vector<Reference> parts_;
};

class Condition {
public:
    // Throws ReportError for a malformed expression.
    static Condition compile(const QString &text, const NameTable &names);
    bool isEmpty() const { return nodes_.empty(); }
    QString value(const Scope &scope) const;
    bool test(const Scope &scope) const; // an empty condition is true
    // References the condition reads, for collecting variable names.
    std::vector<Reference> references() const;

private:
    enum class Op { Ref, Not, And, Or, Eq, Ne, Lt, Gt, Le, Ge, Concat };
    struct Node {
        Op op;
        Reference ref;
        int lhs = -1, rhs = -1;
    };
    QString eval(int node, const Scope &scope) const;
    friend class ConditionParser;
    std::vector<Node> nodes_;
    int root_ = -1;
};

bool isTrue(const QString &value);

} // namespace hwt::report
