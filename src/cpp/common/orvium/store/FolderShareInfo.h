#pragma once

#include "common/orvium/store/OVFolderItemInfo.h"

#include <ostream>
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

// The share settings of a folder record, read through its accessors only.
FolderShareInfo folderShareInfoOf(const Corvane::OVFolderItemInfo &folder);

// hasLink plays no part: it is not a setting of the share.
bool operator==(const FolderShareInfo &first, const FolderShareInfo &second);
bool operator!=(const FolderShareInfo &first, const FolderShareInfo &second);
// "Path: <path in log form>; guid: ...; shareType: SHARE; access type: READ_ONLY; shareAllowed: 1; link allowed: 0"
std::ostream &operator<<(std::ostream &out, const FolderShareInfo &info);

} // namespace Sync
