// DesignCanvas.hpp — the designer's drawing surface.
//
// Bands stand one under the other, each with a caption strip; objects sit
// in their band and are moved by dragging and resized by their lower-right
// grip. The canvas never edits the template itself: a finished drag or a
// drop calls the model, and the model's change rebuilds the scene. Fields
// and variables dragged from the designer's list arrive as text with the
// MIME type kExpressionMime and become text objects where they are dropped.
#pragma once

#include "hwt/report/DesignModel.hpp"

#include <QGraphicsView>

namespace hwt::report {

inline constexpr const char *kExpressionMime = "application/x-hwt-report-expression";

class DesignCanvas : public QGraphicsView {
    Q_OBJECT
public:
    struct Selection {
        int band = -1;
        int object = -1;
        bool operator==(const Selection &) const = default;
    };

    explicit DesignCanvas(DesignModel *model, QWidget *parent = nullptr);
    ~DesignCanvas() override;

    Selection selection() const { return selection_; }
    void select(Selection s);
    // Scene position (px) to band index and the mm offset within the band;
    // false outside every band.
    bool bandAt(const QPointF &scenePos, int &band, QPointF &offsetMm) const;
    // The scene rectangle of a band's body (without its caption).
    QRectF bandBodyRect(int band) const;

    // Entry points of the mouse gestures, also used by tests.
    void finishMove(int band, int object, const QPointF &newTopLeftMm);
    void finishResize(int band, int object, const QSizeF &newSizeMm);
    void dropExpression(const QString &expression, const QPointF &scenePos);

signals:
    void selectionChanged();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void rebuild();
    void onSceneSelection();

    DesignModel *model_;
    QGraphicsScene *scene_;
    Selection selection_;
    std::vector<double> bandTops_; // scene y of each band's caption
    bool rebuilding_ = false;
};

} // namespace hwt::report
