// Language.cpp — language texts: GetLangText and ApplyLanguage.
//
// Two profile files give the texts: the module set file
// Language/<module ID>_set.ini first, the common Language/Language.ini
// second. Both are opened anew at every call, so an edited file takes effect
// at the next lookup without restarting the host; nothing is cached.
//
// Applying the files to a window sets its caption, its font (section
// "font") and the captions of the components whose platform class name
// (the widget property "vclClass") is one that carries a caption. A font
// number that does not convert stops at that step with the caption and the
// earlier font values already applied, and the error goes to the caller.
#include "LanguageRules.hpp"
#include "PublicUnit.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

namespace redo13 {

namespace {

using hwt::profile::ProfileFile;

const QString kQualifyingClasses = QStringLiteral(
    "TGroupBox;TwwCheckBox;TCheckBox;TDBCheckBox;TToolButton;TMenuItem;TLabel;TBitBtn;TTabSheet;TButton;"
    "TRadioButton;TRadioGroup;TDBRadioGroup;TwwRadioGroup");
const QString kStrippedPrefixes = QStringLiteral("cb;rg;mi;tb;lb;bt;rb");

// A family that holds the CJK characters of the suite's captions, used when
// the face the language files name is not installed here.
const QStringList kCjkFallbacks = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                   QStringLiteral("Noto Sans CJK TC")};

QString trimControl(const QString &s)
{
    const std::string utf8 = s.toStdString();
    const std::string_view t = hwt::profile::trimBlanks(utf8);
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

std::optional<QString> valueIn(const ProfileFile &file, const QString &section, const QString &key)
{
    auto value = file.value(section.toStdString(), key.toStdString());
    if (!value) return std::nullopt;
    return QString::fromStdString(*value);
}

// A tab page's caption is the text of its tab in the page control.
void setTabCaption(QWidget *page, const QString &text)
{
    for (QWidget *w = page->parentWidget(); w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            const int index = tabs->indexOf(page);
            if (index >= 0) tabs->setTabText(index, text);
            return;
        }
    }
}

void applyCaption(QObject *component, const QString &className, const QString &text)
{
    if (className == QLatin1String("TToolButton")) {
        if (auto *w = qobject_cast<QWidget *>(component)) w->setToolTip(text);
        return;
    }
    if (auto *action = qobject_cast<QAction *>(component)) {
        action->setText(text);
        return;
    }
    if (className == QLatin1String("TTabSheet")) {
        if (auto *w = qobject_cast<QWidget *>(component)) setTabCaption(w, text);
        return;
    }
    if (auto *box = qobject_cast<QGroupBox *>(component)) {
        box->setTitle(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(component)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(component)) {
        label->setText(text);
    } else if (auto *w = qobject_cast<QWidget *>(component)) {
        w->setWindowTitle(text);
    }
}

void applyFont(QWidget *window, const ProfileFile &setFile, const ProfileFile &commonFile)
{
    const QString section = QStringLiteral("font");
    QFont font = window->font();
    if (auto charset = LookupKey(setFile, commonFile, section, QStringLiteral("Charset"))) {
        // Qt picks glyphs per character and has no character set on a font;
        // the code is kept on the window for whoever needs it.
        window->setProperty("fontCharset", ToWholeNumber(*charset) & 0xFF);
    }
    if (auto name = LookupKey(setFile, commonFile, section, QStringLiteral("Name"))) {
        QStringList families{*name};
        for (const QString &f : kCjkFallbacks)
            if (f != *name) families << f;
        font.setFamilies(families);
        window->setFont(font);
    }
    // Only the size carries a default, and only when the common file has no
    // "Size" key at all: a key present with an empty value sets nothing.
    std::optional<QString> size = LookupKey(setFile, ProfileFile(), section, QStringLiteral("Size"));
    if (!size) {
        auto common = commonFile.value("font", "Size");
        if (!common) size = QStringLiteral("12");
        else if (!trimControl(QString::fromStdString(*common)).isEmpty()) size = QString::fromStdString(*common);
    }
    if (size) {
        const int points = ToWholeNumber(*size);
        if (points > 0) font.setPointSize(points);
        else if (points < 0) font.setPixelSize(-points); // a negative size is a height in pixels
        window->setFont(font);
    }
}

void applyToWindow(QWidget *window, const QString &section)
{
    const ProfileFile setFile = ProfileFile::open(LanguageSetFilePath().toStdString());
    const ProfileFile commonFile = ProfileFile::open(LanguageCommonFilePath().toStdString());

    if (auto caption = LookupKey(setFile, commonFile, section, window->objectName()))
        window->setWindowTitle(*caption);

    applyFont(window, setFile, commonFile);

    const QList<QObject *> components = window->findChildren<QObject *>();
    for (QObject *component : components) {
        const QString className = component->property("vclClass").toString();
        if (!QualifiesForCaption(className)) continue;
        const QString key = ComponentKey(component->objectName());
        if (auto text = LookupKey(setFile, commonFile, section, key, true)) applyCaption(component, className, *text);
    }
}

} // namespace

bool QualifiesForCaption(const QString &className)
{
    return !className.isEmpty() && kQualifyingClasses.contains(className, Qt::CaseSensitive);
}

QString ComponentKey(const QString &name)
{
    if (kStrippedPrefixes.contains(name.left(2), Qt::CaseSensitive)) return name.mid(2);
    return name;
}

int ToWholeNumber(const QString &text)
{
    const QString t = trimControl(text);
    bool ok = false;
    const int value = t.toInt(&ok, 10);
    if (!ok) throw ConversionError("'" + text.toStdString() + "' is not a valid integer value");
    return value;
}

std::optional<QString> LookupKey(const ProfileFile &setFile, const ProfileFile &commonFile, const QString &section,
                                 const QString &key, bool trimmed)
{
    if (key.isEmpty()) return std::nullopt;
    for (const ProfileFile *file : {&setFile, &commonFile}) {
        auto value = valueIn(*file, section, key);
        if (!value) continue;
        const QString t = trimControl(*value);
        if (t.isEmpty()) continue; // blank: falls through to the next file
        return trimmed ? t : *value;
    }
    return std::nullopt;
}

QString LanguageSetFilePath() { return sAppPath + QStringLiteral("Language/") + sProgramID + QStringLiteral("_set.ini"); }

QString LanguageCommonFilePath() { return sAppPath + QStringLiteral("Language/Language.ini"); }

QString GetLangText(const QString &key)
{
    QString text;
    ApplyLanguage(nullptr, key, QStringLiteral("message"), text);
    return text;
}

void ApplyLanguage(QObject *target, const QString &key, const QString &section, QString &text)
{
    text.clear();
    if (!target) {
        const ProfileFile setFile = ProfileFile::open(LanguageSetFilePath().toStdString());
        const ProfileFile commonFile = ProfileFile::open(LanguageCommonFilePath().toStdString());
        if (auto value = LookupKey(setFile, commonFile, section, key)) text = *value;
        return;
    }
    auto *window = qobject_cast<QWidget *>(target);
    if (!window || !window->isWindow()) return; // only windows are treated
    applyToWindow(window, section);
}

} // namespace redo13
