// Profile.hpp — INI profile files read with the rules the suite's files were
// written for, and the comma-text splitter of its item lists.
//
// Rules of a lookup: section and key names match without regard to letter
// case; blanks around a value are dropped; a value that begins and ends with
// the same quotation mark (single or double) loses that one pair; a value is
// cut after 2047 characters; a missing file, section or key reads as absent.
// Files may be UTF-8 (with or without BOM), UTF-16 LE/BE with BOM, or, when
// their bytes are not valid UTF-8, a legacy code page (GB18030 unless
// setLegacyCodePage says otherwise). Values come back as UTF-8.
// The default legacy code page can also be named by the environment variable
// HWT_LEGACY_CODEPAGE (any name iconv knows, e.g. "BIG5"), for sites whose
// files were written on machines set to another code page.
//
// Lines end with CRLF, LF or a lone CR. The first occurrence of a key wins,
// also when its section is named twice; a line without an equals sign, and a
// pair before the first section, are no keys.
//
// A ProfileFile is read once when opened and then answers lookups from
// memory; opening a missing file gives an empty profile, not an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hwt::profile {

constexpr size_t kMaxValueChars = 2047;

class ProfileFile {
public:
    ProfileFile() = default;
    static ProfileFile open(const std::string &path);
    static ProfileFile fromBytes(std::string_view bytes);

    bool exists() const noexcept { return exists_; }
    // The value of `key` in `section` with the rules above, or nullopt.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Like GetPrivateProfileString: the default when absent.
    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Like GetPrivateProfileInt... as the suite reads "ServerPort": the text
    // converted by parseIntOr, the default when absent.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;

private:
    struct Entry { std::string section, key, value; };
    std::vector<Entry> entries_;
    bool exists_ = false;
};

// Decodes file bytes to UTF-8 by the encoding rules above.
std::string decodeToUtf8(std::string_view bytes);
// Converts UTF-8 text to and from the legacy code page (for short strings of
// the date picker). Characters the code page lacks become '?'.
std::string utf8ToLegacy(std::string_view utf8);
std::string legacyToUtf8(std::string_view bytes);
void setLegacyCodePage(const std::string &iconvName);
const std::string &legacyCodePage();

// Decimal with an optional sign, or hexadecimal after "0x", "0X" or "$";
// anything else gives `fallback`. ("0xD3" -> 211, "80a" -> fallback.)
int parseIntOr(std::string_view text, int fallback);

// Splits a comma text into items: commas separate items, and so do blanks
// and control characters, which are dropped around items; two commas in a
// row or a trailing comma give an empty item; an item that begins with a
// double quote runs to the matching quote, a doubled quote inside standing
// for one.
std::vector<std::string> splitCommaText(std::string_view text);

// Leading and trailing characters at or below the blank (U+0000..U+0020).
std::string_view trimBlanks(std::string_view s);

} // namespace hwt::profile
