// HostArray.hpp — the host array that CallProgram and RunRosterJob receive:
// company, database, a value for the rights query, user name, user ID and
// the host's window. Both entries read it alike, so a host that calls one
// can call the other with the same array.
#pragma once

#include "hwt/Variant.hpp"

#include <QString>
#include <cstdint>

namespace redo13 {

struct HostArray {
    QString company, database, item3, userName, userID;
    uint32_t hostWindow = 0;
};

// Reads every element before the host context changes, so a malformed array
// leaves the context of the last call as it was. Throws hwt::VariantError
// when `array` is not an array or an element is missing or of another type.
HostArray ReadHostArray(const hwt::Variant &array);

} // namespace redo13
