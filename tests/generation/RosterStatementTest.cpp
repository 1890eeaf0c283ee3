// The roster statement and the condition text, as a table.
//
// Every case starts from the same criteria (entry dates 1999-01-01 to
// 2026-12-15, leaving dates 2026, every range empty, first item of every
// list) and changes what the case is about. The statement always begins
// with the same select list and joins (checked once, verbatim, in
// SelectListAndJoins), so the table lists only what follows the joins.
//
// Term texts of the optional conditions, as the module writes them:
//   native place    " AND MH006='<item>'"
//   job title       " AND (MH014='<value>')"
//   department      " AND (MH013 BETWEEN '<b>' AND '<e>')"   missing end: '00000' / '99999'
//   employing unit  " AND (MG001 BETWEEN '<b>' AND '<e>')"   missing end: '00000' / '99999'
//   employee no.    " AND (MH001 BETWEEN '<b>' AND '<e>')"   end only: from '000000'
//                   " AND (MH001>='<b>' AND MH001<='999999')" begin only
//   status          " AND MH017='Y'" / " AND MH017='N'"
#include "RosterStatement.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace redo13;

namespace {

const QString kDb = QStringLiteral("HWT01");

// Language texts as a test installation would hold them; keys not listed
// read as empty text, like a key missing from both files.
QString Lang(const QString &key)
{
    static const std::map<QString, QString> texts = {
        {"MYID003", "男"},     {"MYID004", "女"},     {"MYID030", "本地"},
        {"MYID031", "外地"},   {"MYID032", "白班"},   {"MYID033", "夜班"},
        {"MYID034", "轮班"},   {"MYID035", "否"},     {"MYID036", "是"},
        {"MYID043", "初中"},   {"MYID044", "高中"},   {"MYID045", "大专"},
        {"MYID046", "本科"},
    };
    auto it = texts.find(key);
    return it == texts.end() ? QString() : it->second;
}

const char *const kSelectAndJoins =
    "SELECT MH001 AS SI0,MH002 AS SI1,CASE WHEN MH003='M' THEN '男' ELSE '女' END AS SI2"
    ",MH004 AS SI8,MH005 AS SI9,MH006 AS SI5,MH007 AS SI11"
    ",A.MA002 AS SI3,MD002 AS SI4,MB002 AS SI7,MH015 AS SI10"
    ",MH011 AS SI6,MH018 AS SI19,MH022 AS SI12,MG002 AS SI13"
    ",case MH032 WHEN 'N' then '本地' else '外地' end as SI14"
    ",case MH033 WHEN 'T' then '白班' when 'D' then '夜班' else '轮班' end as SI15"
    ",case MH032 WHEN 'N' then '否' else '是' end as SI16"
    ",MH001 as SI17,MH028 AS SI20"
    ",case MJ005 when '1' then '初中' when '2' then '高中' when '4' then '大专' WHEN '5' THEN '本科'"
    " ELSE ''  end AS SI21,MJ006 AS SI22"
    ",B.MA002 AS SI18,C.MA002 AS SI23"
    ",ISNULL((SELECT MJ005 FROM HWT01.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0) AS II"
    ",MH035 as SI24"
    " FROM HWT01.dbo.PALMH "
    " LEFT JOIN HWT01.dbo.ADMMA A ON A.MA001=MH013 "
    " LEFT JOIN HWT01.dbo.ADMMA B ON B.MA001=A.MA010 "
    " LEFT JOIN HWT01.dbo.ADMMA C ON C.MA001=B.MA006 "
    " LEFT JOIN HWT01.dbo.PALMD ON MD001=MH014 "
    " LEFT JOIN HWT01.dbo.PALMB ON MB001=MH009 "
    " LEFT JOIN HWT01.dbo.PALMG ON MG001=MH029 "
    " left join HWT01.dbo.PALMJ ON MJ001=MH001 ";

RosterCriteria Defaults()
{
    RosterCriteria c;
    c.cmbProperIndex = 0;
    c.cmbProperText = QStringLiteral("在職");
    c.meDate1 = QStringLiteral("19990101");
    c.meDate2 = QStringLiteral("20261215");
    c.meDate3 = QStringLiteral("20260101");
    c.meDate4 = QStringLiteral("20261231");
    c.Label1Caption = QStringLiteral("人員屬性:");
    c.GroupBox2Caption = QStringLiteral("部門代號");
    c.GroupBox3Caption = QStringLiteral("工號");
    c.GroupBox4Caption = QStringLiteral("用人單位");
    return c;
}

// WHERE part of item 0 with the default dates.
#define W0 " WHERE (MH011 BETWEEN '19990101' AND '20261215') and (MH017='Y' OR  (MH017='V' AND MH018>='20261215'))"

struct Case {
    const char *name;
    std::function<void(RosterCriteria &)> set;
    const char *tail; // statement after the joins
    const char *cEx;
};

const Case kCases[] = {
    // --- WHERE part by personnel attribute -----------------------------
    {"proper 0: entry range, status Y or left on/after the end date", [](RosterCriteria &) {},
     W0 " ORDER BY SI0", "人員屬性:在職"},
    {"proper 1: entry range, any status",
     [](RosterCriteria &c) { c.cmbProperIndex = 1; c.cmbProperText = "全部"; c.cmbOKEnabled = false; },
     " WHERE (MH011 BETWEEN '19990101' AND '20261215') ORDER BY SI0", "人員屬性:全部"},
    {"proper 2: the same range as two comparisons",
     [](RosterCriteria &c) { c.cmbProperIndex = 2; c.cmbProperText = "入職"; },
     " WHERE (MH011>='19990101' AND MH011<='20261215') ORDER BY SI0", "人員屬性:入職"},
    {"proper 3: left, leaving-date range from meDate3/meDate4",
     [](RosterCriteria &c) { c.cmbProperIndex = 3; c.cmbProperText = "離職"; c.cmbOKEnabled = false; },
     " WHERE MH017='V' AND (MH018>='20260101' AND MH018<='20261231') ORDER BY SI0", "人員屬性:離職"},
    {"proper outside the list: no WHERE, the AND-terms follow the joins",
     [](RosterCriteria &c) { c.cmbProperIndex = 4; c.cmbProperText = ""; c.Edit2 = "J1"; },
     " AND (MH014='J1') ORDER BY SI0", "人員屬性:"},
    {"empty dates are embedded as they are and match nothing",
     [](RosterCriteria &c) { c.cmbProperIndex = 1; c.meDate1 = ""; c.meDate2 = ""; },
     " WHERE (MH011 BETWEEN '' AND '') ORDER BY SI0", "人員屬性:在職"},

    // --- ORDER BY ------------------------------------------------------
    {"order 1: department", [](RosterCriteria &c) { c.cmbOrderByIndex = 1; },
     W0 " ORDER BY MH013,MH001", "人員屬性:在職"},
    {"order 2 with proper 0: entry date", [](RosterCriteria &c) { c.cmbOrderByIndex = 2; },
     W0 " ORDER BY MH011,MH001", "人員屬性:在職"},
    {"order 2 with proper 3: leaving date",
     [](RosterCriteria &c) { c.cmbOrderByIndex = 2; c.cmbProperIndex = 3; c.cmbProperText = "離職"; },
     " WHERE MH017='V' AND (MH018>='20260101' AND MH018<='20261231') ORDER BY MH018,MH001",
     "人員屬性:離職"},
    {"order 3: SI10", [](RosterCriteria &c) { c.cmbOrderByIndex = 3; },
     W0 " ORDER BY SI10,MH001", "人員屬性:在職"},
    {"order outside the list: no ORDER BY", [](RosterCriteria &c) { c.cmbOrderByIndex = -1; },
     W0, "人員屬性:在職"},

    // --- department range: blank before the sign in cEx -----------------
    {"department begin only: up to 99999", [](RosterCriteria &c) { c.edtDeptb = "D01"; },
     W0 " AND (MH013 BETWEEN 'D01' AND '99999') ORDER BY SI0", "人員屬性:在職部門代號 >D01"},
    {"department end only: from 00000", [](RosterCriteria &c) { c.edtDepte = "D09"; },
     W0 " AND (MH013 BETWEEN '00000' AND 'D09') ORDER BY SI0", "人員屬性:在職部門代號 <D09"},
    {"department both, trimmed", [](RosterCriteria &c) { c.edtDeptb = "  D01"; c.edtDepte = "D09 \t"; },
     W0 " AND (MH013 BETWEEN 'D01' AND 'D09') ORDER BY SI0", "人員屬性:在職部門代號D01~D09"},
    {"department blanks only count as empty", [](RosterCriteria &c) { c.edtDeptb = "   "; c.edtDepte = "\t"; },
     W0 " ORDER BY SI0", "人員屬性:在職"},
    {"quote in a value: doubled in the literal, as typed in cEx",
     [](RosterCriteria &c) { c.edtDeptb = " O'B "; },
     W0 " AND (MH013 BETWEEN 'O''B' AND '99999') ORDER BY SI0", "人員屬性:在職部門代號 >O'B"},
    {"an attempt to end the literal stays inside it",
     [](RosterCriteria &c) { c.edtDepte = "x') OR 1=1 --"; },
     W0 " AND (MH013 BETWEEN '00000' AND 'x'') OR 1=1 --') ORDER BY SI0",
     "人員屬性:在職部門代號 <x') OR 1=1 --"},

    // --- employing unit: blanks on both sides of the sign ---------------
    {"unit begin only", [](RosterCriteria &c) { c.ed1 = "G1"; },
     W0 " AND (MG001 BETWEEN 'G1' AND '99999') ORDER BY SI0", "人員屬性:在職用人單位 > G1"},
    {"unit end only", [](RosterCriteria &c) { c.ed2 = "G7"; },
     W0 " AND (MG001 BETWEEN '00000' AND 'G7') ORDER BY SI0", "人員屬性:在職用人單位 < G7"},
    {"unit both", [](RosterCriteria &c) { c.ed1 = "G1"; c.ed2 = "G7"; },
     W0 " AND (MG001 BETWEEN 'G1' AND 'G7') ORDER BY SI0", "人員屬性:在職用人單位G1~G7"},
    {"unit blanks only", [](RosterCriteria &c) { c.ed1 = " "; c.ed2 = "  "; }, W0 " ORDER BY SI0",
     "人員屬性:在職"},
    {"unit quote", [](RosterCriteria &c) { c.ed2 = "a'b'"; },
     W0 " AND (MG001 BETWEEN '00000' AND 'a''b''') ORDER BY SI0", "人員屬性:在職用人單位 < a'b'"},

    // --- employee number: six-character constants ----------------------
    {"number begin only: two comparisons up to 999999", [](RosterCriteria &c) { c.edtUserNoB = "000123"; },
     W0 " AND (MH001>='000123' AND MH001<='999999') ORDER BY SI0", "人員屬性:在職工號 >000123"},
    {"number end only: from 000000", [](RosterCriteria &c) { c.edtUserNoE = "000456"; },
     W0 " AND (MH001 BETWEEN '000000' AND '000456') ORDER BY SI0", "人員屬性:在職工號 <000456"},
    {"number both", [](RosterCriteria &c) { c.edtUserNoB = " 1"; c.edtUserNoE = "9 "; },
     W0 " AND (MH001 BETWEEN '1' AND '9') ORDER BY SI0", "人員屬性:在職工號1~9"},
    {"number blanks only", [](RosterCriteria &c) { c.edtUserNoB = "  "; c.edtUserNoE = " "; },
     W0 " ORDER BY SI0", "人員屬性:在職"},
    {"number quote", [](RosterCriteria &c) { c.edtUserNoB = "'"; },
     W0 " AND (MH001>='''' AND MH001<='999999') ORDER BY SI0", "人員屬性:在職工號 >'"},

    // --- job title ------------------------------------------------------
    {"job title trimmed", [](RosterCriteria &c) { c.Edit2 = " J01 "; },
     W0 " AND (MH014='J01') ORDER BY SI0", "人員屬性:在職"},
    {"job title blanks only", [](RosterCriteria &c) { c.Edit2 = "   "; }, W0 " ORDER BY SI0",
     "人員屬性:在職"},
    {"job title quote", [](RosterCriteria &c) { c.Edit2 = "R'D"; },
     W0 " AND (MH014='R''D') ORDER BY SI0", "人員屬性:在職"},

    // --- native place ---------------------------------------------------
    {"native place selected", [](RosterCriteria &c) { c.wcbMH006Index = 2; c.wcbMH006Text = "广东"; },
     W0 " AND MH006='广东' ORDER BY SI0", "人員屬性:在職"},
    {"native place item 0 is a choice too", [](RosterCriteria &c) { c.wcbMH006Index = 0; c.wcbMH006Text = "北京"; },
     W0 " AND MH006='北京' ORDER BY SI0", "人員屬性:在職"},
    {"no native place: the text is ignored", [](RosterCriteria &c) { c.wcbMH006Text = "广东"; },
     W0 " ORDER BY SI0", "人員屬性:在職"},
    {"native place item with a quote stays one literal",
     [](RosterCriteria &c) { c.wcbMH006Index = 1; c.wcbMH006Text = "Xi'an"; },
     W0 " AND MH006='Xi''an' ORDER BY SI0", "人員屬性:在職"},

    // --- status (cmbOK) -------------------------------------------------
    {"status 1 enabled", [](RosterCriteria &c) { c.cmbOKIndex = 1; },
     W0 " AND MH017='Y' ORDER BY SI0", "人員屬性:在職"},
    {"status 2 enabled: contradicts proper 0, empty roster but still sent",
     [](RosterCriteria &c) { c.cmbOKIndex = 2; },
     W0 " AND MH017='N' ORDER BY SI0", "人員屬性:在職"},
    {"status 1 disabled (proper 1)",
     [](RosterCriteria &c) { c.cmbProperIndex = 1; c.cmbOKIndex = 1; c.cmbOKEnabled = false; },
     " WHERE (MH011 BETWEEN '19990101' AND '20261215') ORDER BY SI0", "人員屬性:在職"},
    {"status 2 disabled (proper 3)",
     [](RosterCriteria &c) { c.cmbProperIndex = 3; c.cmbOKIndex = 2; c.cmbOKEnabled = false; },
     " WHERE MH017='V' AND (MH018>='20260101' AND MH018<='20261231') ORDER BY SI0", "人員屬性:在職"},
    {"status 2 enabled with proper 2",
     [](RosterCriteria &c) { c.cmbProperIndex = 2; c.cmbOKIndex = 2; },
     " WHERE (MH011>='19990101' AND MH011<='20261215') AND MH017='N' ORDER BY SI0", "人員屬性:在職"},

    // --- everything at once: the fixed order of the terms and of cEx -----
    {"all conditions in their order",
     [](RosterCriteria &c) {
         c.cmbOKIndex = 1;
         c.edtUserNoB = "100";
         c.edtUserNoE = "200";
         c.ed1 = "G1";
         c.edtDepte = "D9";
         c.Edit2 = "J1";
         c.wcbMH006Index = 3;
         c.wcbMH006Text = "湖南";
         c.cmbOrderByIndex = 1;
     },
     W0 " AND MH006='湖南' AND (MH014='J1') AND (MH013 BETWEEN '00000' AND 'D9')"
        " AND (MG001 BETWEEN 'G1' AND '99999') AND (MH001 BETWEEN '100' AND '200')"
        " AND MH017='Y' ORDER BY MH013,MH001",
     "人員屬性:在職部門代號 <D9用人單位 > G1工號100~200"},
};

} // namespace

