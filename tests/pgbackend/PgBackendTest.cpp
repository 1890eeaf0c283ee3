// The PostgreSQL backend through a real hwt-appserver: the same answers as
// the SQLite backend for the suite's statements, only reading, the time
// limit, and a database server restarted under the application server.
#include "PgCompany.hpp"
#include "PostgresBackend.hpp"
#include "hwt/remote/DataPacket.hpp"
#include "hwt/remote/SocketConnection.hpp"
#include "hwt/test/Statements.hpp"
#include "hwt/test/Support.hpp"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using namespace hwt;
using namespace hwt::remote;
using hwt::test::AppServerProcess;

namespace {

// The demo company's schedule is generated for this month, and the QEVTD case filters on the same
// value.
const char *const kMonth = "202601";

// Joins the WHERE and ORDER BY parts and ends them with two blanks, as the other statements in the
// suite also end with blanks.
std::string rosterSql(const std::string &db, const std::string &where, const std::string &order)
{
    return hwt::test::rosterSql(db, where + order + "  ");
}

// Each call opens its own connection to the server on localhost, with the test GUID and user
// ADMIN. An error reply surfaces as an exception, which errorOf turns into text.
Variant call(int port, const std::string &sql)
{
    SocketConnection sc;
    sc.setAddress("127.0.0.1");
    sc.setPort(port);
    sc.setServerGUID(hwt::test::kTestServerGuid);
    return hwt::test::getDataSet(sc, "ADMIN", sql);
}

// Returns what() of any std::exception. "<no error>" makes an expected failure that did not happen
// show up as a mismatch in the message checks.
std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "<no error>";
}

// A decoded packet: the fields and every cell as its kind and text.
struct Packet {
    std::vector<FieldDef> fields;
    std::vector<std::vector<std::string>> rows;
};

// readDataPacket calls fields, then rowCount, then cell once per cell. rowCount sizes each row by
// the number of fields, so the field definitions must arrive first.
class Capture : public PacketSink {
public:
    Packet p;
    void fields(const std::vector<FieldDef> &defs) override { p.fields = defs; }
    void rowCount(uint32_t n) override { p.rows.assign(n, std::vector<std::string>(p.fields.size())); }
    void cell(uint32_t row, uint32_t column, const CellValue &v) override
    {
        // Each cell becomes its kind prefix plus its text, for example an integer 5 as "i:5" and a
        // text "abc" as "s:abc". Equal strings therefore mean equal kinds as well as equal values.
        std::string &out = p.rows[row][column];
        switch (v.kind) {
        case CellValue::Kind::Null: out = "NULL"; break;
        case CellValue::Kind::Integer: out = "i:" + std::to_string(v.integer); break;
        // std::to_string gives six decimals, so 1.5 becomes "f:1.500000" on both backends.
        case CellValue::Kind::Float: out = "f:" + std::to_string(v.real); break;
        case CellValue::Kind::Boolean: out = v.boolean ? "b:1" : "b:0"; break;
        case CellValue::Kind::Text: out = "s:" + std::string(v.text); break;
        }
    }
};

Packet decode(const Variant &data)
{
    size_t len = 0;
    // The packet's bytes are read in place from the Variant and decoded into a fresh Capture.
    const uint8_t *bytes = data.bytesData(&len);
    Capture c;
    readDataPacket(bytes, len, c);
    return c.p;
}

// Gives "name:type(size) " for each field, so one string comparison checks names, types and sizes
// in order.
std::string describe(const std::vector<FieldDef> &fields)
{
    std::string out;
    for (const FieldDef &f : fields) out += f.name + ":" + fieldTypeName(f.type) + "(" + std::to_string(f.size) + ") ";
    return out;
}

