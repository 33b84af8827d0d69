#pragma once

#include "sync/CacheSyncItem.h"

#include <memory>
#include <string>

namespace Sync {

// An item as the server reports it, possibly as deleted.
class RemoteSyncItem : public CacheSyncItem
{
public:
    RemoteSyncItem(ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record);
    // A new record holding only the guid (a folder record also holds a new folder's defaults).
    RemoteSyncItem(ItemType type, const std::string &guid);

    std::unique_ptr<RemoteSyncItem> clone() const;

    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool deleted) { m_deleted = deleted; }

private:
    bool m_deleted = false;
};

} // namespace Sync
