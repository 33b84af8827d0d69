/*
 * Compares records fetched from the server with the cached ones and turns the differences into
 * remote changes. build() pairs a remote item with a cached one of the same guid and type, gives
 * it a local path if it has none, and then makes a change of it, refuses it or has it taken out of
 * the incoming store. isModified() and differs() hold the rules of equality for build() and for
 * UnchangedFilter, which drops equal items earlier through a hash table over the cache. Both
 * routes must keep to the same rules, or one would drop what the other reports as modified.
 */
#include "sync/RemoteChangeBuilder.h"

#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/GuidMultimap.h"
#include "sync/PathReconstruction.h"

#include <easylogging++.h>

#include <cstdlib>
#include <sstream>

namespace Sync {

namespace {

// The type must match as well as the guid, so a cached file is no partner for a folder of the same
// guid. An item without a guid gets no partner, and build() then treats it as unknown to the
// cache.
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

} // namespace

RemoteChangeBuilder::RemoteChangeBuilder(const std::string &rootPath, IncomingItemsStoreInterface &incomingStore)
    : m_rootPath(rootPath)
    , m_incomingStore(incomingStore)
{}

// Replaces the whole list given before. build() reads it while resolving paths, so it has to be
// set before build() runs.
void RemoteChangeBuilder::setWatchFolders(const std::vector<WatchFolder> &watchFolders)
{
    m_watchFolders = watchFolders;
}

// Goes over the remote items twice: the first pass settles which folder entries paths are built
// from, the second gives each item its path and its verdict. The lists filled on the way point
// into remoteItems, while the changes returned hold copies.
ChangeItemList RemoteChangeBuilder::build(RemoteItemList &remoteItems, const CacheItemList &cacheItems)
{
    // Nothing came from the server: the indexes of the cache below would serve no item.
    if (remoteItems.empty())
        return ChangeItemList();
    PathReconstruction::GuidItemList remoteFolders = PathReconstruction::convertToGuidFolderList(remoteItems);
    PathReconstruction::GuidItemList cachedFolders = PathReconstruction::convertToGuidFolderList(cacheItems);
    const GuidMultimap<CacheSyncItem> cached = toGuidMultimap(cacheItems);
    // A folder stored here under a name of its own, which the server has not changed since: what
    // the server has below it lies below that name here, not below the server's name, where
    // another item stands.
    for (RemoteSyncItem *remote : remoteItems.getItems()) {
        if (!remote->isFolder() || remote->isDeleted())
            continue;
        const CacheSyncItem *partner = findPartner(cached, *remote);
        // For a folder the server calls Docs and this side stores as Docs (1), erasing the
        // server's entry leaves the cached one to resolve paths with, so a new file below it lands
        // in Docs (1). If the server has moved the folder, isModified() is true and the server's
        // entry stays.
        if (partner && partner->getStatus() == Corvane::ItemWrittenLocally && !isModified(*remote, *partner))
            remoteFolders.erase(remote->getGuid());
    }

    ChangeItemList changes;
    std::vector<RemoteSyncItem *> ignoredDeletions;
    std::vector<RemoteSyncItem *> pruned;
    std::vector<RemoteSyncItem *> unreconstructable;

    for (RemoteSyncItem *remote : remoteItems.getItems()) {
        const CacheSyncItem *partner = findPartner(cached, *remote);
        // Deletions are settled before the name checks because RemoteScanner makes them from a
        // type and an id alone: without a name they would be skipped below and the cached item
        // would stay.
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
        // A path the item already has is kept. One still empty after resolving is no refusal; it
        // is handled further down, after the root check that covers both given and built paths.
        if (remote->getPath().empty()) {
            const PathReconstruction::RemoteItemPath built = PathReconstruction::resolveRemoteItemPath(
                *remote, remoteFolders, cachedFolders, m_rootPath, m_watchFolders);
            if (built.refused) {
                LOG(ERROR) << "Skipping item - it cannot be placed below the root folder. GUID: " << remote->getGuid();
                continue;
            }
            remote->setPath(built.path);
        }
        if (!remote->getPath().empty() && !PathUtils::isAtOrBelow(m_rootPath, remote->getPath())) {
            LOG(ERROR) << "Skipping item - its path lies outside the root folder. GUID: " << remote->getGuid();
            continue;
        }
        if (remote->getPath().empty()) {
            // A cached item that no longer gets a path here is reported as deleted. The mark is
            // set before createItem() because that copies the remote item, and the copy in the
            // change has to carry it.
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

    // The removals wait for the end of the loop, so the store is called at most once for each
    // reason and not once per item.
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
    // Checked first because building the filter walks the whole cache.
    if (fetched.empty() || cacheItems.empty())
        return 0;
    return UnchangedFilter(cacheItems).dropFrom(fetched);
}

namespace {

// The view points into the record's own text, so it holds only while the cached record lives
// unchanged. An item without a record gives an empty guid, which the table leaves out.
std::string_view guidOf(const CacheSyncItem &item)
{
    const Corvane::OVSyncableItem *record = item.getStoreItem();
    return record ? record->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::guid_field_name))
                  : std::string_view();
}

// The type is mixed in so that a file and a folder sharing a guid do not have the same hash.
std::size_t slotHash(ItemType type, std::string_view guid)
{
    return std::hash<std::string_view>()(guid) ^ std::size_t(type);
}

} // namespace

RemoteChangeBuilder::UnchangedFilter::UnchangedFilter(const CacheItemList &cacheItems)
{
    // The size doubles from 16 until it is at least twice the number of items: 8 items give 16
    // slots, 9 give 32. The free slots this leaves are what ends a search for a guid that is not
    // there; in a full table it would run forever.
    std::size_t size = 16;
    while (size < cacheItems.size() * 2)
        size *= 2;
    m_slots.resize(size);
    m_mask = size - 1;
    for (const auto &entry : cacheItems) {
        const CacheSyncItem *item = entry.second.get();
        const std::string_view guid = item ? guidOf(*item) : std::string_view();
        if (guid.empty())
            continue;
        const std::size_t hash = slotHash(item->getType(), guid);
        // A taken slot sends the search to the next one, and the mask wraps it round: with 16
        // slots a hash of 31 starts at slot 15 and goes on at slot 0.
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (!slot.item) {
                slot = {hash, item};
                break;
            }
            if (slot.hash == hash && slot.item->getType() == item->getType() && guidOf(*slot.item) == guid)
                break; // an earlier item in path order keeps the guid
        }
    }
}

