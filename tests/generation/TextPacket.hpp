// TextPacket.hpp — a data packet of text columns, as the application server
// would answer a query, for tests that fill client data sets directly.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using TextRow = std::vector<std::optional<std::string>>;

// Columns are strings without a declared width; std::nullopt is SQL NULL.
// Columns named in `readOnly` arrive flagged read-only.
inline hwt::Variant TextPacket(const std::vector<std::string> &names, const std::vector<TextRow> &rows,
                               const std::vector<std::string> &readOnly = {})
{
    std::vector<hwt::remote::ColumnSpec> columns;
    for (const std::string &name : names) {
        const bool locked = std::find(readOnly.begin(), readOnly.end(), name) != readOnly.end();
        columns.push_back({name, hwt::remote::FieldType::String, 0, locked ? 1u : 0u});
    }
    hwt::remote::DataPacketWriter writer(std::move(columns));
    for (const TextRow &row : rows) {
        for (const auto &cell : row) {
            if (cell)
                writer.addText(*cell);
            else
                writer.addNull();
        }
        writer.endRow();
    }
    return hwt::Variant::bytes(writer.finish());
}
