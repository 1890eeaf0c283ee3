// DemoCompany.cpp — deterministic demo data for the company database.
#include "DemoCompany.hpp"

#include "RightsStore.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace hwt::demodb {

namespace {

// splitmix64: small, fast, and the same everywhere.
class Random {
public:
    // Scrambles the seed into the starting state. Only 64-bit unsigned arithmetic, which wraps, is
    // involved, so equal seeds give equal sequences on any platform.
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    // Each call advances the state by a fixed step and mixes it. Every draw therefore shifts all
    // later values: adding, removing or reordering a draw changes every row generated after it.
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Reduces a draw modulo n to give 0..n-1; n must be positive, since zero would divide by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // True for p of every 100 outcomes: percent(70) holds when below(100) falls in 0..69.
    bool percent(int p) { return below(100) < p; }
    // Uniform element of v; v must not be empty.
    template <class T> const T &pick(const std::vector<T> &v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }

private:
    uint64_t state_;
};

// Owns one SQLite connection to a freshly created file; objects holding statements on it must be
// destroyed before it so they are finalized before the close.
struct Db {
    sqlite3 *db = nullptr;
    explicit Db(const std::string &path)
    {
        // Deletes any existing file first, so every run starts from an empty database; a missing
        // file is not an error for std::filesystem::remove.
        std::filesystem::remove(path);
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can leave a handle even on failure, so the message is read from it
            // and the handle closed before throwing; a null handle means allocation failed.
            std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            throw std::runtime_error("Cannot create " + path + ": " + msg);
        }
    }
    ~Db() { sqlite3_close(db); }
    // Runs one or more semicolon-separated statements; the error text from sqlite3_exec is copied
    // into msg before it is freed.
    void exec(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : "unknown error";
            sqlite3_free(err);
            throw std::runtime_error("SQLite: " + msg);
        }
    }
};

// A prepared INSERT that takes a row of texts ("\x01" binds NULL).
class Inserter {
public:
    // Builds INSERT INTO table VALUES(?,?,...) with one placeholder per column, e.g. columns 3
    // gives VALUES(?,?,?); the count must match the table or preparing fails.
    Inserter(Db &db, const std::string &table, int columns) : db_(db)
    {
        std::string sql = "INSERT INTO " + table + " VALUES(";
        for (int i = 0; i < columns; ++i) sql += i ? ",?" : "?";
        sql += ")";
        if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db.db)));
    }
    ~Inserter() { sqlite3_finalize(st_); }
    // Binds values[i] to parameter i+1, steps once and resets. Bindings survive the reset, so a
    // row shorter than the column count would reuse earlier trailing values; every caller here
    // passes full rows.
    void row(const std::vector<std::string> &values)
    {
        for (size_t i = 0; i < values.size(); ++i) {
            // The kNull sentinel becomes SQL NULL; SQLITE_TRANSIENT makes SQLite copy the text, so
            // values may be freed after the call.
            if (values[i] == "\x01") sqlite3_bind_null(st_, static_cast<int>(i + 1));
            else sqlite3_bind_text(st_, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error("SQLite: " + std::string(sqlite3_errmsg(db_.db)));
        // The reset readies the statement for the next row and leaves it inactive, so COMMIT can
        // run while the statement still exists.
        sqlite3_reset(st_);
    }

private:
    // Used only to fetch the error message after a failed step.
    Db &db_;
    sqlite3_stmt *st_ = nullptr;
};

// The sentinel Inserter::row binds as NULL; the audit MODIFIER and MODI_DATE values use it.
const std::string kNull = "\x01";

// Zero-pads v to at least width digits: pad(7, 3) is "007". Wider values are not cut, so
// pad(1234567, 6) stays seven digits.
std::string pad(long v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*ld", width, v);
    return buf;
}

// Days since 1970-01-01 and back, for dates as YYYYMMDD texts.
long daysFromCivil(int y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day falls at the end of the year: January and February
    // belong to the previous year.
    y -= m <= 2;
    // Eras of 400 years repeat the calendar exactly; the adjustment makes the division round down
    // for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: for 1 January, m=1 maps to month index 10, giving (1530+2)/5 =
    // 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Traced for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Inverse of daysFromCivil, formatted as YYYYMMDD: civilText(0) is "19700101".
std::string civilText(long z)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // Undoes the March-based year, as in daysFromCivil.
    y += m <= 2;
    return pad(y, 4) + pad(m, 2) + pad(d, 2);
}

// m must be 1..12; February has 29 days in Gregorian leap years, e.g. 2000 but not 1900.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Name parts; each character is three bytes in UTF-8.
const std::vector<std::string> kSurnames = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                            "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗"};
const std::vector<std::string> kGiven = {"伟", "芳", "娜", "秀", "英", "敏", "静", "丽", "强", "磊", "军", "洋",
                                         "勇", "艳", "杰", "娟", "涛", "明", "超", "兰", "霞", "平", "刚", "桂"};

