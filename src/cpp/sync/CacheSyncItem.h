#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "sync/SyncItem.h"

#include <memory>
#include <string>
#include <string_view>

namespace Corvane {
class OVSyncItemInfo;
class OVFolderItemInfo;
} // namespace Corvane

namespace Sync {

// An item of the cache. Every value lives in the record the item owns; without a record the
// getters give empty values and the setters do nothing.
class CacheSyncItem : public SyncItem
{
public:
    CacheSyncItem(ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record);
    // Takes the other item's record, which is left without one.
    CacheSyncItem(CacheSyncItem &&other) noexcept;
    CacheSyncItem &operator=(const CacheSyncItem &) = delete;
    ~CacheSyncItem() override;

    // Same type and a copy of the record (none without one); not visited.
    std::unique_ptr<CacheSyncItem> clone() const;

    Corvane::OVSyncableItem *getStoreItem() const { return m_record.get(); }
    void setStoreItem(std::unique_ptr<Corvane::OVSyncableItem> record);
    // Hands the record over, leaving the item without one.
    std::unique_ptr<Corvane::OVSyncableItem> takeStoreItem() { return std::move(m_record); }
    std::unique_ptr<Corvane::OVSyncableItem> cloneStoreItem() const;

    int64_t getSize() const override;
    void setSize(int64_t size) override;
    std::string getPath() const override;
    // The path without a copy: valid while the record's texts do not change.
    std::string_view pathView() const { return m_record ? m_record->localItemPathView() : std::string_view(); }
    void setPath(const std::string &path) override;
    std::string getName() const override;
    void setName(const std::string &name) override;
    int64_t getModificationTime() const override;
    void setModificationTime(int64_t seconds) override;
    // The record's modification date in milliseconds as stored; 0 without one.
    int64_t getModificationTimeMs() const;
    int64_t getCreationTime() const override;
    void setCreationTime(int64_t seconds) override;

    std::string getGuid() const;
    void setGuid(const std::string &guid);
    std::string getLuid() const;
    void setLuid(const std::string &luid);
    std::string getParentGuid() const;
    void setParentGuid(const std::string &guid);
    int64_t getServerLastUpdateTime() const;
    void setServerLastUpdateTime(int64_t value);
    // Files only: the record's "checksum" text.
    std::string getChecksum() const;
    void setChecksum(const std::string &checksum);
    Corvane::EItemInfoStatus getStatus() const;
    // The record's store id; -1 without a record.
    int getCacheId() const;
    int getParentCacheId() const;
    // The root folder.
    bool isMagic() const;
    // Ask only of an item of the matching type; null when the record is of another kind.
    Corvane::OVFolderItemInfo *getFolderStoreItem() const;
    Corvane::OVSyncItemInfo *getFileStoreItem() const;

protected:
    CacheSyncItem(const CacheSyncItem &other);

private:
    std::unique_ptr<Corvane::OVSyncableItem> m_record;
};

} // namespace Sync
