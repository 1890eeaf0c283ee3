// The generate button end to end: a real window, a real hwt-appserver and a
// SQLite company file holding exactly the rows below.
//
// The company (month 2026-12; TD003 = day 1, TD010 = day 8, TD033 = day 31):
//
//   employee   sex status PALMJ rows (MJ005/MJ007)   day 1   day 8   day 31
//   000001     M   Y      1/Y                        A       C       " A "
//   000002     F   Y      2/Y                        C       A       ZZ
//   000003     M   Y      4/V, 5/V, 1/Y              ""      ZZ      A
//   "000004 "  M   Y      none                       A       A       C      (MH001 padded)
//   000005     F   Y      9/Y                        T1      ""      A      (TD001 padded)
//   000006     M   Y      none                       no schedule record
//   000007     M   V      none, left 2025-01-01: never in the item-0 roster
//
// Shifts: A works (MK027 'Y'), T1 works ('t'), C does not ('N'); ZZ and ""
// name no shift. So "works today" is: day 1 -> 1, 4, 5; day 8 -> 2, 4;
// day 31 -> 1 (code trimmed), 3, 5.
//
// The language file translates with an apostrophe in MYID004 ("Women's"):
// the statement must still run and SI2 must show it as written.
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/test/Support.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <cstdio>

using namespace redo13;

namespace {

const char *kLanguage = R"([message]
cmbProper=在職人員(入廠日期),全部人員(入廠日期),在職人員(比較入廠日期),離職人員(離職日期)
cmbOrderBy=工號,部門,日期,職等
cmbOK=全部,在職,留職停薪
wcbMH006=北京,上海,广东
MYID003=Man
MYID004=Women's
MYID030=Single
MYID031=Married
MYID032=Trial
MYID033=Regular
MYID034=Other
MYID035=No
MYID036=Yes
MYID037=WORK
MYID038=REST
MYID043=Fixed
MYID044=Open
MYID045=Temporary
MYID046=Intern
ID0018=Data generated.
)";

// Day codes of an employee on days 1, 8 and 31; the other days hold "C".
std::string ScheduleInsert(const std::string &td001, const std::string &d1, const std::string &d8,
                           const std::string &d31)
{
    std::string columns = "TD001,TD002", values = "'" + td001 + "','202612'";
    for (int day = 1; day <= 31; ++day) {
        char name[8];
        std::snprintf(name, sizeof name, "TD%03d", day + 2);
        columns += std::string(",") + name;
        const std::string code = day == 1 ? d1 : day == 8 ? d8 : day == 31 ? d31 : "C";
        values += ",'" + code + "'";
    }
    return "INSERT INTO QEVTD(" + columns + ") VALUES(" + values + ");\n";
}

std::string CompanyRows()
{
    std::string sql = R"(
INSERT INTO CMSML(ML001,ML003) VALUES('01','Test Company');
INSERT INTO ADMMA(MA001,MA002,MA006,MA010) VALUES('D01','Assembly','','D10'),('D10','Plant','D20',''),('D20','Head Office','','');
INSERT INTO PALMD(MD001,MD002) VALUES('J01','Engineer');
INSERT INTO PALMB(MB001,MB002) VALUES('B01','Regular staff');
INSERT INTO PALMG(MG001,MG002) VALUES('G01','Plant One');
INSERT INTO QEVMK(MK001,MK002,MK027) VALUES('A','Day','Y'),('C','Off','N'),('T1','Late','t');
INSERT INTO PALMH(MH001,MH002,MH003,MH006,MH009,MH011,MH013,MH014,MH015,MH017,MH018,MH029,MH032,MH033,MH035) VALUES
 ('000001','Zhang','M','广东','B01','20200101','D01','J01','K1','Y','','G01','N','T','r1'),
 ('000002','Li','F','北京','B01','20200102','D01','J01','K2','Y','','G01','Y','D','r2'),
 ('000003','Wang','M','上海','B01','20200103','D01','J01','K3','Y','','G01','N','X','r3'),
 ('000004 ','Zhao','M','广东','B01','20200104','D01','J01','K4','Y','','G01','N','T','r4'),
 ('000005','Qian','F','广东','B01','20200105','D01','J01','K5','Y','','G01','N','T','r5'),
 ('000006','Sun','M','广东','B01','20200106','D01','J01','K6','Y','','G01','N','T','r6'),
 ('000007','Zhou','M','广东','B01','20200107','D01','J01','K7','V','20250101','G01','N','T','r7');
INSERT INTO PALMJ(MJ001,MJ002,MJ005,MJ006,MJ007) VALUES
 ('000001','01','1','North School','Y'),
 ('000002','01','2','South School','Y'),
 ('000003','01','4','Old A','V'),
 ('000003','02','5','Old B','V'),
 ('000003','03','1','Current','Y'),
 ('000005','01','9','Odd','Y');
)";
    sql += ScheduleInsert("000001", "A", "C", " A ");
    sql += ScheduleInsert("000002", "C", "A", "ZZ");
    sql += ScheduleInsert("000003", "", "ZZ", "A");
    sql += ScheduleInsert("000004", "A", "A", "C");
    sql += ScheduleInsert("000005   ", "T1", "", "A");
    return sql;
}