// Audit columns every table of the suite starts with.
const char *kAudit = "COMPANY VARCHAR(20) COLLATE RTRIM, CREATOR VARCHAR(10) COLLATE RTRIM,"
                     " USR_GROUP VARCHAR(10) COLLATE RTRIM, CREATE_DATE VARCHAR(8) COLLATE RTRIM,"
                     " MODIFIER VARCHAR(10) COLLATE RTRIM, MODI_DATE VARCHAR(8) COLLATE RTRIM, FLAG INTEGER";

// Column definitions prefix+NNN for NNN from..to, each starting with ", " so the result appends
// after an existing column: textColumns("TD", 3, 33, 6) yields the 31 columns TD003 through TD033.
std::string textColumns(const char *prefix, int from, int to, int width)
{
    std::string out;
    for (int i = from; i <= to; ++i) out += std::string(", ") + prefix + pad(i, 3) + " VARCHAR(" + std::to_string(width) + ") COLLATE RTRIM";
    return out;
}

} // namespace

// Built on the first call and returned by reference for the rest of the program.
const std::vector<std::string> &nativePlaces()
{
    static const std::vector<std::string> places = {"北京", "上海", "广东", "江苏", "浙江",
                                                    "四川", "湖南", "湖北", "河南", "山东"};
    return places;
}

