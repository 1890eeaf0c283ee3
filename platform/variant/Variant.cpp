// Variant.cpp — conversions of the owning variant class.
#include "hwt/Variant.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <limits>
#include <new>

namespace hwt {
namespace {

// Reports any nonzero result of the hwt_var_* setters and of the copy as std::bad_alloc, so a
// failed allocation never leaves a half-built Variant unnoticed.
void check(int rc)
{
    if (rc != 0) throw std::bad_alloc();
}

// Strips bytes at or below the space character from both ends, control characters included: "
// \t42\n" becomes "42". Comparing as unsigned char keeps bytes of 0x80 and above (UTF-8 text) from
// counting as blanks.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Shortest text that reads back as the same double.
std::string doubleText(double d)
{
    char buf[64];
    // With no format argument, to_chars writes the shortest text that reads back as the same
    // double, so 0.1 gives "0.1" and not "0.10000000000000001"; 64 bytes is more than that form
    // ever needs.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Accepts trimmed text made of an optional sign followed by decimal digits only. The sign is
// removed first because from_chars into an unsigned type takes no sign. "+7", " -3 " and
// "-9223372036854775808" pass; "", "-", "12x" and "9223372036854775808" fail.
bool parseInteger(std::string_view text, int64_t &out)
{
    text = trimBlanks(text);
    if (text.empty()) return false;
    bool neg = false;
    if (text.front() == '+' || text.front() == '-') {
        neg = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "1 2" and "0x10" are rejected (for "0x10", from_chars
    // stops after the "0").
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    if (!neg && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    if (neg && value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
    // For a negative value, 0 - value wraps modulo 2^64: 5 becomes 2^64-5, which converts to -5. A
    // magnitude of max+1 converts to INT64_MIN without any signed overflow.
    out = neg ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    return true;
}

} // namespace

// The destination is initialised first so that hwt_var_copy receives a valid value to overwrite.
Variant::Variant(const Variant &other) { hwt_var_init(&v_); check(hwt_var_copy(&v_, &other.v_)); }

Variant &Variant::operator=(const Variant &other)
{
    if (this != &other) check(hwt_var_copy(&v_, &other.v_));
    return *this;
}

Variant::Variant(std::string_view text)
{
    hwt_var_init(&v_);
    check(hwt_var_set_text(&v_, text.data(), text.size()));
}

// Null is a separate state from the default empty variant: typeName reports "null", and toText and
// toInt64 throw for it.
Variant Variant::null()
{
    Variant v;
    hwt_var_set_null(&v.v_);
    return v;
}

Variant Variant::bytes(const void *data, size_t len)
{
    Variant v;
    check(hwt_var_set_bytes(&v.v_, data, len));
    return v;
}

Variant Variant::array(uint32_t count, int32_t lbound)
{
    Variant v;
    check(hwt_var_set_array(&v.v_, lbound, count));
    return v;
}

Variant Variant::arrayOf(std::initializer_list<Variant> items)
{
    return arrayOf(std::vector<Variant>(items));
}

Variant Variant::arrayOf(std::vector<Variant> items)
{
    // Builds an array of empty elements with indices 0..n-1, then move-assigns each item into
    // place through the element reference that at() returns.
    Variant v = array(static_cast<uint32_t>(items.size()));
    for (size_t i = 0; i < items.size(); i++) v.at(static_cast<int32_t>(i)) = std::move(items[i]);
    return v;
}

Variant Variant::adopt(HwtVariant *raw) noexcept
{
    // The payload of raw is moved into a fresh Variant, so the caller no longer owns it.
    Variant v;
    hwt_var_move(&v.v_, raw);
    return v;
}

const char *Variant::typeName() const noexcept
{
    switch (v_.vt) {
    case HWT_VT_EMPTY: return "empty";
    case HWT_VT_NULL: return "null";
    case HWT_VT_I4: return "32-bit integer";
    case HWT_VT_I8: return "64-bit integer";
    case HWT_VT_R8: return "floating-point number";
    case HWT_VT_STR: return "text";
    case HWT_VT_BOOL: return "truth value";
    case HWT_VT_ARRAY: return "array";
    case HWT_VT_BYTES: return "byte array";
    default: return "unknown";
    }
}

std::string Variant::toText() const
{
    // A truth value reads as "True" or "False" and an empty variant reads as ""; null, arrays and
    // byte arrays throw.
    switch (v_.vt) {
    case HWT_VT_EMPTY: return {};
    case HWT_VT_STR: return std::string(v_.u.str->data, v_.u.str->len);
    case HWT_VT_I4: return std::to_string(v_.u.i4);
    case HWT_VT_I8: return std::to_string(v_.u.i8);
    case HWT_VT_R8: return doubleText(v_.u.r8);
    case HWT_VT_BOOL: return v_.u.boolean ? "True" : "False";
    default: throw VariantError(std::string("a value of type ") + typeName() + " cannot be read as text");
    }
}

int64_t Variant::toInt64() const
{
    int64_t out = 0;
    switch (v_.vt) {
    case HWT_VT_EMPTY: return 0;
    case HWT_VT_I4: return v_.u.i4;
    case HWT_VT_I8: return v_.u.i8;
    // True reads as -1, not 1.
    case HWT_VT_BOOL: return v_.u.boolean ? -1 : 0;
    case HWT_VT_R8:
        // nearbyint rounds in the current rounding mode; under the default mode 2.5 gives 2 and
        // 3.5 gives 4. The 9.2e18 bound keeps the cast below INT64_MAX (about 9.22e18). NaN and
        // infinities fall through to the type error.
        if (std::isfinite(v_.u.r8) && std::fabs(v_.u.r8) < 9.2e18) return static_cast<int64_t>(std::nearbyint(v_.u.r8));
        break;
    case HWT_VT_STR:
        if (parseInteger(std::string_view(v_.u.str->data, v_.u.str->len), out)) return out;
        throw VariantError("the text \"" + toText() + "\" cannot be read as an integer");
    default: break;
    }
    throw VariantError(std::string("a value of type ") + typeName() + " cannot be read as an integer");
}

int32_t Variant::toInt32() const
{
    // Reads through toInt64, so text and doubles get the same parsing, and then narrows:
    // 3000000000 throws here instead of wrapping.
    int64_t v = toInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw VariantError("the value " + std::to_string(v) + " does not fit a 32-bit integer");
    return static_cast<int32_t>(v);
}

double Variant::toDouble() const
{
    switch (v_.vt) {
    case HWT_VT_EMPTY: return 0;
    case HWT_VT_R8: return v_.u.r8;
    case HWT_VT_I4: return v_.u.i4;
    case HWT_VT_I8: return static_cast<double>(v_.u.i8);
    case HWT_VT_BOOL: return v_.u.boolean ? -1 : 0;
    case HWT_VT_STR: {
        std::string_view t = trimBlanks(textView());
        double d = 0;
        // from_chars accepts forms such as "1e3", "inf" and "nan" but no leading '+'. Empty text
        // and trailing characters are rejected.
        auto r = std::from_chars(t.data(), t.data() + t.size(), d);
        if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return d;
        throw VariantError("the text \"" + toText() + "\" cannot be read as a number");
    }
    default: throw VariantError(std::string("a value of type ") + typeName() + " cannot be read as a number");
    }
}

bool Variant::toBool() const
{
    switch (v_.vt) {
    case HWT_VT_EMPTY: return false;
    case HWT_VT_BOOL: return v_.u.boolean != 0;
    case HWT_VT_I4: return v_.u.i4 != 0;
    case HWT_VT_I8: return v_.u.i8 != 0;
    case HWT_VT_R8: return v_.u.r8 != 0;
    case HWT_VT_STR: {
        std::string_view t = trimBlanks(textView());
        // "true" and "false" match in any case ("TRUE" works). Any other text must be an integer,
        // where nonzero means true; "2.5" throws.
        if (t.size() == 4 && strncasecmp(t.data(), "true", 4) == 0) return true;
        if (t.size() == 5 && strncasecmp(t.data(), "false", 5) == 0) return false;
        int64_t n = 0;
        if (parseInteger(t, n)) return n != 0;
        throw VariantError("the text \"" + toText() + "\" cannot be read as a truth value");
    }
    default: throw VariantError(std::string("a value of type ") + typeName() + " cannot be read as a truth value");
    }
}

std::string_view Variant::textView() const
{
    // The returned view points into this variant's own string and stays valid only while the
    // variant holds that string.
    if (v_.vt != HWT_VT_STR) throw VariantError(std::string("expected text, found a value of type ") + typeName());
    return std::string_view(v_.u.str->data, v_.u.str->len);
}

const uint8_t *Variant::bytesData(size_t *len) const
{
    if (v_.vt != HWT_VT_BYTES) throw VariantError(std::string("expected a byte array, found a value of type ") + typeName());
    return hwt_var_bytes(&v_, len);
}

std::vector<uint8_t> Variant::toBytes() const
{
    size_t len = 0;
    const uint8_t *p = bytesData(&len);
    return std::vector<uint8_t>(p, p + len);
}

int32_t Variant::lowBound() const
{
    int32_t lo = 0, hi = 0;
    // A nonzero result from hwt_var_array_bounds is read as "not an array".
    if (hwt_var_array_bounds(&v_, &lo, &hi)) throw VariantError(std::string("expected an array, found a value of type ") + typeName());
    return lo;
}

int32_t Variant::highBound() const
{
    int32_t lo = 0, hi = 0;
    if (hwt_var_array_bounds(&v_, &lo, &hi)) throw VariantError(std::string("expected an array, found a value of type ") + typeName());
    return hi;
}

Variant &Variant::at(int32_t index)
{
    if (!isArray()) throw VariantError(std::string("expected an array, found a value of type ") + typeName());
    // A null item means the index lies outside the bounds. The Variant& returned aliases the
    // element, so writing through it changes the array in place.
    HwtVariant *item = hwt_var_array_item(&v_, index);
    if (!item) throw VariantError("element " + std::to_string(index) + " is missing");
    return view(item);
}

const Variant &Variant::at(int32_t index) const
{
    // The const_cast is harmless because the non-const at() only looks the element up and modifies
    // nothing.
    return const_cast<Variant *>(this)->at(index);
}

std::string Variant::textAt(int32_t index) const
{
    const Variant &item = at(index);
    // Only a VariantError is rewritten to name the index; any other exception passes through
    // unchanged.
    try {
        return item.toText();
    } catch (const VariantError &) {
        throw VariantError("element " + std::to_string(index) + " cannot be read as text (it holds a value of type " + item.typeName() + ")");
    }
}

int64_t Variant::int64At(int32_t index) const
{
    const Variant &item = at(index);
    try {
        return item.toInt64();
    } catch (const VariantError &) {
        throw VariantError("element " + std::to_string(index) + " cannot be read as an integer");
    }
}

int32_t Variant::int32At(int32_t index) const
{
    const Variant &item = at(index);
    try {
        return item.toInt32();
    } catch (const VariantError &) {
        throw VariantError("element " + std::to_string(index) + " cannot be read as an integer");
    }
}

bool operator==(const Variant &a, const Variant &b)
{
    // Values of different types are never equal, so a 32-bit 5 differs from a 64-bit 5, and the
    // text "5" differs from both.
    if (a.v_.vt != b.v_.vt) return false;
    switch (a.v_.vt) {
    case HWT_VT_EMPTY:
    case HWT_VT_NULL: return true;
    case HWT_VT_I4: return a.v_.u.i4 == b.v_.u.i4;
    case HWT_VT_I8: return a.v_.u.i8 == b.v_.u.i8;
    // Plain double comparison: NaN is unequal to itself, while 0.0 and -0.0 compare equal.
    case HWT_VT_R8: return a.v_.u.r8 == b.v_.u.r8;
    case HWT_VT_BOOL: return (a.v_.u.boolean != 0) == (b.v_.u.boolean != 0);
    case HWT_VT_STR: return a.textView() == b.textView();
    case HWT_VT_BYTES: {
        size_t la = 0, lb = 0;
        const uint8_t *pa = hwt_var_bytes(&a.v_, &la), *pb = hwt_var_bytes(&b.v_, &lb);
        // The memcmp is skipped for empty byte arrays, whose data pointers may be null.
        return la == lb && (la == 0 || std::memcmp(pa, pb, la) == 0);
    }
    case HWT_VT_ARRAY:
        // Arrays must have the same bounds and then be equal element by element, comparing nested
        // arrays recursively.
        if (a.lowBound() != b.lowBound() || a.highBound() != b.highBound()) return false;
        for (int32_t i = a.lowBound(); i <= a.highBound(); i++)
            if (!(a.at(i) == b.at(i))) return false;
        return true;
    default: return false;
    }
}

} // namespace hwt
