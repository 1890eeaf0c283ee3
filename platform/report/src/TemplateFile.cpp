// TemplateFile.cpp — reading and writing the XML template format.
//
// Attributes that hold their default value are left out, in a fixed order,
// and numbers are written with at most two decimals (0.01 mm is far below
// what a printer shows), so a loaded and saved template compares byte for
// byte with the file it came from. Unknown attributes and elements are
// skipped, so a newer file still opens in an older engine; anything that
// breaks the structure is an error naming its line.
#include "hwt/report/TemplateFile.hpp"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace hwt::report {

namespace {

// Written on the root element; the reader does not check it.
const QString kFormat = QStringLiteral("hwt-report");
// Files with a higher version are refused. A missing version reads as 0 and is accepted.
constexpr int kVersion = 1;

// Rounds to hundredths, then trims trailing zeros and a bare point. For example, 12.345 becomes
// 1235 / 100 = "12.35", 10 becomes "10.00", then "10.", then "10", and 0.5 becomes "0.5".
QString num(double v)
{
    double r = std::round(v * 100.0) / 100.0;
    // A small negative value such as -0.001 rounds to -0, which compares equal to 0 and is
    // replaced by +0.
    if (r == 0)
        r = 0; // no "-0"
    QString s = QString::number(r, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// The order matters: centre is tested first, then right, then justify, and left is what remains.
QString hAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    if (a & Qt::AlignRight) return QStringLiteral("right");
    if (a & Qt::AlignJustify) return QStringLiteral("justify");
    return QStringLiteral("left");
}

// Top is tested before bottom. With neither set the result is center, which is the reader's
// default.
QString vAlignName(Qt::Alignment a)
{
    if (a & Qt::AlignTop) return QStringLiteral("top");
    if (a & Qt::AlignBottom) return QStringLiteral("bottom");
    return QStringLiteral("center");
}

// Edges are written in the fixed order L, T, R, B; for example, left plus bottom gives "LB", and
// no edges give an empty string.
QString frameName(int frame)
{
    QString s;
    if (frame & FrameLeft) s += QLatin1Char('L');
    if (frame & FrameTop) s += QLatin1Char('T');
    if (frame & FrameRight) s += QLatin1Char('R');
    if (frame & FrameBottom) s += QLatin1Char('B');
    return s;
}

// def is a default object to compare against. Position and size are always written. Font,
// alignment, flags and frame are written only for text, and wordWrap only when it is off, since
// the reader defaults it to on.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    const ReportObject def;
    w.writeStartElement(objectKindName(o.kind));
    if (!o.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("left"), num(o.left));
    w.writeAttribute(QStringLiteral("top"), num(o.top));
    w.writeAttribute(QStringLiteral("width"), num(o.width));
    w.writeAttribute(QStringLiteral("height"), num(o.height));
    if (o.kind == ObjectKind::Text) {
        if (o.font.family != def.font.family) w.writeAttribute(QStringLiteral("font"), o.font.family);
        if (o.font.pixelSize != def.font.pixelSize) w.writeAttribute(QStringLiteral("fontSize"), QString::number(o.font.pixelSize));
        if (o.font.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (o.font.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (o.font.underline) w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        if (hAlignName(o.alignment) != QLatin1String("left")) w.writeAttribute(QStringLiteral("halign"), hAlignName(o.alignment));
        if (vAlignName(o.alignment) != QLatin1String("center")) w.writeAttribute(QStringLiteral("valign"), vAlignName(o.alignment));
        if (!o.wordWrap) w.writeAttribute(QStringLiteral("wordWrap"), QStringLiteral("0"));
        if (o.canGrow) w.writeAttribute(QStringLiteral("canGrow"), QStringLiteral("1"));
        if (o.frame != FrameNone) w.writeAttribute(QStringLiteral("frame"), frameName(o.frame));
    }
    if (o.frameWidth != def.frameWidth) w.writeAttribute(QStringLiteral("frameWidth"), num(o.frameWidth));
    if (o.color != def.color) w.writeAttribute(QStringLiteral("color"), o.color.name());
    // Written only when valid; the reader gives an invalid colour when the attribute is absent.
    if (o.fill.isValid()) w.writeAttribute(QStringLiteral("fill"), o.fill.name());
    if (!o.visibleIf.isEmpty()) w.writeAttribute(QStringLiteral("visibleIf"), o.visibleIf);
    // Only text objects carry character data.
    if (o.kind == ObjectKind::Text && !o.text.isEmpty())
        w.writeCharacters(o.text);
    w.writeEndElement();
}

// Wraps one QXmlStreamReader. Every check throws through fail, so read either returns a complete
// template or throws.
class Reader {
public:
    explicit Reader(const QByteArray &bytes) : x_(bytes) {}

    Template read()
    {
        Template t;
        // Any bands a default Template holds are dropped, so the file alone decides the band list.
        t.bands.clear();
        if (!x_.readNextStartElement())
            fail(QStringLiteral("the file holds no report template"));
        if (x_.name() != QLatin1String("report"))
            fail(QStringLiteral("the file is not a report template (root element <%1>)").arg(x_.name().toString()));
        const int version = x_.attributes().value(QStringLiteral("version")).toInt();
        if (version > kVersion)
            fail(QStringLiteral("the template was written by a newer version (%1)").arg(version));
        bool sawPage = false;
        while (x_.readNextStartElement()) {
            if (x_.name() == QLatin1String("page") && !sawPage) {
                sawPage = true;
                readPage(t);
            } else if (x_.name() == QLatin1String("page")) {
                fail(QStringLiteral("a template holds one page"));
            } else {
                x_.skipCurrentElement();
            }
        }
        // readNextStartElement also returns false on malformed XML, so the loop ending does not by
        // itself mean the file was well formed.
        if (x_.hasError())
            fail(x_.errorString());
        return t;
    }

private:
    // Line and column are those of the reader at the moment of the throw.
    [[noreturn]] void fail(const QString &what)
    {
        throw ReportError(QStringLiteral("Report template, line %1, column %2: %3")
                              .arg(x_.lineNumber()).arg(x_.columnNumber()).arg(what).toStdString());
    }

    // A missing attribute gives def. A value that is not a number, or is infinite or NaN, fails;
    // for example, "12mm" fails.
    double number(const QString &attr, double def)
    {
        const auto v = x_.attributes().value(attr);
        if (v.isNull())
            return def;
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            fail(QStringLiteral("attribute %1 is not a number: \"%2\"").arg(attr, v.toString()));
        return d;
    }

    // The value must be whole and within min to max: for paperSize, "9.5" and "-1" both fail. The
    // default goes through the same check.
    int integer(const QString &attr, int def, int min, int max)
    {
        const double d = number(attr, def);
        if (d < min || d > max || d != std::floor(d))
            fail(QStringLiteral("attribute %1 is out of range: %2").arg(attr, x_.attributes().value(attr).toString()));
        return int(d);
    }

    // Values beyond 10000 in either direction fail. Negative values fail unless mayBeNegative is
    // set.
    double length(const QString &attr, double def, bool mayBeNegative = false)
    {
        const double d = number(attr, def);
        if (std::fabs(d) > 10000 || (!mayBeNegative && d < 0))
            fail(QStringLiteral("attribute %1 is out of range: %2").arg(attr).arg(d));
        return d;
    }

    QString text(const QString &attr, const QString &def = {})
    {
        const auto v = x_.attributes().value(attr);
        return v.isNull() ? def : v.toString();
    }

    // Only the exact string "1" is true, so "true" reads as false; a missing attribute gives def.
    bool flag(const QString &attr, bool def) { return text(attr, def ? QStringLiteral("1") : QStringLiteral("0")) == QLatin1String("1"); }

    // An empty attribute counts as missing and gives def.
    QColor color(const QString &attr, const QColor &def)
    {
        const QString s = text(attr);
        if (s.isEmpty())
            return def;
        QColor c = QColor::fromString(s);
        if (!c.isValid())
            fail(QStringLiteral("attribute %1 is not a colour: \"%2\"").arg(attr, s));
        return c;
    }

    void readPage(Template &t)
    {
        PageSetup &p = t.page;
        p.name = text(QStringLiteral("name"), p.name);
        // paperSize defaults to 9. An explicit paperWidth or paperHeight overrides the table size;
        // for example, paperSize 5 with neither gives 215.9 x 355.6.
        p.paperSize = integer(QStringLiteral("paperSize"), 9, 0, 1000);
        paperSizeMm(p.paperSize, p.paperWidth, p.paperHeight);
        p.paperWidth = length(QStringLiteral("paperWidth"), p.paperWidth);
        p.paperHeight = length(QStringLiteral("paperHeight"), p.paperHeight);
        if (p.paperWidth < 10 || p.paperHeight < 10)
            fail(QStringLiteral("the paper is smaller than 10 mm"));
        const QString o = text(QStringLiteral("orientation"), QStringLiteral("portrait"));
        if (o == QLatin1String("portrait")) p.orientation = Orientation::Portrait;
        else if (o == QLatin1String("landscape")) p.orientation = Orientation::Landscape;
        else fail(QStringLiteral("unknown orientation \"%1\"").arg(o));
        p.leftMargin = length(QStringLiteral("leftMargin"), 10);
        p.topMargin = length(QStringLiteral("topMargin"), 10);
        p.rightMargin = length(QStringLiteral("rightMargin"), 10);
        p.bottomMargin = length(QStringLiteral("bottomMargin"), 10);
        // The margins must leave a positive printable extent: if width() is 210, left 100 plus
        // right 110 gives 210 >= 210 and fails.
        if (p.leftMargin + p.rightMargin >= p.width() || p.topMargin + p.bottomMargin >= p.height())
            fail(QStringLiteral("the margins leave no room on the page"));
        // readNextStartElement returns false at the page end element, which ends the loop; unknown
        // children are skipped whole.
        while (x_.readNextStartElement()) {
            if (x_.name() == QLatin1String("band"))
                t.bands.push_back(readBand());
            else
                x_.skipCurrentElement();
        }
    }

    Band readBand()
    {
        Band b;
        // A missing kind reads as an empty string, which matches no name and fails.
        const QString kind = text(QStringLiteral("kind"));
        if (!bandKindFromName(kind, b.kind))
            fail(QStringLiteral("unknown band kind \"%1\"").arg(kind));
        b.name = text(QStringLiteral("name"));
        b.height = length(QStringLiteral("height"), b.height);
        b.dataSet = text(QStringLiteral("dataSet"));
        b.condition = text(QStringLiteral("condition"));
        b.group = text(QStringLiteral("group"));
        b.visibleIf = text(QStringLiteral("visibleIf"));
        // Text, line and rect elements become objects; any other child is skipped whole.
        while (x_.readNextStartElement()) {
            ReportObject o;
            if (x_.name() == QLatin1String("text")) o.kind = ObjectKind::Text;
            else if (x_.name() == QLatin1String("line")) o.kind = ObjectKind::Line;
            else if (x_.name() == QLatin1String("rect")) o.kind = ObjectKind::Rect;
            else {
                x_.skipCurrentElement();
                continue;
            }
            readObject(o);
            b.objects.push_back(std::move(o));
        }
        return b;
    }

    void readObject(ReportObject &o)
    {
        o.name = text(QStringLiteral("name"));
        const bool line = o.kind == ObjectKind::Line;
        // Left and top may be negative for every kind; width and height may be negative only for
        // lines.
        o.left = length(QStringLiteral("left"), 0, true);
        o.top = length(QStringLiteral("top"), 0, true);
        o.width = length(QStringLiteral("width"), o.width, line);
        o.height = length(QStringLiteral("height"), o.height, line);
        // Font attributes are read for every kind, though the writer emits them only for text
        // objects.
        o.font.family = text(QStringLiteral("font"), o.font.family);
        o.font.pixelSize = integer(QStringLiteral("fontSize"), o.font.pixelSize, 1, 1000);
        o.font.bold = flag(QStringLiteral("bold"), false);
        o.font.italic = flag(QStringLiteral("italic"), false);
        o.font.underline = flag(QStringLiteral("underline"), false);
        // Starts empty and gets exactly one horizontal and one vertical flag; with neither
        // attribute present it is AlignLeft|AlignVCenter.
        Qt::Alignment a;
        const QString h = text(QStringLiteral("halign"), QStringLiteral("left"));
        if (h == QLatin1String("left")) a |= Qt::AlignLeft;
        else if (h == QLatin1String("center")) a |= Qt::AlignHCenter;
        else if (h == QLatin1String("right")) a |= Qt::AlignRight;
        else if (h == QLatin1String("justify")) a |= Qt::AlignJustify;
        else fail(QStringLiteral("unknown halign \"%1\"").arg(h));
        const QString v = text(QStringLiteral("valign"), QStringLiteral("center"));
        if (v == QLatin1String("center")) a |= Qt::AlignVCenter;
        else if (v == QLatin1String("top")) a |= Qt::AlignTop;
        else if (v == QLatin1String("bottom")) a |= Qt::AlignBottom;
        else fail(QStringLiteral("unknown valign \"%1\"").arg(v));
        o.alignment = a;
        o.wordWrap = flag(QStringLiteral("wordWrap"), true);
        o.canGrow = flag(QStringLiteral("canGrow"), false);
        o.frame = FrameNone;
        // The letters may come in any order and may repeat, so "TL" equals "LT". Any other
        // character, including lowercase, fails.
        for (QChar c : text(QStringLiteral("frame"))) {
            switch (c.unicode()) {
            case 'L': o.frame |= FrameLeft; break;
            case 'T': o.frame |= FrameTop; break;
            case 'R': o.frame |= FrameRight; break;
            case 'B': o.frame |= FrameBottom; break;
            default: fail(QStringLiteral("unknown frame edge '%1'").arg(c));
            }
        }
        o.frameWidth = length(QStringLiteral("frameWidth"), o.frameWidth);
        o.color = color(QStringLiteral("color"), o.color);
        // With no fill attribute, fill is an invalid colour.
        o.fill = color(QStringLiteral("fill"), QColor());
        o.visibleIf = text(QStringLiteral("visibleIf"));
        // readElementText consumes the object's end element, so the band loop resumes at the next
        // sibling. Child elements inside the object are skipped.
        o.text = x_.readElementText(QXmlStreamReader::SkipChildElements);
        if (x_.hasError())
            fail(x_.errorString());
    }

    QXmlStreamReader x_;
};

} // namespace

QByteArray writeTemplate(const Template &tpl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // Indents with one space per nesting level.
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("format"), kFormat);
    w.writeAttribute(QStringLiteral("version"), QString::number(kVersion));
    const PageSetup &p = tpl.page;
    w.writeStartElement(QStringLiteral("page"));
    // Page attributes are always written, even when they hold default values.
    w.writeAttribute(QStringLiteral("name"), p.name);
    w.writeAttribute(QStringLiteral("paperSize"), QString::number(p.paperSize));
    w.writeAttribute(QStringLiteral("paperWidth"), num(p.paperWidth));
    w.writeAttribute(QStringLiteral("paperHeight"), num(p.paperHeight));
    w.writeAttribute(QStringLiteral("orientation"),
                     p.orientation == Orientation::Portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
    w.writeAttribute(QStringLiteral("leftMargin"), num(p.leftMargin));
    w.writeAttribute(QStringLiteral("topMargin"), num(p.topMargin));
    w.writeAttribute(QStringLiteral("rightMargin"), num(p.rightMargin));
    w.writeAttribute(QStringLiteral("bottomMargin"), num(p.bottomMargin));
    for (const Band &b : tpl.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), bandKindName(b.kind));
        if (!b.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), b.name);
        // Band height is always written; empty text attributes are left out.
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.dataSet.isEmpty()) w.writeAttribute(QStringLiteral("dataSet"), b.dataSet);
        if (!b.condition.isEmpty()) w.writeAttribute(QStringLiteral("condition"), b.condition);
        if (!b.group.isEmpty()) w.writeAttribute(QStringLiteral("group"), b.group);
        if (!b.visibleIf.isEmpty()) w.writeAttribute(QStringLiteral("visibleIf"), b.visibleIf);
        for (const ReportObject &o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement(); // page
    w.writeEndElement(); // report
    w.writeEndDocument();
    return out;
}

Template readTemplate(const QByteArray &bytes)
{
    return Reader(bytes).read();
}

Template readTemplateFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot read the report template %1: %2").arg(path, f.errorString()).toStdString());
    try {
        return readTemplate(f.readAll());
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(e.what())).toStdString());
    }
}

void writeTemplateFile(const QString &path, const Template &tpl)
{
    // QSaveFile writes to a temporary file and replaces the target only on a successful commit, so
    // a failed write leaves the old file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write the report template %1: %2").arg(path, f.errorString()).toStdString());
    f.write(writeTemplate(tpl));
    if (!f.commit())
        throw ReportError(QStringLiteral("Cannot write the report template %1: %2").arg(path, f.errorString()).toStdString());
}

} // namespace hwt::report
