#pragma once

#include <string>
#include <vector>

// The platform's mover of items into the root folder's new place.
class MoveToDriveInterface
{
public:
    virtual ~MoveToDriveInterface() = default;
    // Moves the items one after the other into the destination; stops at the first failure.
    virtual bool move(const std::vector<std::wstring> &items, const std::string &destination, bool &aborted) = 0;
};
