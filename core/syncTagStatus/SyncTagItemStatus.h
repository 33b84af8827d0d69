#pragma once

#include <cstdint>

// The file-manager badge of a path, as sent on the wire.
enum SyncTagItemStatus : int32_t {
    NoStatus = 1,
    Excluded = 2,
    Synced = 4,
    BeingScanned = 6,
    SyncError = 8,
    Syncing = 10,
    Shared = 12,
};
