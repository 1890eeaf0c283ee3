// PublicUnit.cpp — the host context, the installation root and the clock.
//
// The installation root is found from the executable of the process, not
// from the library: the module lives wherever the host put it, but the
// suite's files (settings, language files, templates, pickers) always lie
// below the parent of the host's own folder.
#include "PublicUnit.hpp"

#include "Blanks.hpp"

#include <QFileInfo>
#include <utility>

namespace redo13 {

QString sAppPath;
QString sCompanyName;
QString sDBName;
QString sHostItem3;
QString sUserName;
QString sUserID;
QString sProgramID;
bool bCanDesign = false;

namespace {

QString g_executableOverride;
std::function<QDateTime()> g_clock;

QString executablePath()
{
    if (!g_executableOverride.isEmpty()) return g_executableOverride;
    // /proc/self/exe names the host: the module is only a library inside it.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace

QString AppPathFromExecutable(const QString &executablePath)
{
    const qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    // A host in the root folder keeps the root itself as its folder.
    QString folder = slash == 0 ? QStringLiteral("/") : executablePath.left(slash);
    folder = TrimBlanks(folder);
    const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return {};
    return folder.left(cut + 1);
}

void InitAppPath() { sAppPath = AppPathFromExecutable(executablePath()); }

void SetExecutablePathForTesting(const QString &path) { g_executableOverride = path; }

QString DateToYMD(const QDate &date) { return date.toString(QStringLiteral("yyyyMMdd")); }

QString DateToYMD(const QDateTime &dateTime) { return DateToYMD(dateTime.date()); }

QDateTime Now() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

void SetClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }

} // namespace redo13
