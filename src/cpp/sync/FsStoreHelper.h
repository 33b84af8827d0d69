#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "sync/SyncItemLists.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class RecordsLeftAside;

// The sync model's window on the item cache: reads every cached folder and file as items, and
// applies the bulk updates the sync needs, each as one read of the cache and two batch writes.
class FsStoreHelper
{
public:
    // The store is the caller's and must outlive the helper.
    explicit FsStoreHelper(Corvane::FileSystemStoreInterface &store);

    // One item per path; a file wins over a folder at the same path.
    CacheItemList getCacheItems() const;
    // The same without the records `aside` sets aside, each noted in it as it is read instead:
    // many such records are never held. When they cannot be left out alike (one shares a path or
    // a server id with another record, the cache forgets a record, a record hides another at its
    // path, or they cannot be read apart), the whole cache, with `aside` cleared.
    CacheItemList getCacheItems(RecordsLeftAside &aside) const;
    // Reads the records set aside back into the items, which are then the whole cache, as
    // getCacheItems() reads it; `aside` is cleared.
    void addRecordsLeftAside(CacheItemList &items, RecordsLeftAside &aside) const;
    // Every record, several per path included.
    SyncItemMultiList<CacheSyncItem> getCacheItemsWithCheck() const;
    // The records in one of these statuses, without reading the others, folders first, each
    // handed over as it is read: many of them are never held at once. `visit` must not use the
    // store. False when the store could not be read.
    bool visitRecordsWithStatus(const std::vector<Corvane::EItemInfoStatus> &statuses,
                                const std::function<void(std::unique_ptr<CacheSyncItem>)> &visit) const;

    // Rewrites the cached paths below a folder that moved; the folder itself is the caller's.
    bool updateChildrenWithParentPath(const std::string &oldPath, const std::string &newPath) const;
    // The same, and gives every rewritten record the status; where that leaves it out (status 15
    // or 18), one left out for its own name or path (18) keeps its own.
    bool updateChildrenWithParentPathAndStatus(const std::string &oldPath, const std::string &newPath,
                                               Corvane::EItemInfoStatus status) const;
    // The same for a folder that does not stand here (a link holds its place, say): nothing below
    // it is here either, so no file's record keeps the tag of a copy here, which a file left out
    // after it synced keeps, and whose absence is then read as the user's deletion.
    bool updateChildrenNotHere(const std::string &oldPath, const std::string &newPath,
                               Corvane::EItemInfoStatus status) const;
    // Gives the records the status, in one write per table.
    bool updateStatus(const std::vector<const CacheSyncItem *> &records, Corvane::EItemInfoStatus status) const;
    // Marks what is cached at and below the folders for download (status 17), except what lies at
    // or below a folder below them that selective sync still leaves out (status 13).
    bool updateChildrenOfReenabledFolders(const std::vector<std::string> &folders) const;

    // Where the record of the item (by guid and type) puts it now, else the fallback: moves
    // earlier in a refresh rewrite records, while a change keeps the path it was found at.
    std::string recordedPath(const std::string &guid, ItemType type, const std::string &fallback) const;

    bool addItem(ItemType type, Corvane::OVSyncableItem *record) const;
    bool updateItem(ItemType type, Corvane::OVSyncableItem *record) const;
    bool removeItem(ItemType type, Corvane::OVSyncableItem *record) const;

private:
    bool moveChildren(const std::string &oldPath, const std::string &newPath, bool withStatus, bool notHere,
                      Corvane::EItemInfoStatus status) const;

    Corvane::FileSystemStoreInterface &m_store;
};

} // namespace Sync
