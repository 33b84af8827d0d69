#pragma once

#include <cstdint>

namespace Corvane {

// Cache status of a record ("status" field). The values are used by number across the system
// (0 none, 1 in sync, 4 upload under way, 8 out of bounds, 9 local only, 10 from the server,
// 12 written locally, 13 disabled by selective sync, 17 to be downloaded again, 18 name not
// allowed, 19 held by the incoming-changes store); they have no names of their own.
enum EItemInfoStatus : int32_t {};

} // namespace Corvane
