#include "sync/IncomingItemsStore.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <map>
#include <memory>
#include <utility>

namespace Sync {

namespace {

using Key = std::pair<std::string, ItemType>;

// The records of one updateItems call, and the four lists they are written from.
struct Batches
{
    std::vector<std::unique_ptr<Corvane::OVSyncableItem>> records;
    std::vector<Corvane::OVStoreEntry *> addFolders;
    std::vector<Corvane::OVStoreEntry *> addFiles;
    std::vector<Corvane::OVStoreEntry *> updateFolders;
    std::vector<Corvane::OVStoreEntry *> updateFiles;

    std::vector<Corvane::OVStoreEntry *> &listFor(ItemType type, bool update)
    {
        if (update)
            return type == Dir ? updateFolders : updateFiles;
        return type == Dir ? addFolders : addFiles;
    }
};

} // namespace

IncomingItemsStore::IncomingItemsStore(Corvane::FileSystemStoreInterface &stores)
    : m_stores(stores)
{}

bool IncomingItemsStore::removeAll()
{
    return m_stores.removeAllEntries();
}

bool IncomingItemsStore::removeItem(const RemoteSyncItem &item)
{
    const Corvane::OVSyncableItem *record = item.getStoreItem();
    if (!record) {
        LOG(ERROR) << "removeItem" << ": wrong item - no store item set";
        return false;
    }
    // Only the item's own entry: a record built from the item cache carries the cache's id, which
    // here may be the row of another item's pending change.
    std::unique_ptr<Corvane::OVStoreEntry> entry;
    if (item.isFolder()) {
        if (Corvane::OVStoreInterface *folders = m_stores.getFolderItemsStore())
            entry.reset(folders->getEntry(static_cast<unsigned long>(record->getId())));
    } else {
        entry = m_stores.getFileItemById(int(record->getId()));
    }
    const auto *stored = dynamic_cast<const Corvane::OVSyncableItem *>(entry.get());
    if (!stored || stored->getGuid() != record->getGuid()) {
        LOG(INFO) << "removeItem" << ": no incoming entry of item " << record->getGuid();
        return false;
    }
    return item.isFolder() ? m_stores.removeFolder(record) : m_stores.removeFile(record);
}

bool IncomingItemsStore::removeItems(const std::vector<RemoteSyncItem *> &items)
{
    std::map<uint32_t, std::string> folders;
    std::map<uint32_t, std::string> files;
    for (const RemoteSyncItem *item : items) {
        if (!item || !item->getStoreItem())
            continue;
        (item->isFolder() ? folders : files)[static_cast<uint32_t>(item->getCacheId())] = item->getGuid();
    }
    const bool foldersRemoved = removeFolders(ownRows(m_stores.getFolderItemsStore(), folders));
    const bool filesRemoved = removeFiles(ownRows(m_stores.getMediaItemsStore(), files));
    return foldersRemoved && filesRemoved;
}

std::vector<uint32_t> IncomingItemsStore::ownRows(Corvane::OVStoreInterface *store,
                                                  const std::map<uint32_t, std::string> &guidById) const
{
    // As in removeItem: a record built from the item cache carries the cache's id, which here may
    // be the row of another item's pending change.
    std::vector<uint32_t> rows;
    if (!store || guidById.empty())
        return rows;
    std::vector<uint32_t> ids;
    for (const auto &entry : guidById)
        ids.push_back(entry.first);
    std::vector<Corvane::OVStoreEntry *> entries;
    store->getEntries(ids, entries);
    for (Corvane::OVStoreEntry *entry : entries) {
        const auto *stored = dynamic_cast<const Corvane::OVSyncableItem *>(entry);
        const auto wanted = stored ? guidById.find(uint32_t(stored->getId())) : guidById.end();
        if (wanted != guidById.end() && wanted->second == stored->getGuid())
            rows.push_back(wanted->first);
        delete entry;
    }
    return rows;
}

bool IncomingItemsStore::updateItems(RemoteItemList &items)
{
    // A store that did not open reads as empty: merging into it would only add duplicates.
    if (m_stores.hasError()) {
        LOG(ERROR) << "updateItems" << ": the incoming items store is not usable";
        return false;
    }
    const RemoteItemList current = getItems();
    LOG(INFO) << "Number of items in incoming store: " << current.size();

    // The first stored entry of each guid and type.
    std::map<Key, const RemoteSyncItem *> stored;
    for (const RemoteSyncItem *entry : current.getItems()) {
        const std::string guid = entry->getGuid();
        if (!guid.empty())
            stored.emplace(Key(guid, entry->getType()), entry);
    }

    Batches batches;
    // One fetch may name an item twice (as new and as updated, say): the later record wins, so
    // the store never holds two entries of one item.
    std::map<Key, std::pair<std::vector<Corvane::OVStoreEntry *> *, size_t>> fetched;
    for (const RemoteSyncItem *item : items.getItems()) {
        const std::string guid = item->getGuid();
        if (guid.empty()) {
            LOG(ERROR) << "Found item with empty guid in tmp remote changes cache: " << item->getName();
            continue;
        }
        std::unique_ptr<Corvane::OVSyncableItem> record = item->cloneStoreItem();
        if (!record)
            continue;
        // Written explicitly either way: an update writes only the fields a record holds, and an
        // item that came back from the trash must not keep the deletion mark of its entry.
        record->setStatus(item->isDeleted() ? deletedStatus : record->getStatus());

        const Key key(guid, item->getType());
        const auto existing = stored.find(key);
        if (existing != stored.end()) {
            const RemoteSyncItem &earlier = *existing->second;
            record->setId(earlier.getCacheId());
            const Corvane::OVSyncItemInfo *before = earlier.isFile() ? earlier.getFileStoreItem() : nullptr;
            const Corvane::OVSyncItemInfo *after = item->isFile() ? item->getFileStoreItem() : nullptr;
            if (before && after && !earlier.isDeleted() && !before->getRemoteItemETag().empty()
                && before->getRemoteItemETag() != after->getRemoteItemETag())
                m_replaced.emplace(guid, earlier.clone());
        }
        std::vector<Corvane::OVStoreEntry *> &list = batches.listFor(item->getType(), existing != stored.end());

        const auto earlier = fetched.find(key);
        if (earlier != fetched.end()) {
            (*earlier->second.first)[earlier->second.second] = record.get();
        } else {
            fetched.emplace(key, std::make_pair(&list, list.size()));
            list.push_back(record.get());
        }
        batches.records.push_back(std::move(record));
    }

    const bool foldersAdded = m_stores.addFolders(batches.addFolders);
    const bool filesAdded = m_stores.addFiles(batches.addFiles);
    const bool foldersUpdated = m_stores.updateFolders(batches.updateFolders);
    const bool filesUpdated = m_stores.updateFiles(batches.updateFiles);
    return foldersAdded && filesAdded && foldersUpdated && filesUpdated;
}

RemoteItemList IncomingItemsStore::getItems() const
{
    RemoteItemList items = SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncableItem, RemoteSyncItem>(
        m_stores.getAllFolders(), Dir);
    items.addItemList(SyncUtils::convertItemList<RemoteItemList, Corvane::OVSyncItemInfo, RemoteSyncItem>(
        m_stores.getAllFiles(), File));
    for (RemoteSyncItem *item : items.getItems()) {
        if (item->getStatus() == deletedStatus)
            item->setDeleted(true);
    }
    return items;
}

const RemoteSyncItem *IncomingItemsStore::replacedVersion(const std::string &guid) const
{
    const auto found = m_replaced.find(guid);
    return found == m_replaced.end() ? nullptr : found->second.get();
}

bool IncomingItemsStore::removeFolders(const std::vector<uint32_t> &ids)
{
    return ids.empty() || m_stores.removeFolders(ids);
}

bool IncomingItemsStore::removeFiles(const std::vector<uint32_t> &ids)
{
    return ids.empty() || m_stores.removeFiles(ids);
}

} // namespace Sync
