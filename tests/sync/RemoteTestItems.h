/*
 * Builds folder and file records, wraps them in RemoteSyncItem objects and gathers those into
 * lists, so tests can feed the sync code without a server. Ownership moves along that path through
 * unique_ptr, from record to item to list. IncomingStoreFiles adds a real store on temporary
 * database files, and contentOf turns a list into sorted text that can be compared.
 */
#pragma once

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/IncomingItemsStore.h"
#include "sync/SyncItemLists.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Records as the server sends them, and the incoming-changes store on real database files.
namespace RemoteTestItems {

// An empty parent leaves the parent guid unset instead of storing an empty one, which gives a
// record without a parent.
inline std::unique_ptr<Corvane::OVFolderItemInfo> folderRecord(const std::string &guid, const std::string &name,
                                                               const std::string &parent, int64_t lastUpdate)
{
    auto record = std::make_unique<Corvane::OVFolderItemInfo>();
    record->setGuid(guid);
    record->setName(name);
    if (!parent.empty())
        record->setParentFolderGuid(parent);
    record->setServerLastUpdate(lastUpdate);
    return record;
}

// Unlike folderRecord it sets the parent guid even when it is empty. The size is the same 3 for
// each file, so files differ only through the arguments.
inline std::unique_ptr<Corvane::OVSyncItemInfo> fileRecord(const std::string &guid, const std::string &name,
                                                           const std::string &parent, int64_t lastUpdate,
                                                           const std::string &etag)
{
    auto record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setGuid(guid);
    record->setName(name);
    record->setParentFolderGuid(parent);
    record->setServerLastUpdate(lastUpdate);
    record->setRemoteItemETag(etag);
    record->setSize(3);
    record->setStatus(Corvane::ItemFromServer);
    return record;
}

// The default time is the same for each item, so a test about a newer version has to pass its own
// lastUpdate.
inline std::unique_ptr<Sync::RemoteSyncItem> remoteFolder(const std::string &guid, const std::string &name,
                                                          const std::string &parent, int64_t lastUpdate = 100)
{
    return std::make_unique<Sync::RemoteSyncItem>(Sync::Dir, folderRecord(guid, name, parent, lastUpdate));
}

inline std::unique_ptr<Sync::RemoteSyncItem> remoteFile(const std::string &guid, const std::string &name,
                                                        const std::string &parent, int64_t lastUpdate = 100,
                                                        const std::string &etag = "e")
{
    return std::make_unique<Sync::RemoteSyncItem>(Sync::File, fileRecord(guid, name, parent, lastUpdate, etag));
}

// As the scanner reports a server deletion: the guid alone.
inline std::unique_ptr<Sync::RemoteSyncItem> remoteDeleted(Sync::ItemType type, const std::string &guid)
{
    auto item = std::make_unique<Sync::RemoteSyncItem>(type, guid);
    item->setDeleted(true);
    return item;
}

// Takes the vector by value and moves the items out of it. Callers have to fill it with push_back
// or emplace_back, because a braced list would need to copy the unique_ptrs.
inline Sync::RemoteItemList listOf(std::vector<std::unique_ptr<Sync::RemoteSyncItem>> items)
{
    Sync::RemoteItemList list;
    for (auto &item : items)
        list.addItem(std::move(item));
    return list;
}

// "F:guid" or "D:guid", with "-" appended for a deletion; sorted.
inline std::vector<std::string> contentOf(const Sync::RemoteItemList &items)
{
    std::vector<std::string> content;
    for (const Sync::RemoteSyncItem *item : items.getItems())
        content.push_back(std::string(item->isFolder() ? "D:" : "F:") + item->getGuid() + (item->isDeleted() ? "-" : ""));
    // Sorts as text: folders come before files, and "F:10" before "F:9". Tests that care about the
    // order of items must not compare through this.
    std::sort(content.begin(), content.end());
    return content;
}

// The two incoming databases in a folder of their own; reopening them sees what was written.
class IncomingStoreFiles
{
public:
    IncomingStoreFiles() { open(); }

    // The references from here and from stores() end with reopen(), which destroys both objects,
    // so they have to be fetched again afterwards.
    Sync::IncomingItemsStore &store() { return *m_store; }
    Corvane::FileSystemStore &stores() { return *m_stores; }
    // Closes and reopens the databases, as the next refresh does.
    void reopen()
    {
        // The incoming store is built on *m_stores, so it goes first. Both are gone before open()
        // uses the same files again.
        m_store.reset();
        m_stores.reset();
        open();
    }

private:
    void open()
    {
        const QDir dir(m_dir.path());
        m_stores = std::make_unique<Corvane::FileSystemStore>(
            std::make_unique<Corvane::OVFolderItemsStore>(
                "incoming_folder_items", dir.filePath("incoming_folder_items.db").toStdString()),
            std::make_unique<Corvane::OVItemsStore>("incoming_media_items",
                                                    dir.filePath("incoming_media_items.db").toStdString()));
        m_store = std::make_unique<Sync::IncomingItemsStore>(*m_stores);
    }

    // Declared first and therefore destroyed last: the databases are closed before the temporary
    // folder is deleted. It also outlives reopen(), which is why the data is found again.
    QTemporaryDir m_dir;
    std::unique_ptr<Corvane::FileSystemStore> m_stores;
    std::unique_ptr<Sync::IncomingItemsStore> m_store;
};

} // namespace RemoteTestItems
