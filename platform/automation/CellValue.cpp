// CellValue.cpp — value-to-cell conversion (see CellValue.hpp).
#include "CellValue.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hwt::automation::sheet {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 sequence starting at s[i], or 0 when it is broken.
size_t sequenceLength(std::string_view s, size_t i) {
    // Finds the length from the lead byte, checks the continuation bytes, and rejects overlong
    // forms (a value below the minimum for its length, such as C0 80 for U+0000), values past
    // U+10FFFF, surrogates D800 to DFFF and a sequence cut off by the end of the text.
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t min;
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size())
        return 0;
    // 0x7F >> len keeps the payload bits of the lead byte: five for a 2-byte, four for a 3-byte
    // and three for a 4-byte sequence.
    uint32_t cp = b & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

std::string cleanText(std::string_view text) {
    // Nearly all text is clean: runs of good sequences are copied whole.
    std::string out;
    out.reserve(text.size());
    size_t run = 0, i = 0;
    while (i < text.size()) {
        // ASCII bytes other than NUL are taken at once without decoding.
        const size_t len = static_cast<unsigned char>(text[i]) < 0x80 && text[i] != '\0' ? 1 : sequenceLength(text, i);
        if (len != 0 && text[i] != '\0') {
            i += len;
            continue;
        }
        // At a bad byte or a NUL the pending good run is flushed. A broken byte becomes U+FFFD (EF
        // BF BD) while a NUL is dropped, so "A\0B" gives "AB". Scanning resumes at the next byte,
        // so each stray byte of a broken sequence gets its own replacement.
        out.append(text.substr(run, i - run));
        if (len == 0)
            out += "\xEF\xBF\xBD";
        ++i;
        run = i;
    }
    out.append(text.substr(run));
    return out;
}

// After the spaces are trimmed, accepts only an optional sign, digits with an optional fraction,
// and an optional exponent that has digits: ".5" and "5." pass, while ".", "-", "1e" and "1,000"
// do not.
std::optional<double> parseNumericText(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // strtod needs a terminated string and the view is not one, so the text is copied first.
    const std::string copy(text);
    const double value = std::strtod(copy.c_str(), nullptr);
    // Past the range of a double the spreadsheet keeps the text as typed.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string generalNumberText(double number) {
    char buf[40];
    // %.10G keeps ten significant digits and drops trailing zeros: 1234567890123 gives
    // "1.23456789E+12" and 0.5 gives "0.5".
    std::snprintf(buf, sizeof buf, "%.10G", number);
    std::string s = buf;
    const size_t e = s.find('E');
    if (e != std::string::npos) {
        // "1.5E+020" style exponents are shown with two digits at least.
        std::string mantissa = s.substr(0, e), exponent = s.substr(e + 2);
        while (exponent.size() > 2 && exponent.front() == '0')
            exponent.erase(exponent.begin());
        // s[e + 1] is the exponent's sign, and the exponent keeps at least two digits, so
        // "1.5E+020" becomes "1.5E+20".
        s = mantissa + "E" + s[e + 1] + exponent;
    }
    return s;
}

// Returns nullopt when the value leaves the cell empty. With textFormat every accepted value is
// stored as text; otherwise booleans and numbers keep their kind, and strings that parse as
// numbers become numbers.
std::optional<CellContent> cellFromValue(const Variant &value, bool textFormat) {
    CellContent cell;
    switch (value.type()) {
    case HWT_VT_EMPTY:
    case HWT_VT_NULL:
        return std::nullopt;
    case HWT_VT_BOOL:
        if (textFormat) {
            cell.text = value.toBool() ? "TRUE" : "FALSE";
            return cell;
        }
        cell.kind = CellKind::Boolean;
        cell.boolean = value.toBool();
        return cell;
    case HWT_VT_I4:
    case HWT_VT_I8:
    case HWT_VT_R8:
        if (textFormat) {
            // Integer types take the variant's own text; only doubles go through
            // generalNumberText.
            cell.text = value.type() == HWT_VT_R8 ? generalNumberText(value.toDouble()) : value.toText();
            return cell;
        }
        cell.kind = CellKind::Number;
        cell.number = value.toDouble();
        return cell;
    case HWT_VT_STR:
        break;
    default:
        throw VariantError(std::string("a value of type ") + value.typeName() + " cannot be put into a cell");
    }
    std::string_view text = value.textView();
    // A leading apostrophe forces text and is not stored. It is tested before the empty check, so
    // "'" alone gives a cell with empty text rather than no cell.
    if (!text.empty() && text.front() == '\'') {
        cell.text = cleanText(text.substr(1));
        return cell;
    }
    if (text.empty())
        return std::nullopt;
    if (textFormat) {
        cell.text = cleanText(text);
        return cell;
    }
    // " 42 " becomes the number 42, while "1e400" overflows a double and stays text.
    if (auto number = parseNumericText(text)) {
        cell.kind = CellKind::Number;
        cell.number = *number;
        return cell;
    }
    cell.text = cleanText(text);
    return cell;
}

} // namespace hwt::automation::sheet
