// MainForm.cpp — the roster report window: its controls, the start-up, the
// Enter key and the Quit button.
//
// The controls are placed at fixed positions on a fixed-size client area of
// 602 x 348, as the window was designed; every control carries its form name
// as objectName and the platform class it stands for in "vclClass", so the
// language files caption it and tests find it.
//
// The start-up runs in the constructor. Its server and language steps run
// inside one guard: whatever fails there, the window shows no message and
// posts the quit request, so the modal display that follows ends at once
// with the cancel result. The host still sees the window open and close.
#include "MainFormUnit.hpp"

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Profile.hpp"
#include "hwt/report/Report.hpp"
#include "hwt/winmsg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabBar>
#include <QTextEdit>

namespace redo13 {

namespace {

constexpr int kClientWidth = 602;
constexpr int kClientHeight = 348;

// The window answers no message of the host's: its handle only names it in
// the notices.
intptr_t windowProcedure(void *, uint32_t, uint32_t, uintptr_t, intptr_t) { return 0; }

template <class W> W *named(W *widget, const char *name, const char *vclClass)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("vclClass", QLatin1String(vclClass));
    return widget;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, int x, int y, int w)
{
    auto *label = named(new QLabel(caption, parent), name, "TLabel");
    label->setGeometry(x, y, w, 24);
    return label;
}

QLineEdit *makeEdit(QWidget *parent, const char *name, int x, int y, int w)
{
    auto *edit = named(new QLineEdit(parent), name, "TEdit");
    edit->setGeometry(x, y, w, 24);
    return edit;
}

TMaskEdit *makeDate(QWidget *parent, const char *name, const QString &digits, int x, int y, int w)
{
    auto *edit = named(new TMaskEdit(parent), name, "TMaskEdit");
    edit->setGeometry(x, y, w, 24);
    edit->SetText(digits);
    return edit;
}

QComboBox *makeList(QWidget *parent, const char *name, int x, int y, int w)
{
    auto *list = named(new QComboBox(parent), name, "TComboBox");
    list->setEditable(false); // a drop-down list admits only its items
    list->setGeometry(x, y, w, 24);
    return list;
}

// Speed buttons never take the focus: the Enter key and Tab pass them by.
QToolButton *makeSpeedButton(QWidget *parent, const char *name, int x, int y)
{
    auto *button = named(new QToolButton(parent), name, "TSpeedButton");
    button->setFocusPolicy(Qt::NoFocus);
    button->setText(QStringLiteral("..."));
    button->setGeometry(x, y, 22, 24);
    return button;
}

QPushButton *makeBitButton(QWidget *parent, const char *name, const QString &caption, QStyle::StandardPixmap picture,
                           int x)
{
    auto *button = named(new QPushButton(caption, parent), name, "TBitBtn");
    // The Enter key is the window's: no button presses itself by default.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setGeometry(x, 6, 112, 32);
    return button;
}

// One begin/end row of a range group: labels, two fields, two picker buttons.
struct RangeRow {
    int labelBegin = 6, fieldBegin = 32, buttonBegin = 130, labelEnd = 158, fieldEnd = 184, buttonEnd = 282;
    int y = 22, fieldWidth = 96, labelWidth = 26;
};

} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setProperty("vclClass", QStringLiteral("TfrmMain"));
    setWindowTitle(QStringLiteral("frmMain"));
    // A single fixed border and no border icons: only Quit closes the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogListView));

    // The designed face is a Chinese one of 12 points (16 pixels); where it
    // is not installed, a CJK family of the system draws the captions.
    QFont formFont;
    formFont.setFamilies({QStringLiteral("新宋体"), QStringLiteral("WenQuanYi Micro Hei"),
                          QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC")});
    formFont.setPixelSize(16);
    setFont(formFont);

    buildControls();
    connectHandlers();
    handle_ = hwt_wnd_register(&windowProcedure, this);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // Controls must see the focus leave while they are still whole: a focus
    // change sent from inside QWidget's destructor reaches a control whose
    // own destructor has already run.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    if (handle_) hwt_wnd_unregister(handle_);
}

void TfrmMain::buildControls()
{
    StatusBar1 = named(new TStatusBar(this), "StatusBar1", "TStatusBar");
    StatusBar1->setGeometry(0, kClientHeight - 20, kClientWidth, 20);
    // A status bar keeps the small system font whatever face the window has.
    QFont small = StatusBar1->font();
    small.setPixelSize(12);
    StatusBar1->setFont(small);
    StatusBar1->setPanelText(0, QStringLiteral("Brow"));
    StatusBar1->setPanelWidth(0, 40);
    StatusBar1->setPanelWidth(1, 400);
    StatusBar1->setPanelWidth(2, 50);

    Panel1 = named(new QWidget(this), "Panel1", "TPanel");
    Panel1->setGeometry(0, kClientHeight - 20 - 44, kClientWidth, 44);

    PageControl1 = named(new QTabWidget(this), "PageControl1", "TPageControl");
    PageControl1->setGeometry(0, 0, kClientWidth, kClientHeight - 20 - 44);

    tsBaseOption = named(new QWidget, "tsBaseOption", "TTabSheet");
    tsAdvancedOption = named(new QWidget, "tsAdvancedOption", "TTabSheet");
    PageControl1->addTab(tsBaseOption, QStringLiteral("基本選項"));
    PageControl1->addTab(tsAdvancedOption, QStringLiteral("進階選項"));
    PageControl1->setCurrentWidget(tsBaseOption);

    QWidget *page = tsBaseOption;

    Panel2 = named(new QLabel(QStringLiteral("輸出到Excel中...."), page), "Panel2", "TPanel");
    Panel2->setGeometry(6, 206, 272, 26);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    QPalette red = Panel2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Panel2->setPalette(red);
    Panel2->hide();

    // Left column: the choices, then the other conditions.
    GroupBox1 = new TGroupBox(QStringLiteral("條件選擇"), page);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(6, 2, 272, 114);
    Label1 = makeLabel(GroupBox1, "Label1", QStringLiteral("人員屬性:"), 8, 22, 76);
    cmbProper = makeList(GroupBox1, "cmbProper", 84, 22, 180);
    Label2 = makeLabel(GroupBox1, "Label2", QStringLiteral("分類方式:"), 8, 52, 76);
    cmbOrderBy = makeList(GroupBox1, "cmbOrderBy", 84, 52, 180);
    Label5 = makeLabel(GroupBox1, "Label5", QStringLiteral("人員狀態:"), 8, 82, 76);
    cmbOK = makeList(GroupBox1, "cmbOK", 84, 82, 180);

    const RangeRow r;
    auto rangeGroup = [&](const char *name, const QString &caption, int y) {
        auto *box = new TGroupBox(caption, page);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(284, y, 310, 54);
        return box;
    };

    GroupBox4 = rangeGroup("GroupBox4", QStringLiteral("用人單位"), 2);
    Label12 = makeLabel(GroupBox4, "Label12", QStringLiteral("起:"), r.labelBegin, r.y, r.labelWidth);
    ed1 = makeEdit(GroupBox4, "ed1", r.fieldBegin, r.y, r.fieldWidth);
    SpeedButton1 = makeSpeedButton(GroupBox4, "SpeedButton1", r.buttonBegin, r.y);
    Label13 = makeLabel(GroupBox4, "Label13", QStringLiteral("止:"), r.labelEnd, r.y, r.labelWidth);
    ed2 = makeEdit(GroupBox4, "ed2", r.fieldEnd, r.y, r.fieldWidth);
    SpeedButton2 = makeSpeedButton(GroupBox4, "SpeedButton2", r.buttonEnd, r.y);

    GroupBox2 = rangeGroup("GroupBox2", QStringLiteral("部門代號"), 58);
    Label8 = makeLabel(GroupBox2, "Label8", QStringLiteral("起:"), r.labelBegin, r.y, r.labelWidth);
    edtDeptb = makeEdit(GroupBox2, "edtDeptb", r.fieldBegin, r.y, r.fieldWidth);
    SpeedButton3 = makeSpeedButton(GroupBox2, "SpeedButton3", r.buttonBegin, r.y);
    Label9 = makeLabel(GroupBox2, "Label9", QStringLiteral("止:"), r.labelEnd, r.y, r.labelWidth);
    edtDepte = makeEdit(GroupBox2, "edtDepte", r.fieldEnd, r.y, r.fieldWidth);
    SpeedButton4 = makeSpeedButton(GroupBox2, "SpeedButton4", r.buttonEnd, r.y);

    gpbdate = rangeGroup("gpbdate", QStringLiteral("入廠日期"), 114);
    Label3 = makeLabel(gpbdate, "Label3", QStringLiteral("起:"), r.labelBegin, r.y, r.labelWidth);
    meDate1 = makeDate(gpbdate, "meDate1", QStringLiteral("19990101"), r.fieldBegin, r.y, r.fieldWidth);
    SpeedButton5 = makeSpeedButton(gpbdate, "SpeedButton5", r.buttonBegin, r.y);
    Label4 = makeLabel(gpbdate, "Label4", QStringLiteral("止:"), r.labelEnd, r.y, r.labelWidth);
    meDate2 = makeDate(gpbdate, "meDate2", QStringLiteral("20040101"), r.fieldEnd, r.y, r.fieldWidth);
    SpeedButton6 = makeSpeedButton(gpbdate, "SpeedButton6", r.buttonEnd, r.y);

    GroupBox3 = rangeGroup("GroupBox3", QStringLiteral("工號"), 170);
    Label10 = makeLabel(GroupBox3, "Label10", QStringLiteral("起:"), r.labelBegin, r.y, r.labelWidth);
    edtUserNoB = makeEdit(GroupBox3, "edtUserNoB", r.fieldBegin, r.y, r.fieldWidth);
    SpeedButton9 = makeSpeedButton(GroupBox3, "SpeedButton9", r.buttonBegin, r.y);
    Label11 = makeLabel(GroupBox3, "Label11", QStringLiteral("止:"), r.labelEnd, r.y, r.labelWidth);
    edtUserNoE = makeEdit(GroupBox3, "edtUserNoE", r.fieldEnd, r.y, r.fieldWidth);
    SpeedButton11 = makeSpeedButton(GroupBox3, "SpeedButton11", r.buttonEnd, r.y);

    // The leaving dates lie on the spot of the entry dates; one shows at a time.
    gpbdate2 = rangeGroup("gpbdate2", QStringLiteral("離職日期"), 114);
    Label6 = makeLabel(gpbdate2, "Label6", QStringLiteral("起:"), r.labelBegin, r.y, r.labelWidth);
    meDate3 = makeDate(gpbdate2, "meDate3", QStringLiteral("19990101"), r.fieldBegin, r.y, r.fieldWidth);
    SpeedButton7 = makeSpeedButton(gpbdate2, "SpeedButton7", r.buttonBegin, r.y);
    Label7 = makeLabel(gpbdate2, "Label7", QStringLiteral("止:"), r.labelEnd, r.y, r.labelWidth);
    meDate4 = makeDate(gpbdate2, "meDate4", QStringLiteral("20040101"), r.fieldEnd, r.y, r.fieldWidth);
    SpeedButton8 = makeSpeedButton(gpbdate2, "SpeedButton8", r.buttonEnd, r.y);
    gpbdate2->hide();

    GroupBox5 = new TGroupBox(QStringLiteral("其他条件"), page);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    GroupBox5->setGeometry(6, 120, 272, 84);
    Label14 = makeLabel(GroupBox5, "Label14", QStringLiteral("籍贯:"), 8, 22, 50);
    wcbMH006 = makeList(GroupBox5, "wcbMH006", 58, 22, 206);
    Label15 = makeLabel(GroupBox5, "Label15", QStringLiteral("职称:"), 8, 52, 50);
    Edit2 = makeEdit(GroupBox5, "Edit2", 58, 52, 180);
    SpeedButton10 = makeSpeedButton(GroupBox5, "SpeedButton10", 242, 52);

    btDataBring = makeBitButton(Panel1, "btDataBring", QStringLiteral("資料產生"), QStyle::SP_BrowserReload, 6);
    btPreview = makeBitButton(Panel1, "btPreview", QStringLiteral("預覽列印"), QStyle::SP_FileDialogContentsView, 124);
    btExportExcel = makeBitButton(Panel1, "btExportExcel", QStringLiteral("導出Excel"), QStyle::SP_DialogSaveButton, 242);
    btDesign = makeBitButton(Panel1, "btDesign", QStringLiteral("格式設計"), QStyle::SP_FileDialogDetailedView, 360);
    btClose = makeBitButton(Panel1, "btClose", QStringLiteral("Quit"), QStyle::SP_DialogCloseButton, 478);

    frxReport1 = std::make_unique<hwt::report::Report>();

    // The order the Enter key and Tab follow; hidden and disabled controls
    // are passed over by Qt's focus chain itself.
    const QList<QWidget *> tabOrder = {cmbProper, cmbOrderBy, cmbOK,   ed1,        ed2,
                                       edtDeptb,  edtDepte,   meDate1, meDate2,    edtUserNoB,
                                       edtUserNoE, meDate3,   meDate4, Edit2,      wcbMH006,
                                       btClose,   btDesign,   btExportExcel, btPreview, btDataBring,
                                       PageControl1->tabBar()};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i], tabOrder[i + 1]);

    // The skin of the form: one consistent look for the window and its
    // controls, whatever style the host runs with.
    if (QStyle *skin = QStyleFactory::create(QStringLiteral("Fusion"))) {
        skin->setParent(this);
        setStyle(skin);
        for (QWidget *w : findChildren<QWidget *>()) w->setStyle(skin);
    }
}

