// A real hwt-appserver process over fixture databases made here, spoken to
// through the client library as the module speaks to it.
#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/remote/WireMessage.hpp"
#include "hwt/test/Statements.hpp"
#include "hwt/test/Support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <csignal>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace hwt;
using namespace hwt::remote;
using hwt::test::AppServerProcess;

namespace {

// The roster statement as the module builds it (item 0 of the personnel
// attribute, order by employee number), with placeholder texts.
std::string rosterSql(const std::string &db)
{
    // The condition keeps employees whose MH011 lies between the two eight-digit dates and whose
    // MH017 is 'Y', or is 'V' with MH018 on or after the end date. RosterStatementWithEveryJoin
    // counts the same condition directly against the company file.
    return hwt::test::rosterSql(db, " WHERE (MH011 BETWEEN '19990101' AND '20260131') and (MH017='Y' OR  (MH017='V' AND MH018>='20260131'))"
                                    " ORDER BY SI0  ");
}

// Client wraps one SocketConnection aimed at the loopback address and the given port. The GUID
// defaults to the test server's; another GUID reaches no server object.
class Client {
public:
    explicit Client(int port, std::string guid = hwt::test::kTestServerGuid)
    {
        sc.setAddress("127.0.0.1");
        sc.setPort(port);
        sc.setServerGUID(guid);
    }
    Variant dataSet(const std::string &user, const std::string &sql) { return hwt::test::getDataSet(sc, user, sql); }
    Variant level(const std::string &user)
    {
        // level sends the two argument arrays GetUserProgramLevel takes, with reply as the
        // out-argument invoke fills. It connects if needed and disconnects afterwards. When invoke
        // throws, the disconnect is skipped, which is why the tests close the connection
        // themselves after an error.
        Variant info = Variant::arrayOf({Variant(user), Variant("测试"), Variant("權限")});
        Variant params = Variant::arrayOf({Variant(user), Variant("HOST3"), Variant("REDO13"), Variant("DEMO")});
        Variant reply;
        if (!sc.connected()) sc.setConnected(true);
        sc.appServer().invoke("GetUserProgramLevel", {&info, &params, &reply});
        sc.setConnected(false);
        return reply;
    }
    SocketConnection sc;
};

// Only RemoteError is caught. Any other exception propagates and fails the test, and a call that
// succeeds gives "<no error>".
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RemoteError &e) {
        return e.what();
    }
    return "<no error>";
}

// Sends raw bytes on a fresh socket; returns what came back before close.
std::string rawExchange(int port, const std::vector<uint8_t> &bytes)
{
    // rawExchange bypasses the client library, so frames the library would never build can be
    // sent. MSG_NOSIGNAL keeps a send to an already-closed socket from raising SIGPIPE.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string got;
    char buf[4096];
    ssize_t n;
    // The 10-second receive timeout bounds the loop when the server never closes. The loop ends on
    // close (0) or on an error or timeout (-1).
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return got;
}

std::string replyError(const std::string &frame)
{
    // Frames start with a four-byte length, as in the test frames below (0, 0, 0, 5 before five
    // body bytes), and the body after it is decoded. Fewer than four bytes means the server closed
    // without replying.
    if (frame.size() < 4) return "<no reply>";
    Reply r = decodeReply(reinterpret_cast<const uint8_t *>(frame.data()) + 4, frame.size() - 4);
    return r.ok ? "<ok>" : r.error;
}

class AppServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The fixtures are built once and shared by every test in the suite. TearDownTestSuite
        // deletes the server before the directory holding its files.
        dir = new hwt::test::TempDir;
        company = hwt::test::makeDemoCompany(dir->path(), "DEMO", 120, 7, "202601");
        // BAD: one employee with two PALMJ rows that are not 'V'.
        bad = hwt::test::makeEmptyCompany(dir->path(), "BAD");
        // Both PALMJ rows of employee 000001 have an MJ007 other than 'V'. A subquery for the live
        // row therefore yields two values, and the roster test expects that error for BAD.
        hwt::test::runSql(bad, "INSERT INTO PALMH(MH001,MH002,MH011,MH017) VALUES('000001','甲','20000101','Y');"
                               "INSERT INTO PALMJ(MJ001,MJ002,MJ005,MJ007) VALUES('000001','01','1','Y'),('000001','02','2','N');");
        // As the first test shows, OLD01, whose first flag is false, is refused, and HR01, whose
        // second flag is false, gets level "N".
        rights = hwt::test::makeRightsDb(dir->file("rights.sqlite"),
                                         {{"ADMIN", "管理员", true, true}, {"HR01", "人事", true, false}, {"OLD01", "旧", false, true}});
        server = new AppServerProcess({.dir = dir->path(), .rights = rights, .databases = {{"DEMO", company}, {"BAD", bad}}});
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete dir;
    }
    static hwt::test::TempDir *dir;
    static std::string company, bad, rights;
    static AppServerProcess *server;
};

