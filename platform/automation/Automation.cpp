// Automation.cpp — object handles, the COM stand-ins and the ProgID table.
#include "hwt/automation/Automation.hpp"
#include "hwt/automation/Spreadsheet.hpp"

#include <map>
#include <mutex>

namespace hwt::automation {

namespace {

// Member names appear in error texts exactly as the caller wrote them.
std::string displayName(std::string_view member) { return std::string(member); }

// Every Object member goes through here, so a call on an Object without a dispatch target ends in
// an AutomationError that names the member rather than dereferencing null.
Result invokeChecked(const std::shared_ptr<Dispatch> &d, std::string_view member, Invoke kind,
                     std::span<const Variant> args, const Variant *value) {
    if (!d)
        throw AutomationError("Object variable not set (" + displayName(member) + ")");
    return d->invoke(member, kind, args, value);
}

// ProgIDs compare without case; the key is the lower-case form.
std::string foldCase(std::string_view s) {
    // Only ASCII A to Z are lowered and every other byte passes unchanged, so "Abc.Def" and
    // "ABC.DEF" share one key.
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The registry of ProgIDs: the mutex guards every read and write of servers, and the constructor
// seeds the spreadsheet server, so it exists before any caller can register or remove a name.
struct Table {
    std::mutex mutex;
    std::map<std::string, ServerFactory> servers;
    Table() { servers[foldCase(kSpreadsheetProgId)] = [] { return createSpreadsheetApplication(); }; }
};

// Function-local static: it is built on first use, and C++ runs that construction once even when
// threads race to it.
Table &table() {
    static Table t;
    return t;
}

// Counted per thread, so createObject on a thread that never called CoInitialize throws even when
// another thread did.
thread_local int comInits = 0;

} // namespace

// Succeeds only when the member yields an object; a plain value here is a type mismatch.
Object Object::get(std::string_view member, std::span<const Variant> args) const {
    Result r = invokeChecked(d_, member, Invoke::Get, args, nullptr);
    if (!r.object)
        throw AutomationError("Type mismatch (" + displayName(member) + " is not an object)");
    return std::move(r.object);
}

// The mirror of get: a member that yields an object is refused here.
Variant Object::value(std::string_view member, std::span<const Variant> args) const {
    Result r = invokeChecked(d_, member, Invoke::Get, args, nullptr);
    if (r.object)
        throw AutomationError("Type mismatch (" + displayName(member) + " is an object)");
    return std::move(r.value);
}

// The member's result is discarded; a failure still throws through invokeChecked.
void Object::set(std::string_view member, std::span<const Variant> args, const Variant &value) const {
    invokeChecked(d_, member, Invoke::Set, args, &value);
}

Result Object::call(std::string_view member, Args args) const {
    return invokeChecked(d_, member, Invoke::Call, span(args), nullptr);
}

Result Object::call(std::string_view member, const std::vector<Variant> &args) const {
    return invokeChecked(d_, member, Invoke::Call, span(args), nullptr);
}

// ASCII case-insensitive equality; the lengths are compared first, so "Ab" against "abc" fails
// without scanning.
bool sameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void CoInitialize() { ++comInits; }

// Never drops below zero, so an unmatched CoUninitialize is ignored.
void CoUninitialize() {
    if (comInits > 0)
        --comInits;
}

int comInitCount() noexcept { return comInits; }

// operator[] creates an empty slot for a new name; the factory the slot held (empty when there was
// none) is returned so the caller can put it back later, as ScopedServer does.
ServerFactory registerServer(const std::string &progId, ServerFactory factory) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    ServerFactory &slot = t.servers[foldCase(progId)];
    ServerFactory previous = std::move(slot);
    slot = std::move(factory);
    return previous;
}

void unregisterServer(const std::string &progId) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    t.servers.erase(foldCase(progId));
}

// An entry holding an empty factory counts as not registered, which matches createObject refusing
// an empty factory.
bool isRegistered(std::string_view progId) {
    Table &t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.servers.find(foldCase(progId));
    return it != t.servers.end() && it->second;
}

// The factory is copied under the lock and called after the lock is released, so a factory that
// itself registers or looks up servers does not deadlock on the non-recursive mutex.
Object createObject(std::string_view progId) {
    if (comInits == 0)
        throw AutomationError("CoInitialize has not been called.");
    ServerFactory factory;
    {
        Table &t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.servers.find(foldCase(progId));
        if (it != t.servers.end())
            factory = it->second;
    }
    if (!factory)
        throw AutomationError("Invalid class string (" + std::string(progId) + " is not registered)");
    std::shared_ptr<Dispatch> d;
    // An AutomationError passes through untouched, any other std::exception is wrapped with the
    // ProgID, and exceptions of other types propagate as thrown.
    try {
        d = factory();
    } catch (const AutomationError &) {
        throw;
    } catch (const std::exception &e) {
        throw AutomationError("Server execution failed (" + std::string(progId) + ": " + e.what() + ")");
    }
    if (!d)
        throw AutomationError("Server execution failed (" + std::string(progId) + " made no object)");
    return Object(std::move(d));
}

ScopedServer::ScopedServer(std::string progId, ServerFactory factory)
    : progId_(std::move(progId)), previous_(registerServer(progId_, std::move(factory))) {}

// Restores the earlier factory, or removes the name when there was none; nested ScopedServers for
// one ProgID therefore unwind in reverse order of construction.
ScopedServer::~ScopedServer() {
    if (previous_)
        registerServer(progId_, std::move(previous_));
    else
        unregisterServer(progId_);
}

} // namespace hwt::automation
