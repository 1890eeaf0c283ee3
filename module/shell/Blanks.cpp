// Blanks.cpp — one trim for the criteria, the pickers, the statement and
// the installation root, so that they agree on what a blank is.
#include "Blanks.hpp"

namespace redo13 {

QString TrimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

} // namespace redo13