void TfrmMain::connectHandlers()
{
    auto bind = [this](auto *sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, [this, handler] { hwt::ui::guarded(this, [this, handler] { (this->*handler)(); }); });
    };
    bind(SpeedButton1, &QToolButton::clicked, &TfrmMain::SpeedButton1Click);
    bind(SpeedButton2, &QToolButton::clicked, &TfrmMain::SpeedButton2Click);
    bind(SpeedButton3, &QToolButton::clicked, &TfrmMain::SpeedButton3Click);
    bind(SpeedButton4, &QToolButton::clicked, &TfrmMain::SpeedButton4Click);
    bind(SpeedButton5, &QToolButton::clicked, &TfrmMain::SpeedButton5Click);
    bind(SpeedButton6, &QToolButton::clicked, &TfrmMain::SpeedButton6Click);
    bind(SpeedButton7, &QToolButton::clicked, &TfrmMain::SpeedButton7Click);
    bind(SpeedButton8, &QToolButton::clicked, &TfrmMain::SpeedButton8Click);
    bind(SpeedButton9, &QToolButton::clicked, &TfrmMain::SpeedButton9Click);
    bind(SpeedButton10, &QToolButton::clicked, &TfrmMain::SpeedButton10Click);
    bind(SpeedButton11, &QToolButton::clicked, &TfrmMain::SpeedButton11Click);
    bind(btDataBring, &QPushButton::clicked, &TfrmMain::btDataBringClick);
    bind(btPreview, &QPushButton::clicked, &TfrmMain::btPreviewClick);
    bind(btExportExcel, &QPushButton::clicked, &TfrmMain::btExportExcelClick);
    bind(btDesign, &QPushButton::clicked, &TfrmMain::btDesignClick);
    bind(btClose, &QPushButton::clicked, &TfrmMain::btCloseClick);
    // Only a choice of the user switches the date groups: setting the start
    // item does not.
    bind(cmbProper, &QComboBox::activated, &TfrmMain::cmbProperChange);
    bind(GroupBox2, &TGroupBox::exited, &TfrmMain::GroupBox2Exit);
    bind(GroupBox5, &TGroupBox::exited, &TfrmMain::GroupBox2Exit);
    bind(GroupBox3, &TGroupBox::exited, &TfrmMain::GroupBox3Exit);
    bind(GroupBox4, &TGroupBox::exited, &TfrmMain::GroupBox4Exit);

    // A group is left when the focus moves from a control inside it to a
    // control of this window outside it; losing the focus to another window
    // (a picker, a message box) is not leaving.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!old || !now || now->window() != this) return;
        for (TGroupBox *group : {GroupBox1, GroupBox4, GroupBox2, gpbdate, GroupBox3, gpbdate2, GroupBox5}) {
            if (group->isAncestorOf(old) && !group->isAncestorOf(now)) emit group->exited();
        }
    });

    // Key preview: the window sees the Enter key before the focused control.
    qApp->installEventFilter(this);
}

