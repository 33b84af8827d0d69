/*
 * Copies a folder record's share settings into a plain value that can be compared and logged
 * without the record or its store.
 */
#include "common/orvium/store/FolderShareInfo.h"

#include "common/utils/Obfuscator.h"

namespace Sync {

FolderShareInfo folderShareInfoOf(const Corvane::OVFolderItemInfo &folder)
{
    FolderShareInfo info;
    info.path = folder.getLocalItemPath();
    info.guid = folder.getGuid();
    info.shareType = folder.getShareType();
    info.access = folder.getAccess();
    info.shareAllowed = folder.isShareAllowed();
    info.linkAllowed = folder.isLinkAllowed();
    // A link id of -1 stands for no link, so 42 gives true and -1 gives false.
    info.hasLink = folder.getLinkId() != -1;
    return info;
}

bool operator==(const FolderShareInfo &first, const FolderShareInfo &second)
{
    // Two values that differ only in hasLink compare equal, so a comparison does not reveal a link
    // being added or removed.
    return first.path == second.path && first.guid == second.guid && first.shareType == second.shareType
        && first.access == second.access && first.shareAllowed == second.shareAllowed
        && first.linkAllowed == second.linkAllowed;
}

bool operator!=(const FolderShareInfo &first, const FolderShareInfo &second)
{
    return !(first == second);
}

// The flags are written as 1 or 0 explicitly, so the text stays the same even on a stream set to
// boolalpha.
std::ostream &operator<<(std::ostream &out, const FolderShareInfo &info)
{
    // Only ever written to the log, so the path goes through the anonymiser like every other.
    return out << "Path: " << Obfuscator::filePath(info.path) << "; guid: " << info.guid << "; shareType: " << info.shareType
               << "; access type: " << info.access << "; shareAllowed: " << (info.shareAllowed ? 1 : 0)
               << "; link allowed: " << (info.linkAllowed ? 1 : 0);
}

} // namespace Sync