hwt::test::TempDir *AppServer::dir;
std::string AppServer::company, AppServer::bad, AppServer::rights;
AppServerProcess *AppServer::server;

} // namespace

TEST_F(AppServer, UserProgramLevelFollowsTheRightsTable)
{
    Client c(server->port());
    Variant admin = c.level("ADMIN");
    ASSERT_TRUE(admin.isArray());
    // ADMIN's reply is a nine-element array whose first element is "Y".
    EXPECT_EQ(admin.count(), 9);
    EXPECT_EQ(admin.textAt(0), "Y");
    EXPECT_EQ(c.level("HR01").textAt(0), "N");
    for (const char *user : {"NOBODY", "OLD01"}) {
        SCOPED_TRACE(user);
        // A user missing from the table and an inactive one get the same message.
        EXPECT_NE(errorOf([&] { c.level(user); }).find("unknown or not active"), std::string::npos);
        EXPECT_TRUE(c.sc.connected()); // a server error keeps the connection
        // The error skipped level's own disconnect, so it is done here.
        c.sc.setConnected(false);
    }
    // Every call needs a known user, GetDataSet too.
    EXPECT_NE(errorOf([&] { c.dataSet("NOBODY", "SELECT ML003 FROM DEMO..CMSML"); }).find("unknown or not active"),
              std::string::npos);
}

TEST_F(AppServer, CompanySettingsAndPickerQueries)
{
    Client c(server->port());
    ClientDataSet tmp("cdsTmp");
    // The statements use the suite's forms: DEMO..table, DEMO.dbo.table and TOP.
    tmp.appendData(c.dataSet("ADMIN", "SELECT ML003,MA001,MA002,MA011 FROM DEMO..CMSML LEFT JOIN DEMO..CMSMA ON 1=1  "));
    ASSERT_EQ(tmp.recordCount(), 1);
    EXPECT_EQ(tmp.fieldByName("ML003").asString(), "华仁示范科技有限公司");
    EXPECT_EQ(tmp.fieldDefs()[0].type, FieldType::String);

    ClientDataSet pick;
    pick.appendData(c.dataSet("HR01", "SELECT TOP 10 MH001,MH002 FROM DEMO.dbo.PALMH ORDER BY MH001 DESC  "));
    ASSERT_EQ(pick.recordCount(), 10);
    // With descending order, the first record is the highest code, 000120.
    EXPECT_EQ(pick.fieldByName("MH001").asString(), "000120");

    ClientDataSet places;
    // TOP with parentheses and an N'' literal must be accepted too.
    places.appendData(c.dataSet("HR01", "SELECT DISTINCT TOP (3) MH006 FROM DEMO.dbo.PALMH WHERE MH006 <> N'x'"));
    EXPECT_EQ(places.recordCount(), 3);

    // Codes compare ignoring trailing blanks, as on the suite's database.
    ClientDataSet padded;
    // The code with three trailing blanks still finds employee 000007.
    padded.appendData(c.dataSet("HR01", "SELECT MH002 FROM DEMO.dbo.PALMH WHERE MH001='000007   '"));
    EXPECT_EQ(padded.recordCount(), 1);
}

