/*
 * Builds the three inputs of a reconcile (local changes, remote changes, cached items), runs it
 * against SQLite stores and a folder on disk, and turns the outcome into strings that tests
 * compare. A test adds cached items first, then the changes that refer to them, then calls run and
 * reads the result through printed, events, cacheContent and incomingContent. The helpers cached
 * and stored write to a store and also hand back the matching item in memory, so both describe the
 * same thing. Setup that fails is reported through gtest expectations, which mark the test as
 * failed without stopping it.
 */
#pragma once

#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeItemUtils.h"
#include "sync/EventSender.h"
#include "sync/LocalScanner.h"
#include "sync/ReconcileChanges.h"
#include "sync/RemoteTestItems.h"
#include "sync/SyncProcessNotificationManager.h"
#include "sync/SyncTestTree.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Everything one reconcile needs, on real things: a local root folder, the item cache and the
// incoming-changes store on SQLite files in a temporary folder, an event sender whose manager
// records what reaches it. Paths are given below the root ("/a.txt") and printed with the root
// as "/r".
class ReconcileHarness
{
public:
    // Records events as lines; calls may come from the checksum workers.
    class RecordingManager : public Corvane::SyncProcessNotificationManager
    {
    public:
        // Called before the event's line is recorded and with the mutex not held, so a hook may
        // call lines() but will not find this event there yet. Set it before the run, since
        // postHistoryEvent reads it without locking.
        std::function<void(const Corvane::HistoryEvent &)> onHistory;

        // Leaves no line, so transport messages do not appear in events().
        void postTransportInfo(int64_t, int, const std::string &, const std::string &) override {}
        void postHistoryEvent(const Corvane::HistoryEvent &event) override
        {
            if (onHistory)
                onHistory(event);
            // Built outside the lock, which add takes just for the append. Operation 10 on guid 30
            // with result 1 gives "history 10 30 result 1"; a folder gets " folder" at the end.
            std::ostringstream line;
            line << "history " << int(event.getOperation()) << ' ' << event.getGuid() << " result "
                 << int(event.getResult()) << (event.isFolder() ? " folder" : "");
            add(line.str());
        }
        void postSyncProcessSourceReconcileNotification(const std::string &, int64_t first, int64_t second) override
        {
            add("reconcile " + std::to_string(first) + "/" + std::to_string(second));
        }
        // Returns a copy made under the lock, so the caller can walk it while workers still add
        // lines.
        std::vector<std::string> lines() const
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_lines;
        }

    private:
        void add(const std::string &line)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        // Mutable so that the const lines() can lock it.
        mutable std::mutex m_mutex;
        std::vector<std::string> m_lines;
    };

    // Both stores share one database file and are kept apart by table name. Tests that put
    // triggers on folder_items or media_items depend on these names.
    ReconcileHarness()
        : m_cacheStore(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", databasePath()),
                       std::make_unique<Corvane::OVItemsStore>("media_items", databasePath()))
        , m_manager(std::make_shared<RecordingManager>())
        , m_sender("folder", m_manager)
        , reconciler(m_cacheStore, m_sender, report, m_incoming.store(), tree.root())
    {
        // Printed changes show their paths in clear.
        Obfuscator::setAnonimize(false);
    }

    std::string path(const std::string &relative) const { return tree.path(relative); }
    std::string databasePath() const { return QDir(m_cacheDir.path()).filePath("cache.db").toStdString(); }
    Corvane::FileSystemStore &cacheStore() { return m_cacheStore; }
    Sync::IncomingItemsStore &incomingStore() { return m_incoming.store(); }
    RecordingManager &manager() { return *m_manager; }

    // A cached file or folder, in the cache store and in the cache list.
    Sync::CacheSyncItem &cacheFile(const std::string &relative, const std::string &guid, int64_t size = 3,
                                   const std::string &etag = "e1", int status = 1, int uploadStatus = 1,
                                   int64_t modified = 1000, const std::string &parent = "10")
    {
        // Size 3 and modification time 1000 are also the defaults of local(), so a test has to
        // pass just the values it wants to differ.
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
        // Folders carry -1 whatever size was passed.
        item.setSize(itemType == Sync::File ? size : -1);
        item.setModificationTime(modified);
        // Derived from the path, so different paths get different values: "/a.txt" gives
        // "luid/a.txt".
        item.setLuid("luid" + relative);
        // For a deletion the item described above is dropped and the cache record is all that
        // tells what was deleted, so pass cache then.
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
        // The default ETag e2 differs from cacheFile's e1 while the default size 3 agrees with it,
        // so by default the ETag marks the server's content as different. A deletion uses just
        // itemType, guid and cache; the other arguments are ignored.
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
        // Must come before stored(), which carries the path from this item over to the store's
        // copy.
        if (type != Sync::Deleted)
            item->setPath(path(relative));
        return addRemote(type, stored(std::move(item)), cache);
    }
    Sync::ChangeSyncItem &addRemote(Sync::ChangeType type, std::unique_ptr<Sync::RemoteSyncItem> item,
                                    const Sync::CacheSyncItem *cache)
    {
        // A deletion is built from type and guid alone, so the name comes from the cache record.
        if (cache && type == Sync::Deleted)
            item->setName(cache->getName());
        // Parent and type are read before item is moved into the change; afterwards the pointer is
        // empty. When there is a cache record, its type wins over the item's.
        const std::string parent = item->getParentGuid();
        const Sync::ItemType itemType = cache ? cache->getType() : item->getType();
        auto change =
            std::make_unique<Sync::ChangeSyncItem>(itemType, std::move(item), cache ? cache->clone() : nullptr);
        change->setChangeDesc({type, Sync::Remote});
        change->setParentGuid(parent);
        return add(remoteChanges, std::move(change));
    }

    // Hands over the lists as they stand, so cached items and changes have to be added before the
    // call.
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
        // Each pass replaces one occurrence and searches again from the start, so a text with
        // several paths is fully shortened. With root "/tmp/x", "/tmp/x/a.txt" becomes "/r/a.txt".
        for (size_t at = text.find(tree.root()); at != std::string::npos; at = text.find(tree.root()))
            text.replace(at, tree.root().size(), "/r");
        return text;
    }

    // "F:guid" and "D:guid" of what the store holds, sorted.
    std::vector<std::string> cacheContent() const
    {
        std::vector<std::string> content;
        for (const Corvane::OVStoreEntry *entry : m_cacheStore.getAllFolders())
            content.push_back("D:" + static_cast<const Corvane::OVSyncableItem *>(entry)->getGuid());
        for (const Corvane::OVStoreEntry *entry : m_cacheStore.getAllFiles())
            content.push_back("F:" + static_cast<const Corvane::OVSyncableItem *>(entry)->getGuid());
        // Makes the result independent of the order the store returns. The order is that of text,
        // not numbers: folders come before files, and "F:100" before "F:30".
        std::sort(content.begin(), content.end());
        return content;
    }
    std::vector<std::string> incomingContent() { return RemoteTestItems::contentOf(m_incoming.store().getItems()); }
    std::vector<std::string> events() const { return m_manager->lines(); }

    SyncTestTree tree;
    Corvane::ExcludedItemsReport report;
    Sync::ChangeItemList localChanges;
    Sync::ChangeItemList remoteChanges;
    // Filled by cacheFile and cacheFolder together with the store. A record added straight through
    // cacheStore() is not in this list, so run() does not pass it on.
    Sync::CacheItemList cacheItems;

