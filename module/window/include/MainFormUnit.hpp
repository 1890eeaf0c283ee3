// MainFormUnit.hpp — the roster report window TfrmMain.
//
// The window keeps the names of its form: every control is a member of the
// same name and carries it as its Qt objectName, and every widget that the
// language files may caption carries the platform class name it stands for
// in the dynamic property "vclClass" ("TGroupBox", "TLabel", "TBitBtn",
// "TTabSheet", ...), which ApplyLanguage tests.
//
// The handlers are split over files by concern, all members of TfrmMain:
//   MainForm.cpp        layout, FormCreate, FormKeyPress, btCloseClick
//   Criteria.cpp        picker buttons, range checks, cmbProperChange
//   Generation.cpp      btDataBringClick (statement in RosterStatement.*,
//                       schedule flags in ScheduleFlags.*)
//   ReportActions.cpp   btPreviewClick, btDesignClick, frxReport1GetValue
//   ExcelExport.cpp     btExportExcelClick
// Each handler is a thin shell around pure functions that can be tested
// without a window; every handler runs inside hwt::ui::guarded, so a failure
// ends up in a message box and never crosses Qt's event loop.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <memory>

namespace hwt::report {
class Report;
}

namespace redo13 {

class TfrmMain;

// A date field: eight digit positions shown as YYYY/MM/DD; Text() is the
// digits alone ("19990101"), as the roster statement embeds them.
class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget *parent = nullptr);
    ~TMaskEdit() override;
    QString Text() const;
    void SetText(const QString &digits);
};

// A group box that tells when the focus leaves it (OnExit).
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(const QString &caption, QWidget *parent = nullptr);
signals:
    void exited();
};

// The three-panel status bar of the window.
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    int panelWidth(int index) const;
    void setPanelWidth(int index, int width);

private:
    QLabel *panels_[3];
};

// The save dialog as the window uses it; Execute goes through hwt::ui.
struct TSaveDialog {
    QString Filter = QStringLiteral("Excel|*.xls");
    QString FileName;
    bool Execute(QWidget *parent);
};

class TfrmMain : public QDialog {
    Q_OBJECT
public:
    // Builds the controls and runs FormCreate.
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // 32-bit handle registered with hwt/winmsg.h for the host notices.
    uint32_t Handle() const noexcept { return handle_; }

    // Controls, in the order of the form.
    TStatusBar *StatusBar1;
    QTabWidget *PageControl1;
    QWidget *tsBaseOption;
    QLabel *Panel2;
    TGroupBox *GroupBox1;
    QLabel *Label1, *Label2, *Label5;
    QComboBox *cmbProper, *cmbOrderBy, *cmbOK;
    TGroupBox *GroupBox4;
    QLabel *Label12, *Label13;
    QLineEdit *ed1, *ed2;
    QToolButton *SpeedButton1, *SpeedButton2;
    TGroupBox *GroupBox2;
    QLabel *Label8, *Label9;
    QLineEdit *edtDeptb, *edtDepte;
    QToolButton *SpeedButton3, *SpeedButton4;
    TGroupBox *gpbdate;
    QLabel *Label3, *Label4;
    TMaskEdit *meDate1, *meDate2;
    QToolButton *SpeedButton5, *SpeedButton6;
    TGroupBox *GroupBox3;
    QLabel *Label10, *Label11;
    QLineEdit *edtUserNoB, *edtUserNoE;
    QToolButton *SpeedButton9, *SpeedButton11;
    TGroupBox *gpbdate2;
    QLabel *Label6, *Label7;
    TMaskEdit *meDate3, *meDate4;
    QToolButton *SpeedButton7, *SpeedButton8;
    TGroupBox *GroupBox5;
    QLabel *Label14, *Label15;
    QComboBox *wcbMH006;
    QLineEdit *Edit2;
    QToolButton *SpeedButton10;
    QWidget *tsAdvancedOption;
    QWidget *Panel1;
    QPushButton *btDataBring, *btPreview, *btExportExcel, *btDesign, *btClose;

    // Non-visual components.
    std::unique_ptr<hwt::report::Report> frxReport1; // also holds frxDBDataset1 and the designer settings
    TSaveDialog SaveDialog1;

    // Handlers (names of the form).
    void FormCreate();
    void SetConditionVariable();
    void FormKeyPress(QChar &key);
    void cmbProperChange();
    void GroupBox2Exit();
    void GroupBox3Exit();
    void GroupBox4Exit();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void btDataBringClick();
    void btPreviewClick();
    void btDesignClick();
    void btExportExcelClick();
    void btCloseClick();
    void frxReport1GetValue(const QString &VarName, QVariant &Value);

    // Whether the last start-up completed (false: a quit request was posted).
    bool startupSucceeded() const noexcept { return startupOk_; }
    // Why the last start-up failed (empty after a success). The window shows
    // nothing of it; a headless roster job reports it.
    const QString &startupFailure() const noexcept { return startupFailure_; }
    const QString &conditionText() const noexcept { return cEx; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void connectHandlers();
    void loadReportTemplate(); // start-up step 19, first half
    // Replaces the items of `list` by the comma text of language key `key`
    // and selects `initialItem` (-1: none).
    void fillList(QComboBox *list, const QString &key, int initialItem);

    QString cEx;
    uint32_t handle_ = 0;
    bool startupOk_ = false;
    QString startupFailure_;
};

} // namespace redo13