TEST_F(AppServer, RosterStatementWithEveryJoin)
{
    Client c(server->port());
    ClientDataSet roster("cdsResu1");
    roster.appendData(c.dataSet("ADMIN", rosterSql("DEMO")));
    // The expected count is read straight from the company file, using plain table names and the
    // same condition.
    std::string expected = hwt::test::queryScalar(
        company, "SELECT count(*) FROM PALMH LEFT JOIN PALMJ ON MJ001=MH001 WHERE (MH011 BETWEEN '19990101' AND '20260131')"
                 " and (MH017='Y' OR (MH017='V' AND MH018>='20260131'))");
    ASSERT_GT(std::stoi(expected), 0);
    EXPECT_EQ(roster.recordCount(), std::stoi(expected));
    // The roster has 26 columns, with SI0 first and II at index 24.
    ASSERT_EQ(roster.fieldCount(), 26);
    EXPECT_EQ(roster.field(0).fieldName(), "SI0");
    EXPECT_EQ(roster.field(24).fieldName(), "II");
    // II: MJ005 of the live PALMJ row, else 0; one type for the column.
    roster.setIndexFieldNames("SI0");
    int live = 0, none = 0, named = 0;
    for (roster.first(); !roster.eof(); roster.next()) {
        std::string ii = roster.fieldByName("II").asString();
        EXPECT_TRUE(ii == "0" || ii == "1" || ii == "2" || ii == "3" || ii == "4" || ii == "5") << ii;
        (ii == "0" ? none : live)++;
        if (!roster.fieldByName("SI23").asString().empty()) ++named; // the grandparent department resolved
        // In every row, SI17 equals SI0.
        EXPECT_EQ(roster.fieldByName("SI17").asString(), roster.fieldByName("SI0").asString());
    }
    EXPECT_GT(live, 0);
    EXPECT_GT(none, 0);
    EXPECT_GT(named, 0);

    std::string err = errorOf([&] { c.dataSet("ADMIN", rosterSql("BAD")); });
    // rfind with position 0 returns 0 only when the message begins with that text.
    EXPECT_EQ(err.rfind("Subquery returned more than 1 value", 0), 0u) << err;
}

// ISNULL is typed by its first argument, a text code: II is a text column
// even when the first row has no live PALMJ row and its II is the 0 of the
// second argument; compared with a text it matches as text does.
TEST_F(AppServer, IsnullOfATextCodeIsTextWhateverTheFirstRow)
{
    Client c(server->port());
    ClientDataSet roster("cdsResu1");
    // Ordering by II as text puts a "0" row first, since "0" sorts before "1" to "5".
    roster.appendData(c.dataSet("ADMIN", hwt::test::rosterSql("DEMO", " ORDER BY II, SI0")));
    ASSERT_GT(roster.recordCount(), 1);
    EXPECT_EQ(roster.fieldByName("II").dataType(), FieldType::String);
    roster.first();
    EXPECT_EQ(roster.fieldByName("II").asString(), "0");
    const std::string first = roster.fieldByName("SI0").asString();
    // The first employee indeed has no live PALMJ row.
    EXPECT_EQ(hwt::test::queryScalar(company, "SELECT count(*) FROM PALMJ WHERE MJ001='" + first + "' AND MJ007<>'V'"), "0");
    int live = 0;
    for (; !roster.eof(); roster.next()) live += roster.fieldByName("II").asString() != "0";
    EXPECT_GT(live, 0);

    const std::string none = hwt::test::queryScalar(
        company, "SELECT count(*) FROM PALMH WHERE NOT EXISTS (SELECT 1 FROM PALMJ WHERE MJ001=MH001 AND MJ007<>'V')");
    ASSERT_GT(std::stoi(none), 0);
    ClientDataSet zero;
    // Comparing with the text '0' must count exactly the employees without a live row. That holds
    // only if the fallback 0 compares as text.
    zero.appendData(c.dataSet("ADMIN", "SELECT MH001 FROM DEMO.dbo.PALMH"
                                       " WHERE ISNULL((SELECT MJ005 FROM DEMO.dbo.PALMJ WHERE MJ001=MH001 AND MJ007<>'V'),0)='0'"));
    EXPECT_EQ(zero.recordCount(), std::stoi(none));
}