// One roster row as the tests compare it.
using Row = std::map<std::string, std::string>;

class GenerationEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new hwt::test::TempDir;
        const std::string company = hwt::test::makeEmptyCompany(dir_->path(), "HWT01");
        hwt::test::runSql(company, CompanyRows());
        const std::string rights = hwt::test::makeRightsDb(dir_->file("rights.sqlite"), {{"HR01", "Clerk", true, false}});
        server_ = new hwt::test::AppServerProcess({.dir = dir_->path(), .rights = rights, .databases = {{"HWT01", company}}});
        companyPath_ = company;
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete dir_;
        server_ = nullptr;
        dir_ = nullptr;
    }

    void SetUp() override
    {
        root_ = dir_->path() + "/root/";
        QDir().mkpath(QString::fromStdString(root_ + "Bin"));
        SetExecutablePathForTesting(QString::fromStdString(root_ + "Bin/Host"));
        hwt::test::writeClientIni(root_, server_->port(), server_->guid());
        hwt::test::writeFile(root_ + "Language/REDO13_set.ini", kLanguage);
        sDBName = "HWT01";
        sUserID = "HR01";
        sUserName = "Clerk";
        sHostItem3 = "";
        hwt::ui::setBackend(&ui);
        SetToday(8);
        form = std::make_unique<TfrmMain>();
        ASSERT_TRUE(form->startupSucceeded()) << server_->log();
    }
    void TearDown() override
    {
        form.reset();
        delete DM;
        DM = nullptr;
        hwt_quit_reset();
        hwt::ui::setBackend(nullptr);
        SetClock({});
        SetExecutablePathForTesting(QString());
    }

    static void SetToday(int day)
    {
        SetClock([day] { return QDateTime(QDate(2026, 12, day), QTime(9, 30)); });
    }

    // Presses the button: the window runs the handler guarded, so a failure
    // ends in an error box.
    void Click()
    {
        ui.messages.clear();
        form->btDataBring->click();
    }

    // The roster in the order its readers see it.
    std::vector<Row> Roster(std::initializer_list<const char *> columns)
    {
        std::vector<Row> rows;
        auto &set = DM->cdsResu1;
        for (set.first(); !set.eof(); set.next()) {
            Row row;
            for (const char *c : columns)
                row[c] = set.fieldByName(c).asString();
            rows.push_back(row);
        }
        return rows;
    }

    std::map<std::string, std::string> StatusByEmployee()
    {
        std::map<std::string, std::string> status;
        for (const Row &r : Roster({"SI0", "SI17"}))
            status[r.at("SI0")] = r.at("SI17");
        return status;
    }

    void ExpectOnlyNotice()
    {
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Information);
        EXPECT_EQ(ui.messages[0].buttons, hwt::ui::Buttons::Ok);
        EXPECT_EQ(ui.messages[0].text, "Data generated.");
    }

    // The failure's own text in an error box, and nothing else shown.
    void ExpectOneError(const char *reason)
    {
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Error);
        EXPECT_TRUE(ui.messages[0].text.contains(QString::fromUtf8(reason))) << ui.messages[0].text.toStdString();
    }

    static hwt::test::TempDir *dir_;
    static hwt::test::AppServerProcess *server_;
    static std::string companyPath_;
    std::string root_;
    hwt::ui::RecordingBackend ui;
    std::unique_ptr<TfrmMain> form;
};

