#pragma once

#include "sync/WatchFolder.h"

#include <string>
#include <vector>

// The watch folders an older client uploaded from outside the root folder: their stored text
// form ("watchFolders") and the move of one of them into the root folder.
class WatchFolderHelper
{
public:
    // A compact JSON array of [server name, local name] pairs; the empty text for no folders.
    static std::string serialize(const std::vector<Sync::WatchFolder> &watchFolders);
    // Malformed pairs are logged and skipped; text that is no JSON array gives no folders.
    static std::vector<Sync::WatchFolder> deserialize(const std::string &text);
    // Moves the folder into the destination folder, under a conflict name when its own is taken
    // there. Both names empty when nothing was moved.
    static Sync::WatchFolder moveWatchFolder(const std::string &watchFolderPath, const std::string &destination);
};
