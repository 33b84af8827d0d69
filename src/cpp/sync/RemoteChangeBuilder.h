#pragma once

#include "sync/GuidMultimap.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/SyncItemLists.h"
#include "sync/WatchFolder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Corvane {
struct FetchedFileKey;
}

namespace Sync {

// Tells what changed on the server by comparing everything the incoming-changes store holds with
// the cache: created, modified and deleted items become remote changes; entries that need no
// change (equal to the cache, deletions of items never cached, items that cannot be placed below
// the root folder) leave the store.
//
// Nothing the server sends can place an item outside the root folder: a name that is no safe path
// component, or a parent chain that leads back into itself, is refused with an error line and the
// entry stays in the store (a later fetch of the item replaces it).
class RemoteChangeBuilder
{
public:
    // The store is the caller's and must outlive the builder.
    RemoteChangeBuilder(const std::string &rootPath, IncomingItemsStoreInterface &incomingStore);

    // Consumed by path reconstruction: a watch folder maps one folder only.
    void setWatchFolders(const std::vector<WatchFolder> &watchFolders);

    // Remote items get their paths, names, parent guids and deletion marks set on the way.
    ChangeItemList build(RemoteItemList &remoteItems, const CacheItemList &cacheItems);

    // A change at location Remote holding copies of the items; null without a remote item.
    std::unique_ptr<ChangeSyncItem> createItem(ChangeType type, const RemoteSyncItem *remote,
                                               const CacheSyncItem *cache) const;
    // Files only: the remote ETags of both records; folders never differ by ETag.
    static bool isETagEqual(const CacheSyncItem &cache, const RemoteSyncItem &remote);

    // The change feed names again what this client itself wrote to the server: an item whose
    // server record equals its cache record (name, parent, last update, ETag) is no change, and
    // leaves the fetched list before the incoming-changes store or any per-item work sees it.
    // Returns how many left.
    static std::size_t dropUnchanged(RemoteItemList &fetched, const CacheItemList &cacheItems);

    // The same over many fetched lists, with the cache indexed once. The cache list must outlive it,
    // its records unchanged.
    class UnchangedFilter
    {
    public:
        explicit UnchangedFilter(const CacheItemList &cacheItems);
        std::size_t dropFrom(RemoteItemList &fetched) const;
        // Whether a fetched file, read straight from the server's answer, equals its cache record
        // in the same way, so that no record or item need be made of it.
        bool isUnchanged(const Corvane::FetchedFileKey &key) const;

    private:
        const CacheSyncItem *partner(ItemType type, std::string_view guid) const;

        struct Slot
        {
            std::size_t hash = 0;
            const CacheSyncItem *item = nullptr;
        };
        // The first cached item of each guid and type in path order, in one open-addressed table
        // (a power of two of slots, at most half used): a look-up costs about one cache miss.
        std::vector<Slot> m_slots;
        std::size_t m_mask = 0;
    };

private:
    static bool isModified(const RemoteSyncItem &remote, const CacheSyncItem &cache);
    // The rules of isModified but the ETag's.
    static bool differs(std::string_view name, std::string_view parentGuid, int64_t lastUpdate,
                        const CacheSyncItem &cache);

    std::string m_rootPath;
    IncomingItemsStoreInterface &m_incomingStore;
    std::vector<WatchFolder> m_watchFolders;
};

} // namespace Sync
