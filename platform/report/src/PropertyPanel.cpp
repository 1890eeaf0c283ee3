// PropertyPanel.cpp — one editor per property of the selection.
#include "hwt/report/PropertyPanel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

namespace hwt::report {

namespace {

// Builds the millimetre spin box that every length field here uses. min is the lower bound; the
// upper bound is fixed at 2000 mm.
QDoubleSpinBox *mmBox(double value, double min = 0)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(min, 2000);
    box->setDecimals(2);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    // With keyboard tracking off, valueChanged fires on Enter or loss of focus rather than on each
    // keystroke, so typing "125" posts one edit instead of three. The value is set before any
    // connect, so building the box posts no edit.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

// The canvas selection decides which editors are shown. The first refresh fills the form for
// whatever is selected when the panel is built.
PropertyPanel::PropertyPanel(DesignModel *model, DesignCanvas *canvas, QWidget *parent)
    : QWidget(parent), model_(model), canvas_(canvas), form_(new QFormLayout(this))
{
    setObjectName(QStringLiteral("propertyPanel"));
    setMinimumWidth(240);
    connect(canvas_, &DesignCanvas::selectionChanged, this, &PropertyPanel::refresh);
    refresh();
}

// QFormLayout::removeRow deletes the row's label and field widgets, so the previous selection's
// editors and their connections go away. Removing row 0 until none is left empties the form
// whatever its size.
void PropertyPanel::clear()
{
    while (form_->rowCount() > 0)
        form_->removeRow(0);
}

// Checks run from the most specific: a valid object wins, then a valid band, and anything else,
// such as no selection, falls back to the page summary.
void PropertyPanel::refresh()
{
    clear();
    const auto s = canvas_->selection();
    if (model_->validObject(s.band, s.object))
        buildObjectEditors(s.band, s.object);
    else if (model_->validBand(s.band))
        buildBandEditors(s.band);
    else
        buildPageSummary();
}

// Page data is shown read-only. The name is HTML-escaped because the label with the bold tag is
// rich text, so a name like "A<B" shows as written.
void PropertyPanel::buildPageSummary()
{
    const PageSetup &p = model_->tpl().page;
    form_->addRow(new QLabel(tr("<b>Page</b> %1").arg(p.name.toHtmlEscaped())));
    form_->addRow(tr("Size"), new QLabel(QStringLiteral("%1 x %2 mm").arg(p.width()).arg(p.height())));
    form_->addRow(tr("Margins"), new QLabel(QStringLiteral("%1 / %2 / %3 / %4 mm")
                                                .arg(p.leftMargin).arg(p.topMargin).arg(p.rightMargin).arg(p.bottomMargin)));
}

void PropertyPanel::buildBandEditors(int band)
{
    // The copy only seeds the editors; edits are never written back to it.
    const Band b = model_->tpl().bands[size_t(band)];
    // Edits are posted: applying one rebuilds this panel, which must not
    // happen inside the editor's own signal.
    auto commit = [this, band](auto change) {
        QTimer::singleShot(0, this, [this, band, change] {
            // The band index was fixed when the editors were built. If the template no longer has
            // that band by the time the posted call runs, the edit is dropped instead of indexing
            // out of range.
            if (!model_->validBand(band))
                return;
            // The band is read again from the model rather than taken from b, so an edit that
            // another field applied in between is kept and only the member set by change is
            // replaced.
            Band copy = model_->tpl().bands[size_t(band)];
            change(copy);
            model_->setBand(band, copy);
        });
    };
    form_->addRow(new QLabel(tr("<b>Band</b> %1").arg(bandKindName(b.kind))));
    auto *name = new QLineEdit(b.name);
    name->setObjectName(QStringLiteral("propName"));
    connect(name, &QLineEdit::editingFinished, this, [name, commit] { commit([v = name->text()](Band &x) { x.name = v; }); });
    form_->addRow(tr("Name"), name);
    // A band must be at least 1 mm high.
    auto *height = mmBox(b.height, 1);
    height->setObjectName(QStringLiteral("propHeight"));
    connect(height, &QDoubleSpinBox::valueChanged, this, [commit](double v) { commit([v](Band &x) { x.height = v; }); });
    form_->addRow(tr("Height"), height);
    // Only a master data band shows a data set field, only a group header shows a condition, and
    // only a group footer shows the group it closes. The copy taken from the model keeps the other
    // members unchanged.
    if (b.kind == BandKind::MasterData) {
        auto *ds = new QLineEdit(b.dataSet);
        ds->setObjectName(QStringLiteral("propDataSet"));
        connect(ds, &QLineEdit::editingFinished, this, [ds, commit] { commit([v = ds->text()](Band &x) { x.dataSet = v; }); });
        form_->addRow(tr("Data set"), ds);
    }
    if (b.kind == BandKind::GroupHeader) {
        auto *cond = new QLineEdit(b.condition);
        cond->setObjectName(QStringLiteral("propCondition"));
        connect(cond, &QLineEdit::editingFinished, this, [cond, commit] { commit([v = cond->text()](Band &x) { x.condition = v; }); });
        form_->addRow(tr("Group on"), cond);
    }
    if (b.kind == BandKind::GroupFooter) {
        auto *group = new QLineEdit(b.group);
        group->setObjectName(QStringLiteral("propGroup"));
        connect(group, &QLineEdit::editingFinished, this, [group, commit] { commit([v = group->text()](Band &x) { x.group = v; }); });
        form_->addRow(tr("Closes group"), group);
    }
    auto *visible = new QLineEdit(b.visibleIf);
    visible->setObjectName(QStringLiteral("propVisibleIf"));
    connect(visible, &QLineEdit::editingFinished, this, [visible, commit] { commit([v = visible->text()](Band &x) { x.visibleIf = v; }); });
    form_->addRow(tr("Visible if"), visible);
}

void PropertyPanel::buildObjectEditors(int band, int object)
{
    // The copy only seeds the editors. commit below posts, revalidates and rereads like the band
    // editors, keyed on both the band and the object index.
    const ReportObject o = model_->tpl().bands[size_t(band)].objects[size_t(object)];
    auto commit = [this, band, object](auto change) {
        QTimer::singleShot(0, this, [this, band, object, change] {
            if (!model_->validObject(band, object))
                return;
            ReportObject copy = model_->tpl().bands[size_t(band)].objects[size_t(object)];
            change(copy);
            model_->setObject(band, object, copy);
        });
    };
    form_->addRow(new QLabel(tr("<b>%1</b> %2").arg(objectKindName(o.kind), o.name.toHtmlEscaped())));
    auto *name = new QLineEdit(o.name);
    name->setObjectName(QStringLiteral("propName"));
    connect(name, &QLineEdit::editingFinished, this, [name, commit] { commit([v = name->text()](ReportObject &x) { x.name = v; }); });
    form_->addRow(tr("Name"), name);
    if (o.kind == ObjectKind::Text) {
        auto *text = new QPlainTextEdit(o.text);
        text->setObjectName(QStringLiteral("propText"));
        text->setMaximumHeight(80);
        // A plain text edit has no "finished" signal: apply when it loses
        // the focus, through the focus-out of its viewport.
        auto *apply = new QTimer(text);
        apply->setSingleShot(true);
        apply->setInterval(600);
        connect(text, &QPlainTextEdit::textChanged, apply, qOverload<>(&QTimer::start));
        connect(apply, &QTimer::timeout, this, [text, commit] { commit([v = text->toPlainText()](ReportObject &x) { x.text = v; }); });
        form_->addRow(tr("Text"), text);
    }
    // For lines, all four geometry boxes accept values down to -2000 mm; for other kinds they
    // start at 0.
    const bool line = o.kind == ObjectKind::Line;
    // Each Geo pairs a box with a pointer to the ReportObject member it edits, so the four boxes
    // share one loop.
    struct Geo {
        const char *name;
        QString label;
        double value;
        double ReportObject::*member;
    };
    const Geo geos[] = {{"propLeft", tr("Left"), o.left, &ReportObject::left},
                        {"propTop", tr("Top"), o.top, &ReportObject::top},
                        {"propWidth", tr("Width"), o.width, &ReportObject::width},
                        {"propObjectHeight", tr("Height"), o.height, &ReportObject::height}};
    for (const Geo &g : geos) {
        auto *box = mmBox(g.value, line ? -2000 : 0);
        box->setObjectName(QString::fromLatin1(g.name));
        // The member pointer is copied out because geos is a local array that is gone when the
        // signal fires later; capturing g by reference would leave it dangling.
        auto member = g.member;
        connect(box, &QDoubleSpinBox::valueChanged, this, [commit, member](double v) { commit([v, member](ReportObject &x) { x.*member = v; }); });
        form_->addRow(g.label, box);
    }
    if (o.kind == ObjectKind::Text) {
        auto *family = new QFontComboBox;
        family->setObjectName(QStringLiteral("propFont"));
        // The edit text is also set to the stored family string, so the box shows the name as the
        // template holds it.
        family->setCurrentFont(QFont(o.font.family));
        family->setEditText(o.font.family);
        connect(family, &QFontComboBox::currentFontChanged, this, [commit](const QFont &f) { commit([v = f.family()](ReportObject &x) { x.font.family = v; }); });
        form_->addRow(tr("Font"), family);
        auto *size = new QSpinBox;
        size->setObjectName(QStringLiteral("propFontSize"));
        size->setRange(1, 500);
        size->setSuffix(QStringLiteral(" px"));
        size->setValue(o.font.pixelSize);
        size->setKeyboardTracking(false);
        connect(size, &QSpinBox::valueChanged, this, [commit](int v) { commit([v](ReportObject &x) { x.font.pixelSize = v; }); });
        form_->addRow(tr("Font size"), size);
        // The helper runs only while this function runs, so its by-reference capture ends here.
        // The connection it makes copies commit and setter by value.
        auto check = [&](const char *objName, const QString &label, bool value, auto setter) {
            auto *box = new QCheckBox(label);
            box->setObjectName(QString::fromLatin1(objName));
            box->setChecked(value);
            connect(box, &QCheckBox::toggled, this, [commit, setter](bool v) { commit([v, setter](ReportObject &x) { setter(x, v); }); });
            form_->addRow(QString(), box);
        };
        check("propBold", tr("Bold"), o.font.bold, [](ReportObject &x, bool v) { x.font.bold = v; });
        check("propItalic", tr("Italic"), o.font.italic, [](ReportObject &x, bool v) { x.font.italic = v; });
        check("propWordWrap", tr("Word wrap"), o.wordWrap, [](ReportObject &x, bool v) { x.wordWrap = v; });
        check("propCanGrow", tr("Can grow"), o.canGrow, [](ReportObject &x, bool v) { x.canGrow = v; });
        // The box is checked only when all four edges are set. Toggling writes all edges or none,
        // so a left-and-top frame shows unchecked, and checking it sets all four.
        check("propFrame", tr("Frame"), o.frame == FrameAll, [](ReportObject &x, bool v) { x.frame = v ? FrameAll : FrameNone; });
        auto *halign = new QComboBox;
        halign->setObjectName(QStringLiteral("propAlign"));
        halign->addItems({tr("Left"), tr("Centre"), tr("Right")});
        // AlignHCenter is tested first. For example, AlignRight|AlignTop gives index 2, while left
        // or justify gives 0.
        halign->setCurrentIndex(o.alignment & Qt::AlignHCenter ? 1 : (o.alignment & Qt::AlignRight ? 2 : 0));
        connect(halign, &QComboBox::currentIndexChanged, this, [commit](int i) {
            commit([i](ReportObject &x) {
                const Qt::Alignment h = i == 1 ? Qt::AlignHCenter : (i == 2 ? Qt::AlignRight : Qt::AlignLeft);
                // The vertical bits are kept: an object at AlignTop|AlignRight set to Centre
                // becomes AlignTop|AlignHCenter.
                x.alignment = (x.alignment & Qt::AlignVertical_Mask) | h;
            });
        });
        form_->addRow(tr("Alignment"), halign);
    }
    // Shown for every kind, with finer 0.1 mm steps and a lower bound of 0.
    auto *frameWidth = mmBox(o.frameWidth);
    frameWidth->setObjectName(QStringLiteral("propFrameWidth"));
    frameWidth->setSingleStep(0.1);
    connect(frameWidth, &QDoubleSpinBox::valueChanged, this, [commit](double v) { commit([v](ReportObject &x) { x.frameWidth = v; }); });
    form_->addRow(tr("Line width"), frameWidth);
    auto *visible = new QLineEdit(o.visibleIf);
    visible->setObjectName(QStringLiteral("propVisibleIf"));
    connect(visible, &QLineEdit::editingFinished, this, [visible, commit] { commit([v = visible->text()](ReportObject &x) { x.visibleIf = v; }); });
    form_->addRow(tr("Visible if"), visible);
}

} // namespace hwt::report