hwt::test::TempDir *GenerationEndToEnd::dir_ = nullptr;
hwt::test::AppServerProcess *GenerationEndToEnd::server_ = nullptr;
std::string GenerationEndToEnd::companyPath_;

} // namespace

TEST_F(GenerationEndToEnd, RosterRowsAndTheirTranslatedColumns)
{
    Click();
    ExpectOnlyNotice();
    auto &set = DM->cdsResu1;
    ASSERT_TRUE(set.active());
    EXPECT_EQ(set.indexFieldNames(), "SI0");
    // The cursor stands on the first row for the report and the export.
    EXPECT_EQ(set.recNo(), 1);
    EXPECT_EQ(set.fieldByName("SI0").asString(), "000001");
    EXPECT_EQ(form->conditionText().toStdString(), "人員屬性:在職人員(入廠日期)");

    // 000007 left before the end date and is not listed; 000003 is listed
    // once per PALMJ row, the three kept together by the SI0 index.
    const std::vector<Row> expected = {
        {{"SI0", "000001"}, {"SI2", "Man"}, {"SI14", "Single"}, {"SI15", "Trial"}, {"SI16", "No"},
         {"SI21", "Fixed"}, {"SI22", "North School"}, {"II", "1"}, {"SI3", "Assembly"}, {"SI18", "Plant"},
         {"SI23", "Head Office"}, {"SI4", "Engineer"}, {"SI7", "Regular staff"}, {"SI13", "Plant One"}},
        {{"SI0", "000002"}, {"SI2", "Women's"}, {"SI14", "Married"}, {"SI15", "Regular"}, {"SI16", "Yes"},
         {"SI21", "Open"}, {"SI22", "South School"}, {"II", "2"}, {"SI3", "Assembly"}, {"SI18", "Plant"},
         {"SI23", "Head Office"}, {"SI4", "Engineer"}, {"SI7", "Regular staff"}, {"SI13", "Plant One"}},
    };
    const auto rows = Roster({"SI0", "SI2", "SI14", "SI15", "SI16", "SI21", "SI22", "II", "SI3", "SI18", "SI23",
                              "SI4", "SI7", "SI13"});
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], expected[0]);
    EXPECT_EQ(rows[1], expected[1]);

    // The three PALMJ rows of 000003: one roster row each, SI21 from each
    // row's MJ005, II from the one row that is not 'V'; MH033 'X' -> Other.
    std::multiset<std::string> si21;
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(rows[i].at("SI0"), "000003");
        EXPECT_EQ(rows[i].at("II"), "1");
        EXPECT_EQ(rows[i].at("SI15"), "Other");
        si21.insert(rows[i].at("SI21"));
    }
    EXPECT_EQ(si21, (std::multiset<std::string>{"Fixed", "Temporary", "Intern"}));

    // No PALMJ row: empty SI21 and II 0; an unknown MJ005: empty SI21.
    EXPECT_EQ(rows[5].at("SI0"), "000004 ");
    EXPECT_EQ(rows[5].at("SI21"), "");
    EXPECT_EQ(rows[5].at("II"), "0");
    EXPECT_EQ(rows[6].at("SI0"), "000005");
    EXPECT_EQ(rows[6].at("SI21"), "");
    EXPECT_EQ(rows[7].at("SI0"), "000006");

    // The schedule data sets stay loaded, with day flags in place of codes.
    EXPECT_TRUE(DM->cdsQEVTD.active());
    EXPECT_EQ(DM->cdsQEVTD.indexFieldNames(), "TD001;TD002");
    ASSERT_TRUE(DM->cdsQEVTD.findKey({"000005", "202612"}));
    EXPECT_EQ(DM->cdsQEVTD.fieldByName("TD003").asString(), "Y");
    EXPECT_TRUE(DM->cdsTmp.active());
}

