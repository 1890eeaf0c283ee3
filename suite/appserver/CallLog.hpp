// CallLog.hpp — one line per call for the operator.
//
//   2026-12-15T13:01:48Z peer=127.0.0.1:50312 user=ADMIN method=GetDataSet db=DEMO rows=120 ms=4 outcome=ok
//
// Statements and their values are never written: a log of a personnel
// database must not become a copy of it. Names taken from a request are
// cut to 64 bytes and stripped of control characters, so a client cannot
// forge lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace hwt::appserver {

class CallLog {
public:
    // "-" writes to standard error; anything else is a file, appended to.
    explicit CallLog(const std::string &target);
    ~CallLog();
    CallLog(const CallLog &) = delete;
    CallLog &operator=(const CallLog &) = delete;

    void call(const std::string &peer, const std::string &user, const std::string &method, const std::string &database,
              uint64_t rows, int64_t ms, const std::string &outcome);
    void note(const std::string &text);

private:
    std::mutex mutex_;
    FILE *out_ = nullptr;
    bool own_ = false;
};

} // namespace hwt::appserver
