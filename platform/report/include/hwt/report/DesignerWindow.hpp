// DesignerWindow.hpp — the report designer, opened modally on a report.
//
// Three parts after the Qt examples: the document (DesignModel), the view
// (DesignCanvas with the PropertyPanel beside it) and the actions of this
// window (objectNames "actNew", "actAddText", "actAddLine", "actAddRect",
// "actAddBand_<kind>", "actDelete", "actUndo", "actRedo", "actPageSetup",
// "actPreview", "actSave", "actSaveAs"). The designer edits a copy of the
// report's template; the copy goes back into the report when the window
// closes, on save and before a preview, so the report in memory always shows
// what the user last saw.
#pragma once

#include "hwt/report/DesignModel.hpp"
#include "hwt/report/Report.hpp"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QTreeWidget;

namespace hwt::report {

class DesignCanvas;
class PropertyPanel;

class DesignerWindow : public QDialog {
    Q_OBJECT
public:
    explicit DesignerWindow(Report &report, QWidget *parent = nullptr);
    ~DesignerWindow() override;

    DesignModel *model() const { return model_; }
    DesignCanvas *canvas() const { return canvas_; }
    QTreeWidget *dataTree() const { return dataTree_; }
    QAction *action(const QString &objectName) const;

    // Puts the edited template into the report.
    void commit();
    // Save to the report's file (Save as when it has none); false when
    // cancelled or failed (the failure is shown).
    bool save();
    bool saveAs();
    // Inserts a field or variable of the list into the selected band.
    void insertExpression(const QString &expression);

    // Seam for the file dialog of Save as; by default the Qt dialog.
    using FileChooser = std::function<QString(QWidget *parent, const QString &suggested)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Defaults of a new page of the designer.
    static Template newTemplate();

    // Closing asks to save unsaved changes (Save, Discard, Cancel).
    void reject() override;

private:
    void buildActions();
    void buildDataTree();
    void pageSetup();
    void preview();
    void deleteSelection();
    void addObject(ObjectKind kind);
    void updateTitle();
    void showError(const QString &text);
    // Save and Save as alike once the file is known: the edited template
    // into the report, the report to `path`, the window marked saved.
    bool saveTo(const QString &path);

    Report &report_;
    DesignModel *model_;
    DesignCanvas *canvas_;
    PropertyPanel *properties_;
    QTreeWidget *dataTree_;
    FileChooser chooseFile_;
};

// The page setup dialog of the designer.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const PageSetup &page, QWidget *parent = nullptr);
    PageSetup pageSetup() const;

private:
    PageSetup page_;
    QComboBox *paper_;
    QComboBox *orientation_;
    QDoubleSpinBox *margins_[4];
};

} // namespace hwt::report
