// DynamicLibrary.cpp — dlopen/dlsym/dlclose behind an owning handle.
#include "hwt/DynamicLibrary.hpp"

#include <dlfcn.h>
#include <utility>

namespace hwt {

DynamicLibrary::DynamicLibrary(const std::string &path)
{
    // dlopen("") hands back the program itself, whose symbols would then
    // pass for the library's entry points.
    if (path.empty()) {
        error_ = "no library file was named";
        return;
    }
    // RTLD_LOCAL keeps one picker's symbols from resolving another's.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        error_ = why ? why : ("cannot load " + path);
    }
}

DynamicLibrary::DynamicLibrary(DynamicLibrary &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_))
{
}

DynamicLibrary &DynamicLibrary::operator=(DynamicLibrary &&other) noexcept
{
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

void *DynamicLibrary::symbol(const char *name)
{
    if (!handle_) return nullptr;
    dlerror();
    void *p = dlsym(handle_, name);
    if (!p) {
        const char *why = dlerror();
        error_ = why ? why : (std::string("no entry point ") + name);
    }
    return p;
}

void DynamicLibrary::unload() noexcept
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

} // namespace hwt