private:
    // "/A/f.txt" gives "f.txt". Without a slash, rfind returns npos, npos + 1 wraps to 0 and the
    // whole text is the name.
    static std::string nameOf(const std::string &relative) { return relative.substr(relative.rfind('/') + 1); }

    Sync::CacheSyncItem &cached(Sync::ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record,
                                const std::string &relative, int status)
    {
        // Path and status are set before the record is stored, so the row and the list item agree
        // on them.
        record->setLocalItemPath(path(relative));
        record->setStatus(Corvane::EItemInfoStatus(status));
        EXPECT_TRUE(type == Sync::File ? m_cacheStore.addFile(record.get()) : m_cacheStore.addFolder(record.get()));
        cacheItems.addItem(std::make_unique<Sync::CacheSyncItem>(type, std::move(record)));
        // The record has been moved away by now, so the item is found again by its path; give each
        // cached item a path of its own.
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
        // The store gets a clone because the original is still needed below, for the match, the
        // path and the deleted flag.
        list.addItem(item->clone());
        EXPECT_TRUE(m_incoming.store().updateItems(list));
        const Sync::RemoteItemList held = m_incoming.store().getItems();
        for (const Sync::RemoteSyncItem *entry : held.getItems()) {
            // Guid and type are both compared, so a file and a folder with the same guid are not
            // mixed up.
            if (entry->getGuid() == item->getGuid() && entry->getType() == item->getType()) {
                std::unique_ptr<Sync::RemoteSyncItem> copy = entry->clone();
                copy->setPath(item->getPath());
                copy->setDeleted(item->isDeleted());
                return copy;
            }
        }
        // The failure does not end the test, so the original item is returned and callers still
        // have one to dereference.
        ADD_FAILURE() << "not stored: " << item->getGuid();
        return item;
    }

    static Sync::ChangeSyncItem &add(Sync::ChangeItemList &list, std::unique_ptr<Sync::ChangeSyncItem> change)
    {
        // Taken before the move: moving the unique_ptr leaves the change itself at the same
        // address, so the reference stays good while the list keeps it.
        Sync::ChangeSyncItem &added = *change;
        list.addItem(std::move(change));
        return added;
    }

    // Declared before m_cacheStore, whose initialisation calls databasePath() and so reads this
    // member. Destruction runs in reverse, so the folder is removed after the store is gone.
    QTemporaryDir m_cacheDir;
    Corvane::FileSystemStore m_cacheStore;
    RemoteTestItems::IncomingStoreFiles m_incoming;
    // Has to precede m_sender, which is constructed from it.
    std::shared_ptr<RecordingManager> m_manager;
    EventSender m_sender;

public:
    // Public, yet declared last: members are built in order of declaration, and this one is
    // constructed from the stores, the sender, the report and the tree's root. Moving it up to the
    // other public members would use them before they exist.
    Sync::ReconcileChanges reconciler;
};
