// CallLog.cpp — the per-call log line (see CallLog.hpp).
#include "CallLog.hpp"

#include "ServerConfig.hpp"

#include <ctime>

namespace hwt::appserver {

namespace {

// Cuts to 64 bytes, then turns control characters, DEL and spaces into underscores so a value can
// neither start a new line nor break the key=value layout; an empty value prints as "-".
std::string clean(const std::string &s)
{
    std::string out;
    for (char c : s.substr(0, 64)) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') ? '_' : c;
    return out.empty() ? "-" : out;
}

// UTC time to the second; gmtime_r keeps concurrent worker threads from sharing one result buffer.
std::string now()
{
    char buf[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace

CallLog::CallLog(const std::string &target)
{
    if (target.empty() || target == "-") {
        out_ = stderr;
        return;
    }
    // Opened for appending; own_ tells the destructor to close it, which it never does for stderr.
    out_ = std::fopen(target.c_str(), "a");
    if (!out_) throw ConfigError("Cannot open the log file " + target);
    own_ = true;
}

CallLog::~CallLog()
{
    if (own_) std::fclose(out_);
}

void CallLog::call(const std::string &peer, const std::string &user, const std::string &method,
                   const std::string &database, uint64_t rows, int64_t ms, const std::string &outcome)
{
    std::string line = now() + " peer=" + clean(peer) + " user=" + clean(user) + " method=" + clean(method) +
                       " db=" + clean(database) + " rows=" + std::to_string(rows) + " ms=" + std::to_string(ms) +
                       " outcome=" + clean(outcome) + "\n";
    // The line is built before taking the lock, which then covers just one write and flush per
    // call.
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs(line.c_str(), out_);
    std::fflush(out_);
}

void CallLog::note(const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(out_, "%s %s\n", now().c_str(), text.c_str());
    std::fflush(out_);
}

} // namespace hwt::appserver
