// Blanks.hpp — the suite's trim of texts typed or read from files: every
// character up to and including the blank (U+0000..U+0020) goes at both
// ends; other white space (an ideographic blank) stays. QtCore only, so the
// rule tests of the window's parts can compile it without the shell.
#pragma once

#include <QString>

namespace redo13 {

QString TrimBlanks(const QString &text);

} // namespace redo13