std::unique_ptr<PGconn, void (*)(PGconn *)> adminConnection()
{
    // PQfinish is the deleter, so the connection is closed on every path. A failed connection
    // throws with libpq's message.
    std::unique_ptr<PGconn, void (*)(PGconn *)> c(PQconnectdb(hwt::test::pgClusterConninfo().c_str()), PQfinish);
    if (PQstatus(c.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(c.get()));
    return c;
}

std::string pgScalar(PGconn *c, const std::string &sql)
{
    // A command returns "", a failure returns "ERROR " plus its SQLSTATE, and a query returns the
    // first cell, or "" when there are no rows. Several statements in one string report on the
    // last one.
    std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(c, sql.c_str()), PQclear);
    ExecStatusType st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK) return "";
    if (st != PGRES_TUPLES_OK) return std::string("ERROR ") + PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
    return PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0) : "";
}

class PgBackend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new hwt::test::TempDir;
        // Both servers use this company. The three rows after it cover NULL names and codes and a
        // code with trailing blanks.
        company = hwt::test::makeDemoCompany(dir->path(), "DEMO", 300, 11, kMonth);
        // Rows for what the generator never writes: NULL dates, codes and
        // names, a code with trailing blanks.
        hwt::test::runSql(company, "INSERT INTO PALMH(MH001,MH002,MH011,MH017,MH013) VALUES"
                                   "('900001',NULL,'20000101','Y',NULL),('900002','乙','20000102','V',NULL),"
                                   "('900003  ','丙','20000103','Y','10000');");
        // One employee with two PALMJ rows makes the roster's scalar sub-select return two values,
        // which the error check at the end of the first test needs.
        bad = hwt::test::makeEmptyCompany(dir->path(), "BAD");
        hwt::test::runSql(bad, "INSERT INTO PALMH(MH001,MH002,MH011,MH017) VALUES('000001','甲','20000101','Y');"
                               "INSERT INTO PALMJ(MJ001,MJ002,MJ005,MJ007) VALUES('000001','01','1','Y'),('000001','02','2','N');");
        rights = hwt::test::makeRightsDb(dir->file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
        sqliteDir = new hwt::test::TempDir;
        pgDir = new hwt::test::TempDir;
        const std::vector<std::pair<std::string, std::string>> dbs = {{"DEMO", company}, {"BAD", bad}};
        // The two servers share the rights database and the companies and differ only in backend,
        // so every statement can be sent to both.
        sqlite = new AppServerProcess({.dir = sqliteDir->path(), .rights = rights, .databases = dbs, .backend = "sqlite"});
        pg = new AppServerProcess({.dir = pgDir->path(), .rights = rights, .databases = dbs, .backend = "postgresql"});
    }
    static void TearDownTestSuite()
    {
        // The servers are deleted before the folders they run in.
        delete pg;
        delete sqlite;
        delete pgDir;
        delete sqliteDir;
        delete dir;
    }
    static hwt::test::TempDir *dir, *sqliteDir, *pgDir;
    static std::string company, bad, rights;
    static AppServerProcess *sqlite, *pg;
};

hwt::test::TempDir *PgBackend::dir, *PgBackend::sqliteDir, *PgBackend::pgDir;
std::string PgBackend::company, PgBackend::bad, PgBackend::rights;
AppServerProcess *PgBackend::sqlite, *PgBackend::pg;

} // namespace

