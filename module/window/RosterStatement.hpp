// RosterStatement.hpp — the roster statement and the condition text, built
// from the window's criteria without the window.
//
// The generate button reads its controls into a RosterCriteria and hands it
// here; what comes back is the one SQL text that the application server
// runs and the condition text cEx that the printed report shows. Both are
// pure functions of their inputs, so every branch of the statement can be
// checked in a table without a window, a server or language files.
//
// Quoting: every value that ends up inside a string literal of the statement
// (typed values, list item texts, language texts, date digits) goes through
// SqlLiteral and has its single quotes doubled. A translation such as
// "Women's" or a typed "O'Brien" stays one literal and cannot end it early.
// cEx is shown, not run, and keeps the values as typed (trimmed).
#pragma once

#include "Blanks.hpp"

#include <QString>
#include <functional>

namespace redo13 {

// What the generation reads from the window, by control name.
struct RosterCriteria {
    int cmbProperIndex = 0;
    QString cmbProperText;
    int cmbOrderByIndex = 0;
    int cmbOKIndex = 0;
    bool cmbOKEnabled = true;
    int wcbMH006Index = -1;       // -1: no native place chosen
    QString wcbMH006Text;
    QString Edit2;                // job title code
    QString edtDeptb, edtDepte;   // department range
    QString ed1, ed2;             // employing-unit range
    QString edtUserNoB, edtUserNoE; // employee-number range
    QString meDate1, meDate2;     // entry dates, eight digits
    QString meDate3, meDate4;     // leaving dates, eight digits
    QString Label1Caption;        // "人員屬性:"
    QString GroupBox2Caption;     // "部門代號"
    QString GroupBox3Caption;     // "工號"
    QString GroupBox4Caption;     // "用人單位"
};

// Text of a language key (GetLangText in the module; a table in tests).
using LangTextLookup = std::function<QString(const QString &key)>;

// `value` as a SQL string literal: in single quotes, inner quotes doubled.
QString SqlLiteral(const QString &value);

// The whole roster statement: select list, joins, the WHERE part of the
// personnel attribute, the optional AND-terms in their fixed order and the
// ORDER BY. Language texts are fetched through `lang` while it is built.
QString BuildRosterStatement(const RosterCriteria &criteria, const LangTextLookup &lang,
                             const QString &dbName);

// The condition text: the personnel attribute, then the department,
// employing-unit and employee-number ranges that are not both empty.
QString BuildConditionText(const RosterCriteria &criteria);

} // namespace redo13
