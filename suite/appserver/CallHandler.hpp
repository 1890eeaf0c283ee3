// CallHandler.hpp — turns one decoded request into its reply.
//
// The server object of the configured class GUID has two methods:
//
//   GetUserProgramLevel(userInfo, [userId, hostItem3, programId, dbName], out reply)
//     reply: 9 texts from the rights database; index 0 "Y" grants design.
//   GetDataSet(userInfo, [userId, kind, sql, "", ""], out data, out extra)
//     data: the rows as a data packet; extra: the row count.
//
// Every call identifies its user by index 0 of the user information; that
// user must exist and be active, and must be the user of the parameters.
// A request for another GUID or an unknown method gets an error reply. The
// statement kind is not interpreted: every statement is a query.
//
// Method names compare without regard to case, as dispatch names do.
#pragma once

#include "CompanyBackend.hpp"
#include "RightsStore.hpp"
#include "ServerConfig.hpp"
#include "hwt/remote/WireMessage.hpp"

#include <map>
#include <memory>
#include <string>

namespace hwt::appserver {

// What the call log records of a call; never literal values of a statement.
struct CallRecord {
    std::string user;
    std::string method;
    std::string database;
    uint64_t rows = 0;
    std::string outcome = "ok";
};

class CallHandler {
public:
    CallHandler(const ServerConfig &config, RightsStore &rights, std::vector<std::shared_ptr<CompanyBackend>> backends);

    remote::Reply handle(remote::Request &request, CallRecord &record);

private:
    remote::Reply getUserProgramLevel(remote::Request &request, CallRecord &record);
    remote::Reply getDataSet(remote::Request &request, CallRecord &record);
    std::string checkUser(const remote::Request &request, const Variant &params, CallRecord &record);

    const ServerConfig &config_;
    RightsStore &rights_;
    std::vector<std::shared_ptr<CompanyBackend>> backends_;
    std::map<std::string, CompanyBackend *> byDatabase_; // upper-case name
};

// One backend per engine type: all SQLite files share one pool.
std::vector<std::shared_ptr<CompanyBackend>> createBackends(const ServerConfig &config);

} // namespace hwt::appserver
