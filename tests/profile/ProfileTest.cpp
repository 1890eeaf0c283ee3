// Reading profile files: the lookup rules, the encodings the installations
// hold, the numbers of the client settings file, and the file system cases.
#include "hwt/Profile.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace hwt::profile;
namespace fs = std::filesystem;

namespace {

// expected is nullopt when the key must be absent, and an empty string when the key is present
// with nothing after its equals sign.
struct LookupCase {
    const char *why;
    std::string file;
    const char *section;
    const char *key;
    std::optional<std::string> expected;
};

// The first message section ends its lines in CRLF, and the lines after it end in LF. The message
// section opens twice and Dup appears three times, so the cases can tell which occurrence a lookup
// takes.
const std::string kBasic =
    "[message]\r\n"
    "ID0018=Done\r\n"
    "  Spaced  =   padded value   \r\n"
    "Double=\"  quoted  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "OnlyOne=\"\r\n"
    "TwoPairs=\"\"a\"\"\r\n"
    "Empty=\r\n"
    "Equals=a=b\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "NoEquals\r\n"
    "[FormCharset]\n"
    "frmMain=Roster\n"
    "Dup=other section\n"
    "[message]\n"
    "Dup=third\n"
    "Later=from the second message section\n"
    "[ spaced section ]\n"
    "k=v\n";

const LookupCase kLookups[] = {
    {"plain value", kBasic, "message", "ID0018", "Done"},
    {"section and key ignore case", kBasic, "MESSAGE", "id0018", "Done"},
    {"blanks around key and value dropped", kBasic, "message", "spaced", "padded value"},
    {"double quotes dropped, blanks inside kept", kBasic, "message", "Double", "  quoted  "},
    {"single quotes dropped", kBasic, "message", "Single", "x"},
    {"unmatched quotes stay", kBasic, "message", "Mixed", "\"x'"},
    {"a lone quote stays", kBasic, "message", "OnlyOne", "\""},
    {"only one pair is dropped", kBasic, "message", "TwoPairs", "\"a\""},
    {"empty value is present, not absent", kBasic, "message", "Empty", ""},
    {"the value runs past further equals signs", kBasic, "message", "Equals", "a=b"},
    {"first occurrence wins, whatever the case", kBasic, "message", "DUP", "first"},
    {"sections keep their own keys", kBasic, "formcharset", "dup", "other section"},
    {"LF lines read like CRLF lines", kBasic, "FormCharSet", "frmMain", "Roster"},
    {"a section named twice is read as one", kBasic, "message", "Later", "from the second message section"},
    {"blanks inside the brackets dropped", kBasic, "spaced section", "k", "v"},
    {"a line without an equals sign is no key", kBasic, "message", "NoEquals", std::nullopt},
    {"missing key", kBasic, "message", "ID9999", std::nullopt},
    {"missing section", kBasic, "font", "Size", std::nullopt},
    {"pairs before any section belong to none", "k=v\n[s]\n", "", "k", std::nullopt},
    {"a lone CR ends a line", "[s]\rk=v\rj=w", "s", "j", "w"},
    {"no line end after the last line", "[s]\nk=last", "s", "k", "last"},
    {"tabs count as blanks", "[s]\n\tk\t=\tv\t\n", "s", "k", "v"},
};

TEST(ProfileLookup, FollowsTheProfileRules)
{
    for (const LookupCase &c : kLookups) {
        SCOPED_TRACE(c.why);
        // fromBytes parses a buffer in memory, so these cases need no files on disk.
        ProfileFile f = ProfileFile::fromBytes(c.file);
        EXPECT_EQ(f.value(c.section, c.key), c.expected);
    }
}

TEST(ProfileLookup, ValuesAreCutAfter2047Characters)
{
    // Characters, not bytes: a CJK character is three bytes of UTF-8 and the
    // cut must neither count bytes nor split one.
    const std::string cjk = "\xE4\xB8\xAD"; // 中
    std::string longAscii(3000, 'a');
    std::string longCjk;
    // 3000 CJK characters are 9000 bytes; keeping 2047 of them keeps 2047 × 3 = 6141 bytes, the
    // substr expected below.
    for (int i = 0; i < 3000; i++) longCjk += cjk;

    struct Case { const char *why; std::string value; std::string expected; } cases[] = {
        {"3000 ASCII characters", longAscii, std::string(2047, 'a')},
        {"3000 CJK characters", longCjk, longCjk.substr(0, 2047 * 3)},
        {"2047 characters stay whole", std::string(2047, 'b'), std::string(2047, 'b')},
        {"2048 lose the last", std::string(2048, 'c'), std::string(2047, 'c')},
        // The quotes go first, so the 2047 characters are all inside them.
        {"a long quoted value", "\"" + longAscii + "\"", std::string(2047, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ProfileFile f = ProfileFile::fromBytes("[message]\r\nlong=" + c.value + "\r\nnext=after\r\n");
        EXPECT_EQ(f.value("message", "long"), c.expected);
        // Shows that reading the long value stopped at its own line end.
        EXPECT_EQ(f.value("message", "next"), "after"); // the long line did not swallow the next
    }
}

TEST(ProfileLookup, DefaultsApplyOnlyWhenAbsent)
{
    ProfileFile f = ProfileFile::fromBytes("[ServerInformation]\nComputerName=\nServerGUID={X}\n");
    EXPECT_EQ(f.readString("ServerInformation", "ComputerName", "127.0.0.1"), "");
    EXPECT_EQ(f.readString("ServerInformation", "ServerGUID", ""), "{X}");
    // Only a missing key falls back to the default.
    EXPECT_EQ(f.readString("ServerInformation", "Missing", "dflt"), "dflt");
}

// ---- encodings -------------------------------------------------------------

std::string utf16(const std::u16string &text, bool bigEndian, bool bom = true)
{
    // The BOM is optional so that BOM-less UTF-16 can be built; FF FE marks little endian and FE
    // FF big endian.
    std::string out;
    if (bom) out += bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // Each 16-bit unit becomes two bytes in the chosen order; a character outside the BMP is
        // already two units in a u16string, so a surrogate pair needs no special handling here.
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST(ProfileEncoding, ReadsEveryEncodingOfTheInstallations)
{
    // 中文 and, for the surrogate pair, U+20BB7 𠮷.
    const std::string zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";
    // The surrogate pair in body16 checks that UTF-16 decoding joins its two units into a single
    // four-byte UTF-8 character.
    const std::u16string body16 = u"[Message]\r\nID0018=\u4E2D\u6587 \U00020BB7\r\n";
    const std::string expected = zhongwen + " \xF0\xA0\xAE\xB7";

    struct Case { const char *why; std::string bytes; std::string expected; } cases[] = {
        {"UTF-8 without BOM", "[Message]\r\nID0018=" + expected + "\r\n", expected},
        {"UTF-8 with BOM", "\xEF\xBB\xBF[Message]\r\nID0018=" + expected + "\r\n", expected},
        {"UTF-16 LE with BOM", utf16(body16, false), expected},
        {"UTF-16 BE with BOM", utf16(body16, true), expected},
        // GB18030 (and GBK) bytes of 中文: not valid UTF-8, so the legacy code page reads them.
        {"legacy code page", "[Message]\r\nID0018=\xD6\xD0\xCE\xC4\r\n", zhongwen},
    };
    // Every lookup asks for message while the bytes say Message, so case folding is checked under
    // each encoding too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ProfileFile::fromBytes(c.bytes).value("message", "ID0018"), c.expected);
    }
}

TEST(ProfileEncoding, DamagedTextIsReplacedNotDropped)
{
    // An unpaired surrogate and a stray byte after a UTF-8 BOM each become
    // U+FFFD; the text around them survives.
    const std::string fffd = "\xEF\xBF\xBD";
    // D800 is a high surrogate followed by 'b' rather than by a low surrogate, so it is unpaired.
    EXPECT_EQ(decodeToUtf8(utf16(u"a\xD800" u"b", false)), "a" + fffd + "b");
    EXPECT_EQ(decodeToUtf8("\xEF\xBB\xBF" "a\xFF" "b"), "a" + fffd + "b");
    // An odd trailing byte of UTF-16 is half a character: dropped.
    EXPECT_EQ(decodeToUtf8(utf16(u"ab", false) + "x"), "ab");
}

TEST(ProfileEncoding, AnyBytesGiveWellFormedUtf8Values)
{
    // Damaged and truncated files: whatever the bytes, every value comes back
    // as well-formed UTF-8 of at most 2047 characters, never cut inside a
    // character. Random INI fragments and random bytes, from a fixed seed.
    const char *fragments[] = {"[s]", "\r\n", "\n", "k=", "=", "\"", "'", " ", "\xEF\xBB\xBF", "\xFF\xFE",
                               "\xFE\xFF", "\xE4\xB8", "\xAD", "\xD6\xD0", "\x81\x30", "\x00"};
    // The fixed seed makes each of the 3000 rounds repeatable, so a failure reported with its
    // round number can be replayed.
    uint32_t seed = 12345;
    // The comma operator stores the new seed, then yields bits 16 to 30 of it, a number from 0 to
    // 32767.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    auto wellFormed = [](const std::string &v) {
        size_t chars = 0;
        for (size_t i = 0; i < v.size(); chars++) {
            auto c = static_cast<unsigned char>(v[i]);
            // The lead byte gives the length: below 0x80 one byte, 0xF0 and up four, 0xE0 and up
            // three, 0xC2 and up two. A continuation byte, or 0xC0 or 0xC1 as a lead, gives 0 and
            // fails.
            size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // A character that runs past the end means the value was cut inside it.
            if (n == 0 || i + n > v.size()) return false;
            for (size_t k = 1; k < n; k++)
                if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return false;
            i += n;
        }
        // chars counts characters, not bytes, against the same limit the reader applies.
        return chars <= kMaxValueChars;
    };
    for (int round = 0; round < 3000; round++) {
        // Every third round starts with a UTF-16 little-endian BOM, so the UTF-16 path gets
        // damaged input as well as the UTF-8 and legacy paths.
        std::string bytes = round % 3 == 0 ? "\xFF\xFE" : "";
        // Each round joins 0 to 39 parts, and each part is a fragment or a random byte with equal
        // odds.
        int parts = static_cast<int>(next() % 40);
        for (int p = 0; p < parts; p++) {
            if (next() % 2) bytes += fragments[next() % std::size(fragments)];
            else bytes += static_cast<char>(next() & 0xFF);
        }
        if (round % 50 == 0) bytes += "[s]\nk=" + std::string(4200, '\xD6'); // 2100 legacy characters, past the cut
        ProfileFile f = ProfileFile::fromBytes(bytes);
        // The empty section and empty key are checked as well, since random bytes can form "[]" or
        // a line starting with "="; absent values are skipped.
        for (const char *section : {"s", ""})
            for (const char *key : {"k", ""})
                if (auto v = f.value(section, key)) {
                    // ASSERT stops the test at the first bad value and reports the round to
                    // replay.
                    ASSERT_TRUE(wellFormed(*v)) << "round " << round;
                }
    }
}

TEST(ProfileEncoding, LegacyCodePageIsSettable)
{
    const std::string zhongwen = "\xE4\xB8\xAD\xE6\x96\x87";
    // The code page is shared by every caller, so it is saved here and restored at the end; the
    // checks in between use EXPECT, which does not leave the test, so the restore still runs after
    // a failed check.
    const std::string saved = legacyCodePage();
    EXPECT_EQ(saved, "GB18030");
    EXPECT_EQ(utf8ToLegacy(zhongwen), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(legacyToUtf8("\xD6\xD0\xCE\xC4"), zhongwen);
    // Characters GB18030 has that plain ASCII text never needs: round trip.
    EXPECT_EQ(legacyToUtf8(utf8ToLegacy("19990101")), "19990101");

    setLegacyCodePage("BIG5");
    // Bytes that have no BOM and are not valid UTF-8 are read in whichever code page is current.
    EXPECT_EQ(ProfileFile::fromBytes("[s]\nk=\xA4\xA4\xA4\xE5\n").value("s", "k"), zhongwen);
    EXPECT_EQ(utf8ToLegacy(zhongwen), "\xA4\xA4\xA4\xE5");
    // Big5 has no Hangul: the character the code page lacks becomes '?'.
    EXPECT_EQ(utf8ToLegacy("1\xED\x95\x9C" "2"), "1?2");
    // A byte the code page cannot decode also becomes '?', so only that one character is lost.
    EXPECT_EQ(legacyToUtf8("1\xFF" "2"), "1?2");

    EXPECT_THROW(setLegacyCodePage("NO-SUCH-CODEPAGE"), std::invalid_argument);
    EXPECT_EQ(legacyCodePage(), "BIG5"); // a refused name changes nothing
    setLegacyCodePage(saved);
}

// ---- numbers -----------------------------------------------------------------

TEST(ProfileNumbers, ParseIntOrReadsDecimalAndHexadecimal)
{
    // An optional sign comes first, then a decimal number or a hexadecimal one after 0x, 0X or $,
    // with blanks allowed around it; "-$10" is -16. Anything else, or a value outside 32-bit int,
    // gives the default -7. The minimum is written -2147483647 - 1 because 2147483648 on its own
    // does not fit in an int.
    struct Case { const char *text; int expected; } cases[] = {
        {"0xD3", 211}, {"0XD3", 211}, {"$D3", 211}, {"$d3", 211},
        {"8080", 8080}, {"+8080", 8080}, {"-1", -1}, {"0", 0}, {" 42 ", 42},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"-$10", -16},
        // Everything else is no number: the caller's default.
        {"80a", -7}, {"", -7}, {"+", -7}, {"0x", -7}, {"$", -7}, {"x10", -7},
        {"8 0", -7}, {"1.5", -7}, {"0xG", -7}, {"2147483648", -7}, {"0x1FFFFFFFF", -7},
        {"--1", -7}, {"\xEF\xBC\x91", -7} /* fullwidth 1 */,
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIntOr(c.text, -7), c.expected);
    }
}

TEST(ProfileNumbers, ServerPortFromTheClientSettingsFile)
{
    struct Case { const char *line; int expected; } cases[] = {
        {"ServerPort=0xD3", 211}, {"ServerPort=$D3", 211}, {"ServerPort=8080", 8080},
        {"ServerPort=80a", 211}, {"ServerPort=", 211}, {"ServerPort=\"8080\"", 8080},
        {"serverport = 9000 ", 9000}, {"OtherKey=1", 211},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ProfileFile f = ProfileFile::fromBytes(std::string("[ServerInformation]\r\n") + c.line + "\r\n");
        // Section and key match in any case, and quotes are dropped before parsing, so a quoted
        // "8080" reads as 8080; an empty value, a non-numeric value and a missing key all give the
        // default 211.
        EXPECT_EQ(f.readInteger("SERVERINFORMATION", "ServerPort", 211), c.expected);
    }
}

// ---- files -----------------------------------------------------------------

class ProfileFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX with a unique name and creates the folder; on failure it
        // returns nullptr and the ASSERT stops SetUp.
        char tmpl[] = "/tmp/hwt-profile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    // Removes the folder along with everything the test wrote into it.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ProfileFiles, MissingFileReadsAsAbsent)
{
    // Neither the file nor its c_dsbin folder exists.
    ProfileFile f = ProfileFile::open((dir_ / "c_dsbin" / "HWTClient.Ini").string());
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.value("ServerInformation", "ComputerName"), std::nullopt);
    EXPECT_EQ(f.readString("ServerInformation", "ComputerName", "127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(f.readInteger("ServerInformation", "ServerPort", 211), 211);
    // A folder where the file should be is no file either.
    EXPECT_FALSE(ProfileFile::open(dir_.string()).exists());
}

TEST_F(ProfileFiles, OpensFileFromDisk)
{
    const fs::path path = dir_ / "Language.ini";
    // The temporary stream is destroyed at the end of this statement, closing the file, so the
    // bytes are on disk before open reads them.
    std::ofstream(path, std::ios::binary) << utf16(u"[message]\r\nID0025=\u5B8C\u6210\r\n", false);
    ProfileFile f = ProfileFile::open(path.string());
    EXPECT_TRUE(f.exists());
    // The file says [message] and the lookup says Message, so case folding also holds for a UTF-16
    // file read from disk.
    EXPECT_EQ(f.value("Message", "ID0025"), "\xE5\xAE\x8C\xE6\x88\x90");

    // A zero-byte file exists, but it holds no keys.
    std::ofstream(dir_ / "empty.ini", std::ios::binary).flush();
    ProfileFile empty = ProfileFile::open((dir_ / "empty.ini").string());
    EXPECT_TRUE(empty.exists());
    EXPECT_EQ(empty.value("message", "ID0025"), std::nullopt);
}

} // namespace
