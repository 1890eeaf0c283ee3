// FindWindowDialog.hpp — the lookup picker's window: a filter field above a
// two-column list of codes and names.
//
// Typing in the filter keeps the rows whose code or name contains the typed
// text (letter case aside); the arrow and page keys move through the list
// while the cursor stays in the filter, so a user can type, step and press
// Enter without touching the mouse. Enter or a double click chooses the
// selected row; Escape or Cancel chooses nothing.
//
// The row whose code equals the caller's current text is selected when the
// window opens (blanks around the code aside), else the first row whose code
// begins with it, else the first row.
//
// Object names for tests and scripting: "filterEdit", "candidateTable",
// and the OK and Cancel buttons of the "buttons" box.
#pragma once

#include "CandidateSource.hpp"

#include <QDialog>

class QLineEdit;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace hwt::pickers {

class FindWindowDialog : public QDialog {
public:
    FindWindowDialog(const std::vector<Candidate> &candidates, const QString &codeTitle, const QString &nameTitle,
                     const QString &currentText, QWidget *parent = nullptr);

    bool hasChoice() const { return selectedSourceRow() >= 0; }
    // Code of the selected row, or empty when no row is selected.
    QString chosenCode() const;
    QString chosenName() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter(const QString &text);
    void selectSourceRow(int row);
    int preselectedRow(const QString &currentText) const;
    int selectedSourceRow() const;

    QStandardItemModel *model_;
    QSortFilterProxyModel *proxy_;
    QLineEdit *filter_;
    QTableView *table_;
};

} // namespace hwt::pickers
