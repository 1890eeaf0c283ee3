// CellStore.hpp — the values of a sheet, kept compact.
//
// A roster sheet holds millions of short texts, so a cell is not an object:
// each row is one byte string of entries in column order, an entry being
// the column (2 bytes), the kind (1 byte) and the payload (a length-prefixed
// text, an 8-byte number or a 1-byte boolean). About 4 bytes per cell plus
// its text. Writes in column order append; any other write rebuilds the row,
// which only happens when a caller overwrites cells.
#pragma once

#include "CellValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hwt::automation::sheet {

struct CellEntry {
    int32_t col = 0;
    CellKind kind = CellKind::Text;
    std::string_view text;
    double number = 0;
    bool boolean = false;
};

class CellStore {
public:
    void set(int32_t row, int32_t col, const CellContent &content);
    void clear(int32_t row, int32_t col);
    std::optional<CellEntry> get(int32_t row, int32_t col) const;

    // Highest row that holds (or held) cells; rows above it may be empty.
    int32_t lastRow() const noexcept { return int32_t(rows_.size()); }
    int32_t lastColumn() const noexcept { return lastCol_; }
    size_t memoryBytes() const noexcept;

    // Calls f(const CellEntry&) for each cell of `row` in column order.
    template <class F>
    void forEachInRow(int32_t row, F &&f) const {
        if (row < 1 || row > lastRow())
            return;
        const std::string &data = rows_[size_t(row - 1)].data;
        size_t pos = 0;
        CellEntry e;
        while (pos < data.size()) {
            pos = decode(data, pos, e);
            f(e);
        }
    }

private:
    struct Row {
        std::string data;
        int32_t lastCol = 0;
    };
    static size_t decode(const std::string &data, size_t pos, CellEntry &out);
    static void encode(std::string &data, int32_t col, const CellContent &content);
    static void encodeEntry(std::string &data, const CellEntry &entry);
    void rebuild(Row &row, int32_t col, const CellContent *content);

    std::vector<Row> rows_;
    int32_t lastCol_ = 0;
    int32_t openRow_ = 0;
};

} // namespace hwt::automation::sheet
