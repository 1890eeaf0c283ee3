// CellStore.cpp — compact cell storage (see CellStore.hpp).
#include "CellStore.hpp"

#include <cstring>

namespace hwt::automation::sheet {

namespace {

// Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02, and any length below 128 takes one byte.
void putVarint(std::string &data, size_t v) {
    while (v >= 0x80) {
        data += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    data += char(v);
}

// Reads the form putVarint writes and advances pos past it.
size_t getVarint(const std::string &data, size_t &pos) {
    size_t v = 0;
    int shift = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(data[pos++]);
        v |= size_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

// The column goes into two little-endian bytes, enough for kMaxCols (16384); the kind's value
// takes the third byte.
void putHeader(std::string &data, int32_t col, CellKind kind) {
    data += char(col & 0xFF);
    data += char((col >> 8) & 0xFF);
    data += char(kind);
}

} // namespace

// A new cell is written as an entry read back from the store is, so the two
// can never disagree on the layout.
void CellStore::encode(std::string &data, int32_t col, const CellContent &content) {
    encodeEntry(data, CellEntry{col, content.kind, content.text, content.number, content.boolean});
}

void CellStore::encodeEntry(std::string &data, const CellEntry &e) {
    putHeader(data, e.col, e.kind);
    switch (e.kind) {
    case CellKind::Text:
        putVarint(data, e.text.size());
        data += e.text;
        break;
    case CellKind::Number: {
        // The double's eight bytes are copied as they lie in memory, and decode copies them back
        // the same way.
        char bytes[sizeof(double)];
        std::memcpy(bytes, &e.number, sizeof bytes);
        data.append(bytes, sizeof bytes);
        break;
    }
    case CellKind::Boolean:
        data += char(e.boolean ? 1 : 0);
        break;
    }
}

// Returns the position after the entry. A text entry's view points into data, so it stays valid
// only while that row's string is unchanged.
size_t CellStore::decode(const std::string &data, size_t pos, CellEntry &out) {
    out.col = int32_t(static_cast<unsigned char>(data[pos])) | (int32_t(static_cast<unsigned char>(data[pos + 1])) << 8);
    out.kind = CellKind(data[pos + 2]);
    pos += 3;
    switch (out.kind) {
    case CellKind::Text: {
        const size_t len = getVarint(data, pos);
        out.text = std::string_view(data).substr(pos, len);
        pos += len;
        break;
    }
    case CellKind::Number:
        std::memcpy(&out.number, data.data() + pos, sizeof(double));
        pos += sizeof(double);
        break;
    case CellKind::Boolean:
        out.boolean = data[pos] != 0;
        pos += 1;
        break;
    }
    return pos;
}

// Copies the row into a new string in column order, dropping any old entry at col and, when
// content is given, inserting it before the first entry whose column is not below col; with
// content null the cell is deleted. lastCol is taken from what was written, so deleting the last
// cell lowers it.
void CellStore::rebuild(Row &row, int32_t col, const CellContent *content) {
    std::string fresh;
    fresh.reserve(row.data.size() + (content ? content->text.size() + 12 : 0));
    bool placed = content == nullptr;
    int32_t last = 0;
    size_t pos = 0;
    CellEntry e;
    // The views decoded from row.data stay valid in this loop, since the old string is replaced
    // only after it.
    while (pos < row.data.size()) {
        pos = decode(row.data, pos, e);
        if (!placed && e.col >= col) {
            encode(fresh, col, *content);
            last = col;
            placed = true;
        }
        if (e.col == col)
            continue;
        encodeEntry(fresh, e);
        last = e.col;
    }
    // Reached when no entry had a column at or past col, so the new cell goes at the end.
    if (!placed) {
        encode(fresh, col, *content);
        last = col;
    }
    row.data = std::move(fresh);
    row.lastCol = last;
}

void CellStore::set(int32_t row, int32_t col, const CellContent &content) {
    // Growing rows_ adds empty rows; rows are 1-based, so row 1 lives in rows_[0].
    if (row > lastRow())
        rows_.resize(size_t(row));
    // Rows fill one after another; give back the growth slack of a row once
    // the writer has moved on, or it would cost a third of the sheet.
    if (row != openRow_ && openRow_ >= 1 && openRow_ <= lastRow())
        rows_[size_t(openRow_ - 1)].data.shrink_to_fit();
    openRow_ = row;
    Row &r = rows_[size_t(row - 1)];
    // A write past the row's last column just appends, which is the case when a row is filled left
    // to right; any other write rebuilds the row.
    if (col > r.lastCol) {
        encode(r.data, col, content);
        r.lastCol = col;
    } else {
        rebuild(r, col, &content);
    }
    // lastCol_ only grows; clearing a cell never lowers it.
    if (col > lastCol_)
        lastCol_ = col;
}

void CellStore::clear(int32_t row, int32_t col) {
    // Rows out of range and columns past the row's last cell hold nothing, so there is nothing to
    // remove.
    if (row < 1 || row > lastRow())
        return;
    Row &r = rows_[size_t(row - 1)];
    if (r.data.empty() || col > r.lastCol)
        return;
    rebuild(r, col, nullptr);
}

// Scans the whole row, so each lookup costs time linear in the row. The returned text view points
// into the store and lasts only until that row is written again.
std::optional<CellEntry> CellStore::get(int32_t row, int32_t col) const {
    std::optional<CellEntry> found;
    forEachInRow(row, [&](const CellEntry &e) {
        if (e.col == col)
            found = e;
    });
    return found;
}

// An estimate: the Row array plus each row's buffer, where a capacity of 15 or less is taken to
// sit inside the Row's own string and +1 counts the terminator.
size_t CellStore::memoryBytes() const noexcept {
    size_t total = rows_.capacity() * sizeof(Row);
    for (const Row &r : rows_)
        if (r.data.capacity() > 15)
            total += r.data.capacity() + 1;
    return total;
}

} // namespace hwt::automation::sheet