const char *companySchemaSql()
{
    // Assembled once; the static string keeps the returned pointer valid after the call. Each
    // table is the seven audit columns followed by its own, which fixes the column counts the
    // Inserters in makeDemoCompany pass, e.g. PALMH has 7+35 = 42.
    static const std::string sql = [] {
        std::string s;
        s += std::string("CREATE TABLE CMSML(") + kAudit +
             ", ML001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, ML002 VARCHAR(40) COLLATE RTRIM, ML003 VARCHAR(80) COLLATE RTRIM,"
             " ML004 VARCHAR(120) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE CMSMA(") + kAudit +
             ", MA001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, MA002 VARCHAR(40) COLLATE RTRIM, MA011 VARCHAR(10) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE ADMMA(") + kAudit +
             ", MA001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, MA002 VARCHAR(40) COLLATE RTRIM, MA003 VARCHAR(1) COLLATE RTRIM,"
             " MA006 VARCHAR(10) COLLATE RTRIM, MA010 VARCHAR(10) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE PALMD(") + kAudit +
             ", MD001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, MD002 VARCHAR(40) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE PALMB(") + kAudit +
             ", MB001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, MB002 VARCHAR(40) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE PALMG(") + kAudit +
             ", MG001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY, MG002 VARCHAR(60) COLLATE RTRIM);\n";
        s += std::string("CREATE TABLE PALMH(") + kAudit + ", MH001 VARCHAR(10) COLLATE RTRIM PRIMARY KEY" +
             textColumns("MH", 2, 35, 40).substr(0) + ");\n";
        s += std::string("CREATE TABLE PALMJ(") + kAudit +
             ", MJ001 VARCHAR(10) COLLATE RTRIM, MJ002 VARCHAR(4) COLLATE RTRIM, MJ003 VARCHAR(8) COLLATE RTRIM,"
             " MJ004 VARCHAR(40) COLLATE RTRIM, MJ005 VARCHAR(1) COLLATE RTRIM, MJ006 VARCHAR(40) COLLATE RTRIM,"
             " MJ007 VARCHAR(1) COLLATE RTRIM, PRIMARY KEY(MJ001, MJ002));\n";
        s += std::string("CREATE TABLE QEVTD(") + kAudit +
             ", TD001 VARCHAR(10) COLLATE RTRIM, TD002 VARCHAR(6) COLLATE RTRIM" + textColumns("TD", 3, 33, 6) +
             ", TD034 VARCHAR(60) COLLATE RTRIM, PRIMARY KEY(TD001, TD002));\n";
        s += std::string("CREATE TABLE QEVMK(") + kAudit +
             ", MK001 VARCHAR(6) COLLATE RTRIM PRIMARY KEY, MK002 VARCHAR(20) COLLATE RTRIM, MK003 VARCHAR(5) COLLATE RTRIM,"
             " MK004 VARCHAR(5) COLLATE RTRIM, MK027 VARCHAR(1) COLLATE RTRIM);\n";
        // Secondary indexes on PALMH's department and entry-date columns and on QEVTD's month
        // column.
        s += "CREATE INDEX PALMH_MH013 ON PALMH(MH013);\nCREATE INDEX PALMH_MH011 ON PALMH(MH011);\n"
             "CREATE INDEX QEVTD_TD002 ON QEVTD(TD002);\n";
        return s;
    }();
    return sql.c_str();
}

std::string currentMonth()
{
    // localtime_r is the POSIX reentrant form; tm_year counts from 1900 and tm_mon from 0.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return pad(tm.tm_year + 1900, 4) + pad(tm.tm_mon + 1, 2);
}

