#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// Why a sync run left an item out; the numbers travel to the tray application as they are.
enum ExcludedItemReasonType : int32_t {
    InvalidChar = 4,        // invalid character in the name
    InvalidPermissions = 5, // read-only share
    MovedSharedFolder = 6,
    InvalidCharPath = 7,    // invalid character in the path
    LinkOutsideRoot = 8,    // a link to a file outside the synchronised folder
    // 9 stays without a meaning: both sides pass an unknown reason on as having no word.
    NameTooLong = 10,       // a name longer than the local file system takes
    InvalidSize = 11,       // a server file whose size is not a valid size
    LinkInPlace = 12,       // any other link here, where the server has an item of its name
    Unreadable = 13,        // a file or folder here that this user cannot read
    Link = 14,              // any other link here, where the server has no item of its name
    ExcludedType = 15,      // a server file of a type that is not synchronised
    TooLarge = 16,          // a server file larger than the client synchronises
    EmptyFile = 17,         // a server file without content
    NotAFile = 18,          // a local entry that is neither a file nor a folder (pipe, socket, device)
    ReservedName = 19,      // a local item under the name the client keeps for its own metadata
    NameClash = 20,         // a local name that differs from another's only in its Unicode form
    PathTooLong = 21,       // a path longer than the system opens
    StillBeingWritten = 22, // a file here that a program was writing while it was to go up
    HiddenName = 23,        // a server item whose name, or a folder's above it, is hidden here
};

// What the change to an item left out was; the numbers travel to the tray application as they are.
enum ExcludedActivityType : int32_t {
    ExcludedAdd = 0,
    ExcludedModify = 1,
    ExcludedDelete = 2,
};

// One item a sync run left out.
struct ExcludedItemInfo
{
    std::string itemName;
    std::string itemId; // luid or guid
    ExcludedItemReasonType reason = InvalidChar;
    int32_t activityType = ExcludedAdd; // ExcludedActivityType
    bool isFolder = false;
    // Where it stands here, for a folder to stand for what lies below it; never told.
    std::string path;

    bool operator==(const ExcludedItemInfo &other) const
    {
        return itemName == other.itemName && itemId == other.itemId && reason == other.reason
            && activityType == other.activityType && isFolder == other.isFolder;
    }
};

} // namespace Corvane
