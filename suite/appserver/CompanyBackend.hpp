// CompanyBackend.hpp — what the server needs from a company database engine.
//
// A backend serves one or more company databases and runs one read-only
// statement at a time per call, streaming the rows into a data packet. It
// owns its connections (and pools them: calls arrive from several worker
// threads at once). The SQL it gets is the client's T-SQL; the backend
// rewrites it for its own dialect with SqlRewriter.
//
// Failures are QueryError with a message for the client and a short
// outcome word for the log ("refused", "timeout", "limit", "error"), which
// never carries literal values of the statement.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hwt::appserver {

class QueryError : public std::runtime_error {
public:
    QueryError(std::string outcome, const std::string &message) : std::runtime_error(message), outcome_(std::move(outcome)) {}
    const std::string &outcome() const noexcept { return outcome_; }

private:
    std::string outcome_;
};

struct QueryLimits {
    std::chrono::milliseconds timeLimit{30000};
    uint64_t maxRows = 0;
    uint64_t maxBytes = 0;
};

struct QueryResult {
    std::vector<uint8_t> packet;
    uint64_t rows = 0;
};

class CompanyBackend {
public:
    virtual ~CompanyBackend() = default;
    // Names (as configured) of the databases this backend serves.
    virtual std::vector<std::string> databases() const = 0;
    virtual QueryResult query(const std::string &tsql, const QueryLimits &limits) = 0;
};

} // namespace hwt::appserver
