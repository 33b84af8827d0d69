#include "sync/FsStoreHelper.h"

#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/RecordsLeftAside.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_set>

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

// Which of two records sharing a path or a server id stays: one whose path ends in its own name
// (a record carried to another item's path does not), then the one added later.
std::pair<bool, uint32_t> rank(const Corvane::OVStoreEntry &record)
{
    const std::string_view path =
        record.getTextView(OV_FIELD(Corvane::OVSyncableItemFields::local_item_path_field_name));
    const std::string_view name = record.getTextView(OV_FIELD(Corvane::OVSyncableItemFields::name_field_name));
    const bool named = !name.empty() && path.size() > name.size() && path[path.size() - name.size() - 1] == '/'
                       && path.substr(path.size() - name.size()) == name;
    return {named, uint32_t(record.getInt32Field(OV_FIELD(Corvane::OVSyncableItemFields::id_field_name)))};
}

// Flags the records of one table that share a value of the field with a record that ranks
// higher. One open-addressed table of positions, so that a cache of hundreds of thousands of
// records is checked in linear time.
void flagSharedValues(const std::vector<Corvane::OVStoreEntry *> &records, Corvane::OVFieldName field,
                      std::vector<bool> &flagged)
{
    std::size_t size = 16;
    while (size < records.size() * 2)
        size *= 2;
    std::vector<uint32_t> slots(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string_view value = records[i] ? records[i]->getTextView(field) : std::string_view();
        if (value.empty())
            continue;
        for (std::size_t at = std::hash<std::string_view>()(value) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                slots[at] = uint32_t(i + 1);
                break;
            }
            const std::size_t other = slots[at] - 1;
            if (records[other]->getTextView(field) != value)
                continue;
            if (rank(*records[i]) > rank(*records[other])) {
                flagged[other] = true;
                slots[at] = uint32_t(i + 1);
            } else {
                flagged[i] = true;
            }
            break;
        }
    }
}

// The cache keeps one record per local path and per server id. Records that break it (left by
// an older version or a writer that went wrong) are forgotten here, before anything reads them:
// shown in place of one another, the hidden one would be read as an item deleted here and
// deleted on the server. A forgotten record's item is asked for again and comes as new.
Corvane::CacheItemsList checkedRecords(Corvane::CacheItemsList records, Corvane::OVStoreInterface *store,
                                       const char *kind, bool *forgot = nullptr)
{
    std::vector<bool> flagged(records.size(), false);
    flagSharedValues(records.items(), OV_FIELD(Corvane::OVSyncableItemFields::local_item_path_field_name), flagged);
    flagSharedValues(records.items(), OV_FIELD(Corvane::OVSyncableItemFields::guid_field_name), flagged);
    std::vector<uint32_t> forgotten;
    for (std::size_t i = 0; i < flagged.size(); ++i) {
        if (!flagged[i])
            continue;
        const auto *record = dynamic_cast<const Corvane::OVSyncableItem *>(records.at(i));
        if (!record)
            continue;
        forgotten.push_back(uint32_t(record->getId()));
        LOG(WARNING) << "Cache " << kind << " record " << record->getId() << " (GUID: " << record->getGuid()
                     << ") shares its path or GUID with a later record and is forgotten: "
                     << Obfuscator::filePath(record->getLocalItemPath());
    }
    if (forgotten.empty())
        return records;
    if (forgot)
        *forgot = true;
    if (!store || !store->forgetEntries(forgotten))
        LOG(ERROR) << "Cannot forget " << forgotten.size() << " cache " << kind << " records; left out of this refresh";
    records.removeFlagged(flagged);
    return records;
}

} // namespace

FsStoreHelper::FsStoreHelper(Corvane::FileSystemStoreInterface &store)
    : m_store(store)
{}

CacheItemList FsStoreHelper::getCacheItems() const
{
    CacheItemList items = SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncableItem, CacheSyncItem>(
        checkedRecords(m_store.getAllFolders(), m_store.getFolderItemsStore(), "folder"), Dir);
    items.addItemList(SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncItemInfo, CacheSyncItem>(
        checkedRecords(m_store.getAllFiles(), m_store.getMediaItemsStore(), "file"), File));
    return items;
}

