// DateWindowDialog.cpp — calendar window and the eight-digit date form.
#include "DateWindowDialog.hpp"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace hwt::pickers {

std::optional<QDate> parseDateText(const QString &text)
{
    // The pattern takes four digits, an optional separator, then two and two digits, and \2
    // requires the second separator to repeat the first: "1999-01-01" and "19990101" match,
    // "1999-01/01" does not. It is static, so it is compiled once.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})([/.-]?)(\\d{2})\\2(\\d{2})$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    // QDate built from an impossible day such as 1999, 2, 30 is invalid, and the next line turns
    // that into nothing.
    const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString dateDigits(const QDate &date)
{
    // Each part is zero-padded in base 10 to its width: 5 March 2024 gives "2024", "03" and "05",
    // so "20240305".
    return QStringLiteral("%1%2%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

DateWindowDialog::DateWindowDialog(const QDate &start, QWidget *parent)
    : QDialog(parent), calendar_(new QCalendarWidget(this))
{
    setWindowTitle(QStringLiteral("Date"));
    setObjectName(QStringLiteral("DateWindow"));

    calendar_->setObjectName(QStringLiteral("calendar"));
    calendar_->setGridVisible(true);
    calendar_->setSelectedDate(start);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addWidget(buttons);

    // activated comes from a double click or Enter on a day. The date passed is ignored because
    // chosenDate reads the calendar's selection.
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate &) { accept(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The calendar takes focus so the arrow keys move the day at once.
    calendar_->setFocus();
}

QDate DateWindowDialog::chosenDate() const { return calendar_->selectedDate(); }

} // namespace hwt::pickers
