/*
 * Bundles the local, remote and cache items of one change and answers questions about it from the
 * first suitable item. Each constructor fills the cache slot and either the local or the remote
 * one. The order of preference differs by getter: path, name and size ask the local item first,
 * while the guid never comes from it. An item that is present decides the answer even if its value
 * is empty, with no search further on. Store pointers returned here still belong to the items.
 */
#include "sync/ChangeSyncItem.h"

#include "common/orvium/store/OVSyncableItem.h"
#include "common/utils/Obfuscator.h"

namespace Sync {

ChangeSyncItem::ChangeSyncItem(ItemType type, std::unique_ptr<LocalSyncItem> local,
                               std::unique_ptr<CacheSyncItem> cache)
    : m_type(type)
    , m_local(std::move(local))
    , m_cache(std::move(cache))
{}

ChangeSyncItem::ChangeSyncItem(ItemType type, std::unique_ptr<RemoteSyncItem> remote,
                               std::unique_ptr<CacheSyncItem> cache)
    : m_type(type)
    , m_remote(std::move(remote))
    , m_cache(std::move(cache))
{}

ChangeSyncItem::~ChangeSyncItem() = default;

std::unique_ptr<ChangeSyncItem> ChangeSyncItem::clone() const
{
    // No constructor takes local and remote together, so the remote copy is added afterwards.
    auto copy = std::make_unique<ChangeSyncItem>(m_type, m_local ? m_local->clone() : nullptr,
                                                 m_cache ? m_cache->clone() : nullptr);
    if (m_remote)
        copy->m_remote = m_remote->clone();
    // Fields are copied by hand, so a new member must be added here too. The visited mark is left
    // out on purpose of the contract, and the copy starts with false.
    copy->m_changeDescription = m_changeDescription;
    copy->m_cacheOnlyUpdate = m_cacheOnlyUpdate;
    copy->m_itemStatus = m_itemStatus;
    copy->m_parentGuid = m_parentGuid;
    copy->m_newPath = m_newPath;
    return copy;
}

void ChangeSyncItem::resetLocalItem(std::unique_ptr<LocalSyncItem> local)
{
    // Destroys the former local item, so pointers from getLocalSyncItem become invalid; null
    // removes the local side and lets the getters fall through to the others.
    m_local = std::move(local);
}

Corvane::OVSyncableItem *ChangeSyncItem::getCacheStoreItem() const
{
    return m_cache ? m_cache->getStoreItem() : nullptr;
}

Corvane::OVSyncItemInfo *ChangeSyncItem::getCacheFileStoreItem() const
{
    return m_cache ? m_cache->getFileStoreItem() : nullptr;
}

Corvane::OVFolderItemInfo *ChangeSyncItem::getCacheFolderStoreItem() const
{
    return m_cache ? m_cache->getFolderStoreItem() : nullptr;
}

Corvane::OVSyncableItem *ChangeSyncItem::getRemoteStoreItem() const
{
    return m_remote ? m_remote->getStoreItem() : nullptr;
}

Corvane::OVSyncItemInfo *ChangeSyncItem::getRemoteFileStoreItem() const
{
    return m_remote ? m_remote->getFileStoreItem() : nullptr;
}

Corvane::OVFolderItemInfo *ChangeSyncItem::getRemoteFolderStoreItem() const
{
    return m_remote ? m_remote->getFolderStoreItem() : nullptr;
}

int ChangeSyncItem::getCacheId() const
{
    // 0 means no cache item, whereas a cache item without a record passes on its own -1; callers
    // testing for an id must allow for both.
    return m_cache ? m_cache->getCacheId() : 0;
}

std::string ChangeSyncItem::getPath() const
{
    // A path set by setNewPath overrides the items, which keep their old one. With new path /b/x
    // and a local item at /a/x, the result is /b/x.
    if (!m_newPath.empty())
        return m_newPath;
    if (m_local)
        return m_local->getPath();
    // A deleted remote item is passed over in favour of the path the cache knows; without a cache
    // item the result is empty.
    if (m_remote && !m_remote->isDeleted())
        return m_remote->getPath();
    if (m_cache)
        return m_cache->getPath();
    return std::string();
}

std::string ChangeSyncItem::getName() const
{
    if (m_local)
        return m_local->getName();
    // Unlike in getPath, a deleted remote item still supplies the name.
    if (m_remote)
        return m_remote->getName();
    if (m_cache)
        return m_cache->getName();
    return std::string();
}

int64_t ChangeSyncItem::getSize() const
{
    if (m_local)
        return m_local->getSize();
    if (m_remote)
        return m_remote->getSize();
    // A cache item without a record gives -1 here, not 0.
    if (m_cache)
        return m_cache->getSize();
    return 0;
}

std::string ChangeSyncItem::getGuid() const
{
    if (m_remote)
        return m_remote->getGuid();
    if (m_cache)
        return m_cache->getGuid();
    return std::string();
}

std::ostream &operator<<(std::ostream &out, const ChangeSyncItem &change)
{
    // Type and location go through the stream operators for the enums, so they print as words.
    return out << "{ " << change.getChangeType() << ' ' << change.getChangeDesc().location << ' '
               << change.getType() << " (" << change.getGuid() << ": "
               << Obfuscator::filePath(change.getPath()) << ")}";
}

std::ostream &operator<<(std::ostream &out, const ChangeSyncItem *change)
{
    // Lets callers log a pointer without checking it first.
    if (!change)
        return out << "{ null }";
    return out << *change;
}

} // namespace Sync
