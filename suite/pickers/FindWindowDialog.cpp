// FindWindowDialog.cpp — filter field, candidate list and buttons.
#include "FindWindowDialog.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QHBoxLayout>

namespace hwt::pickers {
namespace {

// Codes in the suite's tables are fixed-width and blank-padded.
QString withoutBlanks(const QString &text) { return text.trimmed(); }

} // namespace

// The source model holds the candidates in their given order, the proxy filters it, and the table
// shows the proxy. Any row in the table must therefore be mapped back to the source before its
// item is read. The model is created with candidates.size() rows, so each setItem below fills a
// row that already exists.
FindWindowDialog::FindWindowDialog(const std::vector<Candidate> &candidates, const QString &codeTitle,
                                   const QString &nameTitle, const QString &currentText, QWidget *parent)
    : QDialog(parent),
      model_(new QStandardItemModel(int(candidates.size()), 2, this)),
      proxy_(new QSortFilterProxyModel(this)),
      filter_(new QLineEdit(this)),
      table_(new QTableView(this))
{
    setWindowTitle(QStringLiteral("Find"));
    setObjectName(QStringLiteral("FindWindow"));

    model_->setHorizontalHeaderLabels({codeTitle, nameTitle});
    for (int row = 0; row < int(candidates.size()); ++row) {
        auto *code = new QStandardItem(candidates[size_t(row)].code);
        auto *name = new QStandardItem(candidates[size_t(row)].name);
        code->setEditable(false);
        name->setEditable(false);
        model_->setItem(row, 0, code);
        model_->setItem(row, 1, name);
    }
    proxy_->setSourceModel(model_);
    // Key column -1 makes the proxy test every column, so a row stays visible when either its code
    // or its name contains the text.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    filter_->setObjectName(QStringLiteral("filterEdit"));
    // The dialog watches the filter field's keys so that eventFilter can hand the arrow and page
    // keys to the table.
    filter_->installEventFilter(this);

    table_->setObjectName(QStringLiteral("candidateTable"));
    table_->setModel(proxy_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    // Tab then leaves the table instead of moving between its cells.
    table_->setTabKeyNavigation(false);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    filterRow->addWidget(filter_);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(420, 360);

    connect(filter_, &QLineEdit::textChanged, this, [this](const QString &text) { applyFilter(text); });
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid()) accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // This runs before any filter is set, so every source row is visible and maps to a proxy row.
    selectSourceRow(preselectedRow(currentText));
    filter_->setFocus();
}

QString FindWindowDialog::chosenCode() const
{
    // The selection is kept in proxy terms; selectedSourceRow maps it back so the model's item is
    // read for the right candidate. The result is -1 when nothing is selected.
    const int row = selectedSourceRow();
    return row < 0 ? QString() : model_->item(row, 0)->text();
}

QString FindWindowDialog::chosenName() const
{
    const int row = selectedSourceRow();
    return row < 0 ? QString() : model_->item(row, 1)->text();
}

bool FindWindowDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // A row must be current before the table will step from it.
            if (!table_->currentIndex().isValid() && proxy_->rowCount() > 0)
                table_->setCurrentIndex(proxy_->index(0, 0));
            // The same key event is delivered to the table. Returning true keeps the line edit
            // from handling Up or Down itself.
            QApplication::sendEvent(table_, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FindWindowDialog::applyFilter(const QString &text)
{
    const int before = selectedSourceRow();
    // setFilterFixedString matches the text literally, not as a pattern; empty text shows every
    // row again.
    proxy_->setFilterFixedString(text);
    // Keep the user's row while it still matches; otherwise the best match
    // is the first row left, so Enter after typing picks it.
    if (before >= 0 && proxy_->mapFromSource(model_->index(before, 0)).isValid()) {
        selectSourceRow(before);
        return;
    }
    if (proxy_->rowCount() > 0) {
        selectSourceRow(proxy_->mapToSource(proxy_->index(0, 0)).row());
        return;
    }
    // When nothing matches, both the selection and the current row are cleared. hasChoice is then
    // false, and OK closes without a choice.
    table_->clearSelection();
    table_->setCurrentIndex(QModelIndex());
}

void FindWindowDialog::selectSourceRow(int row)
{
    // -1 comes from an empty list or an empty selection.
    if (row < 0) return;
    const QModelIndex index = proxy_->mapFromSource(model_->index(row, 0));
    // A source row hidden by the filter has no proxy index, so nothing is selected.
    if (!index.isValid()) return;
    table_->setCurrentIndex(index);
    table_->selectRow(index.row());
    table_->scrollTo(index);
}

int FindWindowDialog::preselectedRow(const QString &currentText) const
{
    // Example: the current text " 0007 " becomes "0007". A code "0007  " wins over an earlier
    // "00071", because the exact-match loop covers all rows before the prefix loop starts.
    const int rows = model_->rowCount();
    if (rows == 0) return -1;
    const QString wanted = withoutBlanks(currentText);
    // Empty text selects the first row.
    if (wanted.isEmpty()) return 0;
    for (int row = 0; row < rows; ++row) {
        if (withoutBlanks(model_->item(row, 0)->text()) == wanted) return row;
    }
    for (int row = 0; row < rows; ++row) {
        if (withoutBlanks(model_->item(row, 0)->text()).startsWith(wanted)) return row;
    }
    return 0;
}

int FindWindowDialog::selectedSourceRow() const
{
    // Single selection allows at most one selected row, so the first entry is that row.
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    return proxy_->mapToSource(rows.first()).row();
}

} // namespace hwt::pickers
