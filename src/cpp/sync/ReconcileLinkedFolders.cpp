#include "sync/ReconcileChanges.h"

#include "common/orvium/ExcludedItemsReport.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/FsStoreHelper.h"

#include <easylogging++.h>

#include <algorithm>
#include <map>

namespace Sync {

namespace {

// Records of items the server holds and this device had: while a link stands in their place they
// wait to come down. Records meant to be absent, or not yet on the server, stay as they are.
bool waitsBehindLink(const CacheSyncItem &record)
{
    if (record.getGuid().empty())
        return false;
    switch (record.getStatus()) {
    case Corvane::ItemInSync:
    case Corvane::ItemUploading:
    case Corvane::ItemSyncPending:
    case Corvane::ItemFromServer:
    case Corvane::ItemWrittenLocally:
        return true;
    default:
        return false;
    }
}

} // namespace

void ReconcileChanges::setLinkedFolders(std::vector<std::string> folders)
{
    std::sort(folders.begin(), folders.end());
    m_linkedFolders = std::move(folders);
}

void ReconcileChanges::setLinkedFiles(std::map<std::string, std::string> files)
{
    m_linkedFiles = std::move(files);
}

std::string ReconcileChanges::linkHolding(const std::string &path, ItemType /*type*/) const
{
    if (m_linkedFolders.empty() || path.empty())
        return {};
    // The link is the path itself, whatever the server's item there is, or one of its folders.
    // Links are never nested, the scan does not enter them.
    for (std::string level = path; !level.empty();) {
        if (std::binary_search(m_linkedFolders.begin(), m_linkedFolders.end(), level))
            return level;
        const std::string parent = PathUtils::getParentPath(level);
        if (parent == level || parent.size() < m_rootPath.size())
            break;
        level = parent;
    }
    return {};
}

// A link here is never written through, whatever the server does with the item of its name: the
// server's item is not here. Its records wait, marked for download, until the link goes; what
// the server changes at or below the link's path is recorded in the cache only; what it moves
// out of there comes down where the server put it, in another pass of the refresh; nothing is
// deleted on the server for the link, and the link itself stays as it is.
ChangeItemList ReconcileChanges::preprocessLinkedItems(ChangeItemList &remoteChanges, const CacheItemList &cacheItems)
{
    ChangeItemList result;
    // A server item that comes to the name of a link to a file outside: it is not fetched over
    // the link, nor renamed for it, and waits in the incoming store until the link goes. The
    // server's own item the link took the place of is the link's file, met as such.
    if (!m_linkedFiles.empty()) {
        for (ChangeSyncItem *change : remoteChanges.getNotVisitedItems()) {
            const CacheSyncItem *cached = change->getCacheItem();
            if (change->getChangeType() == Deleted || !m_linkedFiles.count(change->getPath())
                || (cached && cached->getPath() == change->getPath()))
                continue;
            LOG(WARNING) << "Remote item " << Obfuscator::filePath(change->getPath()) << " GUID: " << change->getGuid()
                         << " left as it is: a link here stands at its name";
            change->setVisited(true);
        }
    }
    if (m_linkedFolders.empty())
        return result;

    struct Report
    {
        std::string guid;
        int32_t activity = Corvane::ExcludedModify;
    };
    std::map<std::string, Report> reports;
    const auto report = [&](const std::string &link, const ChangeSyncItem *change) {
        Report &entry = reports[link];
        if (!change)
            return;
        const CacheSyncItem *cached = change->getCacheItem();
        if (change->getPath() == link && !cached) {
            entry.guid = change->getGuid();
            entry.activity = Corvane::ExcludedAdd;
        } else if (entry.guid.empty() && (change->getPath() == link || (cached && cached->getPath() == link))) {
            entry.guid = change->getGuid();
        }
    };

    // The records of a server item a link took the place of, and of what lies below it.
    for (const std::string &link : m_linkedFolders) {
        const CacheSyncItem *folder = cacheItems.getItem(link);
        if (!folder)
            continue;
        std::vector<const CacheSyncItem *> waiting;
        if (waitsBehindLink(*folder))
            waiting.push_back(folder);
        const std::string prefix = link + "/";
        for (auto it = cacheItems.lowerBound(prefix);
             it != cacheItems.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            if (waitsBehindLink(*it->second))
                waiting.push_back(it->second.get());
        }
        if (waiting.empty())
            continue;
        LOG(INFO) << "Folder " << Obfuscator::filePath(link) << " is a link here: " << waiting.size()
                  << " records wait for it to go";
        // Left unmarked, they would read as deleted here once the link goes.
        if (!FsStoreHelper(m_cacheStore).updateStatus(waiting, Corvane::ItemToDownload)) {
            LOG(ERROR) << "preprocessLinkedItems" << ": cannot mark the records below " << Obfuscator::filePath(link)
                       << "; marked again next refresh";
            m_cacheWritesFailed = true;
        }
        reports[link].guid = folder->getGuid();
    }

    // New places of folders moved out from under a link: not here either until the other pass.
    std::vector<std::string> leftBehind;
    const auto behind = [&](const std::string &path) {
        return std::any_of(leftBehind.begin(), leftBehind.end(),
                           [&](const std::string &folder) { return PathUtils::isAtOrBelow(folder, path); });
    };
    for (ChangeSyncItem *change : remoteChanges.getNotVisitedItems()) {
        const CacheSyncItem *cached = change->getCacheItem();
        const std::string from = cached ? linkHolding(cached->getPath(), change->getType()) : std::string();
        const std::string to = linkHolding(change->getPath(), change->getType());
        const bool toBehind = to.empty() && behind(change->getPath());
        if (from.empty() && to.empty() && !toBehind)
            continue;
        const std::string path = Obfuscator::filePath(change->getPath());
        if (change->getChangeType() == Deleted) {
            LOG(INFO) << "Remote deletion of " << path << " below a link: only its record goes";
            result.addItem(handleFilteredItem(*change, Corvane::ItemToDownload));
            continue;
        }
        if (cached && from.empty()) {
            // Its copy here is not to be moved through the link; met again next refresh.
            LOG(WARNING) << "Remote item " << path << " GUID: " << change->getGuid()
                         << " moved by the server where a link stands here; left as it is";
            change->setVisited(true);
            if (!to.empty())
                report(to, change);
            continue;
        }
        result.addItem(handleFilteredItem(*change, Corvane::ItemToDownload));
        if (!to.empty()) {
            report(to, change);
        } else if (!toBehind) {
            // Moved out to a place of its own here: fetched there by the next pass.
            report(from, change);
            m_leftForAnotherPass = true;
            if (change->isFolder())
                leftBehind.push_back(change->getPath());
        }
    }

    for (const auto &[link, entry] : reports) {
        LOG(WARNING) << "Link " << Obfuscator::filePath(link)
                     << " left out: a link here stands in the place of the server's item";
        Corvane::ExcludedItemInfo info;
        info.itemName = Corvane::FileSystem::baseName(link);
        info.itemId = entry.guid.empty() ? link : entry.guid;
        info.reason = Corvane::LinkInPlace;
        info.activityType = entry.activity;
        info.isFolder = true;
        m_excludedItemsReport.addExcludedItem(info);
    }
    return result;
}

} // namespace Sync