CacheItemList FsStoreHelper::getCacheItems(RecordsLeftAside &aside) const
{
    aside.clear();
    Corvane::OVStoreInterface *folderStore = m_store.getFolderItemsStore();
    Corvane::OVStoreInterface *mediaStore = m_store.getMediaItemsStore();
    if (!folderStore || !mediaStore)
        return getCacheItems();
    // Each record set aside is let go as soon as it is looked at: the next one read takes its
    // memory. It is read with the fields that tell it set aside alone; one that is not is read
    // whole, and asked again.
    using Fields = Corvane::OVSyncableItemFields;
    const auto readApart = [&aside](Corvane::OVStoreInterface &store, ItemType type, Corvane::CacheItemsList &kept) {
        const auto setAside = [&aside, type](std::unique_ptr<Corvane::OVStoreEntry> entry) {
            auto *record = dynamic_cast<Corvane::OVSyncableItem *>(entry.get());
            if (!record)
                return std::make_pair(false, std::move(entry));
            entry.release();
            CacheSyncItem item(type, std::unique_ptr<Corvane::OVSyncableItem>(record));
            const bool setAside = aside.setAside(item);
            return std::make_pair(setAside, std::unique_ptr<Corvane::OVStoreEntry>(item.takeStoreItem().release()));
        };
        Corvane::RowSieve sieve;
        sieve.column = Fields::status_field_name;
        sieve.value = Corvane::ItemInvalidName;
        sieve.columns = {Fields::id_field_name, Fields::status_field_name, Fields::guid_field_name,
                         Fields::name_field_name, Fields::local_item_path_field_name, Fields::size_field_name};
        if (type == Dir)
            sieve.columns.insert(sieve.columns.end(), {Corvane::OVFolderItemFields::type_field_name,
                                                       Corvane::OVFolderItemFields::share_type_field_name});
        sieve.passes = [&](std::unique_ptr<Corvane::OVStoreEntry> entry) { return setAside(std::move(entry)).first; };
        return store.visitEntries(
            nullptr,
            [&](std::unique_ptr<Corvane::OVStoreEntry> entry) {
                auto [setApart, record] = setAside(std::move(entry));
                if (!setApart)
                    kept.addItem(record.release());
            },
            sieve);
    };
    Corvane::CacheItemsList folders;
    Corvane::CacheItemsList files;
    if (!readApart(*folderStore, Dir, folders) || !readApart(*mediaStore, File, files)
        || (!aside.empty() && (folders.empty() || !aside.apartFrom(folders, files)))) {
        aside.clear();
        return getCacheItems();
    }
    bool forgot = false;
    CacheItemList items = SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncableItem, CacheSyncItem>(
        checkedRecords(std::move(folders), folderStore, "folder", &forgot), Dir);
    CacheItemList fileItems = SyncUtils::convertItemList<CacheItemList, Corvane::OVSyncItemInfo, CacheSyncItem>(
        checkedRecords(std::move(files), mediaStore, "file", &forgot), File);
    const std::size_t read = items.size() + fileItems.size();
    items.addItemList(std::move(fileItems));
    // A folder's record hidden by a file's at its path is still read, and told, from the cache.
    if (!aside.empty() && (forgot || items.size() != read)) {
        aside.clear();
        return getCacheItems();
    }
    return items;
}

void FsStoreHelper::addRecordsLeftAside(CacheItemList &items, RecordsLeftAside &aside) const
{
    if (aside.empty())
        return;
    CacheItemList back;
    std::size_t count = 0;
    const bool read = visitRecordsWithStatus({Corvane::ItemInvalidName}, [&](std::unique_ptr<CacheSyncItem> record) {
        if (!aside.setsAside(*record))
            return;
        ++count;
        back.addItem(std::move(record));
    });
    // Changed since (another writer): the whole cache is read again.
    if (!read || count != aside.count() || back.size() != count) {
        LOG(WARNING) << "Cache records set aside changed since they were read (" << count << " of " << aside.count()
                     << "); the whole cache is read again";
        aside.clear();
        items = getCacheItems();
        return;
    }
    aside.clear();
    items.addItemList(std::move(back));
}

SyncItemMultiList<CacheSyncItem> FsStoreHelper::getCacheItemsWithCheck() const
{
    using List = SyncItemMultiList<CacheSyncItem>;
    List items = SyncUtils::convertItemList<List, Corvane::OVSyncableItem, CacheSyncItem>(m_store.getAllFolders(), Dir);
    items.addItemList(
        SyncUtils::convertItemList<List, Corvane::OVSyncItemInfo, CacheSyncItem>(m_store.getAllFiles(), File));
    return items;
}

