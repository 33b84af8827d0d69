#pragma once

#include "sync/propagation/LocalTreeGuard.h"
#include "sync/propagation/PropagateAction.h"

#include <memory>
#include <string>

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class IncomingItemsStoreInterface;

// A change that reconcile marked as cache-only: the cached record is added, updated or removed
// with the status the change carries; nothing is transferred. A folder that moved is moved on
// disk too, and a local copy of a file at its old place goes. Never fails towards the driver; a
// folder move that did not happen leaves the server's change for the next refresh.
class SelectiveSyncCacheUpdateAction : public PropagateAction
{
public:
    SelectiveSyncCacheUpdateAction(Corvane::FileSystemStoreInterface &store, IncomingItemsStoreInterface &incomingStore,
                                   const std::string &rootFolder);

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    // The server's record for a remote change, a record of the local item for a local one.
    std::unique_ptr<Corvane::OVSyncableItem> getStoreItem(const ChangeSyncItem &change) const;

    // A synced folder the server moved where its name or path cannot be placed here, or under a
    // name this side hides: it leaves this side, recorded as left out, once what is below it
    // here is all on the server. Run after the transfers, which send the changes made here below
    // it.
    static bool leavesHere(const ChangeSyncItem &change);

private:
    // False when a folder that moved is still at its old place, or a server item waiting to come
    // down found its path held by another record: their incoming entries stay.
    bool update(const ChangeSyncItem &change, bool &stored) const;
    // False when the folder is still at its old place, so the cache must not move yet.
    bool moveFolder(const std::string &oldPath, const std::string &newPath) const;
    // False when the folder stays, with its records, for the next refresh.
    bool leaveHere(Corvane::OVSyncableItem &record, const std::string &oldPath, const std::string &newPath,
                   bool &stored) const;
    // What a folder on the disk holds that is not on the server: a change made here, which is
    // sent before the folder may leave, or what can never go up (a link, a file or folder that
    // cannot be read, what the scan leaves out), which is carried along with the folder instead
    // of going with it.
    enum class Held { Nothing, NeverSent, Unsent };
    struct NeverScanned;
    Held whatIsHeld(const std::string &path, const std::string &diskPath, const NeverScanned &neverScanned) const;
    static bool leftOutByTheScan(const std::string &name, const LocalTreeGuard::Entry &entry,
                                 const NeverScanned &neverScanned);
    // The copy here of a file now left out, at `path`, where its record put it.
    void removeOldCopy(const ChangeSyncItem &change, const std::string &path) const;
    // A server file's record left out here is not written over another item's or a newer one.
    bool heldByAnotherItem(const ChangeSyncItem &change) const;
    // `recordPath` is where the record is now, when it is read.
    bool rewrittenMeanwhile(const ChangeSyncItem &change, std::string &recordPath) const;

    Corvane::FileSystemStoreInterface &m_store;
    IncomingItemsStoreInterface &m_incomingStore;
    LocalTreeGuard m_guard;
};

} // namespace Sync