TEST_F(AppServer, WritesAndEngineCommandsAreRefusedAndChangeNothing)
{
    // The fingerprint is the row count plus the total length of the names, read from the file
    // before and after the refused statements.
    const std::string before = hwt::test::queryScalar(company, "SELECT count(*) || '/' || total(length(MH002)) FROM PALMH");
    // Each statement must be refused: writes, engine commands, two statements (even two SELECTs),
    // a temp table, extension loading, an unknown database, and statements naming no database
    // table, including one where the name appears only inside a literal.
    const char *statements[] = {
        "INSERT INTO DEMO.dbo.PALMH(MH001) VALUES('999999')",
        "UPDATE DEMO.dbo.PALMH SET MH002='x'",
        "DELETE FROM DEMO.dbo.PALMH",
        "ATTACH '/tmp/evil.sqlite' AS evil",
        "PRAGMA DEMO.writable_schema=1",
        "SELECT MH001 FROM DEMO.dbo.PALMH; DELETE FROM DEMO.dbo.PALMH",
        "SELECT MH001 FROM DEMO.dbo.PALMH; SELECT 1 FROM DEMO..CMSML",
        "CREATE TEMP TABLE t AS SELECT * FROM DEMO.dbo.PALMH",
        "SELECT load_extension('x') FROM DEMO..CMSML",
        "SELECT * FROM OTHER.dbo.PALMH",
        "SELECT 1",
        "SELECT 'DEMO..CMSML'",
        "DROP TABLE DEMO.dbo.PALMH",
    };
    Client c(server->port());
    for (const char *sql : statements) {
        SCOPED_TRACE(sql);
        std::string err = errorOf([&] { c.dataSet("ADMIN", sql); });
        EXPECT_NE(err, "<no error>");
        // A refusal is a server error, so the connection stays open. It is dropped so the next
        // statement starts fresh.
        EXPECT_TRUE(c.sc.connected());
        c.sc.setConnected(false);
    }
    EXPECT_EQ(hwt::test::queryScalar(company, "SELECT count(*) || '/' || total(length(MH002)) FROM PALMH"), before);
    // The ATTACH must not have created its file.
    EXPECT_FALSE(std::filesystem::exists("/tmp/evil.sqlite"));
    // A statement followed by blanks, comments and one ';' is still one statement.
    ClientDataSet ok;
    ok.appendData(c.dataSet("ADMIN", "SELECT ML003 FROM DEMO..CMSML ; -- done\n  /* really */  "));
    EXPECT_EQ(ok.recordCount(), 1);
}