bool FsStoreHelper::visitRecordsWithStatus(const std::vector<Corvane::EItemInfoStatus> &statuses,
                                           const std::function<void(std::unique_ptr<CacheSyncItem>)> &visit) const
{
    const auto as = [&visit](ItemType type) {
        return [&visit, type](std::unique_ptr<Corvane::OVStoreEntry> entry) {
            if (auto *record = dynamic_cast<Corvane::OVSyncableItem *>(entry.get())) {
                entry.release();
                visit(std::make_unique<CacheSyncItem>(type, std::unique_ptr<Corvane::OVSyncableItem>(record)));
            }
        };
    };
    return m_store.visitFoldersWithStatus(statuses, as(Dir)) && m_store.visitFilesWithStatus(statuses, as(File));
}

std::string FsStoreHelper::recordedPath(const std::string &guid, ItemType type, const std::string &fallback) const
{
    if (guid.empty())
        return fallback;
    const std::unique_ptr<Corvane::OVSyncableItem> record =
        type == Dir ? std::unique_ptr<Corvane::OVSyncableItem>(m_store.getFolderItemByGuid(guid))
                    : std::unique_ptr<Corvane::OVSyncableItem>(m_store.getFileItemByGuid(guid));
    return record && !record->getLocalItemPath().empty() ? record->getLocalItemPath() : fallback;
}

bool FsStoreHelper::updateChildrenWithParentPath(const std::string &oldPath, const std::string &newPath) const
{
    return moveChildren(oldPath, newPath, false, false, Corvane::ItemStatusNone);
}

bool FsStoreHelper::updateChildrenWithParentPathAndStatus(const std::string &oldPath, const std::string &newPath,
                                                          Corvane::EItemInfoStatus status) const
{
    return moveChildren(oldPath, newPath, true, false, status);
}

bool FsStoreHelper::updateChildrenNotHere(const std::string &oldPath, const std::string &newPath,
                                          Corvane::EItemInfoStatus status) const
{
    return moveChildren(oldPath, newPath, true, true, status);
}

bool FsStoreHelper::moveChildren(const std::string &oldPath, const std::string &newPath, bool withStatus,
                                 bool notHere, Corvane::EItemInfoStatus status) const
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
        // Left out with the folder, an item left out for its own name or path keeps that reason:
        // it is told for it, and stays out when the folder shows again.
        const bool ownReason = (status == Corvane::ItemExcluded || status == Corvane::ItemInvalidName)
                               && item.getStatus() == Corvane::ItemInvalidName;
        if (withStatus && !ownReason)
            record.setStatus(status);
        if (notHere && item.isFile())
            record.setTextField(OV_FIELD(Corvane::OVItemFields::local_item_etag), std::string());
    }
    const bool filesWritten = m_store.updateFiles(files.entries());
    const bool foldersWritten = m_store.updateFolders(folders.entries());
    return filesWritten && foldersWritten;
}

bool FsStoreHelper::updateStatus(const std::vector<const CacheSyncItem *> &records,
                                 Corvane::EItemInfoStatus status) const
{
    Batch files;
    Batch folders;
    for (const CacheSyncItem *record : records)
        (record->isFolder() ? folders : files).add(record->getCacheId()).setStatus(status);
    const bool filesWritten = m_store.updateFiles(files.entries());
    const bool foldersWritten = m_store.updateFolders(folders.entries());
    return filesWritten && foldersWritten;
}

bool FsStoreHelper::updateChildrenOfReenabledFolders(const std::vector<std::string> &folders) const
{
    if (folders.empty())
        return true;
    const CacheItemList cache = getCacheItems();
    std::unordered_set<std::string> reenabled;
    for (const std::string &folder : folders)
        reenabled.insert(PathUtils::removeTrailingSlashes(folder));
    // A folder still left out below one given back stays out with what is in it: the user gave
    // back the folder, not the subfolder left out inside it, and the tray shows it left out.
    std::unordered_set<std::string> leftOut;
    for (const auto &entry : cache) {
        const CacheSyncItem &item = *entry.second;
        if (item.isFolder() && item.getStatus() == Corvane::ItemDisabled)
            leftOut.insert(PathUtils::removeTrailingSlashes(item.getPath()));
    }
    Batch fileBatch;
    Batch folderBatch;
    for (const auto &entry : cache) {
        const CacheSyncItem &item = *entry.second;
        if (item.getStatus() == Corvane::ItemToDownload)
            continue;
        // The nearest of the item itself and its parents that is given back or left out decides.
        bool marked = false;
        for (std::string path = PathUtils::removeTrailingSlashes(item.getPath());;) {
            if (reenabled.count(path)) {
                marked = true;
                break;
            }
            const std::size_t slash = path.rfind('/');
            if (leftOut.count(path) || slash == std::string::npos)
                break;
            path.resize(slash);
        }
        if (marked)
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
