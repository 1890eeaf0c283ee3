// DynamicLibrary.hpp — load a shared library, look up an entry point, unload.
//
// Failures come back as values (an empty handle and an error text) because
// the callers turn them into their own fixed messages; nothing here throws
// or aborts. The library is unloaded when the handle goes out of scope, on
// every path, which is what a picker call that must unload also after a
// failure needs.
#pragma once

#include <string>

namespace hwt {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // Loads `path`; on failure loaded() is false and error() says why.
    explicit DynamicLibrary(const std::string &path);
    DynamicLibrary(DynamicLibrary &&other) noexcept;
    DynamicLibrary &operator=(DynamicLibrary &&other) noexcept;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;
    ~DynamicLibrary() { unload(); }

    bool loaded() const noexcept { return handle_ != nullptr; }
    const std::string &error() const noexcept { return error_; }
    // Address of an exported symbol, or nullptr (error() then says why).
    void *symbol(const char *name);
    template <class Fn> Fn entry(const char *name) { return reinterpret_cast<Fn>(symbol(name)); }
    void unload() noexcept;

private:
    void *handle_ = nullptr;
    std::string error_;
};

} // namespace hwt
