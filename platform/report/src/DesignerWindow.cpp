// DesignerWindow.cpp — actions, the field list and page setup of the
// designer.
#include "hwt/report/DesignerWindow.hpp"
#include "hwt/report/DesignCanvas.hpp"
#include "hwt/report/PropertyPanel.hpp"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hwt::report {

namespace {

// Item data role holding the expression a leaf inserts; data set rows and the Variables row have
// none, so they neither drag nor insert.
constexpr int kExpressionRole = Qt::UserRole + 1;

// A tree whose leaves drag their expression onto the canvas.
class ExpressionTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Advertises only kExpressionMime, the one format mimeData fills.
    QStringList mimeTypes() const override { return {QString::fromLatin1(kExpressionMime)}; }
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // Returning no data for a row without an expression keeps the drag from starting; only the
        // first item is sent, as UTF-8.
        if (items.isEmpty() || items.first()->data(0, kExpressionRole).toString().isEmpty())
            return nullptr;
        auto *mime = new QMimeData;
        mime->setData(QString::fromLatin1(kExpressionMime), items.first()->data(0, kExpressionRole).toString().toUtf8());
        return mime;
    }
};

// Pairs of the paperSize number, kept as combo data, and the label shown; PageSetupDialog looks
// page.paperSize up among these numbers.
const struct {
    int number;
    const char *name;
} kPapers[] = {{9, "A4"}, {8, "A3"}, {11, "A5"}, {13, "B5"}, {1, "Letter"}, {5, "Legal"}};

} // namespace

Template DesignerWindow::newTemplate()
{
    // Arial 13 px, 10 mm margins, A4 portrait: the defaults of Template.
    return Template();
}

DesignerWindow::DesignerWindow(Report &report, QWidget *parent) : QDialog(parent), report_(report)
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1100, 750);
    // The model starts from the report's current template; the canvas and the property panel take
    // it, so it is created before them.
    model_ = new DesignModel(report_.reportTemplate(), this);
    // The first data set becomes the default that addBand gives new data bands.
    if (!report_.dataSetNames().isEmpty())
        model_->setDefaultDataSet(report_.dataSetNames().first());
    canvas_ = new DesignCanvas(model_, this);
    properties_ = new PropertyPanel(model_, canvas_, this);
    dataTree_ = new ExpressionTree(this);
    dataTree_->setObjectName(QStringLiteral("dataTree"));
    dataTree_->setHeaderLabel(tr("Data"));
    dataTree_->setDragEnabled(true);
    dataTree_->setDragDropMode(QAbstractItemView::DragOnly);
    // Double-clicking a leaf inserts the same expression that dragging it would drop.
    connect(dataTree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString expr = item->data(0, kExpressionRole).toString();
        if (!expr.isEmpty())
            insertExpression(expr);
    });
    buildDataTree();

    // The property panel scrolls: a text object has more editors than a
    // short window has room for.
    auto *propertyScroll = new QScrollArea(this);
    propertyScroll->setWidgetResizable(true);
    propertyScroll->setWidget(properties_);
    auto *side = new QSplitter(Qt::Vertical, this);
    side->addWidget(dataTree_);
    side->addWidget(propertyScroll);
    side->setSizes({250, 450});
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(canvas_);
    split->addWidget(side);
    split->setStretchFactor(0, 1);
    split->setSizes({800, 300});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // buildActions creates the toolbar, so it must run before findChild looks it up; it is the
    // only QToolBar this window creates.
    buildActions();
    layout->addWidget(findChild<QToolBar *>());
    layout->addWidget(split, 1);

    // saveAs asks for the path through chooseFile_; an empty result cancels the save.
    chooseFile_ = [](QWidget *parent, const QString &suggested) {
        return QFileDialog::getSaveFileName(parent, tr("Save report template"), suggested, tr("Report templates (*.fr3)"));
    };
    // Keeps the trailing asterisk in the title in step with the undo stack's clean state.
    connect(model_->undoStack(), &QUndoStack::cleanChanged, this, &DesignerWindow::updateTitle);
    updateTitle();
}

DesignerWindow::~DesignerWindow()
{
    // The undo stack reports its clean state while it is cleared in its
    // own destruction, after this window's part is gone.
    disconnect(model_->undoStack(), nullptr, this, nullptr);
}

