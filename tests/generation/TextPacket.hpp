// TextPacket.hpp — a data packet of text columns, as the application server
// would answer a query, for tests that fill client data sets directly.
#pragma once

#include "hwt/Variant.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <optional>
#include <string>
#include <vector>

using TextRow = std::vector<std::optional<std::string>>;

// Columns are strings without a declared width; std::nullopt is SQL NULL.
inline hwt::Variant TextPacket(const std::vector<std::string> &names, const std::vector<TextRow> &rows)
{
    std::vector<hwt::remote::ColumnSpec> columns;
    for (const std::string &name : names)
        columns.push_back({name, hwt::remote::FieldType::String, 0, 0});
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
