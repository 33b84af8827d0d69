#pragma once

#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "support/NotificationRecorder.h"
#include "sync/ChangeItemUtils.h"
#include "sync/LocalScanner.h"
#include "sync/ReconcileChanges.h"
#include "sync/RemoteTestItems.h"
#include "sync/SyncTestTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Changes as the change builders make them, on their own, for the parts of reconcile that take
// single changes; paths are absolute.
namespace ReconcileItems {

// A record of the kind the item type calls for, at a path.
inline std::unique_ptr<Corvane::OVSyncableItem> record(Sync::ItemType type, const std::string &guid,
                                                       const std::string &path, int64_t size)
{
    std::unique_ptr<Corvane::OVSyncableItem> item;
    if (type == Sync::Dir)
        item = std::make_unique<Corvane::OVFolderItemInfo>();
    else
        item = std::make_unique<Corvane::OVSyncItemInfo>();
    if (!guid.empty())
        item->setGuid(guid);
    item->setName(path.substr(path.rfind('/') + 1));
    item->setLocalItemPath(path);
    if (type == Sync::File)
        item->setSize(size);
    item->setStatus(Corvane::ItemInSync);
    return item;
}

inline std::unique_ptr<Sync::CacheSyncItem> cacheItem(Sync::ItemType type, const std::string &guid,
                                                      const std::string &path, int64_t size = 3)
{
    return std::make_unique<Sync::CacheSyncItem>(type, record(type, guid, path, size));
}

inline std::unique_ptr<Sync::LocalSyncItem> localItem(Sync::ItemType type, const std::string &path, int64_t size = 3)
{
    auto item = std::make_unique<Sync::LocalSyncItem>(type);
    item->setPath(path);
    item->setName(path.substr(path.rfind('/') + 1));
    if (type == Sync::File)
        item->setSize(size);
    item->setModificationTime(1797000000);
    return item;
}

// A change seen on disk; with a cache guid, the cache knew the item at cachedPath (the path
// itself when empty).
inline std::unique_ptr<Sync::ChangeSyncItem> localChange(Sync::ItemType type, Sync::ChangeType changeType,
                                                         const std::string &path, int64_t size = 3,
                                                         const std::string &cacheGuid = "",
                                                         const std::string &cachedPath = "")
{
    std::unique_ptr<Sync::CacheSyncItem> cache;
    if (!cacheGuid.empty() || !cachedPath.empty())
        cache = cacheItem(type, cacheGuid, cachedPath.empty() ? path : cachedPath, size);
    auto change = std::make_unique<Sync::ChangeSyncItem>(
        type, changeType == Sync::Deleted ? nullptr : localItem(type, path, size), std::move(cache));
    change->setChangeDesc({changeType, Sync::Local});
    return change;
}

// A change the server reported; a deletion keeps only the guid, the path comes from the cache.
inline std::unique_ptr<Sync::ChangeSyncItem> remoteChange(Sync::ItemType type, Sync::ChangeType changeType,
                                                          const std::string &guid, const std::string &path,
                                                          int64_t size = 3, bool cached = false)
{
    std::unique_ptr<Sync::RemoteSyncItem> remote;
    if (changeType == Sync::Deleted) {
        remote = std::make_unique<Sync::RemoteSyncItem>(type, guid);
        remote->setDeleted(true);
    } else {
        remote = std::make_unique<Sync::RemoteSyncItem>(type, record(type, guid, path, size));
    }
    auto change = std::make_unique<Sync::ChangeSyncItem>(
        type, std::move(remote), cached || changeType == Sync::Deleted ? cacheItem(type, guid, path, size) : nullptr);
    change->setChangeDesc({changeType, Sync::Remote});
    return change;
}

// "Created Remote FILE /a.txt", paths relative to the root, then " cache-only 15" for a change
// that only updates the cache; one line per change, in list order.
inline std::vector<std::string> describe(const Sync::ChangeItemList &changes, const std::string &root)
{
    std::vector<std::string> lines;
    for (const Sync::ChangeSyncItem *change : changes.getItems()) {
        std::ostringstream line;
        std::string path = change->getPath();
        if (path.compare(0, root.size(), root) == 0)
            path = path.substr(root.size());
        line << change->getChangeType() << " " << change->getChangeDesc().location << " "
             << (change->isFolder() ? "DIR" : "FILE") << " " << path;
        if (change->isCacheOnlyUpdate())
            line << " cache-only " << int(change->getItemStatus());
        lines.push_back(line.str());
    }
    return lines;
}

inline Sync::ChangeItemList listOf(std::vector<std::unique_ptr<Sync::ChangeSyncItem>> changes)
{
    Sync::ChangeItemList list;
    for (auto &change : changes)
        list.addItem(std::move(change));
    return list;
}

} // namespace ReconcileItems

