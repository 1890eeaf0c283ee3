// Layout.cpp — the prepare step: bands onto pages, without painting.
#include "hwt/report/Layout.hpp"
#include "hwt/report/PagePainter.hpp"

#include <QFontMetricsF>
#include <QSet>
#include <QVariant>
#include <algorithm>

namespace hwt::report {

// Returns the value of one field of the scope's row. It returns an empty string when the scope has
// no row (row -1, used for the title, page header and the bands placed after an empty data set),
// when the data set index is out of range, when the set has no source, or when the row is past the
// source's end. For example, row 5 on a source with 5 rows gives an empty string.
QString PlacementScope::fieldValue(int dataSet, int field) const
{
    if (row_ < 0 || dataSet < 0 || size_t(dataSet) >= r_.dataSets.size())
        return {};
    const DataSource *src = r_.dataSets[size_t(dataSet)].source;
    if (!src || row_ >= src->rowCount())
        return {};
    return src->value(row_, field);
}

// Looks the name up among the variables that prepareReport resolved once through the callback.
QString PlacementScope::variable(const QString &name) const
{
    const auto it = r_.variables.constFind(name);
    if (it != r_.variables.constEnd())
        return *it;
    // Nobody knew the name: print it as written, so the fault is visible.
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// Date and time are both taken from preparedAt, which is stamped once per preparation, so every
// page shows the same moment however late it is painted.
QString PlacementScope::date() const { return r_.preparedAt.date().toString(QStringLiteral("yyyy/MM/dd")); }
QString PlacementScope::time() const { return r_.preparedAt.time().toString(QStringLiteral("HH:mm:ss")); }

namespace {

// Resolves data set and field names written in expressions to indices into the prepared data sets,
// comparing both without regard to case, for Condition::compile and CompiledText::compile.
class DataSetNames : public NameTable {
public:
    explicit DataSetNames(const std::vector<NamedDataSet> &sets) : sets_(sets) {}
    // Only the first data set whose name matches is searched: if it lacks the field, the result is
    // false and a later set with the same name is not tried. ds and f are written only on success.
    bool findField(const QString &dataSet, const QString &field, int &ds, int &f) const override
    {
        for (size_t i = 0; i < sets_.size(); ++i) {
            if (sets_[i].name.compare(dataSet, Qt::CaseInsensitive) != 0)
                continue;
            int idx = -1;
            for (int k = 0; k < int(sets_[i].fields.size()); ++k)
                if (sets_[i].fields[k].compare(field, Qt::CaseInsensitive) == 0) {
                    idx = k;
                    break;
                }
            if (idx < 0)
                return false;
            ds = int(i);
            f = idx;
            return true;
        }
        return false;
    }

private:
    // Holds a reference, so the vector must outlive this object; prepareReport uses it only while
    // its own result's data sets exist.
    const std::vector<NamedDataSet> &sets_;
};

// Adds the text of each variable reference to names. The set drops duplicates, so each variable is
// asked for once however often the template uses it.
void collectVariables(const std::vector<Reference> &refs, QSet<QString> &names)
{
    for (const Reference &r : refs)
        if (r.kind == RefKind::Variable)
            names.insert(r.text);
}

// Assigns every band instance a page and a vertical position by appending BandPlacement records to
// r.placements and page records to r.pages. Nothing is painted, and positions are millimetres from
// the page top.
class Layouter {
public:
    // visible and groupKeys hold one Condition per template band, indexed like tpl.bands. Only the
    // first band of each single-instance kind is used, while every group header becomes a group,
    // in template order with the outermost first.
    Layouter(PreparedReport &r, std::vector<Condition> visible, std::vector<Condition> groupKeys)
        : r_(r), visible_(std::move(visible)), groupKeys_(std::move(groupKeys))
    {
        const auto &bands = r_.tpl.bands;
        for (int i = 0; i < int(bands.size()); ++i) {
            switch (bands[size_t(i)].kind) {
            case BandKind::ReportTitle: if (title_ < 0) title_ = i; break;
            case BandKind::PageHeader: if (pageHeader_ < 0) pageHeader_ = i; break;
            case BandKind::PageFooter: if (pageFooter_ < 0) pageFooter_ = i; break;
            case BandKind::Summary: if (summary_ < 0) summary_ = i; break;
            case BandKind::MasterData: if (master_ < 0) master_ = i; break;
            case BandKind::GroupHeader: groups_.push_back({i, -1}); break;
            case BandKind::GroupFooter: break;
            }
        }
        // A footer closes the header it names; an unnamed footer closes the
        // innermost header that has none yet, the way nested bands read.
        for (int i = 0; i < int(bands.size()); ++i) {
            const Band &b = bands[size_t(i)];
            if (b.kind != BandKind::GroupFooter)
                continue;
            // The loop does not stop at a match, so a named footer goes to the last header
            // carrying that name.
            Group *target = nullptr;
            for (auto &g : groups_)
                if (!b.group.isEmpty() && bands[size_t(g.header)].name == b.group)
                    target = &g;
            if (!target && b.group.isEmpty())
                for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
                    if (it->footer < 0) {
                        target = &*it;
                        break;
                    }
            // A footer whose target already has one is ignored, so each group keeps the first
            // footer that reaches it.
            if (target && target->footer < 0)
                target->footer = i;
        }
        const PageSetup &p = r_.tpl.page;
        top_ = p.topMargin;
        const double footer = pageFooter_ >= 0 ? bands[size_t(pageFooter_)].height : 0;
        // footerTop_ is where the page footer's top sits, and body bands may fill down to it. For
        // example, page height 297, bottom margin 10 and a footer of 15 give footerTop_ and limit_
        // of 272.
        footerTop_ = p.height() - p.bottomMargin - footer;
        limit_ = footerTop_;
    }

    // Makes one pass over the master rows. For each row it finds the outermost group whose key
    // changed, closes the groups from the innermost out to that one, reopens them with their
    // headers, and places the data band. After the last row it closes every open group, then
    // places the summary and the last page's footer.
    void run()
    {
        const int rows = rowCount();
        startPage(true);
        // keys holds this row's key for each group and previous holds the last row's. They are
        // swapped at the end of each row instead of copied.
        std::vector<QString> keys(groups_.size()), previous(groups_.size());
        // Remembers whether each group's header was visible when the group opened; its footer is
        // placed only in that case.
        std::vector<char> active(groups_.size(), 0);
        for (int row = 0; row < rows; ++row) {
            PlacementScope scope(r_, row, currentPage());
            for (size_t g = 0; g < groups_.size(); ++g)
                keys[g] = groupKeys_[size_t(groups_[g].header)].value(scope);
            // level becomes the outermost group whose key differs from the previous row, and
            // groups_.size() means no group changed. Row 0 opens every group. For example, keys
            // (A,X) after (A,Y) give level 1, so only the inner group closes and reopens.
            size_t level = groups_.size();
            for (size_t g = 0; g < groups_.size(); ++g)
                if (row == 0 || keys[g] != previous[g]) {
                    level = g;
                    break;
                }
            // Groups close from the innermost outward, so inner footers come before outer ones,
            // and they use the previous row because that was each group's last row.
            if (row > 0)
                for (size_t g = groups_.size(); g-- > level;)
                    closeGroup(g, row - 1, active);
            // The headers of the groups that start here travel with their
            // first row: a header never stands alone at a page's foot.
            std::vector<std::pair<int, double>> heads;
            double need = 0;
            for (size_t g = level; g < groups_.size(); ++g) {
                const int b = groups_[g].header;
                active[g] = isVisible(b, row);
                if (active[g]) {
                    heads.emplace_back(b, bandHeight(b, row));
                    need += heads.back().second;
                }
            }
            const bool dataVisible = isVisible(master_, row);
            const double dataHeight = dataVisible ? bandHeight(master_, row) : 0;
            // A break is forced only when headers start here, the header block plus the data band
            // would pass the limit, and the page already holds body bands. On a page that is still
            // empty, the block is placed even if it is taller than the page.
            if (!heads.empty() && y_ + need + dataHeight > limit_ && y_ > bodyTop_)
                newPage(row);
            // place checks each band again, which keeps a data band that comes without headers
            // from passing the limit.
            for (const auto &[b, h] : heads)
                place(b, row, h);
            if (dataVisible)
                place(master_, row, dataHeight);
            previous.swap(keys);
        }
        // With no rows no group was ever opened, so none is closed.
        if (rows > 0)
            for (size_t g = groups_.size(); g-- > 0;)
                closeGroup(g, rows - 1, active);
        // With no rows, the summary and the last footer get row -1, like the title, so their field
        // values read empty.
        if (summary_ >= 0 && isVisible(summary_, rows - 1))
            place(summary_, rows - 1, bandHeight(summary_, rows - 1));
        // newPage adds a footer only to the page it leaves, so the last page's footer is added
        // here.
        finishPage(rows - 1);
    }

private:
    // Holds the band indices of a group header and its footer; footer is -1 when the group has
    // none.
    struct Group {
        int header;
        int footer;
    };

    // Rows come from the data set named by the first master data band. When there is no master
    // band, no matching data set or no source, the count is 0, and only the title, page header,
    // summary and footer are laid out. A negative count is clamped to 0.
    int rowCount() const
    {
        if (master_ < 0)
            return 0;
        const QString &name = r_.tpl.bands[size_t(master_)].dataSet;
        for (const auto &ds : r_.dataSets)
            if (ds.name.compare(name, Qt::CaseInsensitive) == 0)
                return ds.source ? std::max(0, ds.source->rowCount()) : 0;
        return 0;
    }

    // Gives the index of the page being filled, or 0 before the first page exists; scopes receive
    // it so that expressions can use the page number.
    int currentPage() const { return std::max(0, int(r_.pages.size()) - 1); }

    bool isVisible(int band, int row) const
    {
        PlacementScope scope(r_, row, currentPage());
        return visible_[size_t(band)].test(scope);
    }

    void closeGroup(size_t g, int lastRow, std::vector<char> &active)
    {
        const int f = groups_[g].footer;
        if (active[g] && f >= 0 && isVisible(f, lastRow))
            place(f, lastRow, bandHeight(f, lastRow));
        active[g] = 0;
    }

    // Starts from the band's design height and raises it to fit each visible can-grow text object:
    // the object's top plus its measured text height. For example, a 10 mm band with an object at
    // top 4 whose text measures 9 mm gives 13 mm. The text is evaluated with the page currently
    // being filled.
    double bandHeight(int band, int row) const
    {
        const Band &b = r_.tpl.bands[size_t(band)];
        double h = b.height;
        PlacementScope scope(r_, row, currentPage());
        for (size_t i = 0; i < b.objects.size(); ++i) {
            const ReportObject &o = b.objects[i];
            if (o.kind != ObjectKind::Text || !o.canGrow)
                continue;
            // r_.objects runs parallel to the template's bands and their objects, as prepareReport
            // built it.
            const auto &c = r_.objects[size_t(band)][i];
            if (!c.visibleIf.test(scope))
                continue;
            const QString text = c.text.evaluate(scope);
            h = std::max(h, o.top + textHeightMm(o, c.font, text));
        }
        return h;
    }

    // Works in pixels through kPxPerMm. It subtracts the padding on both sides from the width and
    // adds it back to the height, and the result is never below the object's design height, which
    // empty text keeps as it is. The wrapped measure uses a very tall rectangle so the height is
    // not cut off, and at least 1 px of width.
    double textHeightMm(const ReportObject &o, const QFont &font, const QString &text) const
    {
        if (text.isEmpty())
            return o.height;
        const QFontMetricsF fm(font);
        const double width = o.width * kPxPerMm - 2 * kTextPaddingPx;
        double px;
        // One line that fits needs no wrapping: the common case is cheap.
        if (!text.contains(QLatin1Char('\n')) && (!o.wordWrap || fm.horizontalAdvance(text) <= width))
            px = fm.height();
        else
            px = fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), textFlags(o), text).height();
        return std::max(o.height, (px + 2 * kTextPaddingPx) / kPxPerMm);
    }

    // Breaks to a new page when the band would pass limit_ and the page already holds body bands.
    // The 1e-6 tolerance keeps a band that ends exactly on the limit from breaking because of
    // rounding. Each placement is counted on the current page's record.
    void place(int band, int row, double h)
    {
        if (y_ + h > limit_ + 1e-6 && y_ > bodyTop_ + 1e-6)
            newPage(row);
        r_.placements.push_back({band, row, float(y_), float(h)});
        r_.pages.back().count++;
        y_ += h;
    }

    // Each page records the index of its first placement and a count, so the placements of one
    // page are contiguous. The title is placed only on the first page, through place. The page
    // header is appended directly, which skips the break check while a page is still starting.
    void startPage(bool first)
    {
        r_.pages.push_back({int(r_.placements.size()), 0});
        y_ = top_;
        bodyTop_ = y_;
        if (first && title_ >= 0 && isVisible(title_, -1)) {
            place(title_, -1, bandHeight(title_, -1));
            bodyTop_ = y_;
        }
        if (pageHeader_ >= 0 && isVisible(pageHeader_, -1)) {
            const double h = bandHeight(pageHeader_, -1);
            r_.placements.push_back({pageHeader_, -1, float(y_), float(h)});
            r_.pages.back().count++;
            y_ += h;
        }
        // bodyTop_ ends below the title and the page header, so the break checks count only the
        // bands after them as body.
        bodyTop_ = y_;
    }

    // The footer goes at footerTop_ with its design height and does not grow, because limit_
    // reserves exactly that height below the body.
    void finishPage(int row)
    {
        if (pageFooter_ < 0 || !isVisible(pageFooter_, row))
            return;
        r_.placements.push_back({pageFooter_, row, float(footerTop_), float(r_.tpl.bands[size_t(pageFooter_)].height)});
        r_.pages.back().count++;
    }

    // The footer of the page being left is evaluated with row - 1.
    void newPage(int row)
    {
        finishPage(row - 1);
        startPage(false);
    }

    PreparedReport &r_;
    std::vector<Condition> visible_;
    std::vector<Condition> groupKeys_;
    // Band indices of the single-instance bands, or -1 when the template has none.
    int title_ = -1, pageHeader_ = -1, pageFooter_ = -1, summary_ = -1, master_ = -1;
    std::vector<Group> groups_;
    // Millimetres from the page top: top_ is the top margin, limit_ the lowest bottom allowed for
    // body bands, y_ the next free position, and bodyTop_ where body bands start on the current
    // page.
    double top_ = 0, footerTop_ = 0, limit_ = 0, y_ = 0, bodyTop_ = 0;
};

} // namespace

