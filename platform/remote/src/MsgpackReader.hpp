// MsgpackReader.hpp — a bounded pull reader of msgpack bytes.
//
// Both the wire messages and the data packets come from outside the
// process, so nothing here trusts a declared size: a string, binary or
// extension length must fit in the bytes that are left, and so must an
// array or map count (every element takes at least one byte). A reader of a
// truncated or forged message therefore fails with ProtocolError before it
// allocates anything in proportion to what the message claims.
//
// The reader hands out one item at a time and builds no objects; callers
// walk arrays by their counts. Strings and binaries are views into the
// input, valid as long as the input is.
#pragma once

#include "hwt/remote/Frame.hpp"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <sys/mman.h>
#include <vector>
#include <string>
#include <string_view>

namespace hwt::remote::detail {

class MsgpackReader {
public:
    enum class Kind : uint8_t { Nil, Bool, Int, UInt, Float, Str, Bin, Array, Map, Ext };
    struct Item {
        Kind kind = Kind::Nil;
        bool b = false;
        int64_t i = 0;
        uint64_t u = 0;
        double f = 0;
        const uint8_t *data = nullptr; // Str, Bin, Ext payload
        uint32_t len = 0;              // bytes of Str/Bin/Ext, elements of Array/Map
        int8_t extType = 0;
        std::string_view text() const { return {reinterpret_cast<const char *>(data), len}; }
    };

    MsgpackReader(const uint8_t *data, size_t len) : p_(data), end_(data + len) {}

    size_t remaining() const noexcept { return static_cast<size_t>(end_ - p_); }
    bool atEnd() const noexcept { return p_ == end_; }

    Item next()
    {
        Item it;
        uint8_t c = byte();
        if (c <= 0x7f) { it.kind = Kind::UInt; it.u = c; return it; }
        if (c >= 0xe0) { it.kind = Kind::Int; it.i = static_cast<int8_t>(c); return it; }
        if ((c & 0xf0) == 0x80) return container(Kind::Map, c & 0x0f, 2);
        if ((c & 0xf0) == 0x90) return container(Kind::Array, c & 0x0f, 1);
        if ((c & 0xe0) == 0xa0) return payload(Kind::Str, c & 0x1f);
        switch (c) {
        case 0xc0: it.kind = Kind::Nil; return it;
        case 0xc2: it.kind = Kind::Bool; it.b = false; return it;
        case 0xc3: it.kind = Kind::Bool; it.b = true; return it;
        case 0xc4: return payload(Kind::Bin, be(1));
        case 0xc5: return payload(Kind::Bin, be(2));
        case 0xc6: return payload(Kind::Bin, be(4));
        case 0xc7: { uint32_t n = be(1); return ext(n); }
        case 0xc8: { uint32_t n = be(2); return ext(n); }
        case 0xc9: { uint32_t n = be(4); return ext(n); }
        case 0xca: { uint32_t bits = be(4); float f; std::memcpy(&f, &bits, 4); it.kind = Kind::Float; it.f = f; return it; }
        case 0xcb: { uint64_t bits = be64(); double d; std::memcpy(&d, &bits, 8); it.kind = Kind::Float; it.f = d; return it; }
        case 0xcc: it.kind = Kind::UInt; it.u = be(1); return it;
        case 0xcd: it.kind = Kind::UInt; it.u = be(2); return it;
        case 0xce: it.kind = Kind::UInt; it.u = be(4); return it;
        case 0xcf: it.kind = Kind::UInt; it.u = be64(); return it;
        case 0xd0: it.kind = Kind::Int; it.i = static_cast<int8_t>(be(1)); return it;
        case 0xd1: it.kind = Kind::Int; it.i = static_cast<int16_t>(be(2)); return it;
        case 0xd2: it.kind = Kind::Int; it.i = static_cast<int32_t>(be(4)); return it;
        case 0xd3: it.kind = Kind::Int; it.i = static_cast<int64_t>(be64()); return it;
        case 0xd4: return ext(1);
        case 0xd5: return ext(2);
        case 0xd6: return ext(4);
        case 0xd7: return ext(8);
        case 0xd8: return ext(16);
        case 0xd9: return payload(Kind::Str, be(1));
        case 0xda: return payload(Kind::Str, be(2));
        case 0xdb: return payload(Kind::Str, be(4));
        case 0xdc: return container(Kind::Array, be(2), 1);
        case 0xdd: return container(Kind::Array, be(4), 1);
        case 0xde: return container(Kind::Map, be(2), 2);
        case 0xdf: return container(Kind::Map, be(4), 2);
        default: throw ProtocolError("malformed message: the byte 0xc1 is not used by the encoding");
        }
    }

    // Skips one whole value, nested ones included, to `maxDepth` levels.
    void skip(int maxDepth)
    {
        if (maxDepth < 0) throw ProtocolError("malformed message: values nested too deeply");
        Item it = next();
        uint64_t n = it.kind == Kind::Array ? it.len : it.kind == Kind::Map ? uint64_t(it.len) * 2 : 0;
        for (uint64_t k = 0; k < n; ++k) skip(maxDepth - 1);
    }

