// DataPacketWriter.cpp — streaming encoder of data packets (DataPacket.hpp).
//
// Rows go straight into one byte buffer; the header (fields and the row
// count) is written in front of it at finish(), when the types of open
// columns and the number of rows are known.
#include "hwt/remote/DataPacket.hpp"

#include "MsgpackReader.hpp"

#include <msgpack.hpp>

#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>

namespace hwt::remote {

using detail::ByteSink;
using detail::MsgpackReader;

// Returns the lowercase names that parseType in the reader accepts. The return after the switch
// covers values outside the four enumerators.
const char *fieldTypeName(FieldType type) noexcept
{
    switch (type) {
    case FieldType::String: return "string";
    case FieldType::Integer: return "integer";
    case FieldType::Float: return "float";
    case FieldType::Boolean: return "boolean";
    }
    return "string";
}

namespace {

bool canonicalInteger(std::string_view s, int64_t &out)
{
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    // Accepts only the form numberText would print. That is an optional '-', then digits with no
    // leading zero, where "0" is allowed. "007", "-0", "+5" and " 5" fail. For "-0", digits is "0"
    // but s is longer, so the check returns false.
    if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || s.size() != digits.size()))) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // Values beyond int64_t make from_chars report an error, and the whole string must be
    // consumed. So "12x" and "99999999999999999999" both fail.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool fullFloat(std::string_view s, double &out)
{
    if (s.empty() || s.front() == '+' || static_cast<unsigned char>(s.front()) <= ' ') return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // "inf" and "nan" parse but fail isfinite. An out-of-range text like "1e400" fails through ec.
    // Partially numeric text like "1.5a" fails the end-pointer check.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

std::string numberText(int64_t v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string numberText(double v)
{
    char buf[64];
    // to_chars without a precision gives the shortest text that reads back as the same double.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Above 2^53 not every integer has an exact double, so the int/float conversions below stay within
// ±2^53.
constexpr double kExactDoubleInt = 9007199254740992.0; // 2^53

} // namespace

// Column types are fixed by the first non-null cell unless given up front. body holds only row
// arrays, and the packet header is built in finish.
struct DataPacketWriter::Impl {
    std::vector<ColumnSpec> cols;
    ByteSink body;
    msgpack::packer<ByteSink> pk{body};
    size_t col = 0; // next cell's column in the current row

    void startCellIfNeeded()
    {
        // The first cell of a row writes the row's array header with the column count. A cell past
        // the last column throws. With zero columns, every cell throws.
        if (col == 0) pk.pack_array(static_cast<uint32_t>(cols.size()));
        if (col >= cols.size()) throw ProtocolError("a row of the result has more cells than the result has columns");
    }
    void text(std::string_view s) { body.str(s.data(), s.size()); }
    // The column cannot keep its type: earlier cells of it become text.
    void fallBackToString(uint64_t completedRows)
    {
        cols[col].type = FieldType::String;
        ByteSink out;
        // Converted text is usually longer than the packed number, hence the extra eighth.
        out.reserve(body.size() + body.size() / 8);
        msgpack::packer<ByteSink> opk(out);
        MsgpackReader r(body.data(), body.size());
        for (uint64_t row = 0; row < completedRows; ++row) {
            uint32_t n = r.expectArray("a row");
            opk.pack_array(n);
            for (uint32_t c = 0; c < n; ++c) {
                // The reader exposes no position, so the current offset is derived from the bytes
                // left.
                const uint8_t *start = body.data() + (body.size() - r.remaining());
                MsgpackReader::Item it = r.next();
                std::string converted;
                // Only cells in the failing column are converted. Other columns, and nil or text
                // cells in this column, are copied byte for byte.
                bool convert = c == col;
                switch (it.kind) {
                case MsgpackReader::Kind::Int: converted = numberText(it.i); break;
                case MsgpackReader::Kind::UInt: converted = std::to_string(it.u); break;
                case MsgpackReader::Kind::Float: converted = numberText(it.f); break;
                // Same spelling as addBool writes into String columns and as addText accepts for
                // Boolean columns.
                case MsgpackReader::Kind::Bool: converted = it.b ? "True" : "False"; break;
                default: convert = false; break;
                }
                if (convert) {
                    opk.pack_str(static_cast<uint32_t>(converted.size()));
                    opk.pack_str_body(converted.data(), static_cast<uint32_t>(converted.size()));
                } else {
                    const uint8_t *end = body.data() + (body.size() - r.remaining());
                    out.write(reinterpret_cast<const char *>(start), static_cast<size_t>(end - start));
                }
            }
        }
        // The current row's earlier cells are copied as they are.
        size_t rest = r.remaining();
        // What is left is the current row's array header and the cells already added to it. The
        // failing cell has not been written yet, so the caller appends it as text next.
        out.write(reinterpret_cast<const char *>(body.data()) + (body.size() - rest), rest);
        body = std::move(out);
    }
};

DataPacketWriter::DataPacketWriter(std::vector<ColumnSpec> columns) : d_(new Impl)
{
    // A column with a preset type keeps it until a value cannot be stored in that type.
    d_->cols = std::move(columns);
}

DataPacketWriter::~DataPacketWriter() { delete d_; }

// Counts only the row bytes; the header added by finish is not included.
size_t DataPacketWriter::byteCount() const noexcept { return d_->body.size(); }

void DataPacketWriter::addNull()
{
    d_->startCellIfNeeded();
    // 0xc0 is msgpack nil. A null never fixes a column's type.
    d_->body.byte(0xc0);
    ++d_->col;
}

void DataPacketWriter::addInteger(int64_t v)
{
    d_->startCellIfNeeded();
    auto &type = d_->cols[d_->col].type;
    if (!type) type = FieldType::Integer;
    switch (*type) {
    case FieldType::Integer: d_->pk.pack_int64(v); break;
    case FieldType::String: d_->text(numberText(v)); break;
    case FieldType::Float:
        // Integers within ±2^53 become exact doubles. For 9007199254740993 (2^53+1), the column
        // falls back to String and the value is written as text.
        if (std::fabs(static_cast<double>(v)) <= kExactDoubleInt) {
            d_->pk.pack_double(static_cast<double>(v));
            break;
        }
        // rows_ counts completed rows only. The current row's earlier cells sit after them and are
        // kept unchanged.
        d_->fallBackToString(rows_);
        d_->text(numberText(v));
        break;
    case FieldType::Boolean:
        // Only 0 and 1 map to false and true. Any other integer turns the column into text.
        if (v == 0 || v == 1) {
            v ? d_->pk.pack_true() : d_->pk.pack_false();
            break;
        }
        d_->fallBackToString(rows_);
        d_->text(numberText(v));
        break;
    }
    ++d_->col;
}

void DataPacketWriter::addFloat(double v)
{
    d_->startCellIfNeeded();
    auto &type = d_->cols[d_->col].type;
    if (!type) type = FieldType::Float;
    switch (*type) {
    case FieldType::Float: d_->pk.pack_double(v); break;
    case FieldType::String: d_->text(numberText(v)); break;
    case FieldType::Integer:
        // A float goes into an Integer column only if it is whole and within ±2^53. For example,
        // 3.0 packs as 3, while 2.5 or NaN turn the column into text.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) <= kExactDoubleInt) {
            d_->pk.pack_int64(static_cast<int64_t>(v));
            break;
        }
        d_->fallBackToString(rows_);
        d_->text(numberText(v));
        break;
    // A Boolean column has no float form, so any float converts the column to text.
    case FieldType::Boolean:
        d_->fallBackToString(rows_);
        d_->text(numberText(v));
        break;
    }
    ++d_->col;
}

void DataPacketWriter::addText(std::string_view s)
{
    d_->startCellIfNeeded();
    auto &type = d_->cols[d_->col].type;
    if (!type) type = FieldType::String;
    int64_t i = 0;
    double f = 0;
    switch (*type) {
    case FieldType::String: d_->text(s); break;
    case FieldType::Integer:
        // Only canonical text is packed as an integer. Text like "007" would come back as "7", so
        // it makes the column text instead.
        if (canonicalInteger(s, i)) d_->pk.pack_int64(i);
        else {
            d_->fallBackToString(rows_);
            d_->text(s);
        }
        break;
    case FieldType::Float:
        if (fullFloat(s, f)) d_->pk.pack_double(f);
        else {
            d_->fallBackToString(rows_);
            d_->text(s);
        }
        break;
    case FieldType::Boolean:
        // Only the exact spellings "True" and "False" stay Boolean; "true" or "1" convert the
        // column.
        if (s == "True" || s == "False") s == "True" ? d_->pk.pack_true() : d_->pk.pack_false();
        else {
            d_->fallBackToString(rows_);
            d_->text(s);
        }
        break;
    }
    ++d_->col;
}

void DataPacketWriter::addBool(bool v)
{
    d_->startCellIfNeeded();
    auto &type = d_->cols[d_->col].type;
    if (!type) type = FieldType::Boolean;
    // A bool fits every column type: 1/0 in Integer, 1.0/0.0 in Float, "True"/"False" in String.
    // It never causes a fallback.
    switch (*type) {
    case FieldType::Boolean: v ? d_->pk.pack_true() : d_->pk.pack_false(); break;
    case FieldType::String: d_->text(v ? "True" : "False"); break;
    case FieldType::Integer: d_->pk.pack_int64(v ? 1 : 0); break;
    case FieldType::Float: d_->pk.pack_double(v ? 1.0 : 0.0); break;
    }
    ++d_->col;
}

void DataPacketWriter::endRow()
{
    // A row must have exactly one cell per column.
    if (d_->col != d_->cols.size())
        throw ProtocolError("a row of the result has " + std::to_string(d_->col) + " cells for " +
                            std::to_string(d_->cols.size()) + " columns");
    // startCellIfNeeded never runs for a zero-column row, so its empty array is written here.
    if (d_->cols.empty()) d_->pk.pack_array(0);
    d_->col = 0;
    ++rows_;
}

std::vector<FieldDef> DataPacketWriter::fields() const
{
    std::vector<FieldDef> out;
    out.reserve(d_->cols.size());
    for (const ColumnSpec &c : d_->cols)
        out.push_back(FieldDef{c.name, c.type.value_or(FieldType::String), c.size, c.flags});
    return out;
}

std::vector<uint8_t> DataPacketWriter::finish()
{
    if (d_->col != 0) throw ProtocolError("the last row of the result is incomplete");
    // The row list's array header holds a 32-bit count.
    if (rows_ > std::numeric_limits<uint32_t>::max()) throw ProtocolError("the result has too many rows for one packet");
    ByteSink head;
    msgpack::packer<ByteSink> pk(head);
    pk.pack_array(4);
    pk.pack_str(static_cast<uint32_t>(kPacketMagic.size()));
    pk.pack_str_body(kPacketMagic.data(), static_cast<uint32_t>(kPacketMagic.size()));
    pk.pack_int(kPacketVersion);
    // Msgpack arrays are count-prefixed with no end marker. So the header ending with the
    // row-array count, followed by body, forms one valid four-part packet.
    pk.pack_array(static_cast<uint32_t>(d_->cols.size()));
    for (const FieldDef &f : fields()) {
        pk.pack_array(4);
        pk.pack_str(static_cast<uint32_t>(f.name.size()));
        pk.pack_str_body(f.name.data(), static_cast<uint32_t>(f.name.size()));
        std::string_view t = fieldTypeName(f.type);
        pk.pack_str(static_cast<uint32_t>(t.size()));
        pk.pack_str_body(t.data(), static_cast<uint32_t>(t.size()));
        pk.pack_int32(f.size);
        pk.pack_uint32(f.flags);
    }
    pk.pack_array(static_cast<uint32_t>(rows_));
    std::vector<uint8_t> out;
    out.reserve(head.size() + d_->body.size());
    out.insert(out.end(), head.data(), head.data() + head.size());
    out.insert(out.end(), d_->body.data(), d_->body.data() + d_->body.size());
    // The body buffer is released after its bytes are copied out.
    d_->body = ByteSink();
    return out;
}

} // namespace hwt::remote
