/*
 * Opens a folder store and a media store for each of two caches when the manager is constructed.
 * Both pairs go through the three-argument createFileSystemStore, which wraps the stores in path
 * decorators and joins them in one FileSystemStore; only the item cache asks for unique columns.
 * If a store of the incoming pair turns out to be read-only, its entries are read into memory, its
 * file is renamed to a backup name and the entries are written into a new file. The stores have to
 * be closed between the reading and the renaming.
 */
#include "core/sync/SourcePluginManager.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVStoreLocalPathDecorator.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/utils/FileSystem.h"

#include <easylogging++.h>

#include <vector>

namespace Corvane {

namespace {

// Each name serves as the store's name and as its file name, so folder_items is kept in
// folder_items.db; a changed name would open a different file and leave the cached records behind.
const char kFolderItems[] = "folder_items";
const char kMediaItems[] = "media_items";
const char kIncomingFolderItems[] = "incoming_folder_items";
const char kIncomingMediaItems[] = "incoming_media_items";

// Takes the entries out of the list; the caller owns them from here on.
std::vector<OVStoreEntry *> takeEntries(CacheItemsList &list)
{
    std::vector<OVStoreEntry *> entries = list.items();
    // Without this the list would delete the entries when it goes out of scope in the caller, and
    // the copied pointers would dangle.
    list.setNotOwned(true);
    return entries;
}

void deleteEntries(std::vector<OVStoreEntry *> &entries)
{
    for (OVStoreEntry *entry : entries)
        delete entry;
    entries.clear();
}

} // namespace

SourcePluginManager::SourcePluginManager(ClientConfig &config)
    : m_config(config)
{
    // The stores are created in the body because m_config is declared after them: in the
    // initializer list they would be built before the reference is bound, and getStorePath reads
    // it.
    m_fileSystemStore = createFileSystemStore();
    m_incomingFileSystemStore = createRemoteChangesCacheStore();
}

SourcePluginManager::~SourcePluginManager()
{
    m_incomingFileSystemStore.reset();
    m_fileSystemStore.reset();
}

std::string SourcePluginManager::getStorePath(const std::string &storeName) const
{
    return m_config.getCacheFolder() + "/" + storeName + ".db";
}

std::unique_ptr<FileSystemStoreInterface> SourcePluginManager::createFileSystemStore()
{
    return createFileSystemStore(kFolderItems, kMediaItems, true);
}

std::unique_ptr<FileSystemStoreInterface> SourcePluginManager::createFileSystemStore(
    const std::string &folderStoreName, const std::string &mediaStoreName, bool onePerPath)
{
    // The caches keep local paths relative to the root folder; everything above them sees full
    // paths. Opening a cache written with full paths converts it once.
    const std::string root = m_config.getRootFolderPath();
    auto folders = std::make_unique<OVFolderItemsStore>(folderStoreName, getStorePath(folderStoreName));
    auto media = std::make_unique<OVItemsStore>(mediaStoreName, getStorePath(mediaStoreName));
    if (onePerPath) {
        // The item cache: one record per local path and per server id.
        const std::vector<std::string> unique = {OVSyncableItemFields::local_item_path_field_name,
                                                 OVSyncableItemFields::guid_field_name};
        folders->setUniqueColumns(unique, OVSyncableItemFields::guid_field_name);
        // The tray sets a folder's share link id while a refresh may be writing the record.
        folders->setColumnsWrittenAlone({OVFolderItemFields::link_id});
        media->setUniqueColumns(unique, OVSyncableItemFields::guid_field_name);
    }
    // Columns have to be set before this point, since the moves leave folders and media empty.
    auto folderStore = std::make_unique<OVStoreLocalPathDecorator>(std::move(folders), root,
                                                                   OVSyncableItemFields::local_item_path_field_name);
    auto mediaStore = std::make_unique<OVStoreLocalPathDecorator>(std::move(media), root,
                                                                  OVSyncableItemFields::local_item_path_field_name);
    return std::make_unique<FileSystemStore>(std::move(folderStore), std::move(mediaStore));
}

std::unique_ptr<FileSystemStoreInterface> SourcePluginManager::createRemoteChangesCacheStore()
{
    std::unique_ptr<FileSystemStoreInterface> cache =
        createFileSystemStore(kIncomingFolderItems, kIncomingMediaItems, false);
    // The two stores are judged separately: if just the media store is read-only, only its entries
    // are copied and its file moved, while the folder store is reopened on its existing file. A
    // null store counts as writable.
    const bool mediaReadOnly = cache->getMediaItemsStore() && cache->getMediaItemsStore()->isReadOnly();
    const bool folderReadOnly = cache->getFolderItemsStore() && cache->getFolderItemsStore()->isReadOnly();
    if (!mediaReadOnly && !folderReadOnly)
        return cache;

    // Copies of what the read-only stores hold, put back once they are rebuilt.
    std::vector<OVStoreEntry *> files;
    std::vector<OVStoreEntry *> folders;
    if (mediaReadOnly) {
        LOG(ERROR) << kIncomingMediaItems << ": is read-only, try to reset it";
        CacheItemsList list = cache->getAllFiles();
        files = takeEntries(list);
    }
    if (folderReadOnly) {
        LOG(ERROR) << kIncomingFolderItems << ": is read-only, try to reset it";
        CacheItemsList list = cache->getAllFolders();
        folders = takeEntries(list);
    }
    // Closes the databases before their files are renamed; the entries taken above survive because
    // the vectors hold them now.
    cache.reset();

    bool moved = true;
    std::vector<std::string> names;
    if (mediaReadOnly)
        names.push_back(kIncomingMediaItems);
    if (folderReadOnly)
        names.push_back(kIncomingFolderItems);
    for (const std::string &name : names) {
        const std::string path = getStorePath(name);
        const std::string backup = getBackupStoreDestination(path);
        LOG(INFO) << "createRemoteChangesCacheStore" << ": moving " << path << " --> " << backup;
        if (!FileSystem::renameFile(path, backup)) {
            LOG(ERROR) << "createRemoteChangesCacheStore" << ": cannot move " << path << " --> " << backup;
            // One failed move is enough to give up the rebuild: cache stays empty and the caller
            // gets null.
            moved = false;
            continue;
        }
        // A journal left beside the old database would be played into the new one.
        for (const char *suffix : {"-journal", "-wal", "-shm"}) {
            if (FileSystem::exists(path + suffix)) {
                // A journal left from an earlier backup of the same name goes first, so that the
                // backup keeps only the journal that belongs to it.
                FileSystem::unlinkFile(backup + suffix);
                FileSystem::renameFile(path + suffix, backup + suffix);
            }
        }
    }

    if (moved) {
        cache = createFileSystemStore(kIncomingFolderItems, kIncomingMediaItems, false);
        // The vector of a store that was writable is empty, so its call has nothing to add. A
        // failed restore is only logged, and the new cache is returned all the same.
        if (!cache->addFiles(files))
            LOG(ERROR) << "createRemoteChangesCacheStore" << ": cannot restore " << kIncomingMediaItems;
        if (!cache->addFolders(folders))
            LOG(ERROR) << "createRemoteChangesCacheStore" << ": cannot restore " << kIncomingFolderItems;
    }
    deleteEntries(files);
    deleteEntries(folders);
    return cache;
}

std::string SourcePluginManager::getBackupStoreDestination(const std::string &path)
{
    const std::string base = path + ".back";
    std::string candidate = base;
    for (unsigned n = 1;; ++n) {
        // unlinkFile reports success as 0, whereas renameFile's result is tested as a truth value.
        // If x.db.back exists and cannot be removed, n is 1 and x.db.back1 is tried next.
        if (!FileSystem::exists(candidate) || FileSystem::unlinkFile(candidate) == 0)
            return candidate;
        candidate = base + std::to_string(n);
    }
}

} // namespace Corvane
