// PublicUnit.hpp — the module's process-wide host context and its shared
// routines: installation root, dates, language texts and picker windows.
//
// The context values are plain globals: the host sets them through
// CallProgram, the window start-up completes them, and every part of the
// module reads them on the user-interface thread. They live as long as the
// library and are overwritten by each call.
#pragma once

#include "hwt/Variant.hpp"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

class QObject;

namespace redo13 {

extern QString sAppPath;     // installation root, with a trailing "/"
extern QString sCompanyName;
extern QString sDBName;      // company database; tables are sDBName + ".dbo." + table
extern QString sHostItem3;   // passed on to the rights query only
extern QString sUserName;
extern QString sUserID;
extern QString sProgramID;   // "REDO13"
extern bool bCanDesign;

// sAppPath from the process's own executable.
void InitAppPath();
// The pure rule behind it: the parent folder of the executable's folder,
// with a trailing "/" ("/opt/suite/Bin/Host" -> "/opt/suite/", "/Host" -> "/").
QString AppPathFromExecutable(const QString &executablePath);
// Makes InitAppPath use `path` in place of the process's executable, so a
// test process can stand for a host inside a fake installation tree. An
// empty path restores the real executable. Only code inside the process can
// call it; the host and the module never do.
void SetExecutablePathForTesting(const QString &path);

// Eight digits, year, month, day, no separators, whatever the locale.
QString DateToYMD(const QDate &date);
QString DateToYMD(const QDateTime &dateTime);

// The module's clock. Tests set it so that "today" is a date of their choice.
QDateTime Now();
void SetClock(std::function<QDateTime()> clock); // empty function: the system clock

// Text of `key` in section "message": the module set file first, then the
// common file; empty when neither has a non-blank value.
QString GetLangText(const QString &key);
// With a window as target: caption, font and component captions from
// `section`. With no target: the text of `key` in `section` into `text`.
// `text` is emptied first in both cases. Conversion errors of the font
// section are thrown after the steps before them took effect.
void ApplyLanguage(QObject *target, const QString &key, const QString &section, QString &text);

// Picker windows of the sibling libraries in c_pkg/.
QString ShowFindWindow(const QString &sql, const QString &codeColumn, const QString &currentText,
                       const QString &extraText, const hwt::Variant &titles);
QString ShowDateWindow(const QString &date, int mode);

// The handle of the module's application window (passed to the pickers).
uint32_t ApplicationHandle();

} // namespace redo13
