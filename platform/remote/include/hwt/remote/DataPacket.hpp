// DataPacket.hpp — the data packet: rows of a result as one byte array.
//
// A packet is the msgpack value
//
//   ["HWTDP", 1, [[name, type, size, flags], ...], [[cell, ...], ...]]
//
// with type one of "string", "integer", "float", "boolean", size the
// declared width of a string column (0 when unknown) and flags bit 0 =
// read-only. A cell is nil (SQL NULL) or a value of its column's type.
//
// The writer streams: the server adds cells as rows come from the database
// and never holds a row object. A column has one type for all its rows. The
// caller may leave a column's type open (an expression column); the first
// non-NULL value then decides it. Later values are converted to that type
// when no information is lost ('5' into an integer column), and when one
// cannot be (the text 'abc' into an integer column) the column falls back to
// string and the cells written so far are converted back to text.
//
// The reader streams too: it checks every size against the bytes left and
// hands each cell to a sink as a view, so a client can keep the rows in its
// own compact storage without one object per cell.
#pragma once

#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/Frame.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hwt::remote {

inline constexpr std::string_view kPacketMagic = "HWTDP";
inline constexpr int kPacketVersion = 1;

const char *fieldTypeName(FieldType type) noexcept;

struct ColumnSpec {
    std::string name;
    std::optional<FieldType> type; // empty: decided by the first non-NULL value
    int32_t size = 0;
    uint32_t flags = 0;
};

class DataPacketWriter {
public:
    explicit DataPacketWriter(std::vector<ColumnSpec> columns);
    ~DataPacketWriter();

    // Cells of one row, in column order; endRow checks the count.
    void addNull();
    void addInteger(int64_t value);
    void addFloat(double value);
    void addText(std::string_view value);
    void addBool(bool value);
    void endRow();

    uint64_t rowCount() const noexcept { return rows_; }
    // Bytes written so far (the rows dominate; the header is small).
    size_t byteCount() const noexcept;
    // The whole packet. The writer is spent afterwards.
    std::vector<uint8_t> finish();
    // The column types as they stand (decided ones; open ones read String).
    std::vector<FieldDef> fields() const;

private:
    struct Impl;
    Impl *d_;
    uint64_t rows_ = 0;
};

// What a decoded cell is; views point into the packet.
struct CellValue {
    enum class Kind : uint8_t { Null, Integer, Float, Text, Boolean } kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    bool boolean = false;
    std::string_view text;
};

class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void fields(const std::vector<FieldDef> &defs) = 0;
    virtual void rowCount(uint32_t rows) = 0;
    virtual void cell(uint32_t row, uint32_t column, const CellValue &value) = 0;
};

// Reads a packet; throws ProtocolError naming what is wrong. Every row must
// have exactly as many cells as there are fields.
void readDataPacket(const uint8_t *data, size_t len, PacketSink &sink);

} // namespace hwt::remote
