#pragma once

#include "sync/SyncTestTree.h"
#include "sync/RemoteTestItems.h"

#include "common/orvium/ExcludedItemsReport.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/EventSender.h"
#include "sync/ReconcileChanges.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Changes as the change builders make them, and a reconcile object over a real local root, a
// real cache and a real incoming store, each in a temporary folder.
namespace ReconcileTestBench {

// A record of the kind the item type calls for, at a path below the root.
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
    item->setStatus(Corvane::EItemInfoStatus(1));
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

// Keeps the history events instead of sending them.
class RecordingEventSender : public EventSender
{
public:
    RecordingEventSender()
        : EventSender("folder", nullptr)
    {}
    bool fireHistoryEvent(const Corvane::HistoryEvent &event) override
    {
        history.push_back(event);
        return true;
    }
    std::vector<Corvane::HistoryEvent> history;
};

// The item cache in a temporary SQLite file.
class CacheFiles
{
public:
    CacheFiles()
        : m_database(QDir(m_dir.path()).filePath("cache.db").toStdString())
        , m_store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", m_database),
                  std::make_unique<Corvane::OVItemsStore>("media_items", m_database))
    {}
    Corvane::FileSystemStore &store() { return m_store; }

private:
    QTemporaryDir m_dir;
    std::string m_database;
    Corvane::FileSystemStore m_store;
};

// A reconcile object as the engine makes it, over a local root folder on disk.
struct Bench
{
    SyncTestTree tree;
    CacheFiles cache;
    RemoteTestItems::IncomingStoreFiles incoming;
    RecordingEventSender events;
    Corvane::ExcludedItemsReport report;
    Sync::ReconcileChanges reconcile{cache.store(), events, report, incoming.store(), tree.root()};

    std::string path(const std::string &relative) const { return tree.path(relative); }
    std::vector<std::string> describe(const Sync::ChangeItemList &changes) const
    {
        return ReconcileTestBench::describe(changes, tree.root());
    }
    // The names in a folder below the root, sorted.
    std::vector<std::string> entries(const std::string &relative = "") const
    {
        std::vector<std::string> names;
        for (const QString &name : QDir(QString::fromStdString(path(relative)))
                                       .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
            names.push_back(name.toStdString());
        return names;
    }
};

} // namespace ReconcileTestBench
