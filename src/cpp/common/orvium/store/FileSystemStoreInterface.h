#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "common/orvium/store/FolderShareInfo.h"
#include "common/orvium/store/ItemsList.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {

// The user's item cache as the sync pipeline sees it: folders and files over the folder and
// media stores. A lookup that finds nothing and a store that is not open look the same;
// hasError() tells a broken cache from an empty one.
class FileSystemStoreInterface
{
public:
    virtual ~FileSystemStoreInterface() = default;

    // Still owned by the facade.
    virtual OVStoreInterface *getMediaItemsStore() const = 0;
    virtual OVStoreInterface *getFolderItemsStore() const = 0;
    // Empties the folder store, then the media store whatever the first gave.
    virtual bool removeAllEntries() = 0;
    // Remotely available files whose upload the server has not validated yet (status 0 or 5).
    virtual ItemsList<OVSyncItemInfo> getItemsNotValidated() const = 0;
    virtual std::unique_ptr<OVFolderItemInfo> getFolderByPath(const std::string &path) const = 0;
    virtual std::unique_ptr<OVFolderItemInfo> getFolderItemByGuid(const std::string &guid) const = 0;
    virtual std::unique_ptr<OVFolderItemInfo> getFolderItemByLinkId(const std::string &linkId) const = 0;
    virtual std::unique_ptr<OVSyncItemInfo> getFileByPath(const std::string &path) const = 0;
    virtual std::unique_ptr<OVSyncItemInfo> getFileItemById(int id) const = 0;
    virtual std::unique_ptr<OVSyncItemInfo> getFileItemByGuid(const std::string &guid) const = 0;
    // Empty when no folder has that path.
    virtual std::string getFolderGuid(const std::string &path) const = 0;
    virtual bool updateItem(const OVFolderItemInfo *folder) = 0;
    // Local paths of the folders shared, link-shared or with a share link.
    virtual std::vector<std::string> getSharedFolders() const = 0;
    virtual std::vector<Sync::FolderShareInfo> getSharedFoldersInfo() const = 0;
    // Local paths of the folders in status 13 (switched off by selective sync).
    virtual std::vector<std::string> getSelectiveSyncDisabledFolders() const = 0;
    // Local paths of the folders in status 17 (switched on again, to be downloaded).
    virtual std::vector<std::string> getSelectiveSyncReenabledFolders() const = 0;
    // Oldest first.
    virtual CacheItemsList getAllFolders() const = 0;
    virtual CacheItemsList getAllFiles() const = 0;
    // Those whose status is one of these, in no particular order, handed over one at a time as
    // they are read (see OVStoreInterface::visitEntries).
    virtual bool visitFoldersWithStatus(const std::vector<EItemInfoStatus> &statuses,
                                        const EntryVisitor &visit) const = 0;
    virtual bool visitFilesWithStatus(const std::vector<EItemInfoStatus> &statuses,
                                      const EntryVisitor &visit) const = 0;
    virtual bool removeFile(const OVSyncableItem *file) = 0;
    virtual bool removeFolder(const OVSyncableItem *folder) = 0;
    virtual bool removeFiles(const std::vector<uint32_t> &ids) = 0;
    virtual bool removeFolders(const std::vector<uint32_t> &ids) = 0;
    // The record's id field receives the new row id.
    virtual bool addFolder(OVSyncableItem *folder) = 0;
    virtual bool addFile(OVSyncableItem *file) = 0;
    virtual bool addFolders(std::vector<OVStoreEntry *> &folders) = 0;
    virtual bool addFiles(std::vector<OVStoreEntry *> &files) = 0;
    virtual bool updateFile(const OVSyncableItem *file) = 0;
    virtual bool updateFolder(const OVSyncableItem *folder) = 0;
    virtual bool updateFiles(const std::vector<OVStoreEntry *> &files) = 0;
    virtual bool updateFolders(const std::vector<OVStoreEntry *> &folders) = 0;
    // Non-empty guids of the cached folders directly inside the given folder, any status.
    virtual std::vector<std::string> getSyncedSubfoldersGuid(const std::string &parentGuid) const = 0;
    virtual bool hasError() const = 0;
};

} // namespace Corvane
