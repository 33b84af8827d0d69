/*
 * Builds change items on the local side from copies of the items involved, and carries a moved
 * path from one change to another. The parent guid comes from the cache item.
 */
#include "sync/ChangeItemUtils.h"

#include <easylogging++.h>

namespace Sync {

std::unique_ptr<ChangeSyncItem> ChangeItemUtils::createItem(ChangeType type, const LocalSyncItem *local,
                                                            const CacheSyncItem *cache)
{
    if (!local && !cache) {
        LOG(ERROR) << "cannot create change items: local and cache item are null";
        return nullptr;
    }
    // The cache item's type wins when both are given, so a cached folder with a local file makes a
    // folder change.
    const ItemType itemType = cache ? cache->getType() : local->getType();
    auto change = std::make_unique<ChangeSyncItem>(itemType, local ? local->clone() : nullptr,
                                                   cache ? cache->clone() : nullptr);
    change->setChangeDesc({type, Local});
    if (cache)
        change->setParentGuid(cache->getParentGuid());
    return change;
}

std::unique_ptr<ChangeSyncItem> ChangeItemUtils::createRedownloadItem(const CacheSyncItem &cache)
{
    // The record is copied twice, once for the remote item and once inside the cache clone, so
    // editing one leaves the other intact.
    auto remote = std::make_unique<RemoteSyncItem>(cache.getType(), cache.cloneStoreItem());
    auto change = std::make_unique<ChangeSyncItem>(cache.getType(), std::move(remote), cache.clone());
    change->setChangeDesc({ReDownload, Local});
    change->setParentGuid(cache.getParentGuid());
    return change;
}

void ChangeItemUtils::followPath(ChangeSyncItem &made, const ChangeSyncItem &from)
{
    const std::string path = from.getPath();
    // Equal paths are skipped to keep hasNewPath false. If made gives /old/a.txt and from gives
    // /new/a.txt, made answers /new/a.txt from now on.
    if (!path.empty() && path != made.getPath())
        made.setNewPath(path);
}

} // namespace Sync
