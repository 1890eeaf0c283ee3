// JobTestSupport.hpp — what the job tests share: an installation root with
// the real language files and template, and readers of the files a job
// writes (the workbook through openpyxl, the PDF through pdftotext), so a
// test sees what a user opening them sees.
#pragma once

#include "hwt/test/Support.hpp"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

namespace jobtest {

inline std::string sourceDir() { return qEnvironmentVariable("HWT_SOURCE_DIR", ".").toStdString(); }
inline std::string buildDir() { return qEnvironmentVariable("HWT_BUILD_DIR", ".").toStdString(); }

// Language files and the roster template below `root`, as a site has them.
inline void installSuiteFiles(const std::string &root)
{
    namespace fs = std::filesystem;
    const fs::path install = fs::path(sourceDir()) / "install";
    fs::create_directories(fs::path(root) / "Language");
    fs::create_directories(fs::path(root) / "c_rpt");
    for (const char *name : {"Language.ini", "REDO13_set.ini"})
        fs::copy_file(install / "Language" / name, fs::path(root) / "Language" / name,
                      fs::copy_options::overwrite_existing);
    fs::copy_file(install / "c_rpt" / "REDO13.fr3", fs::path(root) / "c_rpt" / "REDO13.fr3",
                  fs::copy_options::overwrite_existing);
}

// One roster row as a reader of a written file sees it.
struct FileRow {
    QString employee, name, status;
    bool operator==(const FileRow &) const = default;
};

inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QStringLiteral("error: %1 failed: %2").arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Columns A (employee number), B (name) and O (schedule status) of the
// roster rows of a workbook, from sheet row 3 on.
inline std::vector<FileRow> workbookRows(const std::string &path)
{
    static const char *script = R"(
import sys, openpyxl
with open(sys.argv[1], "rb") as f:
    ws = openpyxl.load_workbook(f).active
for r in range(3, ws.max_row + 1):
    v = [ws.cell(r, c).value or "" for c in (1, 2, 15)]
    print("\t".join(str(x) for x in v))
)";
    const QString out = run(QStringLiteral("/usr/bin/python3"), {"-c", script, QString::fromStdString(path)});
    std::vector<FileRow> rows;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        rows.push_back({cells.value(0), cells.value(1), cells.value(2)});
    }
    return rows;
}

// The text of a PDF, and the employee numbers printed in it in order: the
// only six-digit numbers on the roster's pages (identity numbers, dates
// and phone numbers are longer).
inline QString pdfText(const std::string &path)
{
    return run(QStringLiteral("pdftotext"), {"-layout", QString::fromStdString(path), "-"});
}
inline QStringList pdfEmployees(const QString &text)
{
    static const QRegularExpression six(QStringLiteral("(?<!\\d)\\d{6}(?!\\d)"));
    QStringList found;
    for (auto it = six.globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
}

} // namespace jobtest
