#pragma once

#include <cstdint>

namespace Corvane {

// How a store declares, writes and reads a column, and in which map of a record it lives.
enum ColumnType : int32_t {
    ColumnText = 0,   // TEXT, text map
    ColumnInt32 = 1,  // INTEGER, 32-bit map, written signed
    ColumnUInt32 = 2, // INTEGER, 32-bit map, written unsigned
    ColumnInt64 = 3,  // INTEGER, 64-bit map, written signed
    ColumnUInt64 = 4, // INTEGER, 64-bit map, written unsigned
};

} // namespace Corvane
