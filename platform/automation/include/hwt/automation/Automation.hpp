// Automation.hpp — late-bound automation objects.
//
// A client creates a server object by its ProgID and then talks to it only
// by member name: read a property, assign a property, call a method, each
// with variant arguments. Names are matched without regard to letter case,
// as the automation servers of the desktop do. Every object on a path is a
// handle of its own (Object); dropping the last handle releases it.
//
// Servers live in a process-wide table of ProgIDs. "Excel.Application" is
// registered from the start with the built-in spreadsheet server
// (Spreadsheet.hpp); a test replaces it for a scope with ScopedServer, e.g.
// with the RecordingServer of Recording.hpp.
//
// Every failure, of the table or of a server, is an AutomationError whose
// text is a description a user can read in a message box, the way the
// platform describes failed automation calls ("Invalid class string
// (Foo.Bar is not registered)", "Member not found (Range.Foo)").
//
// CoInitialize/CoUninitialize stand in for the COM library's calls: they
// are counted per thread, and createObject refuses to run on a thread that
// has not initialised, as the real creation does. That keeps a caller that
// forgets the pair honest in tests.
#pragma once

#include "hwt/Variant.hpp"

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hwt::automation {

class AutomationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Invoke { Get, Set, Call };

class Dispatch;

// A handle on one automation object; empty when default-constructed.
class Object {
public:
    Object() = default;
    explicit Object(std::shared_ptr<Dispatch> dispatch) : d_(std::move(dispatch)) {}

    explicit operator bool() const noexcept { return d_ != nullptr; }
    const std::shared_ptr<Dispatch> &dispatch() const noexcept { return d_; }
    void release() noexcept { d_.reset(); }

    // Arguments come as a braced list ({1, 2}, {"A1", "y1"}), which costs
    // no allocation, or as a vector built at run time.
    using Args = std::initializer_list<Variant>;

    // Property read that yields an object (Range, Borders, Font ...);
    // throws when the member yields a plain value instead.
    Object get(std::string_view member, Args args = {}) const { return get(member, span(args)); }
    Object get(std::string_view member, const std::vector<Variant> &args) const { return get(member, span(args)); }
    // Property read that yields a plain value.
    Variant value(std::string_view member, Args args = {}) const { return value(member, span(args)); }
    Variant value(std::string_view member, const std::vector<Variant> &args) const {
        return value(member, span(args));
    }
    // Property assignment, with index arguments or without.
    void set(std::string_view member, Args args, const Variant &v) const { set(member, span(args), v); }
    void set(std::string_view member, const std::vector<Variant> &args, const Variant &v) const {
        set(member, span(args), v);
    }
    void set(std::string_view member, const Variant &v) const { set(member, std::span<const Variant>(), v); }
    // Method call; the result is an object, a value, or nothing.
    struct Result;
    Result call(std::string_view member, Args args = {}) const;
    Result call(std::string_view member, const std::vector<Variant> &args) const;

private:
    static std::span<const Variant> span(Args args) noexcept { return {args.begin(), args.size()}; }
    static std::span<const Variant> span(const std::vector<Variant> &args) noexcept { return args; }
    Object get(std::string_view member, std::span<const Variant> args) const;
    Variant value(std::string_view member, std::span<const Variant> args) const;
    void set(std::string_view member, std::span<const Variant> args, const Variant &v) const;

    std::shared_ptr<Dispatch> d_;
};

struct Object::Result {
    Variant value;
    Object object; // set when the member answered with an object
};
using Result = Object::Result;

// What a server implements: one entry point for every late-bound call.
// `value` is the value assigned (Invoke::Set only, else nullptr). Throws
// AutomationError on failure.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual Result invoke(std::string_view member, Invoke kind, std::span<const Variant> args,
                          const Variant *value) = 0;
};

// ASCII letters compared without case, as member names and ProgIDs are.
bool sameName(std::string_view a, std::string_view b) noexcept;

// COM initialisation stand-ins, counted per thread.
void CoInitialize();
void CoUninitialize();
int comInitCount() noexcept; // of the calling thread

// The ProgID table. A factory makes one new server object per creation;
// whatever it throws reaches the caller of createObject as AutomationError.
using ServerFactory = std::function<std::shared_ptr<Dispatch>()>;
// Registers (or replaces) a server; returns the factory it replaced, if any.
ServerFactory registerServer(const std::string &progId, ServerFactory factory);
void unregisterServer(const std::string &progId);
bool isRegistered(std::string_view progId);
Object createObject(std::string_view progId);

// Registers a server for a scope and puts back what was there before.
class ScopedServer {
public:
    ScopedServer(std::string progId, ServerFactory factory);
    ~ScopedServer();
    ScopedServer(const ScopedServer &) = delete;
    ScopedServer &operator=(const ScopedServer &) = delete;

private:
    std::string progId_;
    ServerFactory previous_;
};

} // namespace hwt::automation
