/*
 * Builds items for the server's side of a sync on top of the cache item base, from a full record
 * or from a guid alone, and copies them.
 */
#include "sync/RemoteSyncItem.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"

namespace Sync {

namespace {

std::unique_ptr<Corvane::OVSyncableItem> recordWithGuid(ItemType type, const std::string &guid)
{
    std::unique_ptr<Corvane::OVSyncableItem> record;
    if (type == Dir)
        record = std::make_unique<Corvane::OVFolderItemInfo>();
    else
        record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setGuid(guid);
    return record;
}

} // namespace

RemoteSyncItem::RemoteSyncItem(ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record)
    : CacheSyncItem(type, std::move(record))
{}

RemoteSyncItem::RemoteSyncItem(ItemType type, const std::string &guid)
    : CacheSyncItem(type, recordWithGuid(type, guid))
{}

std::unique_ptr<RemoteSyncItem> RemoteSyncItem::clone() const
{
    auto copy = std::make_unique<RemoteSyncItem>(getType(), cloneStoreItem());
    // A new item starts as not deleted, so the flag is carried over by hand; without this line the
    // copy of a deletion would read as a live item.
    copy->setDeleted(m_deleted);
    return copy;
}

} // namespace Sync