std::string makeDemoCompany(const DemoOptions &o)
{
    // The output depends only on the month, the seed, the name and the employee count; an empty
    // month makes it depend on the clock.
    std::string month = o.month.empty() ? currentMonth() : o.month;
    if (month.size() != 6 || month.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("The month must be six digits yyyymm, not \"" + month + "\"");
    // The earlier check guarantees six digits, so neither stoi call can fail.
    int year = std::stoi(month.substr(0, 4)), mon = std::stoi(month.substr(4, 2));
    if (mon < 1 || mon > 12 || year < 1990) throw std::runtime_error("The month " + month + " is not a valid month");
    // The cap keeps employee ids within the six digits pad(e, 6) produces.
    if (o.employees < 0 || o.employees > 999999) throw std::runtime_error("The number of employees must be 0 to 999999");
    // The name becomes the file name and the COMPANY value of every row, so only ASCII letters,
    // digits and '_' pass.
    for (char c : o.name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            throw std::runtime_error("The database name must be letters, digits and '_'");
    std::filesystem::create_directories(o.dir);
    std::string path = o.dir + "/" + o.name + ".sqlite";
    Db db(path);
    // Turns off the rollback journal and syncing; a file left by an interrupted run is removed by
    // the next run's Db constructor.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    db.exec(companySchemaSql());
    // All inserts run in one transaction committed only at the end; a throw leaves it uncommitted
    // when Db closes.
    db.exec("BEGIN");
    Random rnd(o.seed);
    // CREATE_DATE of every row is the first day of the month, e.g. month 199905 gives 19990501.
    const std::string created = month + "01";
    // Prefixes a table's own values with the seven audit values in kAudit order: company, creator,
    // group, creation date, NULL modifier, NULL modification date and flag 1.
    auto audit = [&](std::vector<std::string> row) {
        std::vector<std::string> out = {o.name, "ADMIN", "ADMIN", created, kNull, kNull, "1"};
        out.insert(out.end(), row.begin(), row.end());
        return out;
    };

    // Temporary Inserters prepare, insert one row and finalize within the same statement.
    Inserter(db, "CMSML", 11).row(audit({o.name, "华仁示范", "华仁示范科技有限公司", "上海市浦东新区示范路88号"}));
    Inserter(db, "CMSMA", 10).row(audit({"01", "人事参数", "Y"}));

    // Departments: 3 divisions, each with 2-3 sections, each with 2-3 groups.
    const std::vector<std::string> divisions = {"行政部", "生产部", "营销部"};
    const std::vector<std::string> ordinal = {"一", "二", "三"};
    std::vector<std::string> groups, sections;
    {
        // Codes are five digits: the division digit then 0000, a section adds its digit and a
        // group a third, e.g. d=0, s=1, g=2 gives 10000, 12000 and 12300.
        Inserter ins(db, "ADMMA", 12);
        for (int d = 0; d < 3; ++d) {
            std::string c = pad(d + 1, 1) + "0000";
            ins.row(audit({c, divisions[static_cast<size_t>(d)], "1", "", ""}));
            // Two or three sections per division, and below each section two or three groups,
            // drawn in tree order, so the tree's shape depends on the seed.
            int ns = 2 + rnd.below(2);
            for (int s = 0; s < ns; ++s) {
                std::string b = pad(d + 1, 1) + pad(s + 1, 1) + "000";
                // substr(0, 6) keeps the first two three-byte characters of the division name,
                // before the ordinal and 课 are appended.
                std::string bname = divisions[static_cast<size_t>(d)].substr(0, 6) + ordinal[static_cast<size_t>(s)] + "课";
                // Section rows carry the division code in both MA006 and MA010; division rows
                // leave both empty.
                ins.row(audit({b, bname, "2", c, c}));
                sections.push_back(b);
                int ng = 2 + rnd.below(2);
                for (int g = 0; g < ng; ++g) {
                    std::string a = pad(d + 1, 1) + pad(s + 1, 1) + pad(g + 1, 1) + "00";
                    // A.MA010 names the section, A.MA006 the division.
                    ins.row(audit({a, bname + ordinal[static_cast<size_t>(g)] + "组", "3", c, b}));
                    groups.push_back(a);
                }
            }
        }
    }
    const std::vector<std::pair<std::string, std::string>> titles = {
        {"J01", "总经理"}, {"J02", "经理"}, {"J03", "主管"}, {"J04", "组长"},
        {"J05", "工程师"}, {"J06", "技术员"}, {"J07", "作业员"}, {"J08", "文员"}};
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"B1", "硕士"}, {"B2", "本科"}, {"B3", "大专"}, {"B4", "高中"}, {"B5", "初中"}};
    const std::vector<std::pair<std::string, std::string>> units = {
        {"00001", "华仁示范科技有限公司"}, {"00002", "甲方劳务派遣有限公司"}, {"00003", "乙方人力资源有限公司"}, {"00004", "实习单位"}};
    {
        // The block finalizes the three statements before the next tables are filled.
        Inserter md(db, "PALMD", 9), mb(db, "PALMB", 9), mg(db, "PALMG", 9);
        for (auto &[k, v] : titles) md.row(audit({k, v}));
        for (auto &[k, v] : kinds) mb.row(audit({k, v}));
        for (auto &[k, v] : units) mg.row(audit({k, v}));
    }
    // Shift code, name, start and end times, and the MK027 flag; OFF and HOL have no times, and
    // the night shift ends the next morning.
    struct Shift { const char *code, *name, *from, *to, *flag; };
    const Shift shifts[] = {{"A", "早班", "08:00", "17:00", "Y"}, {"B", "中班", "13:00", "22:00", "T"},
                            {"C", "夜班", "22:00", "07:00", "y"}, {"OFF", "休息", "", "", "N"},
                            {"HOL", "假日", "", "", "F"},         {"TR", "培训", "09:00", "16:00", ""}};
    {
        Inserter mk(db, "QEVMK", 12);
        for (const Shift &s : shifts) mk.row(audit({s.code, s.name, s.from, s.to, s.flag}));
    }

    // Entry dates are drawn from this day up to the last day of the chosen month, inclusive.
    const long firstDay = daysFromCivil(1995, 1, 1);
    const long monthStart = daysFromCivil(year, static_cast<unsigned>(mon), 1);
    const int mdays = daysInMonth(year, mon);
    const long monthEnd = monthStart + mdays - 1;
    // Repeats weight the draw (A is 4 of 14). The list also holds blank-padded codes, a code
    // absent from QEVMK and an empty day.
    const std::vector<std::string> dayCodes = {"A", "A", "A", "A", "B", "B", "OFF", "OFF", "HOL", "TR", " A ", "B  ", "X9", ""};
    const std::vector<std::string> blood = {"A", "B", "O", "AB"};

    // Declared after db, so these statements are finalized before the connection closes; their
    // counts are 7 audit columns plus 35, 7 and 34.
    Inserter mh(db, "PALMH", 42), mj(db, "PALMJ", 14), td(db, "QEVTD", 41);
    for (int e = 1; e <= o.employees; ++e) {
        std::string id = pad(e, 6);
        // A surname plus one given character, with a second given character 70% of the time.
        std::string name = rnd.pick(kSurnames) + rnd.pick(kGiven) + (rnd.percent(70) ? rnd.pick(kGiven) : "");
        long entry = firstDay + rnd.below(static_cast<int>(monthEnd - firstDay + 1));
        int st = rnd.below(100);
        // 82% Y, 6% N, 12% V; only V gets a leaving date, drawn between entry and month end.
        std::string status = st < 82 ? "Y" : st < 88 ? "N" : "V";
        std::string leaving = status == "V" ? civilText(entry + rnd.below(static_cast<int>(monthEnd - entry + 1))) : "";
        int dr = rnd.below(100);
        // 93% a group code, 6% a section code and 1% the code 99900, which no ADMMA row has.
        std::string dept = dr < 93 ? rnd.pick(groups) : dr < 99 ? rnd.pick(sections) : "99900"; // 99900: no such department
        std::string title = rnd.percent(95) ? rnd.pick(titles).first : "";
        // Birth dates fall within 14600 days from 1960-01-01.
        long birth = daysFromCivil(1960, 1, 1) + rnd.below(365 * 40);
        // 35 values for MH001 through MH035; index k holds MH(k+1).
        std::vector<std::string> row(35);
        row[0] = id;                                                     // MH001
        row[1] = name;                                                   // MH002
        row[2] = rnd.percent(55) ? "M" : "F";                            // MH003
        // 18 characters: 3101, two digits, the eight-digit birth date and four digits.
        row[3] = "3101" + pad(rnd.below(100), 2) + civilText(birth) + pad(rnd.below(10000), 4); // MH004 ID number
        row[4] = civilText(birth);                                       // MH005 birth date
        row[5] = rnd.pick(nativePlaces());                               // MH006
        row[6] = "13" + pad(static_cast<long>(rnd.below(1000000000)), 9); // MH007 phone
        row[7] = "";                                                     // MH008
        row[8] = rnd.pick(kinds).first;                                  // MH009 -> PALMB
        row[9] = "";                                                     // MH010
        row[10] = civilText(entry);                                      // MH011 entry date
        row[11] = "";                                                    // MH012
        row[12] = dept;                                                  // MH013
        row[13] = title;                                                 // MH014
        row[14] = "G" + pad(1 + rnd.below(9), 2);                        // MH015 grade
        row[15] = "";                                                    // MH016
        row[16] = status;                                                // MH017
        row[17] = leaving;                                               // MH018
        for (int k = 18; k < 21; ++k) row[static_cast<size_t>(k)] = "";  // MH019-MH021
        row[21] = rnd.pick(blood);                                       // MH022 blood group
        for (int k = 22; k < 27; ++k) row[static_cast<size_t>(k)] = "";  // MH023-MH027
        row[27] = rnd.pick(kSurnames) + rnd.pick(kGiven);                // MH028 emergency contact
        // 80% the first unit, otherwise one of the other three.
        row[28] = units[static_cast<size_t>(rnd.below(100) < 80 ? 0 : 1 + rnd.below(3))].first; // MH029
        row[29] = "";                                                    // MH030
        row[30] = "";                                                    // MH031
        row[31] = rnd.percent(70) ? "N" : "Y";                           // MH032
        int kind = rnd.below(10);
        row[32] = kind < 5 ? "T" : kind < 8 ? "D" : "O";                 // MH033
        row[33] = "";                                                    // MH034
        row[34] = rnd.percent(10) ? "备注" + pad(e % 100, 2) : "";       // MH035
        mh.row(audit(row));

        // 0-3 PALMJ rows; at most one is not 'V'.
        int nj = rnd.below(100);
        // 0 rows 40%, 1 row 35%, 2 rows 17%, 3 rows 8%.
        nj = nj < 40 ? 0 : nj < 75 ? 1 : nj < 92 ? 2 : 3;
        // With at least one row, 75% of employees get one row index whose MJ007 is Y or N. Every
        // other row gets V, so at most one row per employee is not V. The && skips the draw when
        // there are no rows.
        int live = nj > 0 && rnd.percent(75) ? rnd.below(nj) : -1;
        static const std::vector<std::string> jobKinds = {"1", "2", "4", "5", "3"};
        for (int j = 0; j < nj; ++j) {
            // Contract dates fall within ten years after entry and may lie beyond the generated
            // month.
            long when = entry + rnd.below(3650);
            mj.row(audit({id, pad(j + 1, 2), civilText(when), "", rnd.pick(jobKinds),
                          "合同" + civilText(when).substr(0, 4) + "-" + pad(j + 1, 2), j == live ? (rnd.percent(50) ? "Y" : "N") : "V"}));
        }

        // The schedule month, for most employees.
        if (rnd.percent(90)) {
            std::vector<std::string> t(34);
            // One in ten schedule rows pads the id with two blanks; the RTRIM collation still
            // compares it equal to the plain id.
            t[0] = rnd.percent(10) ? id + "  " : id;
            t[1] = month;
            // t[d+1] holds day d; days past the month's length stay empty, e.g. days 29-31 in a
            // 28-day February.
            for (int d = 1; d <= 31; ++d) t[static_cast<size_t>(d + 1)] = d <= mdays ? rnd.pick(dayCodes) : "";
            t[33] = "";
            td.row(audit(t));
        }
    }
    // Commits every row; path is <dir>/<name>.sqlite.
    db.exec("COMMIT");
    return path;
}

void makeRightsDatabase(const std::string &path, const std::vector<DemoUser> &users)
{
    // Replaces any file at path and creates the RightsStore schema in it.
    Db db(path);
    db.exec(appserver::RightsStore::schemaSql());
    db.exec("BEGIN");
    {
        // Each user gets one users row and one program_rights row for program "*", with the design
        // flag in the third column and the other columns fixed.
        Inserter u(db, "users", 3);
        Inserter r(db, "program_rights", 11);
        for (const DemoUser &user : users) {
            u.row({user.id, user.name, user.active ? "Y" : "N"});
            r.row({user.id, "*", user.design ? "Y" : "N", "Y", "N", "N", "N", "Y", "Y", "N", "N"});
        }
    }
    db.exec("COMMIT");
}

std::vector<DemoUser> demoUsers()
{
    // ADMIN active with design, HR01 active without design, OLD01 inactive.
    return {{"ADMIN", "系统管理员", true, true}, {"HR01", "人事专员", true, false}, {"OLD01", "离职账号", false, false}};
}

} // namespace hwt::demodb