void TfrmMain::FormCreate()
{
    InitAppPath();
    // Dates become text only through DateToYMD, which always writes
    // YYYYMMDD: that is the module's short date format.
    sProgramID = QStringLiteral("REDO13");
    try {
        delete DM;
        DM = nullptr;
        DM = new TDM();
        DM->GetLevel();
        SetConditionVariable();
        DM->cdsTmp.close();
        DM->vUserInformation.at(2) = (sProgramID + GetLangText(QStringLiteral("ID0007"))).toStdString();
        const hwt::Variant packet = DM->GetMyDataSet(QStringLiteral("SELECT ML003,MA001,MA002,MA011 FROM ") + sDBName +
                                                         QStringLiteral("..CMSML LEFT JOIN ") + sDBName +
                                                         QStringLiteral("..CMSMA ON 1=1"),
                                                     QString(), QString());
        DM->cdsTmp.appendData(packet, true);
        DM->cdsTmp.first();
        sCompanyName = DM->cdsTmp.recordCount() > 0
                           ? QString::fromStdString(DM->cdsTmp.fieldByName("ML003").asString())
                           : QString();
        DM->cdsTmp.close();

        QString unused;
        ApplyLanguage(this, QString(), QStringLiteral("formcharset"), unused);

        fillList(cmbProper, QStringLiteral("cmbProper"), 0);
        fillList(cmbOrderBy, QStringLiteral("cmbOrderBy"), 0);
        fillList(cmbOK, QStringLiteral("cmbOK"), 0);
        fillList(wcbMH006, QStringLiteral("wcbMH006"), -1);

        setWindowTitle(windowTitle() + QLatin1Char('(') + sProgramID + QStringLiteral(")[") + sCompanyName +
                       QLatin1Char(']') + sUserName);

        StatusBar1->setPanelText(2, QString::fromStdString(DM->sc1.address()).trimmed() + QLatin1Char('-') +
                                        QString::number(DM->sc1.port()));
        StatusBar1->setPanelWidth(1, frameGeometry().width() - 200);

        const QString today = DateToYMD(Now());
        meDate2->SetText(today);
        meDate4->SetText(today);
        meDate3->SetText(QStringLiteral("19990101"));

        loadReportTemplate();
        btDesign->setEnabled(bCanDesign);
        startupOk_ = true;
        startupFailure_.clear();
    } catch (...) {
        // No message: the window closes as soon as its modal display starts.
        startupOk_ = false;
        startupFailure_ = hwt::ui::describe(std::current_exception());
        hwt_post_quit();
    }
}

void TfrmMain::fillList(QComboBox *list, const QString &key, int initialItem)
{
    list->clear();
    for (const std::string &item : hwt::profile::splitCommaText(GetLangText(key).toStdString()))
        list->addItem(QString::fromStdString(item));
    list->setCurrentIndex(initialItem < list->count() ? initialItem : -1);
}

void TfrmMain::SetConditionVariable() { DM->iTypeSql = 1; }

void TfrmMain::FormKeyPress(QChar &key)
{
    if (key != QChar(13)) return;
    QWidget *focused = QApplication::focusWidget();
    if (qobject_cast<QTextEdit *>(focused) || qobject_cast<QPlainTextEdit *>(focused)) return;
    focusNextChild();
}

void TfrmMain::btCloseClick() { reject(); }

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this) return QDialog::eventFilter(watched, event);
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (keyEvent->key() != Qt::Key_Return && keyEvent->key() != Qt::Key_Enter) return QDialog::eventFilter(watched, event);

    // A focused button takes Enter as its own press; the focus stays.
    if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        button && button->window() == this) {
        button->click();
        return true;
    }
    QChar key(13);
    FormKeyPress(key);
    return true;
}

void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    // Escape does not close the window: only Quit does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace redo13
