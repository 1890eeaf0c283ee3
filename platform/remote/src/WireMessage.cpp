// WireMessage.cpp — msgpack encoding of requests, replies and variants.
#include "hwt/remote/WireMessage.hpp"

#include "MsgpackReader.hpp"

#include <msgpack.hpp>

#include <limits>

namespace hwt::remote {

using detail::ByteSink;
using detail::MsgpackReader;
using Kind = MsgpackReader::Kind;

// Declared here and defined below the two encoders so that both encodeReply and encodeReplyFrame
// can write a reply into a sink they already own.
void encodeReplyInto(ByteSink &sink, const Reply &reply);

namespace {

// A Null variant goes out as this extension type, so it stays distinct from Empty, which goes out
// as nil; readVariant turns the extension back into Variant::null().
constexpr int8_t kExtNull = 0;

// Depth starts at 1 for each top-level argument and grows by one per nested array; beyond
// kMaxVariantDepth it throws ProtocolError, and SocketConnection::call reports that as a Settings
// error.
void packVariant(msgpack::packer<ByteSink> &pk, const Variant &v, int depth)
{
    if (depth > kMaxVariantDepth) throw ProtocolError("a value is nested too deeply to be sent");
    const HwtVariant *raw = v.raw();
    switch (raw->vt) {
    case HWT_VT_EMPTY: pk.pack_nil(); return;
    case HWT_VT_NULL: {
        const char zero = 0;
        // The one zero byte is only a body for the extension; readVariant looks at the extension
        // type alone.
        pk.pack_ext(1, kExtNull);
        pk.pack_ext_body(&zero, 1);
        return;
    }
    case HWT_VT_BOOL: raw->u.boolean ? pk.pack_true() : pk.pack_false(); return;
    case HWT_VT_I4: pk.pack_int32(raw->u.i4); return;
    case HWT_VT_I8: pk.pack_int64(raw->u.i8); return;
    case HWT_VT_R8: pk.pack_double(raw->u.r8); return;
    case HWT_VT_STR:
        pk.pack_str(static_cast<uint32_t>(raw->u.str->len));
        pk.pack_str_body(raw->u.str->data, static_cast<uint32_t>(raw->u.str->len));
        return;
    case HWT_VT_BYTES:
        pk.pack_bin(static_cast<uint32_t>(raw->u.bytes->len));
        pk.pack_bin_body(reinterpret_cast<const char *>(raw->u.bytes->data), static_cast<uint32_t>(raw->u.bytes->len));
        return;
    case HWT_VT_ARRAY: {
        // Only the element count goes out, not the bounds: an array with bounds 1..3 packs 3
        // elements and readVariant rebuilds it with bounds 0..2.
        int32_t lo = v.lowBound(), hi = v.highBound();
        pk.pack_array(static_cast<uint32_t>(hi - lo + 1));
        for (int32_t i = lo; i <= hi; ++i) packVariant(pk, v.at(i), depth + 1);
        return;
    }
    default: throw ProtocolError(std::string("a value of type ") + v.typeName() + " cannot be sent");
    }
}

Variant readVariant(MsgpackReader &r, int depth)
{
    if (depth > kMaxVariantDepth) throw ProtocolError("malformed message: values nested too deeply");
    MsgpackReader::Item it = r.next();
    switch (it.kind) {
    case Kind::Nil: return Variant();
    case Kind::Bool: return Variant(it.b);
    // The variant type is chosen by magnitude, not by what the sender held: -5 becomes I4 and
    // -3000000000 becomes I8, so an I8 holding 7 comes back as I4.
    case Kind::Int:
        if (it.i >= std::numeric_limits<int32_t>::min() && it.i <= std::numeric_limits<int32_t>::max())
            return Variant(static_cast<int32_t>(it.i));
        return Variant(it.i);
    case Kind::UInt:
        // Unsigned values up to 2147483647 become I4 and those up to 2^63-1 become I8; anything
        // larger cannot be held and is rejected.
        if (it.u <= uint64_t(std::numeric_limits<int32_t>::max())) return Variant(static_cast<int32_t>(it.u));
        if (it.u <= uint64_t(std::numeric_limits<int64_t>::max())) return Variant(static_cast<int64_t>(it.u));
        throw ProtocolError("malformed message: an integer is larger than a 64-bit integer can hold");
    case Kind::Float: return Variant(it.f);
    case Kind::Str: return Variant(it.text());
    case Kind::Bin: return Variant::bytes(it.data, it.len);
    case Kind::Array: {
        // The array is created with lower bound 0 and its full length first, and then each slot is
        // filled by recursing one level deeper.
        Variant arr = Variant::array(it.len, 0);
        for (uint32_t k = 0; k < it.len; ++k) arr.at(static_cast<int32_t>(k)) = readVariant(r, depth + 1);
        return arr;
    }
    case Kind::Ext:
        if (it.extType == kExtNull) return Variant::null();
        throw ProtocolError("malformed message: unknown extension type " + std::to_string(it.extType));
    case Kind::Map: break;
    }
    // Only Map breaks out of the switch; every other kind returns or throws inside it.
    throw ProtocolError("malformed message: a map is not a value");
}

// Bytes a variant takes on the wire, roughly: enough to size the buffer
// once instead of growing it through a large packet.
size_t sizeHint(const Variant &v, int depth)
{
    const HwtVariant *raw = v.raw();
    // The extra 5 bytes cover the largest str or bin header, one marker byte plus a 4-byte length.
    if (raw->vt == HWT_VT_BYTES) return raw->u.bytes->len + 5;
    if (raw->vt == HWT_VT_STR) return raw->u.str->len + 5;
    // Past the depth limit an array is counted like a scalar, which stops the recursion;
    // packVariant throws at that depth anyway.
    if (raw->vt == HWT_VT_ARRAY && depth < kMaxVariantDepth) {
        size_t n = 5;
        for (int32_t i = v.lowBound(); i <= v.highBound(); ++i) n += sizeHint(v.at(i), depth + 1);
        return n;
    }
    // 9 bytes covers the largest scalar, a marker byte plus 8 bytes of int64 or double.
    return 9;
}

// Also packs string values, namely the guid, the method name and the reply's error text.
void packKey(msgpack::packer<ByteSink> &pk, std::string_view key)
{
    pk.pack_str(static_cast<uint32_t>(key.size()));
    pk.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
}

std::vector<Variant> readArgs(MsgpackReader &r)
{
    // The depth starts at 1, matching packVariant, so both sides accept the same nesting.
    uint32_t n = r.expectArray("\"args\"");
    std::vector<Variant> args;
    args.reserve(n);
    for (uint32_t k = 0; k < n; ++k) args.push_back(readVariant(r, 1));
    return args;
}

} // namespace

std::vector<uint8_t> encodeRequest(const std::string &guid, const std::string &method,
                                   const std::vector<const Variant *> &args)
{
    ByteSink sink;
    // The extra 64 bytes cover the map, the four keys, the version and the array header; a null
    // argument pointer is counted as its 1-byte nil.
    size_t hint = guid.size() + method.size() + 64;
    for (const Variant *a : args) hint += a ? sizeHint(*a, 1) : 1;
    sink.reserve(hint);
    msgpack::packer<ByteSink> pk(sink);
    // The keys go out in the order v, guid, method, args, while decodeRequest accepts them in any
    // order.
    pk.pack_map(4);
    packKey(pk, "v");
    pk.pack_int(kProtocolVersion);
    packKey(pk, "guid");
    packKey(pk, guid);
    packKey(pk, "method");
    packKey(pk, method);
    packKey(pk, "args");
    pk.pack_array(static_cast<uint32_t>(args.size()));
    // A null argument pointer is sent as Empty, that is nil.
    for (const Variant *a : args) packVariant(pk, a ? *a : Variant(), 1);
    return sink.take();
}

std::vector<uint8_t> encodeReply(const Reply &reply)
{
    ByteSink sink;
    encodeReplyInto(sink, reply);
    return sink.take();
}

std::vector<uint8_t> encodeReplyFrame(const Reply &reply)
{
    ByteSink sink;
    size_t hint = reply.error.size() + 64;
    for (const Variant &a : reply.args) hint += sizeHint(a, 1);
    hint += reply.bytesArg.size() + 5;
    sink.reserve(hint + kFrameHeaderBytes);
    // Header space is reserved at the front and filled in once the body length is known, so the
    // body is never copied the way frameOf copies it.
    sink.tail(kFrameHeaderBytes);
    encodeReplyInto(sink, reply);
    uint64_t body = sink.size() - kFrameHeaderBytes;
    // The frame header holds a 32-bit length.
    if (body > UINT32_MAX) throw ProtocolError("a reply of " + std::to_string(body) + " bytes is too large to send");
    putFrameHeader(sink.data(), static_cast<uint32_t>(body));
    return sink.take();
}

void encodeReplyInto(ByteSink &sink, const Reply &reply)
{
    msgpack::packer<ByteSink> pk(sink);
    pk.pack_map(3);
    packKey(pk, "ok");
    reply.ok ? pk.pack_true() : pk.pack_false();
    packKey(pk, "error");
    packKey(pk, reply.error);
    packKey(pk, "args");
    pk.pack_array(static_cast<uint32_t>(reply.args.size()));
    for (size_t i = 0; i < reply.args.size(); ++i) {
        // At bytesArgIndex the raw bytesArg goes out as bin in place of args[i]. The slot must
        // still exist in args, because the loop runs over args.size(). An index of -1, or any
        // index outside args, sends every argument normally.
        if (static_cast<int>(i) != reply.bytesArgIndex) {
            packVariant(pk, reply.args[i], 1);
            continue;
        }
        if (reply.bytesArg.size() > UINT32_MAX) throw ProtocolError("a byte array of more than 4 GB cannot be sent");
        pk.pack_bin(static_cast<uint32_t>(reply.bytesArg.size()));
        pk.pack_bin_body(reinterpret_cast<const char *>(reply.bytesArg.data()), static_cast<uint32_t>(reply.bytesArg.size()));
    }
}

Request decodeRequest(const uint8_t *body, size_t len)
{
    MsgpackReader r(body, len);
    MsgpackReader::Item top = r.next();
    if (top.kind != Kind::Map) throw ProtocolError("malformed request: the message is not a map");
    Request req;
    req.version = 0;
    bool haveMethod = false, haveArgs = false;
    // Keys may come in any order; a repeated key overwrites the earlier value, and unknown keys
    // are skipped whole.
    for (uint32_t k = 0; k < top.len; ++k) {
        std::string_view key = r.expectText("a key of the request");
        // Clamping keeps the cast to int from overflowing: 5000000000 becomes 1073741824 and then
        // fails the version check. A missing "v" leaves the version at 0, which fails too.
        if (key == "v") req.version = static_cast<int>(std::clamp<int64_t>(r.expectInteger("\"v\""), -1, 1 << 30));
        else if (key == "guid") req.guid = r.expectText("\"guid\"");
        else if (key == "method") { req.method = r.expectText("\"method\""); haveMethod = true; }
        else if (key == "args") { req.args = readArgs(r); haveArgs = true; }
        else r.skip(kMaxVariantDepth);
    }
    // The whole body must be exactly one message.
    if (!r.atEnd()) throw ProtocolError("malformed request: bytes follow the message");
    if (req.version != kProtocolVersion)
        throw ProtocolError("unsupported protocol version " + std::to_string(req.version) + " (this side speaks 1)");
    // The guid is optional and stays empty when it is absent.
    if (!haveMethod || !haveArgs) throw ProtocolError("malformed request: \"method\" or \"args\" is missing");
    return req;
}

Reply decodeReply(const uint8_t *body, size_t len)
{
    MsgpackReader r(body, len);
    MsgpackReader::Item top = r.next();
    if (top.kind != Kind::Map) throw ProtocolError("malformed reply: the message is not a map");
    Reply rep;
    bool haveOk = false;
    // Only "ok" is required. Error and args default to empty, so a reply without args fails the
    // argument count check in SocketConnection::call unless the call had no arguments.
    for (uint32_t k = 0; k < top.len; ++k) {
        std::string_view key = r.expectText("a key of the reply");
        if (key == "ok") {
            MsgpackReader::Item it = r.next();
            if (it.kind != Kind::Bool) throw ProtocolError("malformed reply: \"ok\" is not true or false");
            rep.ok = it.b;
            haveOk = true;
        } else if (key == "error") rep.error = r.expectText("\"error\"");
        else if (key == "args") rep.args = readArgs(r);
        else r.skip(kMaxVariantDepth);
    }
    if (!r.atEnd()) throw ProtocolError("malformed reply: bytes follow the message");
    if (!haveOk) throw ProtocolError("malformed reply: \"ok\" is missing");
    return rep;
}

std::vector<uint8_t> frameOf(const std::vector<uint8_t> &body)
{
    // The header and body are copied into one new buffer; encodeReplyFrame builds a reply frame
    // without this copy.
    std::vector<uint8_t> out(kFrameHeaderBytes + body.size());
    putFrameHeader(out.data(), static_cast<uint32_t>(body.size()));
    std::copy(body.begin(), body.end(), out.begin() + kFrameHeaderBytes);
    return out;
}

} // namespace hwt::remote
