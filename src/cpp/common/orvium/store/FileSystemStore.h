/*
 * Declares the cache implementation that sends folder calls to one store and file calls to the
 * other. Lookups by path, guid or id give the caller a record of its own, or null when nothing
 * suitable is found. The const methods can still call non-const store methods, because a const
 * unique_ptr does not make the object it points to const. Private helpers hold the queries that
 * several public methods share.
 */
#pragma once

#include "common/orvium/store/FileSystemStoreInterface.h"

#include <memory>

namespace Corvane {

class ItemsStoreQueryFilter;

// The item cache over a folder store and a media store, both owned. It keeps no state of its
// own and adds no lock or transaction: each store serialises its own work.
class FileSystemStore : public FileSystemStoreInterface
{
public:
    // Ownership of both stores passes in with the call. The order matters, since the two
    // parameters have the same type and swapping them would compile.
    FileSystemStore(std::unique_ptr<OVStoreInterface> folderStore, std::unique_ptr<OVStoreInterface> mediaStore);
    ~FileSystemStore() override;

    // The pointer is valid only as long as this object lives, and the caller must not delete it.
    OVStoreInterface *getMediaItemsStore() const override;
    OVStoreInterface *getFolderItemsStore() const override;
    bool removeAllEntries() override;
    ItemsList<OVSyncItemInfo> getItemsNotValidated() const override;
    std::unique_ptr<OVFolderItemInfo> getFolderByPath(const std::string &path) const override;
    std::unique_ptr<OVFolderItemInfo> getFolderItemByGuid(const std::string &guid) const override;
    std::unique_ptr<OVFolderItemInfo> getFolderItemByLinkId(const std::string &linkId) const override;
    std::unique_ptr<OVSyncItemInfo> getFileByPath(const std::string &path) const override;
    std::unique_ptr<OVSyncItemInfo> getFileItemById(int id) const override;
    std::unique_ptr<OVSyncItemInfo> getFileItemByGuid(const std::string &guid) const override;
    std::string getFolderGuid(const std::string &path) const override;
    bool updateItem(const OVFolderItemInfo *folder) override;
    std::vector<std::string> getSharedFolders() const override;
    std::vector<Sync::FolderShareInfo> getSharedFoldersInfo() const override;
    std::vector<std::string> getSelectiveSyncDisabledFolders() const override;
    std::vector<std::string> getSelectiveSyncReenabledFolders() const override;
    CacheItemsList getAllFolders() const override;
    CacheItemsList getAllFiles() const override;
    bool visitFoldersWithStatus(const std::vector<EItemInfoStatus> &statuses,
                                const EntryVisitor &visit) const override;
    bool visitFilesWithStatus(const std::vector<EItemInfoStatus> &statuses, const EntryVisitor &visit) const override;
    bool removeFile(const OVSyncableItem *file) override;
    bool removeFolder(const OVSyncableItem *folder) override;
    // For this and the other batch methods, an empty list returns true without any store work.
    bool removeFiles(const std::vector<uint32_t> &ids) override;
    bool removeFolders(const std::vector<uint32_t> &ids) override;
    bool addFolder(OVSyncableItem *folder) override;
    bool addFile(OVSyncableItem *file) override;
    bool addFolders(std::vector<OVStoreEntry *> &folders) override;
    bool addFiles(std::vector<OVStoreEntry *> &files) override;
    bool updateFile(const OVSyncableItem *file) override;
    bool updateFolder(const OVSyncableItem *folder) override;
    bool updateFiles(const std::vector<OVStoreEntry *> &files) override;
    bool updateFolders(const std::vector<OVStoreEntry *> &folders) override;
    std::vector<std::string> getSyncedSubfoldersGuid(const std::string &parentGuid) const override;
    bool hasError() const override;

private:
    // The records hold only the columns needed for the share settings, so they must not be handed
    // out as complete folders or written back.
    CacheItemsList getSharedFolderItems() const;
    std::vector<std::string> getFolderPathsWithStatus(int64_t status) const;
    // Static because it works only on the store passed in, which lets the folder and file versions
    // share one way of building the status filter.
    static bool visitWithStatus(OVStoreInterface &store, const std::vector<EItemInfoStatus> &statuses,
                                const EntryVisitor &visit);

    // Declared in this order so that the media store is destroyed first.
    std::unique_ptr<OVStoreInterface> m_folderStore;
    std::unique_ptr<OVStoreInterface> m_mediaStore;
};

} // namespace Corvane
