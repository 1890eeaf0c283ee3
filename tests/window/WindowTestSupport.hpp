// WindowTestSupport.hpp — what the window tests share: one QApplication for
// the process, a fake installation root that the module takes for the
// host's, and the clean-up a test must do after the module's window.
#pragma once

#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/winmsg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace windowtest {

// An installation root <tmp>/ with Bin/Host standing for the host
// executable; files are written below it as a real site has them.
class FakeRoot {
public:
    FakeRoot()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("Bin"));
        redo13::SetExecutablePathForTesting(dir_.path() + QStringLiteral("/Bin/Host"));
    }
    ~FakeRoot() { redo13::SetExecutablePathForTesting(QString()); }
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    void write(const QString &relative, const QByteArray &content) const
    {
        const QString full = path() + relative;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private:
    QTemporaryDir dir_;
};

// Frees what a window start-up leaves behind when no CallProgram frees it.
inline void releaseModule()
{
    delete redo13::DM;
    redo13::DM = nullptr;
    hwt_quit_reset();
}

} // namespace windowtest
