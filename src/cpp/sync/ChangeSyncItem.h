#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeDescription.h"
#include "sync/LocalSyncItem.h"
#include "sync/RemoteSyncItem.h"

#include <memory>
#include <ostream>
#include <string>

namespace Sync {

// One change to carry out, with the items it concerns: the local item for a change seen on
// disk, the remote item for one seen on the server, and the cache item when the cache knew it.
class ChangeSyncItem
{
public:
    ChangeSyncItem(ItemType type, std::unique_ptr<LocalSyncItem> local, std::unique_ptr<CacheSyncItem> cache);
    ChangeSyncItem(ItemType type, std::unique_ptr<RemoteSyncItem> remote, std::unique_ptr<CacheSyncItem> cache);
    ChangeSyncItem(const ChangeSyncItem &) = delete;
    ChangeSyncItem &operator=(const ChangeSyncItem &) = delete;
    virtual ~ChangeSyncItem();

    // A deep copy; not visited.
    std::unique_ptr<ChangeSyncItem> clone() const;

    ItemType getType() const { return m_type; }
    void setType(const ItemType &type) { m_type = type; }
    bool isFile() const { return m_type == File; }
    bool isFolder() const { return m_type == Dir; }

    ChangeDescription getChangeDesc() const { return m_changeDescription; }
    void setChangeDesc(const ChangeDescription &description) { m_changeDescription = description; }
    ChangeType getChangeType() const { return m_changeDescription.changeType; }

    std::string getParentGuid() const { return m_parentGuid; }
    void setParentGuid(const std::string &guid) { m_parentGuid = guid; }
    // Read back through getPath; hasNewPath tells whether one was set.
    void setNewPath(const std::string &path) { m_newPath = path; }
    bool hasNewPath() const { return !m_newPath.empty(); }

    bool isVisited() const { return m_visited; }
    void setVisited(bool visited) { m_visited = visited; }
    bool isCacheOnlyUpdate() const { return m_cacheOnlyUpdate; }
    void setCacheOnlyUpdate(bool cacheOnly) { m_cacheOnlyUpdate = cacheOnly; }
    Corvane::EItemInfoStatus getItemStatus() const { return m_itemStatus; }
    void setItemStatus(const Corvane::EItemInfoStatus &status) { m_itemStatus = status; }

    LocalSyncItem *getLocalSyncItem() const { return m_local.get(); }
    RemoteSyncItem *getRemoteItem() const { return m_remote.get(); }
    CacheSyncItem *getCacheItem() const { return m_cache.get(); }
    void resetLocalItem(std::unique_ptr<LocalSyncItem> local);

    Corvane::OVSyncableItem *getCacheStoreItem() const;
    Corvane::OVSyncItemInfo *getCacheFileStoreItem() const;
    Corvane::OVFolderItemInfo *getCacheFolderStoreItem() const;
    Corvane::OVSyncableItem *getRemoteStoreItem() const;
    Corvane::OVSyncItemInfo *getRemoteFileStoreItem() const;
    Corvane::OVFolderItemInfo *getRemoteFolderStoreItem() const;
    // 0 without a cache item.
    int getCacheId() const;

    // The new path; else the local item's, the remote item's unless deleted, the cache item's.
    std::string getPath() const;
    // The local, remote, then cache item's name; the new path plays no part.
    std::string getName() const;
    // The local, remote, then cache item's size; 0 without items.
    int64_t getSize() const;
    // The remote, then the cache item's guid.
    std::string getGuid() const;

private:
    ItemType m_type;
    ChangeDescription m_changeDescription;
    bool m_visited = false;
    bool m_cacheOnlyUpdate = false;
    Corvane::EItemInfoStatus m_itemStatus = Corvane::ItemStatusNone;
    std::string m_parentGuid;
    std::string m_newPath;
    std::unique_ptr<LocalSyncItem> m_local;
    std::unique_ptr<RemoteSyncItem> m_remote;
    std::unique_ptr<CacheSyncItem> m_cache;
};

// "{ Modified Local FILE (guid: path)}", the path through the log anonymiser.
std::ostream &operator<<(std::ostream &out, const ChangeSyncItem &change);
std::ostream &operator<<(std::ostream &out, const ChangeSyncItem *change);

} // namespace Sync