TEST_F(GenerationEndToEnd, TodaysStatusOnTheFirstEighthAndLastDay)
{
    const std::string W = "WORK", R = "REST", none = "无排班";
    struct {
        int day;
        std::map<std::string, std::string> status;
    } cases[] = {
        // Day 1 (TD003): A and T1 work, C and "" do not.
        {1, {{"000001", W}, {"000002", R}, {"000003", R}, {"000004 ", W}, {"000005", W}, {"000006", none}}},
        // Day 8 (TD010): ZZ names no shift -> REST; the padded TD001 of
        // 000005 still matches, its empty day -> REST.
        {8, {{"000001", R}, {"000002", W}, {"000003", R}, {"000004 ", W}, {"000005", R}, {"000006", none}}},
        // Day 31 (TD033): " A " is trimmed before the lookup.
        {31, {{"000001", W}, {"000002", R}, {"000003", W}, {"000004 ", R}, {"000005", W}, {"000006", none}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("day " + std::to_string(c.day));
        SetToday(c.day);
        Click();
        ExpectOnlyNotice();
        EXPECT_EQ(StatusByEmployee(), c.status);
        // The three rows of 000003 all carry the status.
        for (const Row &r : Roster({"SI0", "SI17"})) {
            if (r.at("SI0") == "000003") {
                EXPECT_EQ(r.at("SI17"), c.status.at("000003"));
            }
        }
    }
}

TEST_F(GenerationEndToEnd, TwoGenerationsInARowReplaceRowsAndConditionText)
{
    form->edtUserNoE->setText("000002");
    // Up to D01: from the constant '00000' on (letters sort above digits, so
    // "from D01" would run up to '99999' and match nobody).
    form->edtDepte->setText("D01");
    Click();
    ExpectOnlyNotice();
    EXPECT_EQ(Roster({"SI0"}).size(), 2u);
    EXPECT_EQ(form->conditionText().toStdString(), "人員屬性:在職人員(入廠日期)部門代號 <D01工號 <000002");

    form->edtUserNoE->clear();
    form->edtDepte->clear();
    form->edtUserNoB->setText(" 000005 ");
    Click();
    ExpectOnlyNotice();
    const auto rows = Roster({"SI0"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("SI0"), "000005");
    EXPECT_EQ(rows[1].at("SI0"), "000006");
    EXPECT_EQ(form->conditionText().toStdString(), "人員屬性:在職人員(入廠日期)工號 >000005");

    // A quote in a typed value stays inside its literal: the statement runs
    // and simply matches nobody. The notice still closes the generation.
    form->Edit2->setText("J'01");
    Click();
    ExpectOnlyNotice();
    EXPECT_TRUE(DM->cdsResu1.active());
    EXPECT_EQ(DM->cdsResu1.recordCount(), 0);
}

TEST_F(GenerationEndToEnd, StatementTheServerRejects)
{
    form->edtUserNoE->setText("000002");
    Click();
    ExpectOnlyNotice();

    // Two PALMJ rows of one employee that are not 'V' make the sub-select of
    // II yield two values, and the server refuses the whole statement.
    hwt::test::runSql(companyPath_, "INSERT INTO PALMJ(MJ001,MJ002,MJ005,MJ007) VALUES('000001','02','2','Y')");
    form->edtUserNoE->clear();
    Click();
    hwt::test::runSql(companyPath_, "DELETE FROM PALMJ WHERE MJ001='000001' AND MJ002='02'");

    ExpectOneError("Subquery returned more than 1 value");
    // The roster query failed: cdsResu1 closed, cEx already rebuilt.
    EXPECT_FALSE(DM->cdsResu1.active());
    EXPECT_EQ(form->conditionText().toStdString(), "人員屬性:在職人員(入廠日期)");
    // The schedule step ran before it.
    EXPECT_TRUE(DM->cdsQEVTD.active());

    // The next generation works again.
    Click();
    ExpectOnlyNotice();
    EXPECT_EQ(Roster({"SI0"}).size(), 8u);
}

TEST_F(GenerationEndToEnd, ScheduleFailureLeavesThePreviousRoster)
{
    form->edtUserNoE->setText("000002");
    Click();
    ExpectOnlyNotice();

    // A database the server does not serve: the first statement, the
    // schedule's, fails; nothing of the roster or cEx changes.
    sDBName = "NOSUCHDB";
    form->edtUserNoE->clear();
    Click();
    sDBName = "HWT01";
    ExpectOneError("NOSUCHDB");
    ASSERT_TRUE(DM->cdsResu1.active());
    EXPECT_EQ(Roster({"SI0"}).size(), 2u);
    EXPECT_EQ(form->conditionText().toStdString(), "人員屬性:在職人員(入廠日期)工號 <000002");
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