// Follows the same steps from slot to slot as the constructor. As entries are never taken out of
// the table, the first free slot proves that the guid is absent. The stored hash is compared
// first, so a record's text is read only when the hashes agree.
const CacheSyncItem *RemoteChangeBuilder::UnchangedFilter::partner(ItemType type, std::string_view guid) const
{
    if (guid.empty() || m_slots.empty())
        return nullptr;
    const std::size_t hash = slotHash(type, guid);
    for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
        const Slot &slot = m_slots[at];
        if (!slot.item)
            return nullptr;
        if (slot.hash == hash && slot.item->getType() == type && guidOf(*slot.item) == guid)
            return slot.item;
    }
}

// Deletions stay in the list because build() has to see them, and so do items that already have a
// path.
std::size_t RemoteChangeBuilder::UnchangedFilter::dropFrom(RemoteItemList &fetched) const
{
    if (fetched.empty())
        return 0;
    return fetched.removeIf([&](const RemoteSyncItem &remote) {
        if (remote.isDeleted() || !remote.getPath().empty())
            return false;
        const CacheSyncItem *cached = partner(remote.getType(), remote.getGuid());
        return cached && !isModified(remote, *cached);
    });
}

// Compares views into the answer with the cached record. The partner is looked up as a file, so a
// cached folder of the same guid does not count.
bool RemoteChangeBuilder::UnchangedFilter::isUnchanged(const Corvane::FetchedFileKey &key) const
{
    const CacheSyncItem *cached = partner(File, key.guid);
    if (!cached || differs(key.name, key.parentGuid, key.lastUpdate, *cached))
        return false;
    // As isETagEqual: only two file records can differ by ETag.
    const auto *cachedFile = dynamic_cast<const Corvane::OVSyncItemInfo *>(cached->getStoreItem());
    return !cachedFile || cachedFile->getTextView(OV_FIELD(Corvane::OVItemFields::remote_item_etag)) == key.etag;
}

bool RemoteChangeBuilder::isModified(const RemoteSyncItem &remote, const CacheSyncItem &cache)
{
    // The ETags come last, so isETagEqual() logs a difference only for items equal in everything
    // else.
    return differs(remote.getName(), remote.getParentGuid(), remote.getServerLastUpdateTime(), cache)
           || !isETagEqual(cache, remote);
}

bool RemoteChangeBuilder::differs(std::string_view name, std::string_view parentGuid, int64_t lastUpdate,
                                  const CacheSyncItem &cache)
{
    const Corvane::OVSyncableItem *record = cache.getStoreItem();
    const std::string_view cachedName =
        record ? record->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::name_field_name)) : std::string_view();
    const std::string_view cachedParent =
        record ? record->getTextView(OV_FIELD(Corvane::OVSyncableItemFields::parent_guid_field_name))
               : std::string_view();
    // Stored here under a name of its own because another item held the path: the
    // server learns that name from this side, so the old name alone is no change of the server's.
    const bool renamedHere = cache.getStatus() == Corvane::ItemWrittenLocally;
    // The parent is compared even for an item renamed here, so a move on the server is still
    // noticed.
    if ((!renamedHere && cachedName != name) || cachedParent != parentGuid)
        return true;
    const int64_t cachedUpdate = cache.getServerLastUpdateTime();
    // Without a cached server time there is nothing to compare with, and the item counts as
    // modified.
    if (cachedUpdate == 0)
        return true;
    // The server's times are compared to the second; one second apart still counts as equal.
    return std::llabs(lastUpdate - cachedUpdate) > 1;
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
        // A deletion made from an id alone has no name, so the copy takes the one the cache knows.
        // The caller's remote item is left as it is.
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
    // When either side has no file record there is no ETag to compare, and that alone must not
    // make the item modified.
    if (!cachedFile || !remoteFile)
        return true;
    if (cachedFile->getRemoteItemETag() != remoteFile->getRemoteItemETag()) {
        LOG(INFO) << "ETags for item: " << cache.getGuid() << " is different";
        return false;
    }
    return true;
}

} // namespace Sync
