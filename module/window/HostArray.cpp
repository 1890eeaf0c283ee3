// HostArray.cpp — one reading of the host array for both exported entries.
#include "HostArray.hpp"

#include <string>

namespace redo13 {

HostArray ReadHostArray(const hwt::Variant &array)
{
    if (!array.isArray()) throw hwt::VariantError(std::string("the host array is not an array but ") + array.typeName());
    HostArray a;
    (void)array.textAt(0); // not used, but a host array must carry it
    a.company = QString::fromStdString(array.textAt(1));
    a.database = QString::fromStdString(array.textAt(2));
    a.item3 = QString::fromStdString(array.textAt(3));
    a.userName = QString::fromStdString(array.textAt(4));
    a.userID = QString::fromStdString(array.textAt(5));
    // Element 6 travels as a 64-bit integer; the window handle is its low half.
    a.hostWindow = static_cast<uint32_t>(static_cast<uint64_t>(array.int64At(6)) & 0xFFFFFFFFu);
    return a;
}

} // namespace redo13
