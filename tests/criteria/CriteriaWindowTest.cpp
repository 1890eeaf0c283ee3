// The criteria handlers in the real window: picker buttons against stand-in
// picker libraries (tests/pickers/fakes), range checks run by real focus
// moves and the Enter key, the personnel-attribute switch, and the date
// fields' mask. The window's start-up meets no server here, so the lists
// are filled by the test.
#include "MainFormUnit.hpp"
#include "PublicUnit.hpp"
#include "QtTestEnvironment.hpp"
#include "WindowTestSupport.hpp"
#include "hwt/test/Loopback.hpp"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>


#include <cstdlib>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace redo13;

namespace {

void settle()
{
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class Criteria : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwt::ui::setBackend(&ui);
        root.write("c_dsbin/HWTClient.Ini",
                   QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(hwt::test::closedPort()).toUtf8());
        root.write("Language/Language.ini",
                   QStringLiteral("[message]\nMYID001=單位代號\nMYID002=單位名稱\nMYID011=職稱\n").toUtf8());
        form = std::make_unique<TfrmMain>();
        hwt_quit_reset();
        sDBName = "HWT01";
        form->cmbProper->addItems({"在職", "新進", "全部", "離職"});
        form->cmbProper->setCurrentIndex(0);
        form->cmbOK->addItems({"全部", "在職", "停職"});
        form->cmbOK->setCurrentIndex(0);
        form->show();
        QApplication::setActiveWindow(form.get());
        setenv("HWT_FAKE_PICKER_LOG", logPath().toLocal8Bit().constData(), 1);
    }
    void TearDown() override
    {
        unsetenv("HWT_FAKE_PICKER_LOG");
        unsetenv("HWT_FAKE_PICKER");
        form.reset();
        windowtest::releaseModule();
        hwt::ui::setBackend(nullptr);
    }

    QString logPath() const { return root.path() + "picker.log"; }
    QString lastCall() const
    {
        QFile f(logPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts).filter("call ");
        return lines.isEmpty() ? QString() : lines.last();
    }
    void installPicker(const char *library, const char *name)
    {
        QDir().mkpath(root.path() + "c_pkg");
        QFile::remove(root.path() + "c_pkg/" + name);
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(library), root.path() + "c_pkg/" + name));
    }
    QString focusedName() const
    {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }
    void pressEnter()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
    }
    void choose(int item)
    {
        form->cmbProper->setCurrentIndex(item);
        emit form->cmbProper->activated(item);
    }

    hwt::ui::RecordingBackend ui;
    windowtest::FakeRoot root;
    std::unique_ptr<TfrmMain> form;
};

TEST_F(Criteria, LookupButtonsHandThePickerTheirQueryAndWriteTheCodeUntrimmed)
{
    installPicker(FAKE_FINDWINDOW_PATH, "FindWindow.DLL");
    struct Case {
        QToolButton *button;
        QLineEdit *field;
        const char *query; // what the picker is handed after "query="
    } cases[] = {
        {form->SpeedButton1, form->ed1,
         "select distinct TOP 10 MG001,MG002 FROM HWT01.dbo.PALMG|MG001|X9| titles=單位代號|單位名稱"},
        {form->SpeedButton2, form->ed2,
         "select distinct TOP 10 MG001,MG002 FROM HWT01.dbo.PALMG|MG001|X9| titles=單位代號|單位名稱"},
        {form->SpeedButton3, form->edtDeptb,
         "select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA|MA001|| titles=部门代码|部门名称"},
        {form->SpeedButton4, form->edtDepte,
         "select distinct TOP 10 MA001,MA002 FROM HWT01.dbo.ADMMA|MA001|| titles=部门代码|部门名称"},
        {form->SpeedButton9, form->edtUserNoB,
         "select distinct TOP 10 MH001,MH002 FROM HWT01.dbo.PALMH|MH001|| titles=职工工号|职工姓名"},
        {form->SpeedButton11, form->edtUserNoE,
         "select distinct TOP 10 MH001,MH002 FROM HWT01.dbo.PALMH|MH001|| titles=职工工号|职工姓名"},
        {form->SpeedButton10, form->Edit2,
         "select distinct TOP 10 MD001,MD002 FROM HWT01.dbo.PALMD|MD001|X9| titles=職稱|職稱"},
    };
    form->cmbOrderBy->setFocus();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        c.field->setText(" X9 ");

        setenv("HWT_FAKE_PICKER", "blanks", 1); // nothing but blanks: the field keeps its text
        c.button->click();
        EXPECT_EQ(lastCall().section(" query=", 1), QString::fromUtf8(c.query));
        EXPECT_EQ(c.field->text(), " X9 ");

        setenv("HWT_FAKE_PICKER", "code", 1);
        c.button->click();
        EXPECT_EQ(c.field->text(), " A001 ");
        EXPECT_EQ(focusedName(), "cmbOrderBy");
    }
    EXPECT_TRUE(ui.messages.empty());

    // The titles from the language files are fetched at each click.
    root.write("Language/Language.ini", QStringLiteral("[message]\nMYID011=職務\n").toUtf8());
    form->SpeedButton10->click();
    EXPECT_TRUE(lastCall().endsWith(QString::fromUtf8("titles=職務|職務")));
}

