// ExportFixture.hpp — a roster window ready to export: an installation root
// with language files, a window whose start-up met no server (so it stops
// before the language step but has its data module), a recording desktop
// backend, and a roster loaded into cdsResu1 straight from a data packet.
#pragma once

#include "DMUnit.hpp"
#include "MainFormUnit.hpp"
#include "PublicUnit.hpp"
#include "hwt/test/Loopback.hpp"

#include "hwt/Ui.hpp"
#include "hwt/remote/DataPacket.hpp"
#include "hwt/winmsg.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace exporttest {

// The 26 roster columns, as the roster query names them.
inline std::vector<std::string> rosterFieldNames()
{
    std::vector<std::string> names;
    for (int i = 0; i <= 24; ++i)
        names.push_back("SI" + std::to_string(i));
    names.push_back("II");
    return names;
}

// A packet of string columns; each row gives a value per roster column.
inline hwt::Variant rosterPacket(const std::vector<std::vector<std::string>> &rows)
{
    std::vector<hwt::remote::ColumnSpec> columns;
    for (const std::string &name : rosterFieldNames())
        columns.push_back({name, hwt::remote::FieldType::String, 40, 0});
    hwt::remote::DataPacketWriter writer(std::move(columns));
    for (const auto &row : rows) {
        for (const std::string &value : row)
            writer.addText(value);
        writer.endRow();
    }
    return hwt::Variant::bytes(writer.finish());
}

// Texts of the language keys the export reads: the title, the headings
// (MYID008 -> "欄008") and the closing message.
inline QString titleText() { return QStringLiteral("員工名冊"); }
inline QString headingText(const QString &key) { return QStringLiteral("欄") + key.mid(4); }
inline QString doneText() { return QStringLiteral("已匯出至"); }

class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(root_.path()).mkpath(QStringLiteral("Bin"));
        redo13::SetExecutablePathForTesting(root_.path() + QStringLiteral("/Bin/Host"));
        write(QStringLiteral("c_dsbin/HWTClient.Ini"),
              QStringLiteral("[ServerInformation]\nComputerName=127.0.0.1\nServerPort=%1\n").arg(hwt::test::closedPort()));
        QString lang = QStringLiteral("[message]\nMYID007=%1\nID0025=%2\n").arg(titleText(), doneText());
        for (const char *key : {"MYID008", "MYID009", "MYID010", "MYID011", "MYID012", "MYID013", "MYID014",
                                "MYID015", "MYID016", "MYID017", "MYID018", "MYID019", "MYID020", "MYID021",
                                "MYID022", "MYID023", "MYID026", "MYID027", "MYID028", "MYID029", "MYID039",
                                "MYID040", "MYID041", "MYID042", "MYID047"})
            lang += QLatin1String(key) + QLatin1Char('=') + headingText(QLatin1String(key)) + QLatin1Char('\n');
        write(QStringLiteral("Language/Language.ini"), lang);
        hwt::ui::setBackend(&ui);
        form = std::make_unique<redo13::TfrmMain>();
        ASSERT_NE(redo13::DM, nullptr);
    }

    void TearDown() override
    {
        form.reset();
        delete redo13::DM;
        redo13::DM = nullptr;
        hwt_quit_reset();
        hwt::ui::setBackend(nullptr);
        redo13::SetExecutablePathForTesting(QString());
    }

    void write(const QString &relative, const QString &content) const
    {
        const QString full = root_.path() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content.toUtf8());
    }

    // Loads rows into cdsResu1 and orders it on SI0, as a generation does.
    void loadRoster(const std::vector<std::vector<std::string>> &rows)
    {
        redo13::DM->cdsResu1.close();
        redo13::DM->cdsResu1.appendData(rosterPacket(rows), true);
        redo13::DM->cdsResu1.setIndexFieldNames("SI0");
    }

    // The save dialog's next answer.
    void answerDialog(const QString &fileName, bool accepted = true)
    {
        ui.saveAnswers.push_back({accepted, fileName});
    }

    QString tempPath() const { return root_.path(); }

    QTemporaryDir root_;
    hwt::ui::RecordingBackend ui;
    std::unique_ptr<redo13::TfrmMain> form;
};

} // namespace exporttest
