#include "sync/FsStoreHelper.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/utils/PathUtils.h"
#include "sync/SyncUtils.h"

#include <memory>

namespace Sync {

namespace {

// Partial records for one batch write: each holds a record id and only the fields to change.
class Batch
{
public:
    Corvane::OVSyncableItem &add(int id)
    {
        m_records.push_back(std::make_unique<Corvane::OVSyncableItem>());
        m_records.back()->setId(id);
        m_entries.push_back(m_records.back().get());
        return *m_records.back();
    }
    const std::vector<Corvane::OVStoreEntry *> &entries() const { return m_entries; }

private:
    std::vector<std::unique_ptr<Corvane::OVSyncableItem>> m_records;
    std::vector<Corvane::OVStoreEntry *> m_entries;
};

} // namespace

FsStoreHelper::FsStoreHelper(Corvane::FileSystemStoreInterface &store)
    : m_store(store)
{}

CacheItemList FsStoreHelper::getCacheItems() const
{
    CacheItemList items = SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncableItem, CacheSyncItem>(
        m_store.getAllFolders(), Dir);
    items.addItemList(SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncItemInfo, CacheSyncItem>(
        m_store.getAllFiles(), File));
    return items;
}

SyncItemMultiList<CacheSyncItem> FsStoreHelper::getCacheItemsWithCheck() const
{
    using List = SyncItemMultiList<CacheSyncItem>;
    List items = SyncUtils::convertItemList<List, Corvane::OVSyncableItem, CacheSyncItem>(m_store.getAllFolders(), Dir);
    items.addItemList(
        SyncUtils::convertItemList<List, Corvane::OVSyncItemInfo, CacheSyncItem>(m_store.getAllFiles(), File));
    return items;
}

bool FsStoreHelper::updateChildrenWithParentPath(const std::string &oldPath, const std::string &newPath) const
{
    return moveChildren(oldPath, newPath, false, Corvane::ItemStatusNone);
}

bool FsStoreHelper::updateChildrenWithParentPathAndStatus(const std::string &oldPath, const std::string &newPath,
                                                          Corvane::EItemInfoStatus status) const
{
    return moveChildren(oldPath, newPath, true, status);
}

bool FsStoreHelper::moveChildren(const std::string &oldPath, const std::string &newPath, bool withStatus,
                                 Corvane::EItemInfoStatus status) const
{
    Batch files;
    Batch folders;
    const CacheItemList cache = getCacheItems();
    for (const auto &entry : cache) {
        const CacheSyncItem &item = *entry.second;
        const std::string path = item.getPath();
        if (!PathUtils::isParentAndChild(oldPath, path))
            continue;
        Corvane::OVSyncableItem &record = (item.isFolder() ? folders : files).add(item.getCacheId());
        record.setLocalItemPath(PathUtils::buildNewPath(path, oldPath, newPath));
        if (withStatus)
            record.setStatus(status);
    }
    const bool filesWritten = m_store.updateFiles(files.entries());
    const bool foldersWritten = m_store.updateFolders(folders.entries());
    return filesWritten && foldersWritten;
}

bool FsStoreHelper::updateChildrenOfReenabledFolders(const std::vector<std::string> &folders) const
{
    if (folders.empty())
        return true;
    Batch fileBatch;
    Batch folderBatch;
    const CacheItemList cache = getCacheItems();
    for (const auto &entry : cache) {
        const CacheSyncItem &item = *entry.second;
        const std::string path = item.getPath();
        if (item.getStatus() == Corvane::ItemToDownload)
            continue;
        if (!PathUtils::isChildOfAny(path, folders) && !PathUtils::isPathInList(path, folders))
            continue;
        (item.isFolder() ? folderBatch : fileBatch).add(item.getCacheId()).setStatus(Corvane::ItemToDownload);
    }
    const bool filesWritten = m_store.updateFiles(fileBatch.entries());
    const bool foldersWritten = m_store.updateFolders(folderBatch.entries());
    return filesWritten && foldersWritten;
}

bool FsStoreHelper::addItem(ItemType type, Corvane::OVSyncableItem *record) const
{
    return type == Dir ? m_store.addFolder(record) : m_store.addFile(record);
}

bool FsStoreHelper::updateItem(ItemType type, Corvane::OVSyncableItem *record) const
{
    return type == Dir ? m_store.updateFolder(record) : m_store.updateFile(record);
}

bool FsStoreHelper::removeItem(ItemType type, Corvane::OVSyncableItem *record) const
{
    return type == Dir ? m_store.removeFolder(record) : m_store.removeFile(record);
}

} // namespace Sync
