#pragma once

#include "common/orvium/store/OVFolderItemInfo.h"

#include <string>

namespace Sync {

// The share settings of one shared folder.
struct FolderShareInfo
{
    std::string path;
    std::string guid;
    Corvane::OVFolderItemInfo::FolderShareType shareType = Corvane::OVFolderItemInfo::PLAIN;
    Corvane::OVFolderItemInfo::FolderAccess access = Corvane::OVFolderItemInfo::READ_WRITE;
    bool shareAllowed = true;
    bool linkAllowed = true;
    // The folder record has a link id (not -1).
    bool hasLink = false;
};

} // namespace Sync
