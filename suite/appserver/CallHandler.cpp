// CallHandler.cpp — the two methods of the server object.
#include "CallHandler.hpp"

#include "SqlRewriter.hpp"
#include "PostgresBackend.hpp"
#include "SqliteBackend.hpp"

namespace hwt::appserver {

using remote::Reply;
using remote::Request;

namespace {

// An error the client sees, with the outcome word for the log.
struct CallFailure {
    std::string outcome;
    std::string message;
};

// Throws a CallFailure with the outcome "refused"; handle catches it and turns it into an error
// reply, so any helper below can end the call from any depth without a return path.
[[noreturn]] void refuse(const std::string &message) { throw CallFailure{"refused", message}; }

// Only trailing spaces go; checkUser compares user IDs this way, so "ADMIN  " matches "ADMIN"
// while a leading space still makes them differ.
std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Reads element `index` of an array argument as text. A non-array, an index outside the bounds or
// a non-text element each refuse the call, with `what` naming the missing piece in the message.
std::string textAt(const Variant &array, int32_t index, const char *what)
{
    if (!array.isArray() || !array.hasIndex(index)) refuse(std::string("The call lacks ") + what);
    const Variant &v = array.at(index);
    if (!v.isText()) refuse(std::string("The call's ") + what + " is not text");
    return std::string(v.textView());
}

} // namespace

// Groups the configured databases by engine: every SQLite entry goes to one SqliteBackend, and
// PostgreSQL entries get one backend per distinct conninfo, a missing conninfo counting as the
// empty string. Any other type throws ConfigError, so an unsupported entry stops start-up instead
// of failing a call.
std::vector<std::shared_ptr<CompanyBackend>> createBackends(const ServerConfig &config)
{
    std::vector<DatabaseConfig> sqlite;
    std::map<std::string, std::vector<DatabaseConfig>> postgres; // by conninfo: one server, one pool
    for (const DatabaseConfig &d : config.databases) {
        if (d.type == "sqlite") sqlite.push_back(d);
        else if (d.type == "postgresql") postgres[d.options.count("conninfo") ? d.options.at("conninfo") : ""].push_back(d);
        else throw ConfigError("database " + d.name + ": type \"" + d.type + "\" is not supported by this server");
    }
    std::vector<std::shared_ptr<CompanyBackend>> out;
    if (!sqlite.empty()) out.push_back(std::make_shared<SqliteBackend>(std::move(sqlite)));
    for (auto &[conninfo, dbs] : postgres) out.push_back(std::make_shared<PostgresBackend>(std::move(dbs)));
    return out;
}

CallHandler::CallHandler(const ServerConfig &config, RightsStore &rights, std::vector<std::shared_ptr<CompanyBackend>> backends)
    : config_(config), rights_(rights), backends_(std::move(backends))
{
    // Raw pointers are safe to keep because backends_ holds the owning shared_ptrs for the
    // handler's lifetime; if two backends list the same name, the later one in backends_ wins.
    for (const auto &b : backends_)
        for (const std::string &name : b->databases()) byDatabase_[upperAscii(name)] = b.get();
}

// Every failure becomes a Reply with ok false and its outcome word in record, so the caller only
// encodes and logs. The method is recorded first, cut to 64 bytes, so a refused call still logs
// what was asked.
Reply CallHandler::handle(Request &request, CallRecord &record)
{
    record.method = request.method.substr(0, 64);
    try {
        // The GUID compares without regard to case.
        if (upperAscii(request.guid) != upperAscii(config_.guid))
            refuse("No server object of class " + request.guid.substr(0, 64) + " is served here");
        std::string m = upperAscii(request.method);
        if (m == "GETUSERPROGRAMLEVEL") return getUserProgramLevel(request, record);
        if (m == "GETDATASET") return getDataSet(request, record);
        refuse("The server object has no method \"" + request.method.substr(0, 64) + "\"");
    } catch (const CallFailure &f) {
        record.outcome = f.outcome;
        return Reply{false, f.message, {}};
    } catch (const QueryError &e) {
        record.outcome = e.outcome();
        return Reply{false, e.what(), {}};
    } catch (const VariantError &e) {
        record.outcome = "refused";
        return Reply{false, std::string("The call's arguments are malformed: ") + e.what(), {}};
    } catch (const std::bad_alloc &) {
        record.outcome = "error";
        return Reply{false, "The server ran out of memory for this call", {}};
    } catch (const std::exception &e) {
        // Whatever else fails is this call's failure, never the server's.
        record.outcome = "error";
        return Reply{false, std::string("The server could not complete the call: ") + e.what(), {}};
    }
}

// Fills record.user before any check, so a refused call still logs who tried. The user of the user
// information is returned only when it equals the parameters' user, trailing spaces ignored, and
// the rights store reports it active. The caller must have checked the argument count, since
// args[0] is read unchecked.
std::string CallHandler::checkUser(const Request &request, const Variant &params, CallRecord &record)
{
    std::string infoUser = textAt(request.args[0], 0, "user ID in the user information");
    record.user = infoUser.substr(0, 64);
    std::string paramUser = textAt(params, 0, "user ID in the parameters");
    if (rtrim(infoUser) != rtrim(paramUser)) refuse("The user of the parameters is not the user of the call");
    if (!rights_.activeUser(infoUser)) refuse("The user \"" + infoUser.substr(0, 64) + "\" is unknown or not active");
    return infoUser;
}

Reply CallHandler::getUserProgramLevel(Request &request, CallRecord &record)
{
    // This check must come before checkUser, which reads args[0] and args[1].
    if (request.args.size() != 3) refuse("GetUserProgramLevel takes 3 arguments");
    const Variant &params = request.args[1];
    std::string user = checkUser(request, params, record);
    std::string program = textAt(params, 2, "program ID");
    // The database name is taken only for the log; when absent or not text the log shows "-".
    if (params.hasIndex(3) && params.at(3).isText()) record.database = std::string(params.at(3).textView()).substr(0, 64);
    auto flags = rights_.programLevel(user, program);
    if (!flags) refuse("The user \"" + user.substr(0, 64) + "\" is unknown or not active");
    std::vector<Variant> items;
    for (const std::string &f : *flags) items.emplace_back(f);
    // The flags replace the third argument in place and all arguments go back in the reply, so the
    // client finds them in its out parameter.
    request.args[2] = Variant::arrayOf(std::move(items));
    record.rows = 1;
    return Reply{true, "", std::move(request.args)};
}

Reply CallHandler::getDataSet(Request &request, CallRecord &record)
{
    if (request.args.size() != 4) refuse("GetDataSet takes 4 arguments");
    const Variant &params = request.args[1];
    checkUser(request, params, record);
    std::string sql = textAt(params, 2, "SQL text");

    CompanyBackend *backend = nullptr;
    try {
        // The rewriter is used here only to list the databases the statement names. Each must be
        // served, and all must belong to one backend: DEMO on SQLite joined with a database on
        // PostgreSQL is refused. The first name is the one logged.
        SqlRewriter rw(sql);
        for (const std::string &db : rw.databases()) {
            if (record.database.empty()) record.database = db.substr(0, 64);
            auto it = byDatabase_.find(upperAscii(db));
            if (it == byDatabase_.end()) refuse("The company database \"" + db.substr(0, 64) + "\" is not served here");
            if (backend && backend != it->second) refuse("A statement may not join databases of different engines");
            backend = it->second;
        }
    } catch (const SqlRewriteError &e) {
        // A rewrite error becomes a refusal carrying the rewriter's message.
        refuse(e.what());
    }
    if (!backend) refuse("The statement names no company database (tables are written DB.dbo.TABLE)");

    QueryLimits limits{config_.timeLimit, config_.maxRows, config_.maxResultBytes};
    QueryResult result = backend->query(sql, limits);
    record.rows = result.rows;
    // Argument 2 is emptied because the packet travels beside the arguments as bytesArg at index 2
    // instead of inside a variant; argument 3 receives the row count as a 64-bit integer.
    request.args[2] = Variant();
    request.args[3] = Variant(static_cast<int64_t>(result.rows));
    Reply reply{true, "", std::move(request.args)};
    reply.bytesArgIndex = 2;
    reply.bytesArg = std::move(result.packet);
    return reply;
}

} // namespace hwt::appserver
