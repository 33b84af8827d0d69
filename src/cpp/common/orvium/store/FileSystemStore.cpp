/*
 * Serves the sync pipeline's cache calls from the folder store, the media store or both, and turns
 * the generic entries they return into folder or file records. Single lookups pass the raw entry
 * from getEntry through typed(), which takes ownership and yields null for a missing or wrongly
 * typed record. Filtered reads build an ItemsStoreQueryFilter and let the store fill a
 * CacheItemsList. The share and selective sync queries name the columns they want, so a field
 * added to their results needs its column added too. Writes go straight to one store and return
 * its result.
 */
#include "common/orvium/store/FileSystemStore.h"

#include "common/orvium/store/FolderShareInfo.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVItemFields.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/OVSyncableItemFields.h"

namespace Corvane {

namespace {

using S = OVSyncableItemFields;

// Keeps the record only when it is of the expected type.
template<class T>
std::unique_ptr<T> typed(OVStoreEntry *entry)
{
    // Owning the entry before the cast means a record of another type is deleted on return, while
    // a null entry simply fails the cast.
    std::unique_ptr<OVStoreEntry> owned(entry);
    if (auto *record = dynamic_cast<T *>(owned.get())) {
        // Both pointers name the same object, so owned has to let go before the returned pointer
        // takes over; otherwise the record would be deleted twice.
        owned.release();
        return std::unique_ptr<T>(record);
    }
    return nullptr;
}

} // namespace

// Accepts null stores without complaint. Only hasError() tests for them, and the query and write
// methods dereference the pointers directly, so ask it first when a store may not have been
// created.
FileSystemStore::FileSystemStore(std::unique_ptr<OVStoreInterface> folderStore,
                                 std::unique_ptr<OVStoreInterface> mediaStore)
    : m_folderStore(std::move(folderStore))
    , m_mediaStore(std::move(mediaStore))
{}

FileSystemStore::~FileSystemStore() = default;

OVStoreInterface *FileSystemStore::getMediaItemsStore() const
{
    return m_mediaStore.get();
}

OVStoreInterface *FileSystemStore::getFolderItemsStore() const
{
    return m_folderStore.get();
}

bool FileSystemStore::removeAllEntries()
{
    // Both results are kept in locals before they are combined; a direct && between the calls
    // would leave the media store untouched when clearing the folders fails.
    const bool folders = m_folderStore->removeAllEntries();
    const bool files = m_mediaStore->removeAllEntries();
    return folders && files;
}

ItemsList<OVSyncItemInfo> FileSystemStore::getItemsNotValidated() const
{
    // The store narrows the rows to validation status 0 or 5. Remote availability is a method of
    // the record rather than a filter condition, so it is tested afterwards on each file read.
    ItemsStoreQueryFilter filter;
    filter.setFieldFilter(OVItemFields::validation_status, "=", 0);
    filter.addFieldFilter(OVItemFields::validation_status, "=", 5, "OR");
    CacheItemsList read;
    m_mediaStore->getAllEntries(read, std::string(), true, &filter);

    ItemsList<OVSyncItemInfo> result;
    // The accepted files are cloned, so the result has its own records and does not depend on the
    // list read here.
    for (OVStoreEntry *entry : read) {
        auto *file = dynamic_cast<OVSyncItemInfo *>(entry);
        if (file && file->isRemotelyAvailable())
            result.addItem(file->clone());
    }
    return result;
}

std::unique_ptr<OVFolderItemInfo> FileSystemStore::getFolderByPath(const std::string &path) const
{
    return typed<OVFolderItemInfo>(m_folderStore->getEntry(S::local_item_path_field_name, path));
}

std::unique_ptr<OVFolderItemInfo> FileSystemStore::getFolderItemByGuid(const std::string &guid) const
{
    return typed<OVFolderItemInfo>(m_folderStore->getEntry(S::guid_field_name, guid));
}

std::unique_ptr<OVFolderItemInfo> FileSystemStore::getFolderItemByLinkId(const std::string &linkId) const
{
    return typed<OVFolderItemInfo>(m_folderStore->getEntry(OVFolderItemFields::link_id, linkId));
}

std::unique_ptr<OVSyncItemInfo> FileSystemStore::getFileByPath(const std::string &path) const
{
    return typed<OVSyncItemInfo>(m_mediaStore->getEntry(S::local_item_path_field_name, path));
}

std::unique_ptr<OVSyncItemInfo> FileSystemStore::getFileItemById(int id) const
{
    // A negative id is not rejected but wraps in the conversion: -1 becomes the largest unsigned
    // long.
    return typed<OVSyncItemInfo>(m_mediaStore->getEntry(static_cast<unsigned long>(static_cast<long>(id))));
}

std::unique_ptr<OVSyncItemInfo> FileSystemStore::getFileItemByGuid(const std::string &guid) const
{
    return typed<OVSyncItemInfo>(m_mediaStore->getEntry(S::guid_field_name, guid));
}

std::string FileSystemStore::getFolderGuid(const std::string &path) const
{
    // Loads the whole folder record to read one field. An empty result can mean either that no
    // folder was found or that the folder found has an empty guid.
    const std::unique_ptr<OVFolderItemInfo> folder = getFolderByPath(path);
    return folder ? folder->getGuid() : std::string();
}

bool FileSystemStore::updateItem(const OVFolderItemInfo *folder)
{
    return m_folderStore->updateEntry(folder);
}

// Common query behind getSharedFolders() and getSharedFoldersInfo(), so both work from the same
// selection of folders.
CacheItemsList FileSystemStore::getSharedFolderItems() const
{
    // These seven columns match the seven accessors that folderShareInfoOf() reads. Keep the two
    // in step, since a field read there but not listed here would not come from the database.
    std::vector<std::string> columns = {
        S::local_item_path_field_name,          OVSyncableItemFields::guid_field_name,
        OVFolderItemFields::share_type_field_name, OVFolderItemFields::access_field_name,
        OVFolderItemFields::linkallowed_id_field_name, OVFolderItemFields::shareallowed_field_name,
        OVFolderItemFields::link_id,
    };
    ItemsStoreQueryFilter filter;
    // One matching condition is enough: a folder with share type 0 and link id 42 is selected by
    // the last one, while share type 0 with link id -1 matches none and is left out.
    filter.setFieldFilter(OVFolderItemFields::share_type_field_name, "=", 1);
    filter.addFieldFilter(OVFolderItemFields::share_type_field_name, "=", 2, "OR");
    filter.addFieldFilter(OVFolderItemFields::link_id, "!=", -1, "OR");
    CacheItemsList folders;
    m_folderStore->getAllEntries(columns, std::string(), true, &filter, folders);
    return folders;
}

std::vector<std::string> FileSystemStore::getSharedFolders() const
{
    std::vector<std::string> paths;
    const CacheItemsList folders = getSharedFolderItems();
    paths.reserve(folders.size());
    for (const OVStoreEntry *folder : folders)
        paths.push_back(folder->getTextField(S::local_item_path_field_name));
    return paths;
}

std::vector<Sync::FolderShareInfo> FileSystemStore::getSharedFoldersInfo() const
{
    std::vector<Sync::FolderShareInfo> infos;
    const CacheItemsList folders = getSharedFolderItems();
    for (const OVStoreEntry *entry : folders) {
        // An entry that is not a folder record is skipped, so this list can be shorter than the
        // one from getSharedFolders(), which reads the path through the base class.
        if (const auto *folder = dynamic_cast<const OVFolderItemInfo *>(entry))
            infos.push_back(Sync::folderShareInfoOf(*folder));
    }
    return infos;
}

// Reads only the path column, as the callers need nothing else. An empty vector does not tell a
// status without folders from a failed read.
std::vector<std::string> FileSystemStore::getFolderPathsWithStatus(int64_t status) const
{
    std::vector<std::string> columns = {S::local_item_path_field_name};
    ItemsStoreQueryFilter filter;
    filter.setFieldFilter(S::status_field_name, "=", status);
    CacheItemsList folders;
    m_folderStore->getAllEntries(columns, std::string(), true, &filter, folders);
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    for (const OVStoreEntry *folder : folders)
        paths.push_back(folder->getTextField(S::local_item_path_field_name));
    return paths;
}

std::vector<std::string> FileSystemStore::getSelectiveSyncDisabledFolders() const
{
    // Matches status 13 alone; folders in ItemDisabledPending (16) are not part of this list.
    return getFolderPathsWithStatus(ItemDisabled);
}

std::vector<std::string> FileSystemStore::getSelectiveSyncReenabledFolders() const
{
    return getFolderPathsWithStatus(ItemToDownload);
}

CacheItemsList FileSystemStore::getAllFolders() const
{
    CacheItemsList folders;
    // Without a filter, folders of every status are returned, including disabled and excluded
    // ones.
    m_folderStore->getAllEntries(folders, S::creation_date_field_name, false, nullptr);
    return folders;
}

CacheItemsList FileSystemStore::getAllFiles() const
{
    CacheItemsList files;
    m_mediaStore->getAllEntries(files, S::creation_date_field_name, false, nullptr);
    return files;
}

bool FileSystemStore::visitWithStatus(OVStoreInterface &store, const std::vector<EItemInfoStatus> &statuses,
                                      const EntryVisitor &visit)
{
    // With no statuses the filter would hold no condition and no longer restrict the rows, so an
    // empty list ends here as a success without calling the visitor.
    if (statuses.empty())
        return true;
    ItemsStoreQueryFilter filter;
    // The first condition has nothing before it to join, so its connector is empty. For statuses
    // 13 and 16 the conditions added are status = 13, then OR status = 16.
    for (std::size_t index = 0; index < statuses.size(); ++index)
        filter.addFieldFilter(S::status_field_name, "=", int64_t(statuses[index]), index == 0 ? "" : "OR");
    return store.visitEntries(&filter, visit);
}

bool FileSystemStore::visitFoldersWithStatus(const std::vector<EItemInfoStatus> &statuses,
                                             const EntryVisitor &visit) const
{
    return visitWithStatus(*m_folderStore, statuses, visit);
}

bool FileSystemStore::visitFilesWithStatus(const std::vector<EItemInfoStatus> &statuses,
                                           const EntryVisitor &visit) const
{
    return visitWithStatus(*m_mediaStore, statuses, visit);
}

bool FileSystemStore::removeFile(const OVSyncableItem *file)
{
    return m_mediaStore->removeEntry(file);
}

bool FileSystemStore::removeFolder(const OVSyncableItem *folder)
{
    return m_folderStore->removeEntry(folder);
}

bool FileSystemStore::removeFiles(const std::vector<uint32_t> &ids)
{
    // An empty batch counts as success and never reaches the store. The other batch methods below
    // follow the same rule, so their callers need no check of their own.
    return ids.empty() || m_mediaStore->removeEntries(ids);
}

bool FileSystemStore::removeFolders(const std::vector<uint32_t> &ids)
{
    return ids.empty() || m_folderStore->removeEntries(ids);
}

bool FileSystemStore::addFolder(OVSyncableItem *folder)
{
    return m_folderStore->addEntry(folder);
}

bool FileSystemStore::addFile(OVSyncableItem *file)
{
    return m_mediaStore->addEntry(file);
}

bool FileSystemStore::addFolders(std::vector<OVStoreEntry *> &folders)
{
    return folders.empty() || m_folderStore->addEntries(folders);
}

bool FileSystemStore::addFiles(std::vector<OVStoreEntry *> &files)
{
    return files.empty() || m_mediaStore->addEntries(files);
}

bool FileSystemStore::updateFile(const OVSyncableItem *file)
{
    return m_mediaStore->updateEntry(file);
}

bool FileSystemStore::updateFolder(const OVSyncableItem *folder)
{
    return m_folderStore->updateEntry(folder);
}

bool FileSystemStore::updateFiles(const std::vector<OVStoreEntry *> &files)
{
    return files.empty() || m_mediaStore->updateEntries(files);
}

bool FileSystemStore::updateFolders(const std::vector<OVStoreEntry *> &folders)
{
    return folders.empty() || m_folderStore->updateEntries(folders);
}

std::vector<std::string> FileSystemStore::getSyncedSubfoldersGuid(const std::string &parentGuid) const
{
    std::vector<std::string> guids;
    // An empty guid names no parent. Without this return the filter would match folders whose own
    // parent guid is empty and report them as children.
    if (parentGuid.empty())
        return guids;
    // The guid comes from the server: the filter writes it as a quoted literal.
    ItemsStoreQueryFilter filter;
    filter.setFieldFilter(S::parent_guid_field_name, "=", parentGuid);
    CacheItemsList folders;
    m_folderStore->getAllEntries(folders, std::string(), true, &filter);
    // Only direct children are matched, so a caller wanting the whole subtree has to repeat the
    // call with each guid returned. Children that have no guid yet are dropped.
    for (const OVStoreEntry *folder : folders) {
        const std::string guid = folder->getTextField(S::guid_field_name);
        if (!guid.empty())
            guids.push_back(guid);
    }
    return guids;
}

bool FileSystemStore::hasError() const
{
    // The null tests come first because || stops at the first true operand, which keeps hasError()
    // from being called through a null pointer. The media store is asked only when the folder
    // store reports no error.
    if (!m_folderStore || !m_mediaStore || m_folderStore->hasError())
        return true;
    return m_mediaStore->hasError();
}

} // namespace Corvane
