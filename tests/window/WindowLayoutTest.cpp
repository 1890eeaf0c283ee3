// The window as designed: its controls, their names, classes, captions,
// visibility and places, the fixed client area, the tab order the Enter key
// follows, and the group exits. The start-up here meets no server (the
// settings point at a closed port), so it stops before the language step
// and the window keeps its design-time captions, face and size.
#include "MainFormUnit.hpp"
#include "WindowTestSupport.hpp"
#include "hwt/test/Loopback.hpp"

#include <QSignalSpy>
#include <QTabBar>
#include <QTest>


using namespace redo13;

namespace {

// TfrmMain's constructor already runs the start-up, so SetUp must write the settings pointing at a
// closed port before creating the form. Otherwise the start-up would look for whatever server the
// fake root's default settings name.
class WindowLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        hwt::ui::setBackend(&ui);
        root.write(QStringLiteral("c_dsbin/HWTClient.Ini"),
                   QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(hwt::test::closedPort()).toUtf8());
        form = std::make_unique<TfrmMain>();
    }
    void TearDown() override
    {
        // The form is destroyed before releaseModule runs.
        form.reset();
        windowtest::releaseModule();
        hwt::ui::setBackend(nullptr);
    }

    // Returns an empty string when no widget has focus, so a lost focus shows up in the visited
    // list instead of crashing.
    QString focusedName() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

    hwt::ui::RecordingBackend ui;
    windowtest::FakeRoot root;
    std::unique_ptr<TfrmMain> form;
};

// Right after construction, the failed start-up has shown no message and has posted a quit
// request. It has still set the program ID and application path, and the caption stays at its
// design-time value.
TEST_F(WindowLayout, StartUpWithoutServerFailsQuietlyAndPostsTheQuitRequest)
{
    EXPECT_FALSE(form->startupSucceeded());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(hwt_quit_pending(), 1);
    EXPECT_EQ(sProgramID, "REDO13");
    EXPECT_EQ(sAppPath, root.path());
    EXPECT_EQ(form->windowTitle(), "frmMain");
}

TEST_F(WindowLayout, ControlsCarryTheirNamesClassesAndCaptions)
{
    struct Case {
        const char *name;
        const char *vclClass;
        // A null caption means only the name and class are checked.
        const char *caption; // nullptr: the control has none to check
    };
    const Case cases[] = {
        {"GroupBox1", "TGroupBox", "條件選擇"}, {"GroupBox4", "TGroupBox", "用人單位"},
        {"GroupBox2", "TGroupBox", "部門代號"}, {"gpbdate", "TGroupBox", "入廠日期"},
        {"GroupBox3", "TGroupBox", "工號"},     {"gpbdate2", "TGroupBox", "離職日期"},
        {"GroupBox5", "TGroupBox", "其他条件"}, {"Label1", "TLabel", "人員屬性:"},
        {"Label2", "TLabel", "分類方式:"},      {"Label5", "TLabel", "人員狀態:"},
        {"Label12", "TLabel", "起:"},           {"Label13", "TLabel", "止:"},
        {"Label8", "TLabel", "起:"},            {"Label9", "TLabel", "止:"},
        {"Label3", "TLabel", "起:"},            {"Label4", "TLabel", "止:"},
        {"Label10", "TLabel", "起:"},           {"Label11", "TLabel", "止:"},
        {"Label6", "TLabel", "起:"},            {"Label7", "TLabel", "止:"},
        {"Label14", "TLabel", "籍贯:"},         {"Label15", "TLabel", "职称:"},
        {"btDataBring", "TBitBtn", "資料產生"}, {"btPreview", "TBitBtn", "預覽列印"},
        {"btExportExcel", "TBitBtn", "導出Excel"}, {"btDesign", "TBitBtn", "格式設計"},
        {"btClose", "TBitBtn", "Quit"},         {"Panel2", "TPanel", "輸出到Excel中...."},
        {"tsBaseOption", "TTabSheet", nullptr}, {"tsAdvancedOption", "TTabSheet", nullptr},
        {"cmbProper", "TComboBox", nullptr},    {"cmbOrderBy", "TComboBox", nullptr},
        {"cmbOK", "TComboBox", nullptr},        {"wcbMH006", "TComboBox", nullptr},
        {"ed1", "TEdit", nullptr},              {"ed2", "TEdit", nullptr},
        {"edtDeptb", "TEdit", nullptr},         {"edtDepte", "TEdit", nullptr},
        {"edtUserNoB", "TEdit", nullptr},       {"edtUserNoE", "TEdit", nullptr},
        {"Edit2", "TEdit", nullptr},            {"meDate1", "TMaskEdit", nullptr},
        {"meDate4", "TMaskEdit", nullptr},      {"SpeedButton1", "TSpeedButton", nullptr},
        {"SpeedButton11", "TSpeedButton", nullptr}, {"Panel1", "TPanel", nullptr},
        {"StatusBar1", "TStatusBar", nullptr},  {"PageControl1", "TPageControl", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *w = form->findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->property("vclClass").toString(), QLatin1String(c.vclClass));
        if (!c.caption) continue;
        QString caption;
        // The caption comes from the group title, label text or button text. Any other kind leaves
        // it empty, so a non-null caption on such a control would fail.
        if (auto *g = qobject_cast<QGroupBox *>(w)) caption = g->title();
        else if (auto *l = qobject_cast<QLabel *>(w)) caption = l->text();
        else if (auto *b = qobject_cast<QAbstractButton *>(w)) caption = b->text();
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    }
    EXPECT_EQ(form->PageControl1->tabText(0), "基本選項");
    EXPECT_EQ(form->PageControl1->tabText(1), "進階選項");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsBaseOption);
}