TEST_F(AppServer, WrongGuidUnknownMethodAndBadFrames)
{
    // This GUID names no server object on the server.
    Client other(server->port(), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_NE(errorOf([&] { other.level("ADMIN"); }).find("No server object"), std::string::npos);

    Client c(server->port());
    c.sc.setConnected(true);
    Variant a;
    // After the unknown method's error, the next call on the same connection must get its own
    // reply, not a leftover.
    EXPECT_NE(errorOf([&] { c.sc.appServer().invoke("DropEverything", {&a}); }).find("no method"), std::string::npos);
    EXPECT_TRUE(c.sc.connected());
    EXPECT_EQ(c.level("ADMIN").textAt(0), "Y"); // same connection, still in step

    // Garbage body, oversized length, zero length: an error reply, then close.
    std::vector<uint8_t> garbage = {0, 0, 0, 5, 0xc1, 0xff, 0x00, 0x12, 0x34};
    EXPECT_NE(replyError(rawExchange(server->port(), garbage)).find("Bad message"), std::string::npos);
    // The prefix 0x7fffffff is followed by only three body bytes, so the server must answer from
    // the prefix alone.
    std::vector<uint8_t> huge = {0x7f, 0xff, 0xff, 0xff, 1, 2, 3};
    EXPECT_NE(replyError(rawExchange(server->port(), huge)).find("larger than the limit"), std::string::npos);
    std::vector<uint8_t> zero = {0, 0, 0, 0};
    // Only a length prefix of zero is sent.
    EXPECT_NE(replyError(rawExchange(server->port(), zero)).find("empty"), std::string::npos);
    // The server is still there.
    EXPECT_EQ(c.level("HR01").textAt(0), "N");
}

TEST_F(AppServer, SixteenClientsAtOnce)
{
    // Sixteen threads make 50 calls each, each thread with its own Client. The user alternates
    // with the parity of t.
    std::atomic<int> failures{0}, rowsSeen{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            Client c(server->port());
            for (int i = 0; i < 50; ++i) {
                try {
                    ClientDataSet ds;
                    // to_string(100000 + i).substr(1) gives five digits: i = 7 gives "100007",
                    // then "00007".
                    ds.appendData(c.dataSet(t % 2 ? "ADMIN" : "HR01", "SELECT TOP 5 MH001,MH002 FROM DEMO.dbo.PALMH WHERE MH001 > '" +
                                                                          std::to_string(100000 + i).substr(1) + "'"));
                    rowsSeen += ds.recordCount();
                } catch (const std::exception &) {
                    ++failures;
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // 16 * 50 is 800 calls, so more than 800 rows means the calls return rows on average, not just
    // succeed.
    EXPECT_GT(rowsSeen.load(), 16 * 50);
}

TEST_F(AppServer, LogHasOneLinePerCallAndNoLiteralValues)
{
    Client c(server->port());
    ClientDataSet ds;
    // The literal is a marker that must not reach the log. The expected log line names the user,
    // the method, the database and rows=0, since no name matches.
    ds.appendData(c.dataSet("ADMIN", "SELECT MH001 FROM DEMO.dbo.PALMH WHERE MH002='ZZSECRETZZ'"));
    std::string log = server->log();
    EXPECT_EQ(log.find("ZZSECRETZZ"), std::string::npos);
    EXPECT_NE(log.find("user=ADMIN method=GetDataSet db=DEMO rows=0"), std::string::npos) << log;
}

// Servers of their own: limits, a kill mid-call, SIGTERM.
// A call runs on another thread; the test may only disturb the server once
// that thread's connection is up, or it would test a refused connect.
void waitUntilConnected(const Client &client)
{
    // This polls 500 times at 10 ms, about five seconds, and returns even if the connection never
    // came up.
    for (int i = 0; i < 500 && !client.sc.connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(AppServerLimits, TimeAndRowLimitsAndAServerKilledMidCall)
{
    // Each server here has its own settings, so limits and signals affect no other test.
    hwt::test::TempDir dir;
    std::string company = hwt::test::makeDemoCompany(dir.path(), "DEMO", 30, 3, "202601");
    std::string rights = hwt::test::makeRightsDb(dir.file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
    // Counting to 2,000,000,000 runs far past a 300 ms limit.
    const std::string slow = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 2000000000)"
                             " SELECT count(*) FROM n, DEMO..CMSML";
    {
        AppServerProcess server({.dir = dir.path(), .rights = rights, .databases = {{"DEMO", company}},
                                 .extraServerLines = "time_limit_ms = 300\nmax_rows = 5\n"});
        Client c(server.port());
        EXPECT_NE(errorOf([&] { c.dataSet("ADMIN", slow); }).find("time limit"), std::string::npos);
        // The time-limit error kept the connection open; it is dropped before the next call.
        c.sc.setConnected(false);
        // A statement returning more than five rows is refused, while exactly five, just below,
        // passes.
        EXPECT_NE(errorOf([&] { c.dataSet("ADMIN", "SELECT MH001 FROM DEMO..PALMH"); }).find("more than 5 rows"),
                  std::string::npos);
        c.sc.setConnected(false);
        ClientDataSet five;
        five.appendData(c.dataSet("ADMIN", "SELECT TOP 5 MH001 FROM DEMO..PALMH"));
        EXPECT_EQ(five.recordCount(), 5);
        // stop returns the process's wait status, which must show a normal exit with code 0.
        int status = server.stop();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    {
        // SIGTERM while a call runs: the call still gets its answer, an idle
        // connection is closed, and the server exits 0.
        AppServerProcess server({.dir = dir.path(), .rights = rights, .databases = {{"DEMO", company}},
                                 .extraServerLines = "time_limit_ms = 60000\n"});
        // idle is connected but never sends a request.
        Client idle(server.port());
        idle.sc.setConnected(true);
        Client busy(server.port());
        // The expected result is exactly the loop's 2000000.
        const std::string second = "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x < 2000000)"
                                   " SELECT count(*) AS N FROM n, DEMO..CMSML";
        std::string count;
        std::thread call([&] {
            try {
                ClientDataSet ds;
                ds.appendData(busy.dataSet("ADMIN", second));
                count = ds.fieldByName("N").asString();
            } catch (const std::exception &e) {
                count = e.what();
            }
        });
        // The call must be under way before the signal: first the connection,
        // then time for the request to be read on a busy machine.
        waitUntilConnected(busy);
        // The 800 ms after connecting give the server time to read the request before the signal.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        ::kill(server.pid(), SIGTERM);
        call.join();
        // The call finished with its full answer despite SIGTERM.
        EXPECT_EQ(count, "2000000");
        int status = server.stop();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    {
        AppServerProcess server({.dir = dir.path(), .rights = rights, .databases = {{"DEMO", company}},
                                 .extraServerLines = "time_limit_ms = 60000\n"});
        Client c(server.port());
        std::string err;
        std::thread call([&] { err = errorOf([&] { c.dataSet("ADMIN", slow); }); });
        // Once the request is sent, a server that dies leaves the client a
        // closed connection, whether or not it had begun the query.
        waitUntilConnected(c);
        // The server is killed 300 ms into the slow call.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.kill();
        call.join();
        EXPECT_NE(err.find("closed the connection"), std::string::npos) << err;
        // After a transport error the connection is dropped. The next call tries to connect again
        // to the dead server and reports "Cannot connect".
        EXPECT_FALSE(c.sc.connected()); // a transport error: the next call reconnects
        EXPECT_NE(errorOf([&] { c.dataSet("ADMIN", "SELECT 1 FROM DEMO..CMSML"); }).find("Cannot connect"), std::string::npos);
    }
}