TEST(RosterStatement, SelectListAndJoins)
{
    const QString sql = BuildRosterStatement(Defaults(), Lang, kDb);
    EXPECT_EQ(sql.toStdString(), std::string(kSelectAndJoins) + W0 " ORDER BY SI0");
}

TEST(RosterStatement, Table)
{
    for (const Case &tc : kCases) {
        SCOPED_TRACE(tc.name);
        RosterCriteria c = Defaults();
        tc.set(c);
        const QString sql = BuildRosterStatement(c, Lang, kDb);
        const std::string prefix(kSelectAndJoins);
        ASSERT_EQ(sql.toStdString().substr(0, prefix.size()), prefix);
        EXPECT_EQ(sql.toStdString().substr(prefix.size()), tc.tail);
        EXPECT_EQ(BuildConditionText(c).toStdString(), tc.cEx);
    }
}

// A translation with an apostrophe ("Women's") would end the literal of the
// CASE early and break the whole statement; it is doubled like a typed value.
TEST(RosterStatement, LanguageTextsWithQuotesStayInsideTheirLiterals)
{
    auto lang = [](const QString &key) {
        return key == "MYID004" ? QStringLiteral("Women's") : key == "MYID043" ? QStringLiteral("'") : QString();
    };
    const QString sql = BuildRosterStatement(Defaults(), lang, kDb);
    EXPECT_TRUE(sql.contains("CASE WHEN MH003='M' THEN '' ELSE 'Women''s' END AS SI2"));
    EXPECT_TRUE(sql.contains(",case MJ005 when '1' then '''' when '2' then ''"));
    // Every quote is paired: the statement has an even number of them.
    EXPECT_EQ(sql.count(u'\'') % 2, 0);
}

// A missing language text leaves an empty literal, not a broken one.
TEST(RosterStatement, MissingLanguageTexts)
{
    const QString sql = BuildRosterStatement(Defaults(), LangTextLookup(), kDb);
    EXPECT_TRUE(sql.startsWith("SELECT MH001 AS SI0,MH002 AS SI1,CASE WHEN MH003='M' THEN '' ELSE '' END AS SI2"));
}

TEST(RosterStatement, Helpers)
{
    EXPECT_EQ(SqlLiteral("").toStdString(), "''");
    EXPECT_EQ(SqlLiteral("a'b''c").toStdString(), "'a''b''''c'");
    // The platform trim drops control characters too but keeps an
    // ideographic blank, which is a character of the value.
    EXPECT_EQ(TrimBlanks(" \t\r\nx y\x01 ").toStdString(), "x y");
    EXPECT_EQ(TrimBlanks(QStringLiteral("\u3000x\u3000")), QStringLiteral("\u3000x\u3000"));
}
