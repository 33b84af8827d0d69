#include "sync/RemoteChangeBuilder.h"

#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/GuidMultimap.h"
#include "sync/PathReconstruction.h"

#include <easylogging++.h>

#include <cstdlib>
#include <sstream>

namespace Sync {

namespace {

const CacheSyncItem *findPartner(const GuidMultimap<CacheSyncItem> &cached, const RemoteSyncItem &remote)
{
    const std::string guid = remote.getGuid();
    if (guid.empty())
        return nullptr;
    const auto range = cached.equal_range(guid);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->getType() == remote.getType())
            return it->second;
    }
    return nullptr;
}

std::string joinedGuids(const std::vector<RemoteSyncItem *> &items)
{
    std::ostringstream out;
    for (size_t i = 0; i < items.size(); ++i)
        out << (i ? ", " : "") << items[i]->getGuid();
    return out.str();
}

bool isAtOrBelow(const std::string &root, const std::string &path)
{
    return path == root || PathUtils::isParentAndChild(root, path);
}

} // namespace

RemoteChangeBuilder::RemoteChangeBuilder(const std::string &rootPath, IncomingItemsStoreInterface &incomingStore)
    : m_rootPath(rootPath)
    , m_incomingStore(incomingStore)
{}

void RemoteChangeBuilder::setWatchFolders(const std::vector<WatchFolder> &watchFolders)
{
    m_watchFolders = watchFolders;
}

ChangeItemList RemoteChangeBuilder::build(RemoteItemList &remoteItems, const CacheItemList &cacheItems)
{
    // Nothing came from the server: the indexes of the cache below would serve no item.
    if (remoteItems.empty())
        return ChangeItemList();
    PathReconstruction::GuidItemList remoteFolders = PathReconstruction::convertToGuidFolderList(remoteItems);
    PathReconstruction::GuidItemList cachedFolders = PathReconstruction::convertToGuidFolderList(cacheItems);
    const GuidMultimap<CacheSyncItem> cached = toGuidMultimap(cacheItems);

    ChangeItemList changes;
    std::vector<RemoteSyncItem *> ignoredDeletions;
    std::vector<RemoteSyncItem *> pruned;
    std::vector<RemoteSyncItem *> unreconstructable;

    for (RemoteSyncItem *remote : remoteItems.getItems()) {
        const CacheSyncItem *partner = findPartner(cached, *remote);
        if (remote->isDeleted()) {
            if (partner)
                changes.addItem(createItem(Deleted, remote, partner));
            else
                ignoredDeletions.push_back(remote);
            continue;
        }
        if (remote->getName().empty()) {
            LOG(ERROR) << "Skipping item - name is empty. GUID: " << remote->getGuid();
            continue;
        }
        if (!PathReconstruction::isSafeName(remote->getName())) {
            LOG(ERROR) << "Skipping item - name is not allowed. GUID: " << remote->getGuid();
            continue;
        }
        if (remote->getPath().empty()) {
            const PathReconstruction::RemoteItemPath built = PathReconstruction::resolveRemoteItemPath(
                *remote, remoteFolders, cachedFolders, m_rootPath, m_watchFolders);
            if (built.refused) {
                LOG(ERROR) << "Skipping item - it cannot be placed below the root folder. GUID: " << remote->getGuid();
                continue;
            }
            remote->setPath(built.path);
        }
        if (!remote->getPath().empty() && !isAtOrBelow(m_rootPath, remote->getPath())) {
            LOG(ERROR) << "Skipping item - its path lies outside the root folder. GUID: " << remote->getGuid();
            continue;
        }
        if (remote->getPath().empty()) {
            if (partner) {
                remote->setDeleted(true);
                changes.addItem(createItem(Deleted, remote, partner));
            } else {
                unreconstructable.push_back(remote);
            }
            continue;
        }
        if (!partner)
            changes.addItem(createItem(Created, remote, nullptr));
        else if (isModified(*remote, *partner))
            changes.addItem(createItem(Modified, remote, partner));
        else
            pruned.push_back(remote);
    }

    if (!ignoredDeletions.empty()) {
        LOG(INFO) << "Ignore delete of " << ignoredDeletions.size() << " items: [" << joinedGuids(ignoredDeletions)
                  << "] because they not found in cache";
        m_incomingStore.removeItems(ignoredDeletions);
    }
    if (!pruned.empty()) {
        LOG(INFO) << "Pruning " << pruned.size() << " items: [" << joinedGuids(pruned)
                  << "] because last server update is equal";
        m_incomingStore.removeItems(pruned);
    }
    if (!unreconstructable.empty()) {
        std::ostringstream entries;
        for (size_t i = 0; i < unreconstructable.size(); ++i) {
            entries << (i ? ", " : "") << "(" << unreconstructable[i]->getGuid() << " : "
                    << Obfuscator::filePath(unreconstructable[i]->getName()) << ")";
        }
        LOG(INFO) << "Skipping " << unreconstructable.size() << " items - local path cannot be reconstructed. ["
                  << entries.str() << "]";
        m_incomingStore.removeItems(unreconstructable);
    }
    return changes;
}

