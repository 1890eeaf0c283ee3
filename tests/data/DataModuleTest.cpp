// The data module: its connection settings, the user information, and the
// two server calls against a server that answers from a script.
#include "DMUnit.hpp"
#include "PublicUnit.hpp"
#include "ScriptedServer.hpp"
#include "hwt/Ui.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace redo13;
using hwt::Variant;
using hwt::remote::Reply;
using hwt::remote::Request;

namespace {

// The temporary directory mimics the program's layout. The executable path is set to Bin/Host
// inside it before InitAppPath, so the settings and language files the tests write there are the
// ones TDM reads.
class DataModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkpath("Bin");
        QDir(dir.path()).mkpath("c_dsbin");
        QDir(dir.path()).mkpath("Language");
        SetExecutablePathForTesting(dir.path() + "/Bin/Host");
        InitAppPath();
        // These globals reappear in the outgoing requests: user, host item, program ID and
        // database name. bCanDesign starts false.
        sProgramID = "REDO13";
        sUserID = "U001";
        sUserName = "wang";
        sHostItem3 = "item3";
        sDBName = "DEMO";
        bCanDesign = false;
        // ID0012 supplies the text that GetLevel sends at index 2 of its first argument.
        write("Language/REDO13_set.ini", "[message]\nID0012=rights query\n");
        // Messages are recorded instead of shown, so tests can count and inspect them.
        hwt::ui::setBackend(&ui);
    }
    void TearDown() override
    {
        hwt::ui::setBackend(nullptr);
        SetExecutablePathForTesting(QString());
    }
    // The ASSERT here returns only from this helper; the calling test carries on.
    void write(const QString &relative, const QByteArray &text)
    {
        QFile f(dir.path() + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void pointAt(int port) { write("c_dsbin/HWTClient.Ini", QStringLiteral("[ServerInformation]\nServerPort=%1\n").arg(port).toUtf8()); }

    QTemporaryDir dir;
    hwt::ui::RecordingBackend ui;
};

// Echoes the arguments back with the rights reply put in.
ScriptedServer::Handler rightsReply(std::vector<std::string> reply)
{
    // The handler echoes the request's arguments and replaces index 2 with the reply strings as an
    // array. reply is captured by value, so the handler does not depend on the caller's vector.
    return [reply](const Request &request) {
        Reply r{true, "", request.args};
        std::vector<Variant> items(reply.begin(), reply.end());
        r.args[2] = Variant::arrayOf(items);
        return r;
    };
}

std::vector<std::string> rights(const std::string &grant)
{
    // Nine items: the grant at index 0, then fillers up to index 8.
    return {grant, "1", "2", "3", "4", "5", "6", "7", "8"};
}

TEST_F(DataModule, SettingsFileAndItsDefaults)
{
    struct Case {
        const char *name;
        QByteArray ini; // empty: no file
        const char *address;
        int port;
    } cases[] = {
        {"no file", "", "127.0.0.1", 211},
        {"hexadecimal 0x", "[ServerInformation]\nServerPort=0xD3\n", "127.0.0.1", 211},
        {"hexadecimal $", "[serverinformation]\nserverport=$D3\n", "127.0.0.1", 211},
        {"decimal", "[ServerInformation]\nServerPort=8080\nComputerName=10.0.0.5\n", "10.0.0.5", 8080},
        {"not a number", "[ServerInformation]\nServerPort=80a\n", "127.0.0.1", 211},
        {"empty address stays empty", "[ServerInformation]\nComputerName=\n", "", 211},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is removed before each case so one case's settings never leak into the next.
        // The "no file" case relies on this.
        QFile::remove(dir.path() + "/c_dsbin/HWTClient.Ini");
        if (!c.ini.isEmpty()) write("c_dsbin/HWTClient.Ini", c.ini);
        // A fresh TDM per case reads the settings when it is constructed. It is not connected
        // afterwards, and iTypeSql starts at 0.
        TDM dm;
        EXPECT_EQ(dm.sc1.address(), c.address);
        EXPECT_EQ(dm.sc1.port(), c.port);
        EXPECT_FALSE(dm.sc1.connected());
        EXPECT_EQ(dm.iTypeSql, 0);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// Index 0 and 1 come from sUserID and sUserName. Index 2 must be an empty text, not an empty or
// null variant, and the failure message prints its actual type.
TEST_F(DataModule, UserInformationHoldsAnEmptyTextAtIndexTwo)
{
    TDM dm;
    ASSERT_TRUE(dm.vUserInformation.isArray());
    EXPECT_EQ(dm.vUserInformation.lowBound(), 0);
    EXPECT_EQ(dm.vUserInformation.highBound(), 2);
    EXPECT_EQ(dm.vUserInformation.textAt(0), "U001");
    EXPECT_EQ(dm.vUserInformation.textAt(1), "wang");
    EXPECT_TRUE(dm.vUserInformation.at(2).isText()) << dm.vUserInformation.at(2).typeName();
    EXPECT_EQ(dm.vUserInformation.textAt(2), "");
}

TEST_F(DataModule, InvalidGuidIsShownAndTheFirstCallFails)
{
    // A malformed ServerGUID gives one error message that names the value. vUserInformation stays
    // empty, and the first server call throws.
    write("c_dsbin/HWTClient.Ini", "[ServerInformation]\nServerGUID=not-a-guid\n");
    TDM dm;
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, hwt::ui::MessageKind::Error);
    EXPECT_TRUE(ui.messages[0].text.contains("not-a-guid")) << qPrintable(ui.messages[0].text);
    EXPECT_TRUE(dm.vUserInformation.isEmpty());
    EXPECT_ANY_THROW(dm.GetLevel());
}

TEST_F(DataModule, EmptyAddressFailsTheFirstCall)
{
    write("c_dsbin/HWTClient.Ini", "[ServerInformation]\nComputerName=\n");
    TDM dm;
    EXPECT_ANY_THROW(dm.GetMyDataSet("SELECT 1", "", ""));
}

TEST_F(DataModule, GetLevelGrantsDesignOnlyForAnExactY)
{
    struct Case {
        const char *grant;
        bool design;
    } cases[] = {{"Y", true}, {"N", false}, {"y", false}, {"Y ", false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grant);
        ScriptedServer server(rightsReply(rights(c.grant)));
        pointAt(server.port());
        // bCanDesign is preset to the opposite of the expected result, which proves GetLevel
        // writes it in every case.
        bCanDesign = !c.design;
        TDM dm;
        dm.GetLevel();
        EXPECT_EQ(bCanDesign, c.design);
        EXPECT_FALSE(dm.sc1.connected());

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GetUserProgramLevel");
        ASSERT_EQ(requests[0].args.size(), 3u);
        // The outgoing call has three arguments: the header with the language text, four
        // parameters from the globals, and an empty slot that the reply fills.
        EXPECT_EQ(requests[0].args[0].textAt(2), "rights query");
        const Variant &params = requests[0].args[1];
        EXPECT_EQ(params.count(), 4);
        EXPECT_EQ(params.textAt(0), "U001");
        EXPECT_EQ(params.textAt(1), "item3");
        EXPECT_EQ(params.textAt(2), "REDO13");
        EXPECT_EQ(params.textAt(3), "DEMO");
        EXPECT_TRUE(requests[0].args[2].isEmpty());
    }
}

TEST_F(DataModule, AShortRightsReplyFailsAfterTheDisconnect)
{
    // Dropping the last item leaves indices 0 to 7. Index 0 ("Y") is applied before the read of
    // index 8 throws VariantError, and by then the connection is already closed.
    std::vector<std::string> eight = rights("Y");
    eight.pop_back();
    ScriptedServer server(rightsReply(eight));
    pointAt(server.port());
    TDM dm;
    EXPECT_THROW(dm.GetLevel(), hwt::VariantError);
    EXPECT_TRUE(bCanDesign) << "index 0 is read before the missing index 8";
    EXPECT_FALSE(dm.sc1.connected());
}

TEST_F(DataModule, GetMyDataSetSendsTheStatementWithTwoBlanksOnItsOwnConnection)
{
    // The packet holds one string field, ML003, and one row with "Example Co".
    hwt::remote::DataPacketWriter writer({{"ML003", hwt::remote::FieldType::String, 0, 0}});
    writer.addText("Example Co");
    writer.endRow();
    const Variant packet = Variant::bytes(writer.finish());
    ScriptedServer server([&](const Request &request) {
        Reply r{true, "", request.args};
        r.args[2] = packet;
        // A value in args[3] of the reply does not change the result, which is still args[2].
        r.args[3] = "ignored";
        return r;
    });
    pointAt(server.port());
    TDM dm;
    // iTypeSql travels as integer parameter 1. The action text the test puts at index 2 is sent
    // unchanged.
    dm.iTypeSql = 1;
    dm.vUserInformation.at(2) = "action";

    const Variant first = dm.GetMyDataSet("SELECT ML003 FROM DEMO..CMSML", "", "");
    const Variant second = dm.GetMyDataSet("SELECT 2", "WHERE 1=1", "ORDER BY 1");
    EXPECT_EQ(first, packet);
    EXPECT_FALSE(dm.sc1.connected());
    EXPECT_EQ(server.connections(), 2) << "each call connects and disconnects on its own";

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GetDataSet");
    ASSERT_EQ(requests[0].args.size(), 4u);
    EXPECT_EQ(requests[0].args[0].textAt(2), "action") << "the action text is left alone";
    const Variant &params = requests[0].args[1];
    EXPECT_EQ(params.count(), 5);
    EXPECT_EQ(params.textAt(0), "U001");
    EXPECT_TRUE(params.at(1).isInteger());
    EXPECT_EQ(params.int32At(1), 1);
    // The statement and the two clauses are joined by single blanks. With both clauses empty this
    // leaves two trailing blanks. The second call gives "SELECT 2 WHERE 1=1 ORDER BY 1".
    EXPECT_EQ(params.textAt(2), "SELECT ML003 FROM DEMO..CMSML  ");
    EXPECT_TRUE(params.at(3).isText());
    EXPECT_EQ(params.textAt(3), "");
    EXPECT_EQ(params.textAt(4), "");
    EXPECT_EQ(requests[1].args[1].textAt(2), "SELECT 2 WHERE 1=1 ORDER BY 1");

    // Loading the returned packet into cdsTmp shows it is a readable data packet, with ML003 back
    // as "Example Co".
    dm.cdsTmp.appendData(first, true);
    dm.cdsTmp.first();
    EXPECT_EQ(dm.cdsTmp.fieldByName("ML003").asString(), "Example Co");
}

TEST_F(DataModule, AFailedCallLeavesTheConnectionUpForTheNext)
{
    int calls = 0;
    ScriptedServer server([&](const Request &request) {
        // The first call is refused. RemoteError is thrown and the connection stays up. The second
        // call reuses that connection, so there is only one connection, and it disconnects only
        // after succeeding.
        if (++calls == 1) return Reply{false, "statement refused", request.args};
        return Reply{true, "", request.args};
    });
    pointAt(server.port());
    TDM dm;
    EXPECT_THROW(dm.GetMyDataSet("SELECT bad", "", ""), hwt::remote::RemoteError);
    EXPECT_TRUE(dm.sc1.connected());
    dm.GetMyDataSet("SELECT good", "", "");
    EXPECT_FALSE(dm.sc1.connected());
    EXPECT_EQ(server.connections(), 1) << "the second call found the connection up";
}

} // namespace
