#pragma once

#include "common/event/ExcludedItemInfo.h"

#include <string>
#include <vector>

namespace Corvane {

// The set of items left out that the tray application last showed, kept in the user's cache
// folder: the user is told only what is new to it, across restarts, and the engine sends the set
// again only when it differs from this one. One JSON object per line: first the set's digest as
// the engine gave it and its count, then one line per item.
class ItemsLeftOutFile
{
public:
    static std::string path(const std::string &cacheFolder);

    // The digest of the first line; empty without a file or a digest.
    static std::string readDigest(const std::string &file);
    // False when there is no file or it does not read; the lists are then empty.
    static bool read(const std::string &file, std::string &digest, std::vector<ExcludedItemInfo> &items);
    // Replaces the file as a whole: a new file beside it renamed over it.
    static bool write(const std::string &file, const std::string &digest, const std::vector<ExcludedItemInfo> &items);
};

} // namespace Corvane