TEST_F(PgBackend, SuiteStatementsGiveTheSamePacketsOnBothBackends)
{
    // Ordered also compares the first column position by position. Set compares sorted rows only.
    // CountOnly stops after the row count.
    enum Compare { Ordered, Set, CountOnly };
    const std::string item0 = " WHERE (MH011 BETWEEN '19990101' AND '20260131') and (MH017='Y' OR  (MH017='V' AND MH018>='20260131'))";
    struct Case {
        std::string sql;
        // Ordered: the first column comes in the same sequence (rows with
        // the same key, one per PALMJ row of an employee, may come in any
        // order on either engine) and the rows are the same. Set: the same
        // rows in any order. CountOnly: TOP without ORDER BY picks any rows.
        Compare compare;
    } cases[] = {
        {rosterSql("DEMO", item0, " ORDER BY SI0"), Ordered},
        // II, ISNULL(<text code>, 0), is text on both, also when its first row is the 0.
        {rosterSql("DEMO", item0, " ORDER BY II,SI0"), Ordered},
        {rosterSql("DEMO", " WHERE (MH011 BETWEEN '19990101' AND '20260131') AND MH006='上海'", " ORDER BY MH013,MH001"), Ordered},
        {rosterSql("DEMO", " WHERE (MH011>='19990101' AND MH011<='20260131') AND (MH013 BETWEEN '10000' AND '29999')"
                           " AND (MG001 BETWEEN '00000' AND '00002')", " ORDER BY MH011,MH001"), Ordered},
        {rosterSql("DEMO", " WHERE MH017='V' AND (MH018>='19990101' AND MH018<='20260131')", " ORDER BY MH018,MH001"), Ordered},
        {rosterSql("DEMO", item0 + " AND (MH001>='000100' AND MH001<='999999') AND MH017='Y' AND MH014='J01   '",
                   " ORDER BY SI10,MH001"), Ordered},
        {std::string("select * from DEMO.dbo.QEVTD WHERE TD002='") + kMonth + "'  ", Set},
        {"select * from DEMO.dbo.QEVMK   ", Set},
        {"SELECT ML003,MA001,MA002,MA011 FROM DEMO..CMSML LEFT JOIN DEMO..CMSMA ON 1=1  ", Set},
        {"select distinct TOP 10 MG001,MG002 FROM DEMO.dbo.PALMG  ", Set},
        {"select distinct TOP 10 MA001,MA002 FROM DEMO.dbo.ADMMA  ", CountOnly},
        {"select distinct TOP 10 MH001,MH002 FROM DEMO.dbo.PALMH  ", CountOnly},
        {"select distinct TOP 10 MD001,MD002 FROM DEMO.dbo.PALMD  ", CountOnly},
        // NULLs sort lowest; codes equal up to trailing blanks.
        {"SELECT MH001,MH013,MH002 FROM DEMO..PALMH ORDER BY MH013,MH001", Ordered},
        {"SELECT TOP 20 MH001,MH002 FROM DEMO..PALMH ORDER BY MH002 DESC,MH001", Ordered},
        {"SELECT MH001,MH002 FROM DEMO..PALMH WHERE MH001='900003' OR MH001='000007 '", Set},
        {"SELECT count(*) AS N, max(MH011) AS LAST FROM DEMO..PALMH WHERE MH017<>'N'", Set},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        Packet a = decode(call(sqlite->port(), c.sql));
        Packet b = decode(call(pg->port(), c.sql));
        EXPECT_EQ(describe(a.fields), describe(b.fields));
        ASSERT_EQ(a.rows.size(), b.rows.size());
        // A non-empty result is required, so that two empty answers do not pass as equal.
        EXPECT_GT(a.rows.size(), 0u);
        if (c.compare == CountOnly) continue;
        if (c.compare == Ordered) {
            for (size_t i = 0; i < a.rows.size(); ++i) {
                // An ASSERT here ends the whole test at the first row that differs, so later
                // statements are not checked.
                ASSERT_EQ(a.rows[i][0], b.rows[i][0]) << "row " << i;
            }
        }
        // Sorting both sides makes rows with equal keys comparable whatever order each engine
        // returned them in.
        std::sort(a.rows.begin(), a.rows.end());
        std::sort(b.rows.begin(), b.rows.end());
        EXPECT_TRUE(a.rows == b.rows);
        // When the sets differ, only the first differing row is reported column by column, and
        // then the loop stops.
        for (size_t i = 0; i < a.rows.size() && i < b.rows.size(); ++i) {
            if (a.rows[i] == b.rows[i]) continue;
            for (size_t k = 0; k < a.rows[i].size(); ++k) {
                EXPECT_EQ(a.rows[i][k], b.rows[i][k]) << "row " << i << " column " << a.fields[k].name;
            }
            break;
        }
    }
    // A scalar sub-select with two rows rejects the whole statement, in the
    // same words on both.
    std::string onSqlite = errorOf([&] { call(sqlite->port(), rosterSql("BAD", "", "")); });
    // rfind with position 0 succeeds only when the message starts with the text.
    EXPECT_EQ(onSqlite.rfind("Subquery returned more than 1 value", 0), 0u) << onSqlite;
    EXPECT_EQ(errorOf([&] { call(pg->port(), rosterSql("BAD", "", "")); }), onSqlite);
}

