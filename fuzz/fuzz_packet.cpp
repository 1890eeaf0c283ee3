// Data packets: the streaming decoder, and a client data set that loads,
// indexes, walks and looks up what was decoded.
#include "hwt/remote/ClientDataSet.hpp"
#include "hwt/remote/DataPacket.hpp"

#include <cstddef>
#include <cstdint>

using namespace hwt;
using namespace hwt::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ClientDataSet ds("fuzz");
    try {
        ds.appendData(Variant::bytes(data, size));
    } catch (const DataSetError &) {
        return 0;
    }
    if (ds.fieldCount() == 0) return 0;
    std::string key = ds.field(0).fieldName();
    try {
        ds.setIndexFieldNames(ds.fieldCount() > 1 ? key + ";" + ds.field(1).fieldName() : key);
    } catch (const DataSetError &) {
        return 0; // a name with blanks or ';' cannot be an index field
    }
    size_t seen = 0;
    ds.field(0).setReadOnly(false); // the packet may say otherwise
    for (ds.first(); !ds.eof(); ds.next()) {
        ds.edit();
        std::string v = ds.field(0).asString();
        ds.field(0).setAsString(v.size() > 1 ? v.substr(1) : v + "x"); // moves the row in the index
        ds.post();
        ++seen;
    }
    if (seen != static_cast<size_t>(ds.recordCount())) __builtin_trap();
    if (ds.recordCount() > 0) {
        std::string first(ds.cellText(0, 0));
        if (!ds.findKey({first})) __builtin_trap();
    }
    return 0;
}
