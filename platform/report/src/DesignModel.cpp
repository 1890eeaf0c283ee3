// DesignModel.cpp — edits of the designer's template as undoable commands.
#include "hwt/report/DesignModel.hpp"

#include <QSet>
#include <QUndoCommand>

namespace hwt::report {

// Commands that move or resize the same object in a row merge into one
// step, so a drag is undone at once and not pixel by pixel.
enum MergeIds { MergeMove = 1, MergeResize = 2 };

// Holds two whole template snapshots, so undo and redo each restore a complete template rather
// than reverse one change.
class TemplateCommand : public QUndoCommand {
public:
    TemplateCommand(DesignModel *model, Template before, Template after, const QString &text, int mergeId)
        : QUndoCommand(text), model_(model), before_(std::move(before)), after_(std::move(after)), id_(mergeId)
    {
    }
    // QUndoStack::push calls redo on the new command, so pushing it is what actually sets the
    // model's template and emits changed.
    void redo() override { model_->restore(after_); }
    void undo() override { model_->restore(before_); }
    // QUndoStack tries to merge only consecutive commands whose ids are equal and not -1; the ids
    // built in moveObject and resizeObject name one object and one kind of edit.
    int id() const override { return id_; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *o = static_cast<const TemplateCommand *>(other);
        // Keeping this command's before_ and taking the newer after_ makes a whole drag one step:
        // undo goes back to the state before the first move.
        after_ = o->after_;
        return true;
    }

private:
    DesignModel *model_;
    Template before_, after_;
    int id_;
};

DesignModel::DesignModel(const Template &tpl, QObject *parent) : QObject(parent), tpl_(tpl) {}

// Called from undo and redo; it sets the template without pushing a command, so user edits must go
// through apply to stay in the undo history.
void DesignModel::restore(const Template &tpl)
{
    tpl_ = tpl;
    emit changed();
}

void DesignModel::apply(const Template &after, const QString &what, int mergeId)
{
    // Equal templates push nothing, so a no-op edit adds no undo step and leaves the clean state
    // alone.
    if (after == tpl_)
        return;
    undo_.push(new TemplateCommand(this, tpl_, after, what, mergeId));
}

bool DesignModel::validObject(int band, int object) const
{
    // validBand is checked first, so the band index is in range before its object list is read.
    return validBand(band) && object >= 0 && size_t(object) < tpl_.bands[size_t(band)].objects.size();
}

// Band and object names share one set, so a new name never repeats either. Tries stem1, stem2 and
// so on and returns the first free one: with Memo1 and Memo3 taken, "Memo" gives Memo2.
QString DesignModel::uniqueName(const QString &stem) const
{
    QSet<QString> used;
    for (const Band &b : tpl_.bands) {
        used.insert(b.name);
        for (const ReportObject &o : b.objects)
            used.insert(o.name);
    }
    for (int n = 1;; ++n) {
        const QString name = stem + QString::number(n);
        if (!used.contains(name))
            return name;
    }
}

namespace {
// Where a new band of a kind goes: bands read top to bottom in report
// order, a new group is the innermost one.
size_t insertPosition(const std::vector<Band> &bands, BandKind kind)
{
    auto rank = [](BandKind k) {
        switch (k) {
        case BandKind::ReportTitle: return 0;
        case BandKind::PageHeader: return 1;
        case BandKind::GroupHeader: return 2;
        case BandKind::MasterData: return 3;
        case BandKind::GroupFooter: return 4;
        case BandKind::Summary: return 5;
        case BandKind::PageFooter: return 6;
        }
        // Reached only for a kind the switch does not list, which is then ranked with the page
        // footer.
        return 6;
    };
    size_t pos = 0;
    // A group footer goes before the footers already there, because the innermost group closes
    // first: in [GroupHeader, MasterData, GroupFooter] a new footer lands at index 2, ahead of the
    // old one.
    if (kind == BandKind::GroupFooter) {
        while (pos < bands.size() && rank(bands[pos].kind) < rank(kind))
            ++pos;
        return pos;
    }
    // Any other kind goes after every band of the same or lower rank: adding a GroupHeader to
    // [ReportTitle, PageHeader, MasterData] skips ranks 0 and 1 and returns 2. The scan stops at
    // the first higher rank, so it assumes the bands are already in rank order.
    while (pos < bands.size() && rank(bands[pos].kind) <= rank(kind))
        ++pos;
    return pos;
}

QString stemOf(BandKind kind)
{
    QString s = bandKindName(kind);
    // Only the first character is upper-cased; the rest of bandKindName stays as it is and becomes
    // the stem for uniqueName.
    s[0] = s[0].toUpper();
    return s;
}
} // namespace

int DesignModel::addBand(BandKind kind)
{
    // Every edit works on a copy and hands the whole result to apply, so the live template changes
    // only through the undo stack.
    Template t = tpl_;
    Band b;
    b.kind = kind;
    b.name = uniqueName(stemOf(kind));
    b.height = kind == BandKind::MasterData ? 6 : 10;
    if (kind == BandKind::MasterData) {
        // A new data band starts on the default data set, but the loop does not stop at a match,
        // so the last band naming a data set wins.
        b.dataSet = defaultDataSet_;
        for (const Band &o : t.bands)
            if (!o.dataSet.isEmpty())
                b.dataSet = o.dataSet;
    }
    // Walking from the end picks the last GroupHeader, the innermost group, as the footer's group;
    // with no header the group keeps its default.
    if (kind == BandKind::GroupFooter)
        for (auto it = t.bands.rbegin(); it != t.bands.rend(); ++it)
            if (it->kind == BandKind::GroupHeader) {
                b.group = it->name;
                break;
            }
    const size_t pos = insertPosition(t.bands, kind);
    t.bands.insert(t.bands.begin() + qsizetype(pos), b);
    apply(t, tr("Add band"));
    // The index is where insertPosition put the band, which callers use to select it.
    return int(pos);
}

int DesignModel::addObject(int band, ObjectKind kind, double left, double top, const QString &text)
{
    // An out-of-range band returns -1 and makes no edit.
    if (!validBand(band))
        return -1;
    Template t = tpl_;
    ReportObject o;
    o.kind = kind;
    o.name = uniqueName(kind == ObjectKind::Text ? QStringLiteral("Memo")
                        : kind == ObjectKind::Line ? QStringLiteral("Line") : QStringLiteral("Shape"));
    // Negative drop positions are clamped to the band's origin.
    o.left = std::max(0.0, left);
    o.top = std::max(0.0, top);
    // A line starts as a horizontal segment 40 wide and 0 high; other kinds keep ReportObject's
    // default size.
    if (kind == ObjectKind::Line) {
        o.height = 0;
        o.width = 40;
    }
    o.text = text;
    auto &objects = t.bands[size_t(band)].objects;
    objects.push_back(o);
    apply(t, tr("Add object"));
    // The object was appended, so its index is the last in the band.
    return int(objects.size()) - 1;
}

void DesignModel::removeBand(int band)
{
    if (!validBand(band))
        return;
    Template t = tpl_;
    // The band's objects go with it in the same undo step.
    t.bands.erase(t.bands.begin() + band);
    apply(t, tr("Delete band"));
}

void DesignModel::removeObject(int band, int object)
{
    if (!validObject(band, object))
        return;
    Template t = tpl_;
    auto &objects = t.bands[size_t(band)].objects;
    objects.erase(objects.begin() + object);
    apply(t, tr("Delete object"));
}

void DesignModel::moveObject(int band, int object, double left, double top)
{
    if (!validObject(band, object))
        return;
    Template t = tpl_;
    ReportObject &o = t.bands[size_t(band)].objects[size_t(object)];
    o.left = left;
    o.top = top;
    // Packs the object and the edit kind into one id: band 2, object 3 gives 1 + 4 * (2 * 65536 +
    // 3) = 524301, and resizing it gives 524302. The factor 4 keeps move and resize apart, and
    // 65536 keeps bands apart while object indices stay below it. Unlike addObject, no clamping to
    // zero is done here.
    apply(t, tr("Move"), MergeMove + 4 * (band * 65536 + object));
}

void DesignModel::resizeObject(int band, int object, double width, double height)
{
    if (!validObject(band, object))
        return;
    Template t = tpl_;
    ReportObject &o = t.bands[size_t(band)].objects[size_t(object)];
    // Lines may have zero or negative extents, which set their direction; other shapes are held to
    // at least 1 by 1.
    o.width = o.kind == ObjectKind::Line ? width : std::max(1.0, width);
    o.height = o.kind == ObjectKind::Line ? height : std::max(1.0, height);
    apply(t, tr("Resize"), MergeResize + 4 * (band * 65536 + object));
}

void DesignModel::setObject(int band, int object, const ReportObject &value)
{
    if (!validObject(band, object))
        return;
    Template t = tpl_;
    t.bands[size_t(band)].objects[size_t(object)] = value;
    // The undo text uses the new name, so a rename reads as "Change" plus the new name.
    apply(t, tr("Change %1").arg(value.name));
}

void DesignModel::setBand(int band, const Band &value)
{
    if (!validBand(band))
        return;
    Template t = tpl_;
    Band &b = t.bands[size_t(band)];
    // The band keeps its objects and kind; value supplies only the other fields, and the height is
    // held to at least 1.
    const auto objects = b.objects;
    const BandKind kind = b.kind;
    b = value;
    b.objects = objects;
    b.kind = kind;
    b.height = std::max(1.0, b.height);
    apply(t, tr("Change %1").arg(value.name));
}

void DesignModel::setPage(const PageSetup &page)
{
    Template t = tpl_;
    t.page = page;
    apply(t, tr("Page setup"));
}

} // namespace hwt::report