TEST_F(PgBackend, OnlyReadingGetsThrough)
{
    auto admin = adminConnection();
    const std::string schema = pg->pgSchema("DEMO");
    ASSERT_FALSE(schema.empty());
    // The row count together with the total length of the names changes under any insert, update
    // or delete, so comparing it before and after shows whether the data changed.
    const std::string count = "SELECT count(*) || '/' || sum(length(coalesce(mh002,''))) FROM " + schema + ".palmh";
    const std::string before = pgScalar(admin.get(), count);
    // A sequence the reader may use: only the read-only transaction stops nextval.
    pgScalar(admin.get(), "CREATE SEQUENCE " + schema + ".seq; GRANT USAGE, SELECT ON SEQUENCE " + schema + ".seq TO hwt_reader");

    struct Case {
        std::string sql;
        const char *error; // a part of the reply's error
    } cases[] = {
        {"INSERT INTO DEMO.dbo.PALMH(MH001) VALUES('999999')", "only reading"},
        {"UPDATE DEMO.dbo.PALMH SET MH002='x'", "only reading"},
        {"DELETE FROM DEMO.dbo.PALMH", "only reading"},
        {"SELECT MH001 FROM DEMO..PALMH FOR UPDATE", "only reading"},
        {"CREATE TABLE DEMO.dbo.EVIL(A int)", "only reading"},
        {"CREATE TEMP TABLE EVIL AS SELECT * FROM DEMO..PALMH", "only reading"},
        {"SELECT nextval('" + schema + ".seq') FROM DEMO..CMSML", "only reading"},
        {"SELECT pg_terminate_backend(pg_backend_pid()) FROM DEMO..CMSML", "only reading"},
        {"SELECT pg_cancel_backend(pg_backend_pid()) FROM DEMO..CMSML", "only reading"},
        {"SELECT pg_advisory_lock(1) FROM DEMO..CMSML", "only reading"},
        {"SELECT pg_read_file('/etc/passwd') FROM DEMO..CMSML", "only reading"},
        // The tokenizer reads the dollar quote as the start of a literal,
        // PostgreSQL as a literal of its own: two statements reach the
        // server, and the extended protocol takes only one.
        {"SELECT $q$'$q$ AS a; DELETE FROM x --' FROM DEMO..CMSML", "Only one statement"},
        {"SELECT MH001 FROM DEMO..PALMH; SELECT 1 FROM DEMO..CMSML", "Only one statement"},
        {"SELECT nosuchcolumn FROM DEMO..PALMH", "The statement is not valid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        std::string err = errorOf([&] { call(pg->port(), c.sql); });
        // Each statement must fail with its expected part in the error.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
    // After all the refused statements the table reads exactly as before.
    EXPECT_EQ(pgScalar(admin.get(), count), before);
    // The sequence still reads "1/false", so nextval never ran.
    EXPECT_EQ(pgScalar(admin.get(), "SELECT last_value || '/' || is_called FROM " + schema + ".seq"), "1/false");

    // A setting a statement changes goes with its transaction, for every
    // pooled connection (several calls, so more than one connection serves).
    for (int i = 0; i < 6; ++i) call(pg->port(), "SELECT set_config('search_path', 'evil', false) FROM DEMO..CMSML");
    for (int i = 0; i < 6; ++i) {
        Packet p = decode(call(pg->port(), "SELECT current_setting('search_path') AS P FROM DEMO..CMSML"));
        ASSERT_EQ(p.rows.size(), 1u);
        EXPECT_EQ(p.rows[0][0], "s:\"\"");
    }

    // The role is the guard even outside the server's transactions.
    std::unique_ptr<PGconn, void (*)(PGconn *)> reader(
        PQconnectdb(hwt::demodb::readerConninfo(hwt::test::pgClusterConninfo(), "hwt_reader").c_str()), PQfinish);
    ASSERT_EQ(PQstatus(reader.get()), CONNECTION_OK) << PQerrorMessage(reader.get());
    EXPECT_EQ(pgScalar(reader.get(), "INSERT INTO " + schema + ".cmsml(ml001) VALUES('X')"), "ERROR 42501");
    EXPECT_EQ(pgScalar(reader.get(), "CREATE TEMP TABLE t(a int)"), "ERROR 42501");
    EXPECT_EQ(pgScalar(reader.get(), "CREATE TABLE " + schema + ".t(a int)"), "ERROR 42501");
    EXPECT_EQ(pgScalar(reader.get(), "CREATE TABLE public.t(a int)"), "ERROR 42501");
    EXPECT_EQ(pgScalar(reader.get(), "SELECT pg_advisory_lock(1)"), "ERROR 42501");
    // Reading still works for the role: CMSML holds one row.
    EXPECT_EQ(pgScalar(reader.get(), "SELECT count(*) FROM " + schema + ".cmsml"), "1");
}

TEST_F(PgBackend, AStatementPastTheTimeLimitIsStopped)
{
    hwt::test::TempDir d;
    // This server has its own folder, a 500 ms time limit and a 4096-byte result limit.
    AppServerProcess limited({.dir = d.path(), .rights = rights, .databases = {{"DEMO", company}},
                              .extraServerLines = "time_limit_ms = 500\nmax_result_bytes = 4096\n", .backend = "postgresql"});
    auto started = std::chrono::steady_clock::now();
    std::string err = errorOf([&] { call(limited.port(), "SELECT pg_sleep(30) FROM DEMO..CMSML"); });
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_NE(err.find("longer than the time limit of 500 ms"), std::string::npos) << err;
    // Finishing in under ten seconds shows the 30-second sleep was stopped and not waited out.
    EXPECT_LT(took, std::chrono::seconds(10));
    // Past the byte limit the query is cancelled, not read to its end.
    err = errorOf([&] { call(limited.port(), "SELECT a.MH002, b.MH002 FROM DEMO..PALMH a, DEMO..PALMH b, DEMO..PALMH c"); });
    EXPECT_NE(err.find("larger than 4096 bytes"), std::string::npos) << err;
    // The connections are still good.
    EXPECT_EQ(decode(call(limited.port(), "SELECT ML003 FROM DEMO..CMSML")).rows.size(), 1u);
    EXPECT_TRUE(limited.log().find("outcome=timeout") != std::string::npos || limited.log().find("timeout") != std::string::npos);
}

TEST(PgBackendConfig, RefusesARoleThatMayWriteAndAMissingSchema)
{
    using namespace hwt::appserver;
    // The cluster's admin conninfo must be set for this test.
    const std::string admin = hwt::test::pgClusterConninfo();
    ASSERT_FALSE(admin.empty());
    // Builds a single DEMO entry on the postgresql backend with the given conninfo and schema.
    auto config = [](const std::string &conninfo, const std::string &schema) {
        return std::vector<DatabaseConfig>{DatabaseConfig{"DEMO", "postgresql", {{"conninfo", conninfo}, {"schema", schema}}, ""}};
    };
    // The admin role may write, so the backend's constructor refuses it.
    std::string err = errorOf([&] { PostgresBackend b(config(admin, "public")); });
    EXPECT_NE(err.find("may do more than read"), std::string::npos) << err;
    err = errorOf([&] { PostgresBackend b(config(hwt::demodb::readerConninfo(admin, "hwt_reader"), "no_such_schema")); });
    EXPECT_NE(err.find("has no schema no_such_schema"), std::string::npos) << err;
    // The conninfo never shows in a message: it may hold a password.
    err = errorOf([&] { PostgresBackend b(config("host=/nonexistent port=1 user=x password=SeCrEt99 dbname=y", "demo")); });
    // A host that does not exist gives the "cannot be reached" message, and the password in the
    // conninfo must not appear in it.
    EXPECT_NE(err.find("cannot be reached"), std::string::npos) << err;
    EXPECT_EQ(err.find("SeCrEt99"), std::string::npos) << err;
}

// A cluster of its own, restarted under a running application server.
TEST(PgBackendRestart, CallsInFlightFailAndLaterCallsSucceed)
{
    // The script is called as "<script> start|stop <cluster folder>", and std::system returns its
    // status.
    const char *script = std::getenv("HWT_PG_SCRIPT");
    ASSERT_TRUE(script && *script);
    hwt::test::TempDir d;
    const std::string cluster = d.file("cluster");
    auto run = [&](const std::string &what) {
        std::string cmd = std::string(script) + " " + what + " " + cluster + " >/dev/null";
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("start"), 0);
    // Stop's destructor stops the cluster even when an ASSERT leaves the test early.
    struct Stop {
        std::function<int(const std::string &)> run;
        ~Stop() { run("stop"); }
    } stopAtEnd{run};
    // The old value of HWT_PG_CLUSTER is saved, and Restore sets it back when the test ends.
    const char *saved = std::getenv("HWT_PG_CLUSTER");
    std::string savedValue = saved ? saved : "";
    ::setenv("HWT_PG_CLUSTER", cluster.c_str(), 1);
    struct Restore {
        std::string value;
        ~Restore() { ::setenv("HWT_PG_CLUSTER", value.c_str(), 1); }
    } restore{savedValue};

    // The company and the server are made after HWT_PG_CLUSTER names the new cluster.
    std::string company = hwt::test::makeDemoCompany(d.path(), "DEMO", 50, 5, kMonth);
    std::string rights = hwt::test::makeRightsDb(d.file("rights.sqlite"), {{"ADMIN", "管理员", true, true}});
    AppServerProcess server({.dir = d.path(), .rights = rights, .databases = {{"DEMO", company}}, .backend = "postgresql"});
    // Fill the pool with several connections.
    {
        std::vector<std::thread> threads;
        // Four calls running at once make the pool open several connections.
        for (int i = 0; i < 4; ++i) threads.emplace_back([&] { call(server.port(), "SELECT pg_sleep(0.2) FROM DEMO..CMSML"); });
        for (auto &t : threads) t.join();
    }
    std::string inFlight;
    // This call sleeps 20 s. The cluster is stopped 700 ms into it, so the call is still running
    // when the database goes away.
    std::thread slow([&] { inFlight = errorOf([&] { call(server.port(), "SELECT pg_sleep(20) FROM DEMO..CMSML"); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(run("stop"), 0);
    slow.join();
    EXPECT_NE(inFlight.find("was lost during the call"), std::string::npos) << inFlight;
    // While the database server is down: a clear error, and the
    // application server stays up.
    std::string down = errorOf([&] { call(server.port(), "SELECT ML003 FROM DEMO..CMSML"); });
    EXPECT_NE(down.find("cannot be reached"), std::string::npos) << down;
    // The cluster is started again in the same folder while the application server keeps running.
    ASSERT_EQ(run("start"), 0);
    // Every later call succeeds, though the pool held connections of the
    // old server process.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decode(call(server.port(), "SELECT ML003 FROM DEMO..CMSML")).rows.size(), 1u);
    }
}
