// Variant.hpp — owning C++ view of HwtVariant.
//
// A Variant is layout-identical to HwtVariant (one member, 16 bytes), so an
// array element can be handed out as a Variant& without copying, and a
// HwtVariant* received over a C boundary can be viewed as a Variant* when the
// caller keeps ownership. Copying is deep; moving steals the payload.
//
// Conversions follow what the module's callers need: an integer reads as its
// decimal text, an empty variant reads as empty text and as 0, text reads as
// an integer when it is one. A conversion that cannot be made throws
// VariantError with a sentence a user can act on; the *At(index) readers put
// the element's index into that sentence ("element 6 cannot be read as an
// integer"), which is what a host sees when its array is malformed.
#pragma once

#include "hwt/variant.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hwt {

class VariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Variant {
public:
    Variant() noexcept { hwt_var_init(&v_); }
    Variant(const Variant &other);
    Variant(Variant &&other) noexcept { hwt_var_init(&v_); hwt_var_move(&v_, &other.v_); }
    Variant &operator=(const Variant &other);
    Variant &operator=(Variant &&other) noexcept { hwt_var_move(&v_, &other.v_); return *this; }
    ~Variant() { hwt_var_clear(&v_); }

    // Implicit from the plain values callers write most often.
    Variant(std::string_view text);
    Variant(const std::string &text) : Variant(std::string_view(text)) {}
    Variant(const char *text) : Variant(text ? std::string_view(text) : std::string_view()) {}
    Variant(int32_t value) noexcept { hwt_var_init(&v_); hwt_var_set_i4(&v_, value); }
    Variant(int64_t value) noexcept { hwt_var_init(&v_); hwt_var_set_i8(&v_, value); }
    Variant(double value) noexcept { hwt_var_init(&v_); hwt_var_set_r8(&v_, value); }
    Variant(bool value) noexcept { hwt_var_init(&v_); hwt_var_set_bool(&v_, value); }

    static Variant null();
    static Variant bytes(const void *data, size_t len);
    static Variant bytes(const std::vector<uint8_t> &data) { return bytes(data.data(), data.size()); }
    // An array of empty variants with indices lbound .. lbound+count-1.
    static Variant array(uint32_t count, int32_t lbound = 0);
    // An array with indices 0 .. n-1 holding the given values.
    static Variant arrayOf(std::initializer_list<Variant> items);
    static Variant arrayOf(std::vector<Variant> items);
    // Takes ownership of a raw value (the raw struct is left empty).
    static Variant adopt(HwtVariant *raw) noexcept;
    // Views a raw value owned elsewhere; valid as long as that value is.
    static Variant &view(HwtVariant *raw) noexcept { return *reinterpret_cast<Variant *>(raw); }
    static const Variant &view(const HwtVariant *raw) noexcept { return *reinterpret_cast<const Variant *>(raw); }

    uint16_t type() const noexcept { return v_.vt; }
    bool isEmpty() const noexcept { return v_.vt == HWT_VT_EMPTY; }
    bool isNull() const noexcept { return v_.vt == HWT_VT_NULL; }
    bool isText() const noexcept { return v_.vt == HWT_VT_STR; }
    bool isArray() const noexcept { return v_.vt == HWT_VT_ARRAY; }
    bool isBytes() const noexcept { return v_.vt == HWT_VT_BYTES; }
    bool isInteger() const noexcept { return v_.vt == HWT_VT_I4 || v_.vt == HWT_VT_I8; }
    // "empty", "text", "64-bit integer", ...: used in error messages.
    const char *typeName() const noexcept;

    std::string toText() const;
    int32_t toInt32() const;
    int64_t toInt64() const;
    double toDouble() const;
    bool toBool() const;
    std::string_view textView() const; // throws unless the variant holds text
    std::vector<uint8_t> toBytes() const;
    const uint8_t *bytesData(size_t *len) const; // throws unless byte array

    // Arrays.
    int32_t lowBound() const;
    int32_t highBound() const;
    int32_t count() const { return highBound() - lowBound() + 1; }
    bool hasIndex(int32_t index) const noexcept { return hwt_var_array_citem(&v_, index) != nullptr; }
    Variant &at(int32_t index);            // throws "element N is missing"
    const Variant &at(int32_t index) const;
    Variant &operator[](int32_t index) { return at(index); }
    const Variant &operator[](int32_t index) const { return at(index); }
    std::string textAt(int32_t index) const;   // "element N cannot be read as text"
    int32_t int32At(int32_t index) const;
    int64_t int64At(int32_t index) const;

    HwtVariant *raw() noexcept { return &v_; }
    const HwtVariant *raw() const noexcept { return &v_; }
    // Hands the payload to a raw variant owned by a C caller.
    void detachTo(HwtVariant *out) noexcept { hwt_var_move(out, &v_); }
    void clear() noexcept { hwt_var_clear(&v_); }

    friend bool operator==(const Variant &a, const Variant &b);

private:
    HwtVariant v_;
};

static_assert(sizeof(Variant) == sizeof(HwtVariant), "Variant must stay layout-compatible");

} // namespace hwt
