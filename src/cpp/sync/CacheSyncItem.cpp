/*
 * Forwards each property of a cached item to the store record it owns, so the item itself holds no
 * second copy of a value. Every accessor first checks for a record, which may be absent from the
 * start or after a move or a hand-over. File and folder specifics are reached by casting the
 * record, while the item type is kept separately in the base. Replacing the record does not change
 * that type, so callers must keep the two matching.
 */
#include "sync/CacheSyncItem.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/OVSyncableItem.h"
#include "common/orvium/store/OVSyncableItemFields.h"

namespace Sync {

namespace {

constexpr const char *checksumField = Corvane::OVItemFields::checksum;

} // namespace

CacheSyncItem::CacheSyncItem(ItemType type, std::unique_ptr<Corvane::OVSyncableItem> record)
    : SyncItem(type)
    , m_record(std::move(record))
{}

// Only the type is passed to the base; the source keeps its type but answers like an item without
// a record.
CacheSyncItem::CacheSyncItem(CacheSyncItem &&other) noexcept
    : SyncItem(other.getType())
    , m_record(std::move(other.m_record))
{}

// Copies the record rather than sharing it, so later changes to one item do not show in the other.
CacheSyncItem::CacheSyncItem(const CacheSyncItem &other)
    : SyncItem(other.getType())
    , m_record(other.cloneStoreItem())
{}

CacheSyncItem::~CacheSyncItem() = default;

std::unique_ptr<CacheSyncItem> CacheSyncItem::clone() const
{
    // Uses new directly because std::make_unique cannot reach the protected copy constructor.
    return std::unique_ptr<CacheSyncItem>(new CacheSyncItem(*this));
}

void CacheSyncItem::setStoreItem(std::unique_ptr<Corvane::OVSyncableItem> record)
{
    // Destroys the previous record, so pointers from getStoreItem and views from pathView taken
    // earlier must no longer be used.
    m_record = std::move(record);
}

std::unique_ptr<Corvane::OVSyncableItem> CacheSyncItem::cloneStoreItem() const
{
    return std::unique_ptr<Corvane::OVSyncableItem>(m_record ? m_record->clone() : nullptr);
}

int64_t CacheSyncItem::getSize() const
{
    // -1 tells an item without a record from an empty file, whose size is 0.
    return m_record ? m_record->getSize() : -1;
}

void CacheSyncItem::setSize(int64_t size)
{
    if (m_record)
        m_record->setSize(size);
}

std::string CacheSyncItem::getPath() const
{
    return m_record ? m_record->getLocalItemPath() : std::string();
}

void CacheSyncItem::setPath(const std::string &path)
{
    if (m_record)
        m_record->setLocalItemPath(path);
}

std::string CacheSyncItem::getName() const
{
    return m_record ? m_record->getName() : std::string();
}

void CacheSyncItem::setName(const std::string &name)
{
    if (m_record)
        m_record->setName(name);
}

int64_t CacheSyncItem::getModificationTime() const
{
    return m_record ? m_record->getModificationDateSecs() : 0;
}

int64_t CacheSyncItem::getModificationTimeMs() const
{
    // The field is tested before it is read, so a record that has no modification date gives 0
    // just like a missing record.
    if (!m_record || !m_record->hasInt64Field(Corvane::OVSyncableItemFields::modification_date_name))
        return 0;
    return m_record->getModificationDate();
}

void CacheSyncItem::setModificationTime(int64_t seconds)
{
    if (m_record)
        m_record->setModificationDateSecs(seconds);
}

int64_t CacheSyncItem::getCreationTime() const
{
    return m_record ? m_record->getCreationDateSecs() : 0;
}

void CacheSyncItem::setCreationTime(int64_t seconds)
{
    if (m_record)
        m_record->setCreationDateSecs(seconds);
}

std::string CacheSyncItem::getGuid() const
{
    return m_record ? m_record->getGuid() : std::string();
}

void CacheSyncItem::setGuid(const std::string &guid)
{
    if (m_record)
        m_record->setGuid(guid);
}

std::string CacheSyncItem::getLuid() const
{
    return m_record ? m_record->getLuid() : std::string();
}

void CacheSyncItem::setLuid(const std::string &luid)
{
    if (m_record)
        m_record->setLuid(luid);
}

std::string CacheSyncItem::getParentGuid() const
{
    return m_record ? m_record->getParentFolderGuid() : std::string();
}

void CacheSyncItem::setParentGuid(const std::string &guid)
{
    if (m_record)
        m_record->setParentFolderGuid(guid);
}

int64_t CacheSyncItem::getServerLastUpdateTime() const
{
    return m_record ? m_record->getServerLastUpdate() : 0;
}

void CacheSyncItem::setServerLastUpdateTime(int64_t value)
{
    if (m_record)
        m_record->setServerLastUpdate(value);
}

std::string CacheSyncItem::getChecksum() const
{
    // The condition groups as (record and file), so a folder gives an empty text even when it has
    // a record.
    return m_record && isFile() ? m_record->getTextField(checksumField) : std::string();
}

void CacheSyncItem::setChecksum(const std::string &checksum)
{
    // For a folder the call is dropped silently, matching the getter.
    if (m_record && isFile())
        m_record->setTextField(checksumField, checksum);
}

Corvane::EItemInfoStatus CacheSyncItem::getStatus() const
{
    return m_record ? m_record->getStatus() : Corvane::ItemStatusNone;
}

int CacheSyncItem::getCacheId() const
{
    return m_record ? m_record->getId() : -1;
}

int CacheSyncItem::getParentCacheId() const
{
    // The parent id is read through the file or folder class, so the item type picks the cast. A
    // folder item holding a file record fails the cast and yields -1, the same as having no
    // record.
    if (isFolder()) {
        const Corvane::OVFolderItemInfo *folder = getFolderStoreItem();
        return folder ? folder->getParentFolderId() : -1;
    }
    const Corvane::OVSyncItemInfo *file = getFileStoreItem();
    return file ? file->getParentFolderId() : -1;
}

bool CacheSyncItem::isMagic() const
{
    // A file leaves the pointer null and so is never magic; the folder cast is not even tried.
    const Corvane::OVFolderItemInfo *folder = isFolder() ? getFolderStoreItem() : nullptr;
    return folder && folder->isMagic();
}

Corvane::OVFolderItemInfo *CacheSyncItem::getFolderStoreItem() const
{
    // dynamic_cast turns a null record into null as well, so callers need one check for both
    // cases. The item keeps ownership of the result.
    return dynamic_cast<Corvane::OVFolderItemInfo *>(m_record.get());
}

Corvane::OVSyncItemInfo *CacheSyncItem::getFileStoreItem() const
{
    return dynamic_cast<Corvane::OVSyncItemInfo *>(m_record.get());
}

} // namespace Sync
