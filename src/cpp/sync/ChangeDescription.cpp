/*
 * Writes change types, item types and locations as readable words for streams. A value without a
 * word is written as its number, so unexpected data still shows in the output.
 */
#include "sync/ChangeDescription.h"

namespace Sync {

std::ostream &operator<<(std::ostream &out, ChangeType type)
{
    // Without a default label, compilers that check enum switches can warn here when a new change
    // type has no word.
    switch (type) {
    case NotDefined:
        return out << "NotDefined";
    case NotChanged:
        return out << "NotChanged";
    case Created:
        return out << "Created";
    case Deleted:
        return out << "Deleted";
    case Modified:
        return out << "Modified";
    case ReDownload:
        return out << "ReDownload";
    case RetryAdd:
        return out << "RetryAdd";
    case Disabled:
        return out << "Disabled";
    case CreatedDisabled:
        return out << "CreatedDisabled";
    case ModifiedDisabled:
        return out << "ModifiedDisabled";
    }
    // Only the values above are ever made; anything else shows as its number.
    return out << int32_t(type);
}

std::ostream &operator<<(std::ostream &out, ItemType type)
{
    if (type == File)
        return out << "FILE";
    if (type == Dir)
        return out << "DIR";
    // The cast is needed: streaming the enum itself would pick this same operator and recurse
    // without end.
    return out << int32_t(type);
}

std::ostream &operator<<(std::ostream &out, ChangeLocation location)
{
    if (location == Local)
        return out << "Local";
    if (location == Remote)
        return out << "Remote";
    return out << int32_t(location);
}

} // namespace Sync
