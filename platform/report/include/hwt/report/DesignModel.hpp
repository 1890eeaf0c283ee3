// DesignModel.hpp — the designer's document: a template and its undo stack.
//
// Every edit builds the changed template and pushes one command holding the
// template before and after; templates are small, so whole snapshots keep
// undo exact without a command per property. The canvas and the property
// panel only read the template and call the edit functions here.
#pragma once

#include "hwt/report/Template.hpp"

#include <QObject>
#include <QUndoStack>

namespace hwt::report {

class DesignModel : public QObject {
    Q_OBJECT
public:
    explicit DesignModel(const Template &tpl, QObject *parent = nullptr);

    const Template &tpl() const { return tpl_; }
    QUndoStack *undoStack() { return &undo_; }
    bool isModified() const { return !undo_.isClean(); }
    void setSaved() { undo_.setClean(); }

    // The data set a new data band reads when no band names one yet.
    void setDefaultDataSet(const QString &name) { defaultDataSet_ = name; }

    // Each returns the index of what it created.
    int addBand(BandKind kind);
    int addObject(int band, ObjectKind kind, double left = 2, double top = 1, const QString &text = {});
    void removeBand(int band);
    void removeObject(int band, int object);
    void moveObject(int band, int object, double left, double top);
    void resizeObject(int band, int object, double width, double height);
    void setObject(int band, int object, const ReportObject &value);
    void setBand(int band, const Band &value); // keeps the band's objects and kind
    void setPage(const PageSetup &page);

    // Replaces the whole template as one undoable step.
    void apply(const Template &after, const QString &what, int mergeId = -1);

    bool validObject(int band, int object) const;
    bool validBand(int band) const { return band >= 0 && size_t(band) < tpl_.bands.size(); }

signals:
    void changed();

private:
    friend class TemplateCommand;
    void restore(const Template &tpl);
    QString uniqueName(const QString &stem) const;

    Template tpl_;
    QUndoStack undo_;
    QString defaultDataSet_;
};

} // namespace hwt::report
