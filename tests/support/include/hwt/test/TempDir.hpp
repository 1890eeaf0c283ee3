// TempDir.hpp — a fresh folder for one test's files.
// Header only, so targets that do not link hwt_testsupport (it starts the
// application server) can use it by adding tests/support/include.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace hwt::test {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents when the
// object goes away.
class TempDir {
public:
    TempDir()
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/hwt-test-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("Cannot create a temporary folder: " + std::string(std::strerror(errno)));
        path_ = tmpl;
    }
    ~TempDir()
    {
        // Tests that refuse writes take the folder's write permission away;
        // give it back so the folder can go.
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const noexcept { return path_; }
    // path() + "/" + name (nothing is created).
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace hwt::test
