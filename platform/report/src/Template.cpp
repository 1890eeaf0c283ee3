// Template.cpp — names of kinds and paper sizes shared by the file format,
// the designer and the layout.
#include "hwt/report/Template.hpp"

namespace hwt::report {

namespace {
struct KindName {
    BandKind kind;
    const char *name;
};
// One table serves both directions, so a kind and its name stay in step. These exact strings are
// what the template file holds.
constexpr KindName kBandKinds[] = {
    {BandKind::ReportTitle, "reportTitle"}, {BandKind::PageHeader, "pageHeader"},
    {BandKind::GroupHeader, "groupHeader"}, {BandKind::MasterData, "masterData"},
    {BandKind::GroupFooter, "groupFooter"}, {BandKind::Summary, "summary"},
    {BandKind::PageFooter, "pageFooter"},
};
} // namespace

QString bandKindName(BandKind kind)
{
    for (const auto &k : kBandKinds)
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    // A kind missing from the table gives an empty string.
    return {};
}

// kind is written only on a match and keeps its old value otherwise. Matching is case-sensitive,
// so "MasterData" fails.
bool bandKindFromName(const QString &name, BandKind &kind)
{
    for (const auto &k : kBandKinds) {
        if (name == QLatin1String(k.name)) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

QString objectKindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Text: return QStringLiteral("text");
    case ObjectKind::Line: return QStringLiteral("line");
    case ObjectKind::Rect: return QStringLiteral("rect");
    }
    return {};
}

// Any code not listed, including 9 and 0, gives 210 x 297 mm.
void paperSizeMm(int paperSize, double &width, double &height)
{
    switch (paperSize) {
    case 1: width = 215.9; height = 279.4; return;  // Letter
    case 5: width = 215.9; height = 355.6; return;  // Legal
    case 8: width = 297; height = 420; return;      // A3
    case 11: width = 148; height = 210; return;     // A5
    case 13: width = 182; height = 257; return;     // B5
    default: width = 210; height = 297; return;     // A4 (9)
    }
}

} // namespace hwt::report
