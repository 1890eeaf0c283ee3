// RosterStatement.cpp — the roster statement and the condition text.
//
// The select list is written piece by piece in the order the server's
// result columns must have: the report, the export and the schedule status
// read the roster by alias and by position (SI0 first), so a piece moved or
// retyped here moves a column everywhere else. The double blanks inside
// "ELSE ''  end" and "OR  (MH017" are part of the statement as the suite has
// always sent it and are kept.
//
// Ranges: a range with only one end filled is closed by a constant of the
// column's code width (five characters for departments and employing units,
// six for employee numbers), so that "from X" and "up to Y" stay BETWEEN
// terms of the same shape as a full range.
#include "RosterStatement.hpp"

namespace redo13 {

QString SqlLiteral(const QString &value)
{
    QString literal;
    literal.reserve(value.size() + 2);
    literal += u'\'';
    for (QChar c : value) {
        literal += c;
        if (c == u'\'')
            literal += u'\'';
    }
    literal += u'\'';
    return literal;
}

namespace {

// A language text placed between the quotes of a literal that the statement
// pieces open and close themselves.
QString Inner(const LangTextLookup &lang, const char *key)
{
    QString text = lang ? lang(QString::fromLatin1(key)) : QString();
    return text.replace(u'\'', QStringLiteral("''"));
}

// Digits of a date field between quotes that the pieces open and close; the
// mask admits digits only, the doubling keeps the statement whole even if a
// caller hands something else.
QString InnerText(QString text)
{
    return text.replace(u'\'', QStringLiteral("''"));
}

void AppendSelectAndJoins(QString &sql, const LangTextLookup &lang, const QString &db)
{
    sql += QStringLiteral("SELECT MH001 AS SI0,MH002 AS SI1,CASE WHEN MH003='M'");
    sql += QStringLiteral(" THEN '") + Inner(lang, "MYID003") + QStringLiteral("' ELSE '")
           + Inner(lang, "MYID004") + QStringLiteral("' END AS SI2");
    sql += QStringLiteral(",MH004 AS SI8,MH005 AS SI9,MH006 AS SI5,MH007 AS SI11");
    sql += QStringLiteral(",A.MA002 AS SI3,MD002 AS SI4,MB002 AS SI7,MH015 AS SI10");
    sql += QStringLiteral(",MH011 AS SI6,MH018 AS SI19,MH022 AS SI12,MG002 AS SI13");
    sql += QStringLiteral(",case MH032 WHEN 'N' then '") + Inner(lang, "MYID030")
           + QStringLiteral("' else '") + Inner(lang, "MYID031") + QStringLiteral("' end as SI14");
    sql += QStringLiteral(",case MH033 WHEN 'T' then '") + Inner(lang, "MYID032")
           + QStringLiteral("' when 'D' then '") + Inner(lang, "MYID033")
           + QStringLiteral("' else '") + Inner(lang, "MYID034") + QStringLiteral("' end as SI15");
    // SI16 reads MH032 again, like SI14, only with other texts.
    sql += QStringLiteral(",case MH032 WHEN 'N' then '") + Inner(lang, "MYID035")
           + QStringLiteral("' else '") + Inner(lang, "MYID036") + QStringLiteral("' end as SI16");
    // SI17 carries the employee number until the schedule status replaces it.
    sql += QStringLiteral(",MH001 as SI17,MH028 AS SI20");
    sql += QStringLiteral(",case MJ005 when '1' then '") + Inner(lang, "MYID043")
           + QStringLiteral("' when '2' then '") + Inner(lang, "MYID044")
           + QStringLiteral("' when '4' then '") + Inner(lang, "MYID045")
           + QStringLiteral("' WHEN '5' THEN '") + Inner(lang, "MYID046")
           + QStringLiteral("' ELSE ''  end AS SI21,MJ006 AS SI22");
    sql += QStringLiteral(",B.MA002 AS SI18,C.MA002 AS SI23");
    sql += QStringLiteral(",ISNULL((SELECT MJ005 FROM ") + db
           + QStringLiteral(".dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II");
    sql += QStringLiteral(",MH035 as SI24");
    sql += QStringLiteral(" FROM ") + db + QStringLiteral(".dbo.PALMH ");
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.ADMMA A ON A.MA001=MH013 ");
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.ADMMA B ON B.MA001=A.MA010 ");
    // C hangs on B.MA006, the unit above the department's parent.
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.ADMMA C ON C.MA001=B.MA006 ");
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.PALMD ON MD001=MH014 ");
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.PALMB ON MB001=MH009 ");
    sql += QStringLiteral(" LEFT JOIN ") + db + QStringLiteral(".dbo.PALMG ON MG001=MH029 ");
    sql += QStringLiteral(" left join ") + db + QStringLiteral(".dbo.PALMJ ON MJ001=MH001 ");
}

void AppendWhere(QString &sql, const RosterCriteria &c)
{
    const QString d1 = InnerText(c.meDate1), d2 = InnerText(c.meDate2);
    switch (c.cmbProperIndex) {
    case 0:
        sql += QStringLiteral(" WHERE (MH011 BETWEEN '") + d1 + QStringLiteral("' AND '") + d2
               + QStringLiteral("')");
        sql += QStringLiteral(" and (MH017='Y' OR  (MH017='V' AND MH018>='") + d2
               + QStringLiteral("'))");
        break;
    case 1:
        sql += QStringLiteral(" WHERE (MH011 BETWEEN '") + d1 + QStringLiteral("' AND '") + d2
               + QStringLiteral("')");
        break;
    case 2:
        sql += QStringLiteral(" WHERE (MH011>='") + d1 + QStringLiteral("' AND MH011<='") + d2
               + QStringLiteral("')");
        break;
    case 3:
        sql += QStringLiteral(" WHERE MH017='V' AND (MH018>='") + InnerText(c.meDate3)
               + QStringLiteral("' AND MH018<='") + InnerText(c.meDate4) + QStringLiteral("')");
        break;
    default:
        // Only the four items of the list exist; anything else filters
        // nothing here.
        break;
    }
}

// One range as a BETWEEN term; the missing end is the code-width constant.
void AppendBetween(QString &sql, const char *column, const QString &begin, const QString &end,
                   const char *lowest, const char *highest)
{
    if (begin.isEmpty() && end.isEmpty())
        return;
    const QString from = begin.isEmpty() ? QString::fromLatin1(lowest) : begin;
    const QString to = end.isEmpty() ? QString::fromLatin1(highest) : end;
    sql += QStringLiteral(" AND (") + QLatin1String(column) + QStringLiteral(" BETWEEN ")
           + SqlLiteral(from) + QStringLiteral(" AND ") + SqlLiteral(to) + QStringLiteral(")");
}

void AppendOptionalTerms(QString &sql, const RosterCriteria &c)
{
    if (c.wcbMH006Index != -1)
        sql += QStringLiteral(" AND MH006=") + SqlLiteral(c.wcbMH006Text);

    const QString jobTitle = TrimBlanks(c.Edit2);
    if (!jobTitle.isEmpty())
        sql += QStringLiteral(" AND (MH014=") + SqlLiteral(jobTitle) + QStringLiteral(")");

    AppendBetween(sql, "MH013", TrimBlanks(c.edtDeptb), TrimBlanks(c.edtDepte), "00000", "99999");
    AppendBetween(sql, "MG001", TrimBlanks(c.ed1), TrimBlanks(c.ed2), "00000", "99999");

    const QString userB = TrimBlanks(c.edtUserNoB), userE = TrimBlanks(c.edtUserNoE);
    if (!userB.isEmpty() && userE.isEmpty()) {
        // From one number on is written as two comparisons, not a BETWEEN.
        sql += QStringLiteral(" AND (MH001>=") + SqlLiteral(userB)
               + QStringLiteral(" AND MH001<='999999')");
    } else {
        AppendBetween(sql, "MH001", userB, userE, "000000", "999999");
    }

    // A disabled status list keeps its item but no longer filters.
    if (c.cmbOKEnabled) {
        if (c.cmbOKIndex == 1)
            sql += QStringLiteral(" AND MH017='Y'");
        else if (c.cmbOKIndex == 2)
            sql += QStringLiteral(" AND MH017='N'");
    }
}

void AppendOrderBy(QString &sql, const RosterCriteria &c)
{
    switch (c.cmbOrderByIndex) {
    case 0:
        sql += QStringLiteral(" ORDER BY SI0");
        break;
    case 1:
        sql += QStringLiteral(" ORDER BY MH013,MH001");
        break;
    case 2:
        sql += c.cmbProperIndex == 3 ? QStringLiteral(" ORDER BY MH018,MH001")
                                     : QStringLiteral(" ORDER BY MH011,MH001");
        break;
    case 3:
        sql += QStringLiteral(" ORDER BY SI10,MH001");
        break;
    default:
        break;
    }
}

// One range of the condition text. `above`/`below` carry the separators of
// the range's own group: the employing unit writes them with a blank on
// both sides, the others with a blank before only.
void AppendRangeText(QString &text, const QString &caption, const QString &begin,
                     const QString &end, const char *above, const char *below)
{
    if (begin.isEmpty() && end.isEmpty())
        return;
    text += caption;
    if (!begin.isEmpty() && !end.isEmpty())
        text += begin + u'~' + end;
    else if (!begin.isEmpty())
        text += QLatin1String(above) + begin;
    else
        text += QLatin1String(below) + end;
}

} // namespace

QString BuildRosterStatement(const RosterCriteria &criteria, const LangTextLookup &lang,
                             const QString &dbName)
{
    QString sql;
    sql.reserve(3072);
    AppendSelectAndJoins(sql, lang, dbName);
    AppendWhere(sql, criteria);
    AppendOptionalTerms(sql, criteria);
    AppendOrderBy(sql, criteria);
    return sql;
}

QString BuildConditionText(const RosterCriteria &c)
{
    QString text = c.Label1Caption + c.cmbProperText;
    AppendRangeText(text, c.GroupBox2Caption, TrimBlanks(c.edtDeptb), TrimBlanks(c.edtDepte), " >",
                    " <");
    AppendRangeText(text, c.GroupBox4Caption, TrimBlanks(c.ed1), TrimBlanks(c.ed2), " > ", " < ");
    AppendRangeText(text, c.GroupBox3Caption, TrimBlanks(c.edtUserNoB), TrimBlanks(c.edtUserNoE),
                    " >", " <");
    return text;
}

} // namespace redo13