// Copies the template and data sets into the result and fills each empty field list from its
// source. It then checks that every master band's named data set exists (throwing ReportError if
// one does not), compiles every expression once, asks the callback for each variable, and runs the
// layout.
PreparedReport prepareReport(const Template &tpl, const std::vector<NamedDataSet> &dataSets,
                             const Report::ValueCallback &onGetValue)
{
    PreparedReport r;
    r.tpl = tpl;
    r.dataSets = dataSets;
    // Field lists must be complete before DataSetNames resolves any name against them.
    for (auto &ds : r.dataSets)
        if (ds.source && ds.fields.isEmpty())
            ds.fields = ds.source->fieldNames();
    r.preparedAt = QDateTime::currentDateTime();

    // Only master bands that name a data set are checked; an unnamed one simply yields zero rows.
    for (const Band &b : tpl.bands) {
        if (b.kind != BandKind::MasterData || b.dataSet.isEmpty())
            continue;
        const bool known = std::any_of(r.dataSets.begin(), r.dataSets.end(), [&](const NamedDataSet &ds) {
            return ds.name.compare(b.dataSet, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            throw ReportError(QStringLiteral("The report's data band \"%1\" reads the data set \"%2\", which is not available")
                                  .arg(b.name, b.dataSet).toStdString());
    }

    const DataSetNames names(r.dataSets);
    QSet<QString> variableNames;
    std::vector<Condition> visible, groupKeys;
    // r.objects gets one slot per band so index i matches band i. Non-group bands get an empty key
    // condition, which keeps groupKeys indexed by band as well.
    r.objects.resize(tpl.bands.size());
    for (size_t i = 0; i < tpl.bands.size(); ++i) {
        const Band &b = tpl.bands[i];
        visible.push_back(Condition::compile(b.visibleIf, names));
        groupKeys.push_back(Condition::compile(b.kind == BandKind::GroupHeader ? b.condition : QString(), names));
        collectVariables(visible.back().references(), variableNames);
        collectVariables(groupKeys.back().references(), variableNames);
        for (const ReportObject &o : b.objects) {
            // A non-text object compiles an empty text, so every object still has an entry at its
            // own position.
            PreparedReport::CompiledObject c{CompiledText::compile(o.kind == ObjectKind::Text ? o.text : QString(), names),
                                             Condition::compile(o.visibleIf, names), toQFont(o.font)};
            collectVariables(c.text.parts(), variableNames);
            collectVariables(c.visibleIf.references(), variableNames);
            r.objects[i].push_back(std::move(c));
        }
    }

    // Sorted, so the callback sees the names in the same order every run.
    QStringList sorted(variableNames.begin(), variableNames.end());
    sorted.sort();
    // Each name starts as a QVariant holding the name itself. Without a callback nothing is
    // stored, so PlacementScope::variable shows every variable bracketed. A value the callback
    // changes, including one of another type, is stored as its toString().
    for (const QString &name : sorted) {
        QVariant value(name);
        if (onGetValue)
            onGetValue(name, value);
        // The callback leaves a name it does not know as it was passed.
        if (value.typeId() == QMetaType::QString && value.toString() == name)
            continue;
        r.variables.insert(name, value.toString());
    }

    // The Layouter writes into r through a reference and takes the conditions by move; r is
    // returned once the layout is done.
    Layouter(r, std::move(visible), std::move(groupKeys)).run();
    return r;
}

} // namespace hwt::report
