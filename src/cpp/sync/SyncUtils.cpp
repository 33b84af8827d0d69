#include "sync/SyncUtils.h"

#include "common/orvium/store/OVFolderItemInfo.h"

#include <easylogging++.h>

#include <algorithm>
#include <cctype>

namespace Sync {

FolderShareInfo SyncUtils::getFolderShareInfo(const Corvane::OVFolderItemInfo &folder)
{
    FolderShareInfo info;
    info.path = folder.getLocalItemPath();
    info.guid = folder.getGuid();
    info.shareType = folder.getShareType();
    info.access = folder.getAccess();
    info.shareAllowed = folder.isShareAllowed();
    info.linkAllowed = folder.isLinkAllowed();
    info.hasLink = folder.getLinkId() != -1;
    return info;
}

Corvane::OVSyncSourceInfo SyncUtils::getSourceInfoForItem(const std::string &itemName,
                                                          const std::vector<Corvane::OVSyncSourceInfo> &sources)
{
    if (itemName.empty()) {
        LOG(ERROR) << "getSourceInfoForItem" << " item name is empty; cannot get syncSourceInfo";
        return Corvane::OVSyncSourceInfo();
    }
    std::string lower = itemName;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t dot = lower.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : lower.substr(dot);

    for (const Corvane::OVSyncSourceInfo &source : sources) {
        const std::vector<std::string> extensions = source.getExtensions();
        if (extensions.empty())
            return source;
        const bool listed = std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
        if (listed == source.isAllowed())
            return source;
    }
    return Corvane::OVSyncSourceInfo();
}

void SyncUtils::logInvalidStoreItem()
{
    LOG(ERROR) << "Store item has invalid type";
}

} // namespace Sync
