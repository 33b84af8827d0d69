#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One folder as selective sync shows it.
struct SelectiveSyncItemInfo
{
    enum Status : int32_t { Enabled = 0, Disabled = 1, Invalid = 2 };

    std::string path;
    std::string name;
    Status status = Enabled;
};

// Reads the folders with their selective-sync state and writes the user's choice back.
class SelectiveSyncDataHandler
{
public:
    virtual ~SelectiveSyncDataHandler() = default;

    // Appends the listed folders; the account's root folder only with includeRoot.
    virtual bool getItems(std::vector<SelectiveSyncItemInfo> &items, bool includeRoot) = 0;
    // Without force a folder changes only between enabled and disabled; with force every
    // enabled or disabled entry is written whatever its current state.
    virtual bool updateItems(const std::vector<SelectiveSyncItemInfo> &items, bool force) = 0;
};
