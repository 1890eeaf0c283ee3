// Template.hpp — the report template as plain data.
//
// A template is one page setup and an ordered list of bands; each band holds
// its objects. Nothing here paints or measures: the layout (Layout.hpp)
// reads a template, the painter (PagePainter.hpp) draws what the layout
// placed, the designer edits a copy and hands it back. Lengths are in
// millimetres, font sizes in pixels of 1/96 inch, so a template prints the
// same on every device.
#pragma once

#include <QColor>
#include <QString>
#include <Qt>
#include <vector>

namespace hwt::report {

// Paper sizes by their traditional numbers; only A4 (9) and a few others
// are named, any other size is stored as width and height.
enum class Orientation { Portrait, Landscape };

struct PageSetup {
    QString name = QStringLiteral("Page1");
    int paperSize = 9;         // 9 = A4
    double paperWidth = 210;   // mm, of the sheet in portrait
    double paperHeight = 297;  // mm
    Orientation orientation = Orientation::Portrait;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;

    // The printed sheet as oriented.
    double width() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
    double height() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
    bool operator==(const PageSetup &) const = default;
};

struct Font {
    QString family = QStringLiteral("Arial");
    int pixelSize = 13;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font &) const = default;
};

// Frame edges of a text or the outline of a rectangle.
enum FrameEdge : int { FrameNone = 0, FrameLeft = 1, FrameTop = 2, FrameRight = 4, FrameBottom = 8, FrameAll = 15 };

enum class ObjectKind { Text, Line, Rect };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    // Position within the band, mm. A line runs from (left, top) to
    // (left + width, top + height).
    double left = 0, top = 0, width = 30, height = 5;
    // Text: literal text with [expressions]; see Expression.hpp.
    QString text;
    Font font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = true;
    // A can-grow text takes the height its wrapped text needs; the band
    // grows with it and every can-grow text of the band reaches its bottom.
    bool canGrow = false;
    int frame = FrameNone;       // FrameEdge bits; a rectangle always has all four
    double frameWidth = 0.2;     // mm
    QColor color = Qt::black;    // text or line colour
    QColor fill;                 // invalid: transparent
    QString visibleIf;           // condition; empty = always
    bool operator==(const ReportObject &) const = default;
};

enum class BandKind { ReportTitle, PageHeader, GroupHeader, MasterData, GroupFooter, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::MasterData;
    QString name;
    double height = 10;   // mm; the least height, can-grow texts add to it
    QString dataSet;      // master data: the registered name of its rows
    QString condition;    // group header: the expression whose change starts a group
    QString group;        // group footer: name of the group header it closes
    QString visibleIf;    // condition; empty = always
    std::vector<ReportObject> objects;
    bool operator==(const Band &) const = default;
};

struct Template {
    PageSetup page;
    std::vector<Band> bands;
    bool operator==(const Template &) const = default;
};

// The names the file format uses for kinds and orientations.
QString bandKindName(BandKind kind);
bool bandKindFromName(const QString &name, BandKind &kind);
QString objectKindName(ObjectKind kind);

// The page size in mm of a paper number (A4 for unknown numbers).
void paperSizeMm(int paperSize, double &width, double &height);

} // namespace hwt::report
