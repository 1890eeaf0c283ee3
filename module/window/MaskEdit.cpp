// MaskEdit.cpp — the date field: eight digit positions shown as YYYY/MM/DD.
//
// The mask takes digits only. Text() gives the digits without the
// separators ("19990101"), which is what the roster statement embeds;
// SetText takes them the same way.
//
// Leaving the field after changing it while a position is still empty is
// refused the way the platform's mask edits refuse it: an error box, and
// the focus goes back into the field. Escape abandons the changes made
// since the field took the focus. Focus that merely goes to another window
// (a picker, a message box) is not leaving.
//
// The checks ride on an event filter the field installs on itself, so the
// class keeps the plain QLineEdit interface the window was built against.
#include "MainFormUnit.hpp"

#include "hwt/Ui.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace redo13 {
namespace {

const QString kMask = QStringLiteral("9999/99/99; ");
const QString kMaskError = QStringLiteral("Invalid input value. Use escape key to abandon changes");

bool toAnotherWindow(Qt::FocusReason reason)
{
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

class DateFieldGuard : public QObject {
public:
    explicit DateFieldGuard(TMaskEdit *field) : QObject(field), field_(field)
    {
        setObjectName(QStringLiteral("dateFieldGuard"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != field_) return false;
        switch (event->type()) {
        case QEvent::FocusIn: entered(static_cast<QFocusEvent *>(event)->reason()); break;
        case QEvent::FocusOut: left(static_cast<QFocusEvent *>(event)->reason()); break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && field_->isModified()) {
                field_->setText(entryText_);
                field_->setModified(false);
                return true;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    void entered(Qt::FocusReason reason)
    {
        // Coming back from a refusal or from another window: the edit is
        // still the one that started when the field was entered.
        if (returning_ || toAnotherWindow(reason)) {
            returning_ = false;
            return;
        }
        entryText_ = field_->text();
        field_->setModified(false);
    }

    void left(Qt::FocusReason reason)
    {
        if (toAnotherWindow(reason)) return;
        if (!field_->isModified() || field_->hasAcceptableInput()) return;
        // Refuse once the focus change under way has finished: taking the
        // focus back from inside it would leave Qt's focus state half-done.
        QPointer<TMaskEdit> field = field_;
        QTimer::singleShot(0, field_, [this, field] {
            if (!field) return;
            hwt::ui::showMessage(field->window(), hwt::ui::MessageKind::Error, hwt::ui::Buttons::Ok, kMaskError);
            returning_ = true;
            field->setFocus(Qt::OtherFocusReason);
            if (field->hasFocus()) returning_ = false;
        });
    }

    TMaskEdit *field_;
    QString entryText_;
    bool returning_ = false;
};

} // namespace

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(kMask);
    setMaxLength(10);
    installEventFilter(new DateFieldGuard(this));
}

// The field's own destructor runs before QWidget's, which still sends a
// focus-out when the field holds the focus; the guard must stop watching
// before then, or it would read a half-destroyed line edit.
TMaskEdit::~TMaskEdit()
{
    if (QObject *guard = findChild<QObject *>(QStringLiteral("dateFieldGuard"), Qt::FindDirectChildrenOnly)) {
        removeEventFilter(guard);
        delete guard;
    }
}

QString TMaskEdit::Text() const
{
    QString digits = displayText();
    digits.remove(QLatin1Char('/'));
    return digits.trimmed();
}

void TMaskEdit::SetText(const QString &digits)
{
    QString kept;
    for (const QChar c : digits) {
        if (c.isDigit() && c.unicode() < 0x80 && kept.size() < 8) kept.append(c);
    }
    kept = kept.leftJustified(8, QLatin1Char(' '));
    setText(kept.left(4) + QLatin1Char('/') + kept.mid(4, 2) + QLatin1Char('/') + kept.mid(6, 2));
}

} // namespace redo13
