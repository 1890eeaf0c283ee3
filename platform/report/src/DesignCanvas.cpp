// DesignCanvas.cpp — band and object items of the designer.
#include "hwt/report/DesignCanvas.hpp"
#include "hwt/report/Layout.hpp"
#include "hwt/report/PagePainter.hpp"

#include <QDragEnterEvent>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <cmath>

namespace hwt::report {

namespace {

constexpr double kCaptionPx = 18;
constexpr double kBandGapPx = 6;
constexpr double kGripPx = 7;
constexpr int kBandRole = 0;
constexpr int kObjectRole = 1;

// Snapping to half millimetres keeps hand-placed columns aligned.
double snap(double mm) { return std::round(mm * 2.0) / 2.0; }

// Draws one band as a grey caption strip (blue when selected) naming the band, its kind, data set,
// condition and visibility, above a white body with a dashed outline. It keeps its own copy of the
// band, so painting never reads the model.
class BandItem : public QGraphicsRectItem {
public:
    // The rect spans caption plus body. For example, a 10 mm band is 18 + 10 × 3.78 ≈ 55.8 px
    // tall.
    BandItem(const Band &band, double widthPx)
        : QGraphicsRectItem(0, 0, widthPx, kCaptionPx + band.height * kPxPerMm), band_(band)
    {
        setFlag(ItemIsSelectable);
        setPen(Qt::NoPen);
    }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        const QRectF caption(r.left(), r.top(), r.width(), kCaptionPx);
        p->fillRect(caption, isSelected() ? QColor(0xb0, 0xc8, 0xf0) : QColor(0xe4, 0xe4, 0xe4));
        p->setPen(Qt::darkGray);
        QFont f = p->font();
        f.setPixelSize(11);
        p->setFont(f);
        QString title = band_.name + QStringLiteral(" (") + bandKindName(band_.kind) + QLatin1Char(')');
        if (!band_.dataSet.isEmpty())
            title += QStringLiteral(": ") + band_.dataSet;
        if (!band_.condition.isEmpty())
            title += QStringLiteral(": ") + band_.condition;
        if (!band_.visibleIf.isEmpty())
            title += QStringLiteral("  if ") + band_.visibleIf;
        p->drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
        const QRectF body(r.left(), r.top() + kCaptionPx, r.width(), r.height() - kCaptionPx);
        p->fillRect(body, Qt::white);
        p->setPen(QPen(Qt::lightGray, 0, Qt::DashLine));
        p->drawRect(body);
    }

private:
    Band band_;
};

class ObjectItem : public QGraphicsRectItem {
public:
    ObjectItem(DesignCanvas *canvas, int band, int index, const ReportObject &o)
        : canvas_(canvas), band_(band), index_(index), object_(o)
    {
        // Lines may have negative width or height, so the magnitude is used. The 4 px floor keeps
        // a flat line big enough to grab.
        const double w = std::max(std::fabs(o.width) * kPxPerMm, 4.0);
        const double h = std::max(std::fabs(o.height) * kPxPerMm, 4.0);
        setRect(0, 0, w, h);
        setFlags(ItemIsSelectable | ItemIsMovable);
        setData(kBandRole, band);
        setData(kObjectRole, index);
        setAcceptHoverEvents(true);
    }

    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF r = rect();
        const ReportObject &o = object_;
        QPen pen(o.color);
        pen.setWidthF(std::max(0.5, o.frameWidth * kPxPerMm));
        switch (o.kind) {
        case ObjectKind::Text: {
            if (o.fill.isValid())
                p->fillRect(r, o.fill);
            // A text without a frame gets a light dotted outline so its extent shows in the
            // designer.
            p->setPen(o.frame ? pen : QPen(QColor(0xc0, 0xc0, 0xc0), 0, Qt::DotLine));
            if (o.frame) {
                if (o.frame & FrameLeft) p->drawLine(r.topLeft(), r.bottomLeft());
                if (o.frame & FrameTop) p->drawLine(r.topLeft(), r.topRight());
                if (o.frame & FrameRight) p->drawLine(r.topRight(), r.bottomRight());
                if (o.frame & FrameBottom) p->drawLine(r.bottomLeft(), r.bottomRight());
            } else {
                p->drawRect(r);
            }
            p->setPen(o.color);
            p->setFont(toQFont(o.font));
            // The raw template text is shown, brackets and all, not its evaluated value.
            p->drawText(r.adjusted(kTextPaddingPx, kTextPaddingPx, -kTextPaddingPx, -kTextPaddingPx), textFlags(o), o.text);
            break;
        }
        case ObjectKind::Line: {
            p->setPen(pen);
            // The item's rect starts at the line's top-left corner (rebuild shifts its position),
            // so a negative width starts the line at the right edge. For example, width −20 mm and
            // height 5 mm give a = (75.6, 0) and b = (0, 18.9).
            const QPointF a(o.width < 0 ? r.width() : 0, o.height < 0 ? r.height() : 0);
            const QPointF b(o.width < 0 ? 0 : std::fabs(o.width) * kPxPerMm, o.height < 0 ? 0 : std::fabs(o.height) * kPxPerMm);
            p->drawLine(a, b);
            break;
        }
        case ObjectKind::Rect:
            p->setPen(pen);
            p->setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
            p->drawRect(r);
            break;
        }
        // The grip square drawn here is the same rectangle mousePressEvent tests to start a
        // resize.
        if (isSelected()) {
            p->setPen(QPen(QColor(0x20, 0x60, 0xd0), 0, Qt::DashLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
            p->fillRect(QRectF(r.right() - kGripPx, r.bottom() - kGripPx, kGripPx, kGripPx), QColor(0x20, 0x60, 0xd0));
        }
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        const QRectF r = rect();
        // A resize starts only on an item that is already selected, pressed inside the grip; any
        // other press moves it through the base class.
        resizing_ = isSelected() && QRectF(r.right() - kGripPx, r.bottom() - kGripPx, kGripPx, kGripPx).contains(e->pos());
        // The press position and size are kept so the release can tell a plain click from an edit.
        pressPos_ = pos();
        pressSize_ = r.size();
        QGraphicsRectItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (!resizing_) {
            QGraphicsRectItem::mouseMoveEvent(e);
            return;
        }
        // The top-left corner stays put while the rect follows the cursor in item coordinates,
        // never below 4 px.
        setRect(0, 0, std::max(4.0, e->pos().x()), std::max(4.0, e->pos().y()));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsRectItem::mouseReleaseEvent(e);
        // The model's change rebuilds the scene and deletes this item, so
        // the edit is posted to run after the event has left the item.
        QPointer<DesignCanvas> canvas(canvas_);
        const int band = band_, index = index_;
        if (resizing_) {
            resizing_ = false;
            // An unchanged size makes no model edit, so a click on the grip leaves no undo step.
            if (rect().size() == pressSize_)
                return;
            // Pixels go back to millimetres snapped to halves. For example, 37.9 px / 3.78 ≈ 10.03
            // mm, which becomes 10.0.
            const QSizeF mm(snap(rect().width() / kPxPerMm), snap(rect().height() / kPxPerMm));
            // The QPointer and the canvas as the timer's context skip the edit if the canvas is
            // gone by the time the timer fires.
            QTimer::singleShot(0, canvas, [canvas, band, index, mm] {
                if (canvas)
                    canvas->finishResize(band, index, mm);
            });
            return;
        }
        if (pos() == pressPos_)
            return;
        // The new position is taken relative to the band's body. It can come out negative when
        // dragged above the band; finishMove clamps it to 0.
        const QRectF body = canvas_->bandBodyRect(band_);
        const QPointF mm(snap((pos().x() - body.left()) / kPxPerMm), snap((pos().y() - body.top()) / kPxPerMm));
        QTimer::singleShot(0, canvas, [canvas, band, index, mm] {
            if (canvas)
                canvas->finishMove(band, index, mm);
        });
    }

private:
    DesignCanvas *canvas_;
    int band_, index_;
    ReportObject object_;
    bool resizing_ = false;
    QPointF pressPos_;
    QSizeF pressSize_;
};

} // namespace

// Every model change rebuilds the whole scene. The first rebuild here fills it for the initial
// template.
DesignCanvas::DesignCanvas(DesignModel *model, QWidget *parent)
    : QGraphicsView(parent), model_(model), scene_(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("designCanvas"));
    setScene(scene_);
    setAcceptDrops(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(QColor(0x90, 0x90, 0x90));
    connect(model_, &DesignModel::changed, this, &DesignCanvas::rebuild);
    connect(scene_, &QGraphicsScene::selectionChanged, this, &DesignCanvas::onSceneSelection);
    rebuild();
}

DesignCanvas::~DesignCanvas()
{
    // The scene tells of its items' selection while it deletes them; by
    // then this view must no longer listen.
    disconnect(scene_, nullptr, this, nullptr);
    delete scene_;
}

// Relies on bandTops_ from the last rebuild. An invalid band gives an empty rect. The width is the
// printable width: sheet width minus both margins.
QRectF DesignCanvas::bandBodyRect(int band) const
{
    if (!model_->validBand(band))
        return {};
    const PageSetup &p = model_->tpl().page;
    const double width = (p.width() - p.leftMargin - p.rightMargin) * kPxPerMm;
    return {0, bandTops_[size_t(band)] + kCaptionPx, width, model_->tpl().bands[size_t(band)].height * kPxPerMm};
}

// All items are discarded and recreated from the template. rebuilding_ mutes onSceneSelection
// while the scene clears and items are reselected. Bands stack downwards: with bands of 10 and 20
// mm, the second band's top is 18 + 37.8 + 6 = 61.8 px.
void DesignCanvas::rebuild()
{
    rebuilding_ = true;
    scene_->clear();
    bandTops_.clear();
    const Template &t = model_->tpl();
    const double width = (t.page.width() - t.page.leftMargin - t.page.rightMargin) * kPxPerMm;
    double y = 0;
    for (int b = 0; b < int(t.bands.size()); ++b) {
        const Band &band = t.bands[size_t(b)];
        bandTops_.push_back(y);
        auto *bandItem = new BandItem(band, width);
        bandItem->setPos(0, y);
        bandItem->setData(kBandRole, b);
        bandItem->setData(kObjectRole, -1);
        scene_->addItem(bandItem);
        for (int o = 0; o < int(band.objects.size()); ++o) {
            const ReportObject &obj = band.objects[size_t(o)];
            auto *item = new ObjectItem(this, b, o, obj);
            // Items sit at the object's lesser corner, so a line with negative width or height
            // starts where it visually begins.
            item->setPos(std::min(obj.left, obj.left + std::min(0.0, obj.width)) * kPxPerMm,
                         y + kCaptionPx + std::min(obj.top, obj.top + std::min(0.0, obj.height)) * kPxPerMm);
            item->setZValue(1);
            scene_->addItem(item);
            if (selection_.band == b && selection_.object == o)
                item->setSelected(true);
        }
        if (selection_.band == b && selection_.object < 0)
            bandItem->setSelected(true);
        y += kCaptionPx + band.height * kPxPerMm + kBandGapPx;
    }
    // The scene is at least 100 px tall even with no bands, with a 10 px border around the
    // content.
    scene_->setSceneRect(-10, -10, width + 20, std::max(100.0, y + 20));
    rebuilding_ = false;
    // A selection that no longer exists (deleted, undone) falls back.
    const Selection before = selection_;
    // A selected band that no longer exists clears the selection. A missing object falls back to
    // its band.
    if (!model_->validBand(selection_.band))
        selection_ = {};
    else if (selection_.object >= 0 && !model_->validObject(selection_.band, selection_.object))
        selection_.object = -1;
    // When the fallback changed the selection, one more pass builds the items with the fallback
    // selected.
    if (!(before == selection_))
        rebuild();
    // Emitted after every rebuild, even when the selection is unchanged, so listeners refresh
    // after any model edit.
    emit selectionChanged();
}

void DesignCanvas::onSceneSelection()
{
    if (rebuilding_)
        return;
    // Only the first selected item decides. No selection gives a default Selection; a band item
    // yields object −1.
    const auto items = scene_->selectedItems();
    Selection s;
    if (!items.isEmpty()) {
        s.band = items.first()->data(kBandRole).toInt();
        s.object = items.first()->data(kObjectRole).toInt();
    }
    if (s == selection_)
        return;
    selection_ = s;
    emit selectionChanged();
}

// Rebuilding here is what marks the matching item as selected in the scene.
void DesignCanvas::select(Selection s)
{
    selection_ = s;
    rebuild();
}

bool DesignCanvas::bandAt(const QPointF &pos, int &band, QPointF &offsetMm) const
{
    for (int b = 0; b < int(bandTops_.size()); ++b) {
        const QRectF body = bandBodyRect(b);
        // The hit area includes the caption. The millimetre offset is clamped at 0, so a drop on
        // the caption lands at the band's top.
        if (body.adjusted(0, -kCaptionPx, 0, 0).contains(pos)) {
            band = b;
            offsetMm = QPointF(std::max(0.0, (pos.x() - body.left()) / kPxPerMm), std::max(0.0, (pos.y() - body.top()) / kPxPerMm));
            return true;
        }
    }
    return false;
}

// The selection is set before the model edit because the edit's changed signal rebuilds the scene,
// which reselects from selection_.
void DesignCanvas::finishMove(int band, int object, const QPointF &mm)
{
    selection_ = {band, object};
    model_->moveObject(band, object, std::max(0.0, mm.x()), std::max(0.0, mm.y()));
}

void DesignCanvas::finishResize(int band, int object, const QSizeF &mm)
{
    selection_ = {band, object};
    model_->resizeObject(band, object, mm.width(), mm.height());
}

void DesignCanvas::dropExpression(const QString &expression, const QPointF &scenePos)
{
    int band = -1;
    QPointF mm;
    // A drop outside every band adds nothing.
    if (!bandAt(scenePos, band, mm))
        return;
    const int object = model_->addObject(band, ObjectKind::Text, snap(mm.x()), snap(mm.y()), expression);
    select({band, object});
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only drags carrying an expression are accepted; others go to the view's default handling.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kExpressionMime)))
        event->acceptProposedAction();
    else
        QGraphicsView::dragEnterEvent(event);
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(kExpressionMime)))
        event->acceptProposedAction();
    else
        QGraphicsView::dragMoveEvent(event);
}

void DesignCanvas::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kExpressionMime))) {
        QGraphicsView::dropEvent(event);
        return;
    }
    const QString expr = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kExpressionMime)));
    event->acceptProposedAction();
    // The drop position is in viewport coordinates and must be mapped to the scene before bandAt
    // can test it.
    dropExpression(expr, mapToScene(event->position().toPoint()));
}

} // namespace hwt::report
