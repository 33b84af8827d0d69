#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "common/orvium/codec/FolderLink.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "core/sync/OVSyncStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClientConfig;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
} // namespace Corvane

namespace KVX {

// Account and cache operations both programs share. The static ones need only the configuration
// (each builds its own request manager, but updateSubscriptionInfo); the instance ones work on
// the item store given at construction.
class CoreUtils
{
public:
    // The store is not owned, may be null, and must outlive the object.
    explicit CoreUtils(Corvane::FileSystemStoreInterface *store);
    virtual ~CoreUtils();

    // Reads the quota into the configuration (not saved); false leaves it untouched.
    static bool updateQuota(ClientConfig &config);
    static bool updateQuota(ClientConfig &config, Corvane::OVMediaRequestManager &requestManager);
    // The server information request, which also tells whether the server is reachable; a new
    // upload endpoint is saved at once, new extension lists are stored.
    static Corvane::OVRequestStatus pollServer(ClientConfig &config);
    static bool isServerConnectionAvailable(Corvane::OVRequestStatus status);
    // A failing request status as the result of a sync; GenericError for those without their own.
    static Corvane::OVSyncStatus convertToSyncStatus(Corvane::OVRequestStatus status);
    // Sets the grace-period flag (not saved) unless the server lists no plan.
    static Corvane::OVRequestStatus updateSubscriptionInfo(ClientConfig &config,
                                                           Corvane::OVMediaRequestManager &requestManager);

    std::unique_ptr<Corvane::OVFolderItemInfo> getFolderItem(const std::string &path) const;
    std::unique_ptr<Corvane::OVSyncItemInfo> getFileItem(const std::string &path) const;
    // The out guid is left as it was when nothing is found.
    bool getFolderGuid(std::string &guid, const std::string &path) const;
    bool getFileGuid(std::string &guid, const std::string &path) const;
    // The folder's guid when a folder is on disk at the path, else the file's; empty when unknown.
    std::string getItemGuid(const std::string &path) const;
    bool updateFolderLinkId(const std::string &path, int64_t linkId);
    bool updateFolderItemInStore(Corvane::OVFolderItemInfo *folder);
    // Copies of the updated records are appended to entries, which the caller frees.
    bool updateFoldersLinkId(const std::vector<Corvane::FolderLink> &links,
                             std::vector<Corvane::OVStoreEntry *> &entries);
    bool updateFolderItemsInStore(const std::vector<Corvane::OVStoreEntry *> &entries);
    std::vector<std::string> getFolderIdsByLinks(const std::vector<std::string> &linkIds) const;

private:
    Corvane::FileSystemStoreInterface *m_store;
};

} // namespace KVX
