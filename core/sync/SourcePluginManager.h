#pragma once

#include "common/orvium/store/FileSystemStoreInterface.h"

#include <memory>
#include <string>

class ClientConfig;

namespace Corvane {

// Opens and owns the logged-in user's two item caches in the user's cache folder: the cache of
// synced items and the cache of fetched, not yet applied remote changes. Opening errors stay with
// the stores (hasError); an incoming-changes cache that cannot be written is moved aside and
// rebuilt with the entries it held.
class SourcePluginManager
{
public:
    // The configuration is not owned and must outlive the manager.
    explicit SourcePluginManager(ClientConfig &config);
    virtual ~SourcePluginManager();
    SourcePluginManager(const SourcePluginManager &) = delete;
    SourcePluginManager &operator=(const SourcePluginManager &) = delete;

    // Still owned by the manager.
    FileSystemStoreInterface *getFileSystemStore() const { return m_fileSystemStore.get(); }
    // Null when the incoming-changes cache could not be repaired.
    FileSystemStoreInterface *getIcomingFileSystemStore() const { return m_incomingFileSystemStore.get(); }

    std::string getStorePath(const std::string &storeName) const;
    // The first free backup name: path + ".back", then path + ".back1", ".back2", ...; a taken
    // name counts as free when its file can be removed (it is removed).
    static std::string getBackupStoreDestination(const std::string &path);

private:
    std::unique_ptr<FileSystemStoreInterface> createFileSystemStore();
    // onePerPath: the stores keep one record per local path and per server id (the item cache).
    std::unique_ptr<FileSystemStoreInterface> createFileSystemStore(const std::string &folderStoreName,
                                                                    const std::string &mediaStoreName,
                                                                    bool onePerPath);
    std::unique_ptr<FileSystemStoreInterface> createRemoteChangesCacheStore();

    std::unique_ptr<FileSystemStoreInterface> m_fileSystemStore;
    std::unique_ptr<FileSystemStoreInterface> m_incomingFileSystemStore;
    ClientConfig &m_config;
};

} // namespace Corvane