// Everything one reconcile needs, on real things: a local root folder, the item cache and the
// incoming-changes store on SQLite files in a temporary folder, an event sender whose events a
// recorder keeps. Paths are given below the root ("/a.txt") and printed with the root as "/r".
// A test either fills the harness's change lists and runs the whole reconcile, or hands single
// changes (ReconcileItems) to the reconcile object's parts.
class ReconcileHarness
{
public:
    ReconcileHarness()
        : m_cacheStore(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", databasePath()),
                       std::make_unique<Corvane::OVItemsStore>("media_items", databasePath()))
        , m_sender("folder")
        , reconciler(m_cacheStore, m_sender, report, m_incoming.store(), tree.root())
    {
        // Printed changes show their paths in clear.
        Obfuscator::setAnonimize(false);
    }

    std::string path(const std::string &relative) const { return tree.path(relative); }
    std::string databasePath() const { return QDir(m_cacheDir.path()).filePath("cache.db").toStdString(); }
    Corvane::FileSystemStore &cacheStore() { return m_cacheStore; }
    Sync::IncomingItemsStore &incomingStore() { return m_incoming.store(); }
    // What the reconcile sent.
    NotificationRecorder &recorder() { return m_sender; }

    // A cached file or folder, in the cache store and in the cache list.
    Sync::CacheSyncItem &cacheFile(const std::string &relative, const std::string &guid, int64_t size = 3,
                                   const std::string &etag = "e1", int status = 1, int uploadStatus = 1,
                                   int64_t modified = 1000, const std::string &parent = "10")
    {
        auto record = RemoteTestItems::fileRecord(guid, nameOf(relative), parent, 100, etag);
        record->setSize(size);
        record->setUploadStatus(Corvane::UploadStatus(uploadStatus));
        record->setModificationDateSecs(long(modified));
        return cached(Sync::File, std::move(record), relative, status);
    }
    Sync::CacheSyncItem &cacheFolder(const std::string &relative, const std::string &guid, int status = 1)
    {
        return cached(Sync::Dir, RemoteTestItems::folderRecord(guid, nameOf(relative), "1", 100), relative, status);
    }

    // A local change of an item described here (nothing on disk), or of what lies on disk.
    Sync::ChangeSyncItem &local(Sync::ChangeType type, Sync::ItemType itemType, const std::string &relative,
                                int64_t size = 3, const Sync::CacheSyncItem *cache = nullptr, int64_t modified = 1000)
    {
        Sync::LocalSyncItem item(itemType);
        item.setPath(path(relative));
        item.setName(nameOf(relative));
        item.setSize(itemType == Sync::File ? size : -1);
        item.setModificationTime(modified);
        item.setLuid("luid" + relative);
        return addLocal(type, type == Sync::Deleted ? nullptr : &item, cache);
    }
    Sync::ChangeSyncItem &scannedLocal(Sync::ChangeType type, const std::string &relative,
                                       const Sync::CacheSyncItem *cache = nullptr)
    {
        std::unique_ptr<Sync::LocalSyncItem> item = Sync::LocalScanner::scanItem(path(relative));
        EXPECT_TRUE(item) << relative;
        return addLocal(type, item.get(), cache);
    }

    // A remote change whose item also waits in the incoming store, as the remote change builder
    // hands it over.
    Sync::ChangeSyncItem &remote(Sync::ChangeType type, Sync::ItemType itemType, const std::string &relative,
                                 const std::string &guid, int64_t size = 3, const std::string &etag = "e2",
                                 const Sync::CacheSyncItem *cache = nullptr, const std::string &parent = "10")
    {
        std::unique_ptr<Sync::RemoteSyncItem> item;
        if (type == Sync::Deleted) {
            item = RemoteTestItems::remoteDeleted(itemType, guid);
        } else if (itemType == Sync::File) {
            item = RemoteTestItems::remoteFile(guid, nameOf(relative), parent, 200, etag);
            item->setSize(size);
            item->getFileStoreItem()->setUploadStatus(Corvane::UploadStatus(1));
        } else {
            item = RemoteTestItems::remoteFolder(guid, nameOf(relative), parent, 200);
        }
        if (type != Sync::Deleted)
            item->setPath(path(relative));
        return addRemote(type, stored(std::move(item)), cache);
    }
    Sync::ChangeSyncItem &addRemote(Sync::ChangeType type, std::unique_ptr<Sync::RemoteSyncItem> item,
                                    const Sync::CacheSyncItem *cache)
    {
        if (cache && type == Sync::Deleted)
            item->setName(cache->getName());
        const std::string parent = item->getParentGuid();
        const Sync::ItemType itemType = cache ? cache->getType() : item->getType();
        auto change =
            std::make_unique<Sync::ChangeSyncItem>(itemType, std::move(item), cache ? cache->clone() : nullptr);
        change->setChangeDesc({type, Sync::Remote});
        change->setParentGuid(parent);
        return add(remoteChanges, std::move(change));
    }

    Sync::ChangeItemList run() { return reconciler.reconcile(localChanges, remoteChanges, cacheItems); }

