#pragma once

#include "sync/propagation/PropagateActionFactoryInterface.h"

#include <memory>
#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
} // namespace Corvane

namespace Sync {

class IncomingItemsStoreInterface;
class QuotaHandler;
class SharedFolderHelper;
class SyncFactory;

// Picks the action for a change from whether it only updates the cache, its change type, its
// location and its item type; each server action gets a request manager of its own.
class PropagateActionFactory : public PropagateActionFactoryInterface
{
public:
    enum class ActionKind {
        None,
        SelectiveSyncCacheUpdate,
        DeleteRemoteFile,
        DeleteRemoteFolder,
        DeleteLocalFile,
        DeleteLocalFolder,
        UploadFile,
        UploadFolder,
        DownloadFile,
        CreateLocalFolder,
        UpdateRemoteFile,
        UpdateRemoteFolder,
        UpdateCacheUploadStatus,
        UpdateLocalFolder,
        DisableLocalFile,
        DisableLocalFolder,
    };

    struct Selection
    {
        ActionKind kind = ActionKind::None;
        // Created here inside a folder selective sync switched off: disabled once sent.
        bool disable = false;
        // A file transfer's request manager is chosen by the change's path, else by its name.
        bool sourceByPath = false;
    };

    // rootFolder: the synchronised folder; the local-side actions change nothing outside it.
    PropagateActionFactory(Corvane::FileSystemStoreInterface &store, const std::string &spoolFolder, EventSender &events,
                           QuotaHandler &quotaHandler, SyncFactory &syncFactory, const SharedFolderHelper &sharedFolders,
                           IncomingItemsStoreInterface &incomingStore, const std::string &rootFolder);

    std::unique_ptr<PropagateAction> getPropagateAction(const ChangeSyncItem &change) const override;

    // The decision alone: which action the change gets.
    static Selection selectAction(const ChangeSyncItem &change);

private:
    std::unique_ptr<PropagateAction> createAction(const Selection &selection, const ChangeSyncItem &change) const;
    std::unique_ptr<Corvane::OVMediaRequestManager> fileRequestManager(const Selection &selection,
                                                                       const ChangeSyncItem &change) const;

    Corvane::FileSystemStoreInterface &m_store;
    const std::string m_spoolFolder;
    EventSender &m_events;
    QuotaHandler &m_quotaHandler;
    SyncFactory &m_syncFactory;
    const SharedFolderHelper &m_sharedFolders;
    IncomingItemsStoreInterface &m_incomingStore;
    const std::string m_rootFolder;
};

} // namespace Sync
