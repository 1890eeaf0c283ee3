// PropertyPanel.hpp — the designer's editor for the selected band or
// object. Editors are rebuilt for each selection and write back through the
// model when an edit is finished, one undoable step per property.
#pragma once

#include "hwt/report/DesignCanvas.hpp"

#include <QWidget>

class QFormLayout;

namespace hwt::report {

class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    PropertyPanel(DesignModel *model, DesignCanvas *canvas, QWidget *parent = nullptr);
    void refresh();

private:
    void buildObjectEditors(int band, int object);
    void buildBandEditors(int band);
    void buildPageSummary();
    void clear();

    DesignModel *model_;
    DesignCanvas *canvas_;
    QFormLayout *form_;
};

} // namespace hwt::report
