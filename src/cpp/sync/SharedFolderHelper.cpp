#include "sync/SharedFolderHelper.h"

#include "common/utils/PathUtils.h"

#include <easylogging++.h>

namespace Sync {

namespace {

// A share whose local path is unknown (its parent chain could not be followed, or the record
// has none) lies nowhere: compared as a path, the empty text would be the parent of every
// absolute path, and one read-only share of that kind would turn every local change into one
// made inside a read-only folder.
std::vector<FolderShareInfo> placedShares(const std::vector<FolderShareInfo> &sharedFolders)
{
    std::vector<FolderShareInfo> placed;
    placed.reserve(sharedFolders.size());
    for (const FolderShareInfo &share : sharedFolders) {
        if (share.path.empty()) {
            LOG(WARNING) << "Shared folder without local path is ignored, guid: " << share.guid;
            continue;
        }
        placed.push_back(share);
    }
    return placed;
}

} // namespace

SharedFolderHelper::SharedFolderHelper(const std::vector<FolderShareInfo> &sharedFolders)
    : m_sharedFolders(placedShares(sharedFolders))
{
}

void SharedFolderHelper::resetSharedFolders(const std::vector<FolderShareInfo> &sharedFolders)
{
    m_sharedFolders = placedShares(sharedFolders);
}

bool SharedFolderHelper::belongsToReadOnlyFolder(const std::string &path) const
{
    for (const FolderShareInfo &share : m_sharedFolders) {
        if (share.access == Corvane::OVFolderItemInfo::READ_ONLY && PathUtils::isParentAndChild(share.path, path))
            return true;
    }
    return false;
}

FolderShareInfo SharedFolderHelper::getShareInfo(const std::string &path) const
{
    for (const FolderShareInfo &share : m_sharedFolders) {
        if (share.path == path)
            return share;
        if (PathUtils::isParentAndChild(share.path, path)) {
            FolderShareInfo below = getDefaultShareInfo(path);
            below.access = share.access;
            below.shareAllowed = share.shareAllowed;
            below.linkAllowed = share.linkAllowed;
            return below;
        }
    }
    return getDefaultShareInfo(path);
}

FolderShareInfo SharedFolderHelper::getDefaultShareInfo(const std::string &path) const
{
    FolderShareInfo info;
    info.path = path;
    info.shareType = Corvane::OVFolderItemInfo::PLAIN;
    info.access = Corvane::OVFolderItemInfo::READ_WRITE;
    info.shareAllowed = true;
    info.linkAllowed = true;
    info.hasLink = false;
    return info;
}

bool SharedFolderHelper::isShareAllowed(const std::string &path) const
{
    for (const FolderShareInfo &share : m_sharedFolders) {
        if (PathUtils::isParentAndChild(path, share.path) || PathUtils::isParentAndChild(share.path, path))
            return false;
        if (PathUtils::isEqualPathes(share.path, path))
            return share.shareAllowed;
    }
    return true;
}

bool SharedFolderHelper::isLinkAllowed(const std::string &path) const
{
    for (const FolderShareInfo &share : m_sharedFolders) {
        if (PathUtils::isParentAndChild(share.path, path) || PathUtils::isEqualPathes(share.path, path))
            return share.linkAllowed;
    }
    return true;
}

} // namespace Sync
