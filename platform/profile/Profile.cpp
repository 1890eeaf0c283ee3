// Profile.cpp — INI files read the way the suite's existing installations
// expect them to be read.
//
// A file is decoded to UTF-8 once, split into lines and kept as a flat list
// of (section, key, value) entries in file order with the names folded to
// lower case; a lookup takes the first matching entry, so the first
// occurrence of a key wins even when a section appears twice. Language files
// hold a few hundred keys and are opened anew for every lookup, so a linear
// scan is cheaper than building an index that would be used once.
//
// Text encodings: installations hold UTF-8 files written by newer tools,
// UTF-16 files written by the platform's own profile functions (always with
// a byte-order mark), and older files in the Chinese code page of the
// machine that wrote them. A file without a BOM whose bytes are not valid
// UTF-8 is taken to be in that legacy code page.
#include "hwt/Profile.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <mutex>
#include <stdexcept>

namespace hwt::profile {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF
// included, so that a legacy file is never mistaken for UTF-8 by accident).
size_t utf8SequenceLength(std::string_view s, size_t i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

bool isValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Keeps the valid sequences and replaces each stray byte with U+FFFD.
std::string sanitizeUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            out += kReplacement;
            i++;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) -> uint32_t {
        auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (uint32_t(b0) << 8 | b1) : (uint32_t(b1) << 8 | b0);
    };
    // An odd last byte is half a character that was never finished: dropped.
    size_t end = bytes.size() & ~size_t(1);
    for (size_t i = 0; i < end; i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 2 < end) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) out += kReplacement;
        else appendUtf8(out, u);
    }
    return out;
}

// The code page name and its lock. Set once at start-up in practice; the
// lock only keeps a late change from tearing a name another thread reads.
std::mutex g_codePageLock;

std::string &codePageName()
{
    static std::string name = [] {
        // A site whose files were written in another code page (Big5, say)
        // names it here without a rebuild.
        const char *env = std::getenv("HWT_LEGACY_CODEPAGE");
        if (env && *env) {
            iconv_t cd = iconv_open("UTF-8", env);
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(cd);
                return std::string(env);
            }
        }
        return std::string("GB18030");
    }();
    return name;
}

std::string currentCodePage()
{
    std::lock_guard<std::mutex> guard(g_codePageLock);
    return codePageName();
}

// Converts with iconv; a byte sequence the source encoding cannot read, or
// a character the target lacks, becomes `replacement` and the conversion
// goes on after it. `skip` tells how many input bytes to step over then.
std::string convert(std::string_view in, const char *to, const char *from, std::string_view replacement,
                    size_t (*skip)(std::string_view, size_t))
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("the text encoding \"") + from + "\" or \"" + to + "\" is not known to this system");
    std::string out;
    char buf[4096];
    size_t pos = 0;
    while (pos < in.size()) {
        char *src = const_cast<char *>(in.data() + pos);
        size_t srcLeft = in.size() - pos;
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        int err = errno;
        out.append(buf, static_cast<size_t>(dst - buf));
        pos = in.size() - srcLeft;
        if (rc != static_cast<size_t>(-1)) break;
        if (err == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): replace and resume.
        out += replacement;
        pos += skip(in, pos);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state the target encoding keeps.
    char *dst = buf;
    size_t dstLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, static_cast<size_t>(dst - buf));
    iconv_close(cd);
    return out;
}

size_t skipOneByte(std::string_view, size_t) { return 1; }

size_t skipOneUtf8Char(std::string_view s, size_t i)
{
    size_t n = utf8SequenceLength(s, i);
    return n ? n : 1;
}

bool equalsFolded(std::string_view a, std::string_view folded)
{
    if (a.size() != folded.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != folded[i]) return false;
    }
    return true;
}

// Names match without regard to letter case; the names of these files are
// ASCII, so ASCII folding is all that is needed.
std::string fold(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Cuts UTF-8 text after `maxChars` characters, never inside one.
std::string_view cutChars(std::string_view s, size_t maxChars)
{
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return s.substr(0, i);
        chars++;
    }
    return s;
}

