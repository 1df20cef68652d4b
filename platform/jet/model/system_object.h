// Which objects of a listing are the engine's own: the browser hides them and the schema
// dump leaves them out unless asked.
#pragma once

#include "jet/model/database.h"

#include <cstdint>

namespace jet {

// Any of these Attributes bits marks a system object.
inline constexpr uint32_t kSystemObjectMask = 0x80000002u;

inline bool IsSystemObject(const TableListingRow& row) {
    return (static_cast<uint32_t>(row.attributes) & kSystemObjectMask) != 0;
}

} // namespace jet