// Finds actions by the object names set in buildActions, such as "actSave" or "actAddBand_" plus a
// band kind name; an unknown name gives null.
QAction *DesignerWindow::action(const QString &objectName) const
{
    return findChild<QAction *>(objectName);
}

void DesignerWindow::buildActions()
{
    auto *bar = new QToolBar(this);
    // Creates a toolbar action named for lookup through action(); an empty key sequence leaves it
    // without a shortcut.
    auto add = [&](const QString &name, const QString &text, const QKeySequence &key, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        bar->addAction(a);
        return a;
    };
    add(QStringLiteral("actNew"), tr("New"), QKeySequence::New, [this] {
        // Undoable like any edit: a new page is one step away from the old.
        canvas_->select({});
        model_->apply(newTemplate(), tr("New report"));
    });
    add(QStringLiteral("actSave"), tr("Save"), QKeySequence::Save, [this] { save(); });
    add(QStringLiteral("actSaveAs"), tr("Save as"), QKeySequence::SaveAs, [this] { saveAs(); });
    add(QStringLiteral("actPreview"), tr("Preview"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { preview(); });
    add(QStringLiteral("actPageSetup"), tr("Page setup"), QKeySequence(), [this] { pageSetup(); });
    bar->addSeparator();
    // The stack sets the enabled state and text of these actions, which follow the texts that
    // apply gives its commands.
    QAction *undo = model_->undoStack()->createUndoAction(this, tr("Undo"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    bar->addAction(undo);
    QAction *redo = model_->undoStack()->createRedoAction(this, tr("Redo"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(redo);
    bar->addSeparator();
    auto *bandMenu = new QMenu(tr("Band"), this);
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::GroupHeader, BandKind::MasterData,
                          BandKind::GroupFooter, BandKind::Summary, BandKind::PageFooter}) {
        QAction *a = bandMenu->addAction(bandKindName(kind));
        a->setObjectName(QStringLiteral("actAddBand_") + bandKindName(kind));
        connect(a, &QAction::triggered, this, [this, kind] {
            const int band = model_->addBand(kind);
            // Object -1 selects the band itself, which deleteSelection then removes as a whole
            // band.
            canvas_->select({band, -1});
        });
    }
    auto *bandButton = new QToolButton(this);
    bandButton->setText(tr("Add band"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bandButton);
    add(QStringLiteral("actAddText"), tr("Text"), QKeySequence(), [this] { addObject(ObjectKind::Text); });
    add(QStringLiteral("actAddLine"), tr("Line"), QKeySequence(), [this] { addObject(ObjectKind::Line); });
    add(QStringLiteral("actAddRect"), tr("Rectangle"), QKeySequence(), [this] { addObject(ObjectKind::Rect); });
    add(QStringLiteral("actDelete"), tr("Delete"), QKeySequence::Delete, [this] { deleteSelection(); });
    bar->addSeparator();
    // Goes through the overridden reject, so closing asks about unsaved changes.
    add(QStringLiteral("actClose"), tr("Close"), QKeySequence(), [this] { reject(); });
}

void DesignerWindow::buildDataTree()
{
    // Clearing first lets the tree be rebuilt from the report's current data sets.
    dataTree_->clear();
    for (const QString &ds : report_.dataSetNames()) {
        auto *top = new QTreeWidgetItem(dataTree_, {ds});
        for (const QString &field : report_.fieldNames(ds)) {
            auto *item = new QTreeWidgetItem(top, {field});
            // Field names are quoted so compileReference reads names with spaces or dots as one
            // field: data set Orders and field Unit price give [Orders."Unit price"].
            item->setData(0, kExpressionRole, QStringLiteral("[%1.\"%2\"]").arg(ds, field));
        }
        top->setExpanded(true);
    }
    auto *vars = new QTreeWidgetItem(dataTree_, {tr("Variables")});
    QStringList names = report_.variableNames();
    // These four are the built-in names compileReference maps to page number, total pages, date
    // and time.
    names << QStringLiteral("Page#") << QStringLiteral("TotalPages#") << QStringLiteral("Date") << QStringLiteral("Time");
    for (const QString &name : names) {
        auto *item = new QTreeWidgetItem(vars, {name});
        item->setData(0, kExpressionRole, QLatin1Char('[') + name + QLatin1Char(']'));
    }
    vars->setExpanded(true);
}

void DesignerWindow::insertExpression(const QString &expression)
{
    // Target band: the selected one, else the first data band, else a newly added data band.
    int band = canvas_->selection().band;
    if (!model_->validBand(band)) {
        // Fields belong in the data band; anything else in the first band.
        for (int b = 0; b < int(model_->tpl().bands.size()); ++b)
            if (model_->tpl().bands[size_t(b)].kind == BandKind::MasterData) {
                band = b;
                break;
            }
    }
    if (!model_->validBand(band))
        band = model_->addBand(BandKind::MasterData);
    const auto &objects = model_->tpl().bands[size_t(band)].objects;
    // The new text goes right of the rightmost object edge: objects at 0 with width 30 and at 40
    // with width 20 give left 60. The edge is read before addObject, which replaces the model's
    // template.
    double left = 0;
    for (const ReportObject &o : objects)
        left = std::max(left, o.left + o.width);
    const int object = model_->addObject(band, ObjectKind::Text, left, 0, expression);
    canvas_->select({band, object});
}

void DesignerWindow::addObject(ObjectKind kind)
{
    // With no band selected the object goes into band 0, and an empty template first gets a report
    // title band to hold it.
    int band = canvas_->selection().band;
    if (!model_->validBand(band)) {
        if (model_->tpl().bands.empty())
            model_->addBand(BandKind::ReportTitle);
        band = 0;
    }
    const int object = model_->addObject(band, kind);
    canvas_->select({band, object});
}

void DesignerWindow::deleteSelection()
{
    const auto s = canvas_->selection();
    // A selected object deletes only that object; a band selection (object -1) deletes the band
    // and everything on it.
    if (model_->validObject(s.band, s.object))
        model_->removeObject(s.band, s.object);
    else if (model_->validBand(s.band))
        model_->removeBand(s.band);
}

void DesignerWindow::pageSetup()
{
    // The dialog edits a copy; the model changes only on Accepted, as one undoable step through
    // setPage.
    PageSetupDialog dialog(model_->tpl().page, this);
    if (Report::runModal(dialog) == QDialog::Accepted)
        model_->setPage(dialog.pageSetup());
}

void DesignerWindow::preview()
{
    // The report gets the designer's unsaved edits first so the preview shows them; errors from
    // prepare or the preview appear in a message box instead of leaving this slot.
    commit();
    try {
        report_.prepare();
        report_.showPreview(this);
    } catch (const std::exception &e) {
        showError(QString::fromStdString(e.what()));
    }
}

void DesignerWindow::commit()
{
    // The template is copied into the report only when it differs.
    if (!(report_.reportTemplate() == model_->tpl()))
        report_.setTemplate(model_->tpl());
}

bool DesignerWindow::save()
{
    // A report with no file name yet is saved through the file dialog.
    if (report_.fileName().isEmpty())
        return saveAs();
    return saveTo(report_.fileName());
}

bool DesignerWindow::saveAs()
{
    QString suggested = report_.fileName();
    // Suggested name: the report's file, else its suggested name, else "report.fr3".
    if (suggested.isEmpty())
        suggested = report_.suggestedFileName().isEmpty() ? QStringLiteral("report.fr3") : report_.suggestedFileName();
    QString path = chooseFile_ ? chooseFile_(this, suggested) : QString();
    if (path.isEmpty())
        return false;
    // The extension is added unless already there in any case: "sales" becomes "sales.fr3",
    // "sales.FR3" is kept.
    if (!path.endsWith(QStringLiteral(".fr3"), Qt::CaseInsensitive))
        path += QStringLiteral(".fr3");
    return saveTo(path);
}

bool DesignerWindow::saveTo(const QString &path)
{
    // The report gets the current template before writing, so the file matches the designer; on an
    // exception the error is shown and the model stays modified.
    commit();
    try {
        report_.saveToFile(path);
    } catch (const std::exception &e) {
        showError(QString::fromStdString(e.what()));
        return false;
    }
    // Marks the model clean; the title is refreshed here because the file name may change even
    // when the clean state does not, and then cleanChanged is not emitted.
    model_->setSaved();
    updateTitle();
    return true;
}

void DesignerWindow::reject()
{
    // Cancel keeps the window open, and so does Save when saving fails or the file dialog is
    // cancelled; Discard closes without writing a file.
    if (model_->isModified()) {
        QMessageBox box(QMessageBox::Question, windowTitle(), tr("Save the changes to the report template?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("askSave"));
        const int answer = Report::runModal(box);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Save && !save())
            return;
    }
    // Every close that gets here, Discard included, leaves the designer's template in the report.
    commit();
    QDialog::reject();
}

void DesignerWindow::updateTitle()
{
    const QString file = report_.fileName().isEmpty() ? tr("(new report)") : report_.fileName();
    // For example "Report designer - (new report) *" while a new, never-saved report has changes.
    setWindowTitle(tr("Report designer - %1%2").arg(file, model_->isModified() ? QStringLiteral(" *") : QString()));
}

void DesignerWindow::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("designerError"));
    Report::runModal(box);
}

PageSetupDialog::PageSetupDialog(const PageSetup &page, QWidget *parent) : QDialog(parent), page_(page)
{
    setObjectName(QStringLiteral("pageSetupDialog"));
    setWindowTitle(tr("Page setup"));
    auto *form = new QFormLayout(this);
    paper_ = new QComboBox(this);
    paper_->setObjectName(QStringLiteral("paper"));
    for (const auto &p : kPapers)
        paper_->addItem(QString::fromLatin1(p.name), p.number);
    // A paperSize not in kPapers gets an extra item labelled with its width and height in mm, so
    // the current custom size is shown and kept.
    const int idx = paper_->findData(page.paperSize);
    if (idx >= 0)
        paper_->setCurrentIndex(idx);
    else
        paper_->addItem(QStringLiteral("%1 x %2 mm").arg(page.paperWidth).arg(page.paperHeight), page.paperSize),
            paper_->setCurrentIndex(paper_->count() - 1);
    form->addRow(tr("Paper"), paper_);
    orientation_ = new QComboBox(this);
    orientation_->setObjectName(QStringLiteral("orientation"));
    orientation_->addItems({tr("Portrait"), tr("Landscape")});
    orientation_->setCurrentIndex(page.orientation == Orientation::Landscape ? 1 : 0);
    form->addRow(tr("Orientation"), orientation_);
    const double values[4] = {page.leftMargin, page.topMargin, page.rightMargin, page.bottomMargin};
    const QString labels[4] = {tr("Left margin"), tr("Top margin"), tr("Right margin"), tr("Bottom margin")};
    const char *names[4] = {"marginLeft", "marginTop", "marginRight", "marginBottom"};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = new QDoubleSpinBox(this);
        margins_[i]->setObjectName(QString::fromLatin1(names[i]));
        // Each margin is limited to 0 to 100 mm; pageSetup further rejects pairs that leave too
        // little room.
        margins_[i]->setRange(0, 100);
        margins_[i]->setSuffix(QStringLiteral(" mm"));
        margins_[i]->setValue(values[i]);
        form->addRow(labels[i], margins_[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

PageSetup PageSetupDialog::pageSetup() const
{
    PageSetup p = page_;
    const int number = paper_->currentData().toInt();
    // Width and height are recomputed through paperSizeMm when the number changed or a listed
    // paper is chosen; the extra custom item, at an index past kPapers, keeps the page's own size.
    if (number != page_.paperSize || paper_->currentIndex() < int(std::size(kPapers))) {
        p.paperSize = number;
        paperSizeMm(number, p.paperWidth, p.paperHeight);
    }
    p.orientation = orientation_->currentIndex() == 1 ? Orientation::Landscape : Orientation::Portrait;
    p.leftMargin = margins_[0]->value();
    p.topMargin = margins_[1]->value();
    p.rightMargin = margins_[2]->value();
    p.bottomMargin = margins_[3]->value();
    // Margins that leave no room would make every band overflow.
    if (p.leftMargin + p.rightMargin >= p.width() - 10) {
        p.leftMargin = page_.leftMargin;
        p.rightMargin = page_.rightMargin;
    }
    if (p.topMargin + p.bottomMargin >= p.height() - 10) {
        p.topMargin = page_.topMargin;
        p.bottomMargin = page_.bottomMargin;
    }
    return p;
}

} // namespace hwt::report
