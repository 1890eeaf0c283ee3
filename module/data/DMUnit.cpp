// DMUnit.cpp — the data module and its two server calls.
//
// The connection settings come from c_dsbin/HWTClient.Ini under the
// installation root, read once when the data module is created. Every call
// follows one pattern: connect if not connected, invoke one method by name,
// disconnect. The disconnect is reached only when the invocation returned,
// so after a failed invocation the next call finds the connection up.
//
// Nothing here catches a failure of a call: the window start-up turns one
// into a failed start-up, the generation lets the window's error display
// show it.
#include "DMUnit.hpp"

#include "PublicUnit.hpp"
#include "hwt/Ui.hpp"
#include "hwt/Profile.hpp"

#include <exception>

namespace redo13 {

TDM *DM = nullptr;

namespace {

std::string utf8(const QString &s) { return s.toStdString(); }

} // namespace

TDM::TDM()
{
    dsResu1.DataSet = &cdsResu1;
    try {
        DataModuleCreate();
    } catch (const std::exception &e) {
        // A failing creation handler is reported and the module lives on
        // without its user information; the first server call then fails.
        hwt::ui::showMessage(nullptr, hwt::ui::MessageKind::Error, hwt::ui::Buttons::Ok, QString::fromStdString(e.what()));
    }
}

TDM::~TDM() = default;

void TDM::DataModuleCreate()
{
    std::string computerName;
    std::string serverGUID;
    int serverPort = 211;
    {
        const auto settings = hwt::profile::ProfileFile::open(utf8(sAppPath + QStringLiteral("c_dsbin/HWTClient.Ini")));
        computerName = settings.readString("ServerInformation", "ComputerName", "127.0.0.1");
        serverGUID = settings.readString("ServerInformation", "ServerGUID", "");
        serverPort = settings.readInteger("ServerInformation", "ServerPort", 211);
    }

    sc1.setConnected(false);
    sc1.setAddress(computerName);
    sc1.setPort(serverPort);
    sc1.setServerGUID(serverGUID);

    // Index 2 is an empty text from the start, not an empty variant: the
    // server reads all three as texts.
    vUserInformation = hwt::Variant::arrayOf({utf8(sUserID), utf8(sUserName), std::string()});
}

void TDM::GetLevel()
{
    vUserInformation.at(2) = utf8(GetLangText(QStringLiteral("ID0012")));
    hwt::Variant parameters = hwt::Variant::arrayOf({utf8(sUserID), utf8(sHostItem3), utf8(sProgramID), utf8(sDBName)});
    hwt::Variant reply;

    if (!sc1.connected()) sc1.setConnected(true);
    sc1.appServer().invoke("GetUserProgramLevel", {&vUserInformation, &parameters, &reply});
    sc1.setConnected(false);

    // Only the exact text "Y" grants design: "y" or "Y " do not.
    const hwt::Variant &grant = reply.at(0);
    bCanDesign = grant.isText() && grant.textView() == "Y";
    // The rest of the reply is not used here, but a reply must carry it.
    for (int32_t i = 1; i <= 8; ++i) (void)reply.textAt(i);
}

hwt::Variant TDM::GetMyDataSet(const QString &sSql, const QString &sWhere, const QString &sOrder)
{
    // Both blanks are always written, whatever the condition and order hold.
    const QString statement = sSql + QLatin1Char(' ') + sWhere + QLatin1Char(' ') + sOrder;
    hwt::Variant parameters = hwt::Variant::arrayOf({utf8(sUserID), hwt::Variant(iTypeSql), utf8(statement), std::string(), std::string()});
    hwt::Variant data;
    hwt::Variant further;

    if (!sc1.connected()) sc1.setConnected(true);
    sc1.appServer().invoke("GetDataSet", {&vUserInformation, &parameters, &data, &further});
    sc1.setConnected(false);
    return data;
}

} // namespace redo13