    // "{ Modified Local FILE (guid: /r/path)}", with " cache-only <status>" for a cache update.
    std::vector<std::string> printed(const Sync::ChangeItemList &changes) const
    {
        std::vector<std::string> lines;
        for (const Sync::ChangeSyncItem *change : changes.getItems())
            lines.push_back(printed(*change));
        return lines;
    }
    std::string printed(const Sync::ChangeSyncItem &change) const
    {
        std::ostringstream out;
        out << change;
        if (change.isCacheOnlyUpdate())
            out << " cache-only " << int(change.getItemStatus());
        return relative(out.str());
    }
    std::string relative(std::string text) const
    {
        for (size_t at = text.find(tree.root()); at != std::string::npos; at = text.find(tree.root()))
            text.replace(at, tree.root().size(), "/r");
        return text;
    }
    // "Created Remote FILE /a.txt", see ReconcileItems::describe.
    std::vector<std::string> describe(const Sync::ChangeItemList &changes) const
    {
        return ReconcileItems::describe(changes, tree.root());
    }

    // "F:guid" and "D:guid" of what the store holds, sorted.
    std::vector<std::string> cacheContent() const
    {
        std::vector<std::string> content;
        for (const Corvane::OVStoreEntry *entry : m_cacheStore.getAllFolders())
            content.push_back("D:" + static_cast<const Corvane::OVSyncableItem *>(entry)->getGuid());
        for (const Corvane::OVStoreEntry *entry : m_cacheStore.getAllFiles())
            content.push_back("F:" + static_cast<const Corvane::OVSyncableItem *>(entry)->getGuid());
        std::sort(content.begin(), content.end());
        return content;
    }
    std::vector<std::string> incomingContent() { return RemoteTestItems::contentOf(m_incoming.store().getItems()); }
    // Every line the recorder kept, see NotificationRecorder.
    std::vector<std::string> events() const { return m_sender.lines(); }
    std::vector<Corvane::HistoryEvent> history() const { return m_sender.history(); }
    // The names in a folder below the root, sorted.
    std::vector<std::string> entries(const std::string &relative = "") const
    {
        std::vector<std::string> names;
        for (const QString &name : QDir(QString::fromStdString(path(relative)))
                                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            names.push_back(name.toStdString());
        return names;
    }

    SyncTestTree tree;
    Corvane::ExcludedItemsReport report;
    Sync::ChangeItemList localChanges;
    Sync::ChangeItemList remoteChanges;
    Sync::CacheItemList cacheItems;

private:
    static std::string nameOf(const std::string &relative) { return relative.substr(relative.rfind('/') + 1); }

    Sync::CacheSyncItem &cached(Sync::ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record,
                                const std::string &relative, int status)
    {
        record->setLocalItemPath(path(relative));
        record->setStatus(Corvane::EItemInfoStatus(status));
        EXPECT_TRUE(type == Sync::File ? m_cacheStore.addFile(record.get()) : m_cacheStore.addFolder(record.get()));
        cacheItems.addItem(std::make_unique<Sync::CacheSyncItem>(type, std::move(record)));
        return *cacheItems.getItem(path(relative));
    }

    Sync::ChangeSyncItem &addLocal(Sync::ChangeType type, const Sync::LocalSyncItem *item,
                                   const Sync::CacheSyncItem *cache)
    {
        std::unique_ptr<Sync::ChangeSyncItem> change = Sync::ChangeItemUtils::createItem(type, item, cache);
        return add(localChanges, std::move(change));
    }

    // The item as the incoming store gives it back, with its row id.
    std::unique_ptr<Sync::RemoteSyncItem> stored(std::unique_ptr<Sync::RemoteSyncItem> item)
    {
        Sync::RemoteItemList list;
        list.addItem(item->clone());
        EXPECT_TRUE(m_incoming.store().updateItems(list));
        const Sync::RemoteItemList held = m_incoming.store().getItems();
        for (const Sync::RemoteSyncItem *entry : held.getItems()) {
            if (entry->getGuid() == item->getGuid() && entry->getType() == item->getType()) {
                std::unique_ptr<Sync::RemoteSyncItem> copy = entry->clone();
                copy->setPath(item->getPath());
                copy->setDeleted(item->isDeleted());
                return copy;
            }
        }
        ADD_FAILURE() << "not stored: " << item->getGuid();
        return item;
    }

    static Sync::ChangeSyncItem &add(Sync::ChangeItemList &list, std::unique_ptr<Sync::ChangeSyncItem> change)
    {
        Sync::ChangeSyncItem &added = *change;
        list.addItem(std::move(change));
        return added;
    }

    QTemporaryDir m_cacheDir;
    Corvane::FileSystemStore m_cacheStore;
    RemoteTestItems::IncomingStoreFiles m_incoming;
    RecordingEventSender m_sender;

public:
    Sync::ReconcileChanges reconciler;
};
