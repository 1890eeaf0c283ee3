// DataPacketReader.cpp — streaming decoder of data packets (DataPacket.hpp).
#include "hwt/remote/DataPacket.hpp"

#include "MsgpackReader.hpp"

namespace hwt::remote {

using detail::MsgpackReader;
using Kind = MsgpackReader::Kind;

namespace {

// Maps the four type names written by fieldTypeName back to FieldType. Any other text throws
// ProtocolError, including a different letter case or an empty string.
FieldType parseType(std::string_view t)
{
    if (t == "string") return FieldType::String;
    if (t == "integer") return FieldType::Integer;
    if (t == "float") return FieldType::Float;
    if (t == "boolean") return FieldType::Boolean;
    throw ProtocolError("malformed data packet: unknown field type \"" + std::string(t) + "\"");
}

// Checked before defs.reserve, so a forged field count cannot force a large reservation.
constexpr uint32_t kMaxFields = 4096;

} // namespace

void readDataPacket(const uint8_t *data, size_t len, PacketSink &sink)
{
    MsgpackReader r(data, len);
    // A packet is a four-element array of tag, version, field list and row list. Each part is
    // checked in that order. The first part that does not match throws ProtocolError, before any
    // call to the sink.
    if (r.expectArray("the data packet") != 4) throw ProtocolError("malformed data packet: it is not a list of four parts");
    if (r.expectText("the packet tag") != kPacketMagic) throw ProtocolError("malformed data packet: the tag is not \"HWTDP\"");
    int64_t version = r.expectInteger("the packet version");
    if (version != kPacketVersion)
        throw ProtocolError("unsupported data packet version " + std::to_string(version));

    uint32_t nf = r.expectArray("the field list");
    if (nf > kMaxFields) throw ProtocolError("malformed data packet: more than 4096 fields");
    std::vector<FieldDef> defs;
    defs.reserve(nf);
    for (uint32_t k = 0; k < nf; ++k) {
        if (r.expectArray("a field description") != 4)
            throw ProtocolError("malformed data packet: a field description is not [name, type, size, flags]");
        FieldDef f;
        f.name = r.expectText("a field name");
        if (f.name.empty()) throw ProtocolError("malformed data packet: a field has no name");
        f.type = parseType(r.expectText("a field type"));
        int64_t size = r.expectInteger("a field size");
        int64_t flags = r.expectInteger("field flags");
        // Range check before the narrowing casts: size must fit int32_t and flags must fit
        // uint32_t. For example, a size of 2147483648 is rejected instead of wrapping negative.
        if (size < 0 || size > INT32_MAX || flags < 0 || flags > UINT32_MAX)
            throw ProtocolError("malformed data packet: field size or flags out of range");
        f.size = static_cast<int32_t>(size);
        f.flags = static_cast<uint32_t>(flags);
        defs.push_back(std::move(f));
    }
    // The sink gets all field definitions before the row count and before any cell. If a later row
    // is malformed, this call and earlier cell calls have already happened.
    sink.fields(defs);

    uint32_t rows = r.expectArray("the row list");
    sink.rowCount(rows);
    // One CellValue is reused for every cell, and only the member matching its kind is set. Others
    // keep values from earlier cells, so the sink must read by kind. Text views point into `data`
    // and stay valid only while it does.
    CellValue v;
    for (uint32_t row = 0; row < rows; ++row) {
        // Every row must have exactly as many cells as there are fields. The message counts rows
        // from 1.
        if (r.expectArray("a row") != nf)
            throw ProtocolError("malformed data packet: row " + std::to_string(row + 1) + " does not have " +
                                std::to_string(nf) + " cells");
        for (uint32_t c = 0; c < nf; ++c) {
            MsgpackReader::Item it = r.next();
            switch (it.kind) {
            case Kind::Nil: v.kind = CellValue::Kind::Null; break;
            case Kind::Bool: v.kind = CellValue::Kind::Boolean; v.boolean = it.b; break;
            case Kind::Int: v.kind = CellValue::Kind::Integer; v.integer = it.i; break;
            case Kind::UInt:
                // Cells hold int64_t, so unsigned values above INT64_MAX are rejected. For
                // example, 9223372036854775808 throws.
                if (it.u > uint64_t(INT64_MAX)) throw ProtocolError("malformed data packet: an integer is too large");
                v.kind = CellValue::Kind::Integer;
                v.integer = static_cast<int64_t>(it.u);
                break;
            case Kind::Float: v.kind = CellValue::Kind::Float; v.real = it.f; break;
            case Kind::Str: v.kind = CellValue::Kind::Text; v.text = it.text(); break;
            default:
                // Arrays, maps, binaries and extensions are not cell values. defs[c] is in range
                // because c < nf == defs.size().
                throw ProtocolError("malformed data packet: a cell of field \"" + defs[c].name + "\" is not a plain value");
            }
            sink.cell(row, c, v);
        }
    }
    // The whole input must be exactly one packet, with no trailing bytes.
    if (!r.atEnd()) throw ProtocolError("malformed data packet: bytes follow the rows");
}

} // namespace hwt::remote