TEST_F(WindowLayout, WindowIsFixedCentredAndWithoutBorderIcons)
{
    // Equal minimum and maximum sizes fix the client area at 602 by 348, so the window cannot be
    // resized. With no close, minimise, maximise or system menu hint, Quit is the only exit.
    EXPECT_EQ(form->size(), QSize(602, 348));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(form->font().pixelSize(), 16);
    EXPECT_TRUE(form->font().families().contains("WenQuanYi Micro Hei"));
}

TEST_F(WindowLayout, StartValuesAndVisibility)
{
    EXPECT_TRUE(form->gpbdate->isVisibleTo(form.get()));
    EXPECT_FALSE(form->gpbdate2->isVisibleTo(form.get()));
    // The two date groups share one geometry, so switching between them swaps them in place.
    EXPECT_EQ(form->gpbdate->geometry(), form->gpbdate2->geometry());
    EXPECT_FALSE(form->Panel2->isVisibleTo(form.get()));
    EXPECT_EQ(form->Panel2->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(form->meDate1->Text(), "19990101");
    EXPECT_EQ(form->meDate3->Text(), "19990101");
    EXPECT_EQ(form->StatusBar1->panelText(0), "Brow");
    EXPECT_EQ(form->StatusBar1->panelWidth(0), 40);
    EXPECT_EQ(form->SaveDialog1.Filter, "Excel|*.xls");
    // Every control with vclClass TSpeedButton refuses focus, which keeps the picker buttons out
    // of the Tab chain.
    for (QToolButton *b : form->findChildren<QToolButton *>()) {
        if (b->property("vclClass") != "TSpeedButton") continue;
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << qPrintable(b->objectName());
    }
}

TEST_F(WindowLayout, TabOrderPassesHiddenAndDisabledControls)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    // btDesign is disabled to show that Tab skips a disabled button. The hidden second date group
    // and the speed buttons are skipped as well.
    form->btDesign->setEnabled(false);
    form->cmbProper->setFocus();
    QStringList visited{focusedName()};
    // Bounded at 20 steps so a broken chain that never returns to cmbProper ends the loop. A
    // complete cycle stops as soon as cmbProper is reached again.
    for (int i = 0; i < 20 && visited.size() < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedName();
        if (visited.last() == "cmbProper") break;
    }
    const QStringList expected = {"cmbProper", "cmbOrderBy", "cmbOK", "ed1", "ed2", "edtDeptb", "edtDepte",
                                  "meDate1", "meDate2", "edtUserNoB", "edtUserNoE", "Edit2", "wcbMH006", "btClose",
                                  "btExportExcel", "btPreview", "btDataBring", form->PageControl1->tabBar()->objectName(),
                                  "cmbProper"};
    EXPECT_EQ(visited, expected);
}

TEST_F(WindowLayout, EnterMovesOnRunsGroupExitsAndPressesAFocusedButton)
{
    form->show();
    QApplication::setActiveWindow(form.get());
    QSignalSpy unitExit(form->GroupBox4, &TGroupBox::exited);
    QSignalSpy deptExit(form->GroupBox2, &TGroupBox::exited);
    form->ed2->setFocus();
    // Enter in ed2 leaves GroupBox4, so that group's exited signal fires once and focus moves into
    // the department group without firing its exit.
    QTest::keyClick(form->ed2, Qt::Key_Return);
    EXPECT_EQ(focusedName(), "edtDeptb");
    EXPECT_EQ(unitExit.count(), 1);
    EXPECT_EQ(deptExit.count(), 0);

    // With the entry dates hidden, Enter in edtDepte goes to edtUserNoB.
    form->gpbdate->hide();
    form->gpbdate2->show();
    form->edtDepte->setFocus();
    // Both Return and Enter count. With the entry-date group hidden, edtDepte's next control is
    // edtUserNoB, past the hidden meDate fields.
    QTest::keyClick(form->edtDepte, Qt::Key_Enter);
    EXPECT_EQ(focusedName(), "edtUserNoB");
    EXPECT_EQ(deptExit.count(), 1);
    // The default visibility is restored so the next step starts from the designed layout.
    form->gpbdate->show();
    form->gpbdate2->hide();

    form->wcbMH006->setFocus();
    QTest::keyClick(form->wcbMH006, Qt::Key_Return);
    EXPECT_EQ(focusedName(), "btClose");
    QSignalSpy rejected(form.get(), &QDialog::rejected);
    // Enter on a focused button presses it, and pressing btClose rejects the dialog exactly once.
    QTest::keyClick(form->btClose, Qt::Key_Return);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(WindowLayout, HandlersAreWiredToTheUsersActions)
{
    // Only a choice of the user switches the date groups, not the start-up's
    // selection.
    form->cmbProper->addItems({"0", "1", "2", "3"});
    // setCurrentIndex alone leaves the date groups as they are. Only the activated signal, which a
    // user's choice emits, shows gpbdate2 and hides gpbdate for index 3.
    form->cmbProper->setCurrentIndex(3);
    EXPECT_FALSE(form->gpbdate2->isVisibleTo(form.get()));
    emit form->cmbProper->activated(3);
    EXPECT_TRUE(form->gpbdate2->isVisibleTo(form.get()));
    EXPECT_FALSE(form->gpbdate->isVisibleTo(form.get()));

    // A picker button runs its handler; with no picker library installed
    // the handler's own error box is what shows.
    form->SpeedButton5->click();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "DateWindow Load Faild!");
}

} // namespace

// One QApplication shared by every case; it must exist before the fixture creates the form.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
