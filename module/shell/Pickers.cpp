// Pickers.cpp — the picker windows of the sibling libraries.
#include "PublicUnit.hpp"

namespace redo13 {

QString ShowFindWindow(const QString &, const QString &, const QString &, const QString &, const hwt::Variant &)
{
    return {};
}

QString ShowDateWindow(const QString &date, int) { return date.trimmed(); }

uint32_t ApplicationHandle() { return 0; }

} // namespace redo13
