#pragma once

#include "sync/SyncItem.h"

#include <cstdint>
#include <ostream>

namespace Sync {

enum ChangeType : int32_t {
    NotDefined = 0,
    NotChanged = 1,
    Created = 2,
    Deleted = 3,
    Modified = 4,
    ReDownload = 5,
    RetryAdd = 6,
    Disabled = 7,
    CreatedDisabled = 8,
    ModifiedDisabled = 9,
};

// The side on which a change happened.
enum ChangeLocation : int32_t { Local = 0, Remote = 1 };

// What changed and where. Travels as one 64-bit value: the change type in the low half, the
// location in the high half.
struct ChangeDescription
{
    ChangeType changeType = NotDefined;
    ChangeLocation location = Local;

    uint64_t toValue() const
    {
        return (uint64_t(uint32_t(location)) << 32) | uint32_t(changeType);
    }
    static ChangeDescription fromValue(uint64_t value)
    {
        return {ChangeType(int32_t(uint32_t(value))), ChangeLocation(int32_t(uint32_t(value >> 32)))};
    }
    bool operator==(const ChangeDescription &other) const
    {
        return changeType == other.changeType && location == other.location;
    }
    bool operator!=(const ChangeDescription &other) const { return !(*this == other); }
};

static_assert(sizeof(ChangeDescription) == 8, "a change description is one 64-bit value");

std::ostream &operator<<(std::ostream &out, ChangeType type);
std::ostream &operator<<(std::ostream &out, ItemType type);
std::ostream &operator<<(std::ostream &out, ChangeLocation location);

} // namespace Sync

using ChangeLocation = Sync::ChangeLocation;