TEST_F(Criteria, LookupWithoutItsLibraryLeavesTheFieldAlone)
{
    form->edtDeptb->setText("D01");
    form->SpeedButton3->click();
    EXPECT_EQ(form->edtDeptb->text(), "D01");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "FindWindow Load Faild!");
}

TEST_F(Criteria, DateButtonsWriteTheDateAndFocusTheField)
{
    installPicker(FAKE_DATEWINDOW_PATH, "DateWindow.dll");
    setenv("HWT_FAKE_PICKER", " 20240229 ", 1);
    form->ed1->setFocus();
    form->SpeedButton5->click();
    EXPECT_EQ(form->meDate1->Text(), "20240229");
    EXPECT_EQ(focusedName(), "meDate1");
    EXPECT_TRUE(lastCall().endsWith("mode=1 date=3139393930313031")); // the field's digits, 19990101

    form->SpeedButton6->click();
    EXPECT_EQ(form->meDate2->Text(), "20240229");
    EXPECT_EQ(focusedName(), "meDate2");

    choose(3);
    form->SpeedButton8->click();
    EXPECT_EQ(form->meDate4->Text(), "20240229");
    EXPECT_EQ(focusedName(), "meDate4");

    // Without the library the field gets its own text back, and the focus.
    QFile::remove(root.path() + "c_pkg/DateWindow.dll");
    form->ed1->setFocus();
    form->SpeedButton7->click();
    EXPECT_EQ(form->meDate3->Text(), "19990101");
    EXPECT_EQ(focusedName(), "meDate3");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "DateWindow Load Faild!");
}

