#pragma once

#include "sync/SyncItemLists.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Sync {

// The remote changes fetched from the server and not yet carried out. They outlive the refresh
// that fetched them, so a cancelled or failed refresh does not lose them once the last-sync time
// has moved on.
class IncomingItemsStoreInterface
{
public:
    virtual ~IncomingItemsStoreInterface() = default;

    virtual bool removeAll() = 0;
    virtual bool removeItem(const RemoteSyncItem &item) = 0;
    virtual bool removeItems(const std::vector<RemoteSyncItem *> &items) = 0;
    // Merges freshly fetched items in: an item the store already holds (same guid and type) is
    // replaced in place, any other added.
    virtual bool updateItems(RemoteItemList &items) = 0;
    // The whole content; server deletions come back marked deleted.
    virtual RemoteItemList getItems() const = 0;
    // The entry of a file that updateItems, in this run, replaced with a version of other
    // content: what an earlier fetch, whose download may stand here unrecorded, had of it.
    virtual const RemoteSyncItem *replacedVersion(const std::string &guid) const
    {
        (void)guid;
        return nullptr;
    }
    // By row id; an empty list succeeds without touching the store.
    virtual bool removeFolders(const std::vector<uint32_t> &ids) = 0;
    virtual bool removeFiles(const std::vector<uint32_t> &ids) = 0;
};

} // namespace Sync
