// MaskEdit.cpp — the date field.
#include "MainFormUnit.hpp"

namespace redo13 {

TMaskEdit::TMaskEdit(QWidget *parent) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("0000/00/00;_"));
}

QString TMaskEdit::Text() const
{
    QString digits = text();
    digits.remove(QLatin1Char('/'));
    digits.remove(QLatin1Char('_'));
    return digits.trimmed();
}

void TMaskEdit::SetText(const QString &digits) { setText(digits); }

} // namespace redo13