TEST_F(Criteria, TheRealCalendarFillsTheDateFieldAndTheFocusMovesOnFromTheGroup)
{
    installPicker(DATEWINDOW_PATH, "DateWindow.dll");
    form->ed1->setText("B200");
    form->ed2->setText("A100");
    form->ed2->setFocus();
    settle();

    QDate shown;
    pickertest::whenModal([&](QWidget *window) {
        auto *calendar = window->findChild<QCalendarWidget *>("calendar");
        ASSERT_NE(calendar, nullptr);
        shown = calendar->selectedDate();
        calendar->setSelectedDate(QDate(2025, 12, 31));
        window->findChild<QDialogButtonBox *>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
    form->SpeedButton5->click();
    settle();

    EXPECT_EQ(shown, QDate(1999, 1, 1));
    EXPECT_EQ(form->meDate1->Text(), "20251231");
    EXPECT_EQ(focusedName(), "meDate1");
    // The focus went from ed2 to the date field: the unit group was left.
    EXPECT_EQ(form->ed1->text(), "A100");
    EXPECT_EQ(form->ed2->text(), "B200");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Criteria, RangeChecksRunWhenTheFocusLeavesTheirGroups)
{
    // Employing unit, left with Enter from ed2.
    form->ed1->setText("B200");
    form->ed2->setText("A100");
    form->ed2->setFocus();
    pressEnter();
    EXPECT_EQ(focusedName(), "edtDeptb");
    EXPECT_EQ(form->ed1->text(), "A100");
    EXPECT_EQ(form->ed2->text(), "B200");

    // Department, left with Enter from edtDepte: on to the entry dates.
    form->edtDeptb->setText("D20");
    form->edtDepte->setText("D10");
    form->edtDepte->setFocus();
    pressEnter();
    EXPECT_EQ(focusedName(), "meDate1");
    EXPECT_EQ(form->edtDeptb->text(), "D10");
    EXPECT_EQ(form->edtDepte->text(), "D20");

    // With the entry dates hidden, Enter from edtDepte goes to edtUserNoB,
    // and the check still runs.
    choose(3);
    form->edtDeptb->setText("D30");
    form->edtDepte->setText("D10");
    form->edtDepte->setFocus();
    pressEnter();
    EXPECT_EQ(focusedName(), "edtUserNoB");
    EXPECT_EQ(form->edtDeptb->text(), "D10");
    EXPECT_EQ(form->edtDepte->text(), "D30");

    // Employee numbers: the blank after the begin value does not travel.
    form->edtUserNoB->setText("000200 ");
    form->edtUserNoE->setText("000100");
    form->edtUserNoE->setFocus();
    pressEnter();
    EXPECT_EQ(form->edtUserNoB->text(), "000100");
    EXPECT_EQ(form->edtUserNoE->text(), "000200");

    // A department pair filled without the focus in its group stays out of
    // order until a group exit runs the check: leaving GroupBox5 does.
    form->edtDeptb->setText("D90");
    form->edtDepte->setText("D50");
    form->Edit2->setFocus();
    settle();
    EXPECT_EQ(form->edtDeptb->text(), "D90");
    pressEnter(); // Edit2 -> wcbMH006, still inside GroupBox5
    EXPECT_EQ(form->edtDeptb->text(), "D90");
    pressEnter(); // wcbMH006 -> btClose: GroupBox5 is left
    EXPECT_EQ(focusedName(), "btClose");
    EXPECT_EQ(form->edtDeptb->text(), "D50");
    EXPECT_EQ(form->edtDepte->text(), "D90");

    // A lone begin value stays a lower bound.
    form->ed1->setText("B200");
    form->ed2->clear();
    form->ed2->setFocus();
    pressEnter();
    EXPECT_EQ(form->ed1->text(), "B200");
    EXPECT_EQ(form->ed2->text(), "");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Criteria, PersonnelAttributeSwitchesDateGroupsAndStatus)
{
    form->cmbOK->setCurrentIndex(2);
    form->meDate1->SetText("20010203");
    form->meDate3->SetText("20020304");
    struct Step {
        int item;
        bool entryShown, leavingShown, statusEnabled;
    } steps[] = {
        {3, false, true, false},
        {0, true, false, true},
        {1, true, false, false},
        {2, true, false, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.item);
        choose(s.item);
        EXPECT_EQ(!form->gpbdate->isHidden(), s.entryShown);
        EXPECT_EQ(!form->gpbdate2->isHidden(), s.leavingShown);
        EXPECT_EQ(form->cmbOK->isEnabled(), s.statusEnabled);
        EXPECT_EQ(form->cmbOK->currentIndex(), 2); // kept while disabled
        EXPECT_EQ(form->meDate1->Text(), "20010203"); // hidden fields keep their values
        EXPECT_EQ(form->meDate3->Text(), "20020304");
    }
}

TEST_F(Criteria, DateFieldTakesDigitsAndRefusesToBeLeftIncomplete)
{
    TMaskEdit *field = form->meDate1;
    EXPECT_EQ(field->displayText(), "1999/01/01");
    EXPECT_EQ(field->Text(), "19990101");

    // Letters are refused, digits fill the positions, the separators stay.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "20x24a0");
    EXPECT_EQ(field->displayText(), "2024/0 /  ");
    EXPECT_EQ(field->Text(), "20240");

    // Leaving is refused with the mask error; the focus comes back.
    pressEnter();
    EXPECT_EQ(focusedName(), "meDate1");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Error);
    EXPECT_EQ(ui.messages[0].buttons, hwt::ui::Buttons::Ok);
    EXPECT_EQ(ui.messages[0].text, "Invalid input value. Use escape key to abandon changes");

    // Still incomplete: refused again.
    pressEnter();
    EXPECT_EQ(focusedName(), "meDate1");
    EXPECT_EQ(ui.messages.size(), 2u);

    // Escape abandons the changes; then the field may be left.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->Text(), "19990101");
    pressEnter();
    EXPECT_EQ(focusedName(), "meDate2");

    // Completing the date is just as good.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "20240229");
    pressEnter();
    EXPECT_EQ(focusedName(), "meDate2");
    EXPECT_EQ(field->Text(), "20240229");
    EXPECT_EQ(ui.messages.size(), 2u);

    // A field left unchanged is not checked, complete or not.
    form->meDate2->SetText("2024");
    form->meDate2->setFocus();
    pressEnter();
    EXPECT_EQ(focusedName(), "edtUserNoB");
    EXPECT_EQ(ui.messages.size(), 2u);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
