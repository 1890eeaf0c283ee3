// DateWindowDialog.hpp — the date picker's window: a calendar with OK and
// Cancel. A double click or Enter on a day chooses it.
//
// Object names for tests and scripting: "calendar" and the "buttons" box.
#pragma once

#include <QDate>
#include <QDialog>
#include <optional>

class QCalendarWidget;

namespace hwt::pickers {

// The date a date field's text stands for: eight digits, year, month and
// day ("19990101"), blanks around them aside; also with '/', '-' or '.'
// between the parts as a user may have typed them. Nothing for any other
// text or for a day that does not exist.
std::optional<QDate> parseDateText(const QString &text);
// Eight digits, year, month and day, whatever the locale.
QString dateDigits(const QDate &date);

class DateWindowDialog : public QDialog {
public:
    explicit DateWindowDialog(const QDate &start, QWidget *parent = nullptr);
    QDate chosenDate() const;

private:
    QCalendarWidget *calendar_;
};

} // namespace hwt::pickers