    // Convenience readers that name what was expected.
    uint32_t expectArray(const char *what)
    {
        Item it = next();
        if (it.kind != Kind::Array) throw ProtocolError(std::string("malformed message: ") + what + " is not an array");
        return it.len;
    }
    std::string_view expectText(const char *what)
    {
        Item it = next();
        if (it.kind != Kind::Str) throw ProtocolError(std::string("malformed message: ") + what + " is not text");
        return it.text();
    }
    int64_t expectInteger(const char *what)
    {
        Item it = next();
        if (it.kind == Kind::Int) return it.i;
        if (it.kind == Kind::UInt && it.u <= uint64_t(INT64_MAX)) return static_cast<int64_t>(it.u);
        throw ProtocolError(std::string("malformed message: ") + what + " is not an integer");
    }

private:
    uint8_t byte()
    {
        if (p_ == end_) throw ProtocolError("malformed message: it ends in the middle of a value");
        return *p_++;
    }
    uint32_t be(int n)
    {
        if (remaining() < size_t(n)) throw ProtocolError("malformed message: it ends in the middle of a value");
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v = (v << 8) | *p_++;
        return v;
    }
    uint64_t be64()
    {
        uint64_t hi = be(4);
        return (hi << 32) | be(4);
    }
    Item payload(Kind kind, uint32_t n)
    {
        if (remaining() < n) throw ProtocolError("malformed message: a value claims more bytes than the message holds");
        Item it;
        it.kind = kind;
        it.data = p_;
        it.len = n;
        p_ += n;
        return it;
    }
    Item ext(uint32_t n)
    {
        int8_t type = static_cast<int8_t>(byte());
        Item it = payload(Kind::Ext, n);
        it.extType = type;
        return it;
    }
    Item container(Kind kind, uint32_t n, uint32_t perElement)
    {
        if (uint64_t(n) * perElement > remaining())
            throw ProtocolError("malformed message: a list claims more elements than the message holds");
        Item it;
        it.kind = kind;
        it.len = n;
        return it;
    }

    const uint8_t *p_;
    const uint8_t *end_;
};

// Asks for transparent huge pages on a large range not yet touched. Filling
// a roster or a packet touches tens of megabytes of fresh memory; with 4 KiB
// pages the page faults cost more than the decoding or encoding itself. A
// hint only: where huge pages are off, nothing changes.
inline void preferHugePages(const void *start, size_t len)
{
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (len < 2 * kHuge) return;
    uintptr_t b = (reinterpret_cast<uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t e = (reinterpret_cast<uintptr_t>(start) + len) & ~(kHuge - 1);
    if (e > b) ::madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
}

// Output buffer for msgpack::packer and for the hand-written hot paths:
// grown with realloc, which moves a large block by remapping its pages
// instead of copying them, and never zero-filled. On the machines this runs
// on, first touches of fresh memory (page faults) cost more than encoding a
// packet, so the buffer touches each byte once.
class ByteSink {
public:
    ByteSink() = default;
    ByteSink(const ByteSink &) = delete;
    ByteSink &operator=(const ByteSink &) = delete;
    ByteSink(ByteSink &&o) noexcept : p_(o.p_), used_(o.used_), cap_(o.cap_) { o.p_ = nullptr; o.used_ = o.cap_ = 0; }
    ByteSink &operator=(ByteSink &&o) noexcept
    {
        std::swap(p_, o.p_);
        std::swap(used_, o.used_);
        std::swap(cap_, o.cap_);
        return *this;
    }
    ~ByteSink() { std::free(p_); }

    void reserve(size_t n)
    {
        if (n > cap_) grow(n);
    }
    uint8_t *tail(size_t n)
    {
        if (used_ + n > cap_) grow(std::max<size_t>({cap_ * 2, used_ + n, 4096}));
        uint8_t *p = p_ + used_;
        used_ += n;
        return p;
    }
    void write(const char *data, size_t len)
    {
        if (len) std::memcpy(tail(len), data, len);
    }
    void byte(uint8_t b) { *tail(1) = b; }
    size_t size() const noexcept { return used_; }
    uint8_t *data() noexcept { return p_; }
    const uint8_t *data() const noexcept { return p_; }
    std::vector<uint8_t> take()
    {
        std::vector<uint8_t> out(p_, p_ + used_);
        std::free(p_);
        p_ = nullptr;
        used_ = cap_ = 0;
        return out;
    }
    // Hands over the malloc'd block (the caller frees it) and its size.
    uint8_t *release(size_t &size) noexcept
    {
        uint8_t *p = p_;
        size = used_;
        p_ = nullptr;
        used_ = cap_ = 0;
        return p;
    }
    // msgpack str header and body in one go.
    void str(const char *p, size_t n)
    {
        uint8_t *t;
        if (n < 32) {
            t = tail(1 + n);
            *t++ = static_cast<uint8_t>(0xa0 | n);
        } else if (n < 256) {
            t = tail(2 + n);
            *t++ = 0xd9;
            *t++ = static_cast<uint8_t>(n);
        } else if (n < 65536) {
            t = tail(3 + n);
            *t++ = 0xda;
            *t++ = static_cast<uint8_t>(n >> 8);
            *t++ = static_cast<uint8_t>(n);
        } else {
            t = tail(5 + n);
            *t++ = 0xdb;
            for (int k = 3; k >= 0; --k) *t++ = static_cast<uint8_t>(n >> (8 * k));
        }
        if (n) std::memcpy(t, p, n);
    }

private:
    void grow(size_t n)
    {
        void *q = std::realloc(p_, n);
        if (!q) throw std::bad_alloc();
        p_ = static_cast<uint8_t *>(q);
        cap_ = n;
        preferHugePages(p_ + used_, cap_ - used_);
    }

    uint8_t *p_ = nullptr;
    size_t used_ = 0;
    size_t cap_ = 0;
};

} // namespace hwt::remote::detail
