// Language texts: which file wins, what counts as found, the font section
// and which components take a caption under which key.
#include "LanguageRules.hpp"
#include "PublicUnit.hpp"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace redo13;

namespace {

class Language : public ::testing::Test {
protected:
    // Builds <tmp>/Bin and <tmp>/Language and points the executable at <tmp>/Bin/Host, so
    // InitAppPath makes <tmp>/ the root. Setting sProgramID to REDO13 selects REDO13_set.ini as
    // the set file.
    void SetUp() override
    {
        QDir(dir.path()).mkpath("Bin");
        QDir(dir.path()).mkpath("Language");
        SetExecutablePathForTesting(dir.path() + "/Bin/Host");
        InitAppPath();
        sProgramID = "REDO13";
    }
    // Clears the path set for testing, so later tests take the root from the running executable
    // again.
    void TearDown() override { SetExecutablePathForTesting(QString()); }

    void writeSet(const QByteArray &text) { write("Language/REDO13_set.ini", text); }
    void writeCommon(const QByteArray &text) { write("Language/Language.ini", text); }
    void write(const QString &relative, const QByteArray &text)
    {
        QFile f(dir.path() + "/" + relative);
        // Truncate makes each write replace the whole file. Writing an empty text therefore leaves
        // an empty file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // A window shaped like the module's: components of qualifying and
    // non-qualifying classes, as the form names them.
    struct Window {
        // Each component carries a vclClass property that decides whether it takes a caption.
        QDialog dialog;
        QTabWidget *pages;
        QWidget *tsBaseOption;
        QLabel *Label1;
        QPushButton *btClose;
        QLineEdit *ed1;
        QToolButton *tbSave;
        QLabel *Panel2;
        Window()
        {
            dialog.setObjectName("frmMain");
            dialog.setWindowTitle("frmMain");
            // A 16-pixel design font lets the tests tell whether a size was applied: the pixel
            // size stays 16 only when no size is set.
            QFont f;
            f.setFamily("Design Face");
            f.setPixelSize(16);
            dialog.setFont(f);
            pages = new QTabWidget(&dialog);
            tsBaseOption = tag(new QWidget, "tsBaseOption", "TTabSheet");
            pages->addTab(tsBaseOption, "page");
            Label1 = tag(new QLabel("label", tsBaseOption), "Label1", "TLabel");
            btClose = tag(new QPushButton("Quit", tsBaseOption), "btClose", "TBitBtn");
            ed1 = tag(new QLineEdit("edit", tsBaseOption), "ed1", "TEdit");
            tbSave = tag(new QToolButton(tsBaseOption), "tbSave", "TToolButton");
            Panel2 = tag(new QLabel("panel", tsBaseOption), "Panel2", "TPanel");
        }
        template <class W> static W *tag(W *w, const char *name, const char *cls)
        {
            w->setObjectName(name);
            w->setProperty("vclClass", QString(cls));
            return w;
        }
    };

    QTemporaryDir dir;
};

TEST_F(Language, OneKeyByTheRuleOfTheTwoFiles)
{
    // The sections differ in case ([message] and [Message]), and so do some key names. Cut is
    // written but not looked up.
    writeSet("[message]\nBoth=from set\nBlank=   \nQuoted=\"  kept  \"\nCut=x\n");
    writeCommon("[Message]\nboth=from common\nBLANK=common fills in\nOnlyCommon=common\n");
    struct Case {
        const char *key;
        const char *text;
    } cases[] = {
        {"Both", "from set"},        // the module set file wins
        {"Blank", "common fills in"}, // a blank value falls through; names ignore case
        {"OnlyCommon", "common"},
        {"Quoted", "  kept  "}, // the reader's own quote rule, not trimmed again
        {"Missing", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // The set file wins when its value is not blank, a blank value falls back to the common
        // file, and a missing key gives an empty string.
        EXPECT_EQ(GetLangText(c.key), QString::fromUtf8(c.text));
    }
}

TEST_F(Language, AnEditedFileTakesEffectAtTheNextLookup)
{
    // No value is cached between lookups: rewriting the file changes the next GetLangText result.
    writeSet("[message]\nID0018=first\n");
    EXPECT_EQ(GetLangText("ID0018"), "first");
    writeSet("[message]\nID0018=second\n");
    EXPECT_EQ(GetLangText("ID0018"), "second");
}

TEST_F(Language, NoFilesKeepDesignCaptionsAndSetTwelvePoints)
{
    Window w;
    QString text = "stale";
    // With no files present the text out-parameter is cleared and the captions keep their design
    // text. The window font keeps its face but becomes 12 points, and its children inherit that
    // size.
    ApplyLanguage(&w.dialog, "ignored", "formcharset", text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(w.dialog.windowTitle(), "frmMain");
    EXPECT_EQ(w.Label1->text(), "label");
    EXPECT_EQ(w.dialog.font().family(), "Design Face");
    EXPECT_EQ(w.dialog.font().pointSize(), 12);
    EXPECT_EQ(w.Label1->font().pointSize(), 12) << "controls follow the window's font";
    EXPECT_EQ(GetLangText("ID0018"), "");
}

TEST_F(Language, ComponentsAreCaptionedByClassAndStrippedName)
{
    // The set file has "btClose=not this key", but the button's key is the stripped name "Close".
    // Because the set file's Close is blank, the common file's "close=Leave" is used.
    writeSet("[formcharset]\nfrmMain=Roster\nLabel1=  Attribute:  \nClose=\nbtClose=not this key\n"
             "ed1=never\nSave=Save the roster\nPanel2=never\ntsBaseOption=Basics\n");
    writeCommon("[FORMCHARSET]\nclose=Leave\n");
    Window w;
    QString text;
    ApplyLanguage(&w.dialog, QString(), "formcharset", text);
    EXPECT_EQ(w.dialog.windowTitle(), "Roster");
    EXPECT_EQ(w.Label1->text(), "Attribute:") << "component captions are trimmed";
    EXPECT_EQ(w.btClose->text(), "Leave") << "bt is stripped; a blank set value falls through";
    // TEdit and TPanel do not qualify, so the "never" values are not applied.
    EXPECT_EQ(w.ed1->text(), "edit") << "edits take no caption";
    EXPECT_EQ(w.Panel2->text(), "panel") << "panels take no caption";
    // A tool button puts its text in the tooltip, not in a caption.
    EXPECT_EQ(w.tbSave->toolTip(), "Save the roster") << "a tool button takes the text as its hint";
    // The tab sheet keeps its full name as the key, and its caption becomes the tab's text.
    EXPECT_EQ(w.pages->tabText(0), "Basics") << "ts is not a stripped prefix";
}

TEST_F(Language, FontSectionNumbersAndTheirDefault)
{
    struct Case {
        const char *name;
        QByteArray set, common;
        int points;      // -1: the size stays as designed (16 px)
        int charset;     // -1: none set
        const char *family;
    } cases[] = {
        {"size from the set file", "[font]\nSize=10\n", "[font]\nSize=14\n", 10, -1, "Design Face"},
        {"size from the common file", "", "[font]\nSize=14\n", 14, -1, "Design Face"},
        {"blank size in the set file falls through", "[font]\nSize= \n", "[font]\nSize=9\n", 9, -1, "Design Face"},
        {"no size anywhere", "[font]\nName=Other\n", "[font]\n", 12, -1, "Other"},
        {"empty size key in the common file sets nothing", "", "[font]\nSize=\n", -1, -1, "Design Face"},
        {"charset code", "[font]\nCharset=134\n", "", 12, 134, "Design Face"},
        {"charset keeps its low eight bits", "[font]\nCharset=390\n", "", 12, 134, "Design Face"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSet(c.set);
        writeCommon(c.common);
        Window w;
        QString text;
        ApplyLanguage(&w.dialog, QString(), "formcharset", text);
        if (c.points < 0) {
            EXPECT_EQ(w.dialog.font().pixelSize(), 16);
        } else {
            EXPECT_EQ(w.dialog.font().pointSize(), c.points);
        }
        // fontCharset is an invalid property when no charset was set, and that case reads as -1.
        EXPECT_EQ(w.dialog.property("fontCharset").isValid() ? w.dialog.property("fontCharset").toInt() : -1, c.charset);
        EXPECT_EQ(w.dialog.font().family(), QString::fromUtf8(c.family));
    }
}

TEST_F(Language, CjkFaceKeepsAFallbackThatRenders)
{
    writeSet("[font]\nName=新宋体\n");
    Window w;
    QString text;
    ApplyLanguage(&w.dialog, QString(), "formcharset", text);
    EXPECT_EQ(w.dialog.font().family(), "新宋体");
    // The Chinese face stays the primary family, with WenQuanYi Micro Hei in the family list as a
    // fallback.
    EXPECT_TRUE(w.dialog.font().families().contains("WenQuanYi Micro Hei"));
}

TEST_F(Language, AConversionErrorStopsAtItsStep)
{
    // Charset "GB2312" is not a whole number. The title is set before the charset step fails, so
    // "Roster" stays, while the face and the components come after it and are untouched.
    writeSet("[formcharset]\nfrmMain=Roster\nLabel1=Attribute\n[font]\nCharset=GB2312\nName=Other\n");
    Window w;
    QString text;
    EXPECT_THROW(ApplyLanguage(&w.dialog, QString(), "formcharset", text), ConversionError);
    EXPECT_EQ(w.dialog.windowTitle(), "Roster") << "the caption before the failing step stays";
    EXPECT_EQ(w.dialog.font().family(), "Design Face") << "the face after it is not set";
    EXPECT_EQ(w.Label1->text(), "label") << "components are not treated";

    // Here the face is applied and the size "twelve" then fails. Together the two cases show the
    // order: title, charset, face, size, components.
    writeSet("[formcharset]\nLabel1=Attribute\n[font]\nName=Other\nSize=twelve\n");
    Window v;
    EXPECT_THROW(ApplyLanguage(&v.dialog, QString(), "formcharset", text), ConversionError);
    EXPECT_EQ(v.dialog.font().family(), "Other");
    EXPECT_EQ(v.Label1->text(), "label");
}

TEST_F(Language, OnlyWindowsAreTreated)
{
    writeSet("[formcharset]\nLabel1=Attribute\n");
    Window w;
    QString text = "stale";
    // A widget that is not a window gets no caption, but the text out-parameter is still cleared.
    ApplyLanguage(w.Label1, "Label1", "formcharset", text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(w.Label1->text(), "label");
}

TEST(LanguageRules, ComponentKeysAndQualifyingClasses)
{
    // The known lowercase prefixes bt, cb, rg, mi, lb and rb are stripped, while ts, gpb and
    // GroupBox are not. A name that is itself a prefix, or one letter of a prefix, gives an empty
    // key.
    struct KeyCase {
        const char *name;
        const char *key;
    } keys[] = {
        {"btDataBring", "DataBring"}, {"btClose", "Close"},   {"GroupBox2", "GroupBox2"},
        {"tsBaseOption", "tsBaseOption"}, {"Label1", "Label1"}, {"gpbdate", "gpbdate"},
        {"cbAll", "All"}, {"rgKind", "Kind"}, {"miFile", "File"}, {"lbName", "Name"}, {"rbOne", "One"},
        {"BtClose", "BtClose"}, // the test respects letter case
        {"b", ""},               // one letter found within the prefix list
        {"bt", ""},              // a bare prefix
        {"x", "x"},
    };
    for (const KeyCase &c : keys) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComponentKey(c.name), QString::fromUtf8(c.key));
    }
    for (const char *cls : {"TGroupBox", "TLabel", "TBitBtn", "TTabSheet", "TButton", "TToolButton", "TMenuItem"})
        EXPECT_TRUE(QualifiesForCaption(cls)) << cls;
    // Class names must match exactly, letter case included, so "tlabel" does not qualify.
    for (const char *cls : {"TEdit", "TComboBox", "TMaskEdit", "TSpeedButton", "TPanel", "TStatusBar", "tlabel", ""})
        EXPECT_FALSE(QualifiesForCaption(cls)) << cls;
}

TEST(LanguageRules, WholeNumbers)
{
    EXPECT_EQ(ToWholeNumber("134"), 134);
    // Blanks around the number are accepted, but fractions and non-numeric text throw
    // ConversionError.
    EXPECT_EQ(ToWholeNumber(" -3 "), -3);
    EXPECT_THROW(ToWholeNumber("GB2312"), ConversionError);
    EXPECT_THROW(ToWholeNumber("1.5"), ConversionError);
}

} // namespace