// The value as a lookup returns it: blanks dropped, then one pair of
// matching quotes, then the length cut. So a long quoted value keeps the
// first 2047 characters inside its quotes.
std::string finishValue(std::string_view raw)
{
    std::string_view v = trimBlanks(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(cutChars(v, kMaxValueChars));
}

} // namespace

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

std::string decodeToUtf8(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return sanitizeUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return utf16ToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return utf16ToUtf8(bytes.substr(2), true);
    if (isValidUtf8(bytes)) return std::string(bytes);
    return convert(bytes, "UTF-8", currentCodePage().c_str(), kReplacement, skipOneByte);
}

std::string utf8ToLegacy(std::string_view utf8)
{
    return convert(utf8, currentCodePage().c_str(), "UTF-8", "?", skipOneUtf8Char);
}

std::string legacyToUtf8(std::string_view bytes)
{
    return convert(bytes, "UTF-8", currentCodePage().c_str(), "?", skipOneByte);
}

void setLegacyCodePage(const std::string &iconvName)
{
    iconv_t cd = iconv_open("UTF-8", iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::invalid_argument("the code page \"" + iconvName + "\" is not known to this system's iconv");
    iconv_close(cd);
    std::lock_guard<std::mutex> guard(g_codePageLock);
    codePageName() = iconvName;
}

const std::string &legacyCodePage()
{
    std::lock_guard<std::mutex> guard(g_codePageLock);
    return codePageName();
}

ProfileFile ProfileFile::open(const std::string &path)
{
    // Whatever cannot be read as a file (nothing there, a folder, no right
    // to read it) reads as a missing file: its values take their defaults.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    std::string bytes;
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return {};
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return {};
    } catch (const std::exception &) {
        return {};
    }
    return fromBytes(bytes);
}

ProfileFile ProfileFile::fromBytes(std::string_view bytes)
{
    ProfileFile file;
    file.exists_ = true;
    const std::string text = decodeToUtf8(bytes);
    std::string_view rest = text;
    std::string section;
    bool inSection = false;
    while (!rest.empty()) {
        // CRLF, LF and a lone CR all end a line.
        size_t eol = rest.find_first_of("\r\n");
        std::string_view line = trimBlanks(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos) continue;
            section = fold(trimBlanks(line.substr(1, close - 1)));
            inSection = true;
            continue;
        }
        size_t eq = line.find('=');
        // Pairs before the first section belong to none and cannot be read.
        if (!inSection || eq == std::string_view::npos) continue;
        file.entries_.push_back(Entry{section, fold(trimBlanks(line.substr(0, eq))), finishValue(line.substr(eq + 1))});
    }
    return file;
}

std::optional<std::string> ProfileFile::value(std::string_view section, std::string_view key) const
{
    const std::string_view s = trimBlanks(section), k = trimBlanks(key);
    for (const Entry &e : entries_)
        if (equalsFolded(k, e.key) && equalsFolded(s, e.section)) return e.value;
    return std::nullopt;
}

std::string ProfileFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    auto v = value(section, key);
    return v ? *v : std::string(defaultValue);
}

int ProfileFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    auto v = value(section, key);
    return v ? parseIntOr(*v, defaultValue) : defaultValue;
}

int parseIntOr(std::string_view text, int fallback)
{
    std::string_view t = trimBlanks(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    }
    if (t.empty()) return fallback;
    int64_t value = 0;
    for (char c : t) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return fallback;
        value = value * base + digit;
        // A number too large for an int is not a number this reader knows.
        if (value > int64_t(INT32_MAX) + 1) return fallback;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return fallback;
    return static_cast<int>(value);
}

std::vector<std::string> splitCommaText(std::string_view text)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::vector<std::string> items;
    size_t i = 0, n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) i++;
    };
    skipBlanks();
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            // Runs to the matching quote; a doubled quote stands for one. An
            // unclosed quote takes the rest of the text.
            i++;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                item += text[i++];
            }
        } else {
            size_t start = i;
            while (i < n && !isBlank(text[i]) && text[i] != ',') i++;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && text[i] == ',') {
            i++;
            skipBlanks();
            // A comma with nothing but blanks after it ends on an empty item.
            if (i == n) items.emplace_back();
        }
    }
    return items;
}

} // namespace hwt::profile
