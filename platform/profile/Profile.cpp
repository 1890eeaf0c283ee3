#include "hwt/Profile.hpp"

namespace hwt::profile {

ProfileFile ProfileFile::open(const std::string &) { return {}; }
ProfileFile ProfileFile::fromBytes(std::string_view) { return {}; }
std::optional<std::string> ProfileFile::value(std::string_view, std::string_view) const { return std::nullopt; }
std::string ProfileFile::readString(std::string_view s, std::string_view k, std::string_view d) const
{
    auto v = value(s, k);
    return v ? *v : std::string(d);
}
int ProfileFile::readInteger(std::string_view s, std::string_view k, int d) const
{
    auto v = value(s, k);
    return v ? parseIntOr(*v, d) : d;
}
std::string decodeToUtf8(std::string_view bytes) { return std::string(bytes); }
std::string utf8ToLegacy(std::string_view utf8) { return std::string(utf8); }
std::string legacyToUtf8(std::string_view bytes) { return std::string(bytes); }
static std::string &codePage()
{
    static std::string name = "GB18030";
    return name;
}
void setLegacyCodePage(const std::string &iconvName) { codePage() = iconvName; }
const std::string &legacyCodePage() { return codePage(); }
int parseIntOr(std::string_view, int fallback) { return fallback; }
std::vector<std::string> splitCommaText(std::string_view) { return {}; }
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

} // namespace hwt::profile