std::size_t RemoteChangeBuilder::dropUnchanged(RemoteItemList &fetched, const CacheItemList &cacheItems)
{
    if (fetched.empty() || cacheItems.empty())
        return 0;
    return UnchangedFilter(cacheItems).dropFrom(fetched);
}

RemoteChangeBuilder::UnchangedFilter::UnchangedFilter(const CacheItemList &cacheItems)
    : m_cached(toGuidMultimap(cacheItems))
{}

std::size_t RemoteChangeBuilder::UnchangedFilter::dropFrom(RemoteItemList &fetched) const
{
    if (fetched.empty() || m_cached.empty())
        return 0;
    return fetched.removeIf([&](const RemoteSyncItem &remote) {
        if (remote.isDeleted() || !remote.getPath().empty())
            return false;
        const CacheSyncItem *partner = findPartner(m_cached, remote);
        return partner && !isModified(remote, *partner);
    });
}

bool RemoteChangeBuilder::isModified(const RemoteSyncItem &remote, const CacheSyncItem &cache)
{
    // Stored here under a name of its own because another item held the path (status 12): the
    // server learns that name from this side, so the old name alone is no change of the server's.
    const bool renamedHere = int(cache.getStatus()) == 12;
    if ((!renamedHere && cache.getName() != remote.getName()) || cache.getParentGuid() != remote.getParentGuid())
        return true;
    const int64_t cachedUpdate = cache.getServerLastUpdateTime();
    if (cachedUpdate == 0)
        return true;
    // The server's times are compared to the second; one second apart still counts as equal.
    if (std::llabs(remote.getServerLastUpdateTime() - cachedUpdate) > 1)
        return true;
    return !isETagEqual(cache, remote);
}

std::unique_ptr<ChangeSyncItem> RemoteChangeBuilder::createItem(ChangeType type, const RemoteSyncItem *remote,
                                                                const CacheSyncItem *cache) const
{
    if (!remote) {
        LOG(ERROR) << "cannot create change items: local and cache item is null";
        return nullptr;
    }
    std::unique_ptr<RemoteSyncItem> remoteCopy = remote->clone();
    std::unique_ptr<CacheSyncItem> cacheCopy;
    if (cache) {
        cacheCopy = cache->clone();
        if (type == Deleted)
            remoteCopy->setName(cache->getName());
    }
    const ItemType itemType = cache ? cache->getType() : remote->getType();
    auto change = std::make_unique<ChangeSyncItem>(itemType, std::move(remoteCopy), std::move(cacheCopy));
    change->setChangeDesc({type, Remote});
    change->setParentGuid(remote->getParentGuid());
    return change;
}

bool RemoteChangeBuilder::isETagEqual(const CacheSyncItem &cache, const RemoteSyncItem &remote)
{
    if (!remote.isFile())
        return true;
    const Corvane::OVSyncItemInfo *cachedFile = dynamic_cast<const Corvane::OVSyncItemInfo *>(cache.getStoreItem());
    const Corvane::OVSyncItemInfo *remoteFile = dynamic_cast<const Corvane::OVSyncItemInfo *>(remote.getStoreItem());
    if (!cachedFile || !remoteFile)
        return true;
    if (cachedFile->getRemoteItemETag() != remoteFile->getRemoteItemETag()) {
        LOG(INFO) << "ETags for item: " << cache.getGuid() << " is different";
        return false;
    }
    return true;
}

} // namespace Sync
