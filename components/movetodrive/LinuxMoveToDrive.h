#pragma once

#include "components/movetodrive/MoveToDriveInterface.h"

// Moves with the file-system layer: a rename on one device, a verified copy across devices; a
// failed move keeps the source. An item whose name is taken in the destination is not moved
// (nothing is ever overwritten); the other items still are, and the result is false.
class LinuxMoveToDrive : public MoveToDriveInterface
{
public:
    bool move(const std::vector<std::wstring> &items, const std::string &destination, bool &aborted) override;
};
