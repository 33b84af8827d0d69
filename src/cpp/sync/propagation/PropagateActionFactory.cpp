/*
 * Turns one reconciled change into the action object that carries it out. selectAction decides
 * from the change alone and yields a Selection; createAction then builds that action from the
 * references and paths the factory holds. getPropagateAction joins the two and gives null, after
 * logging, when no kind fits. Nothing is carried out here: the caller owns the action and calls
 * propagate on it.
 */
#include "sync/propagation/PropagateActionFactory.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "sync/ChangeSyncItem.h"
#include "sync/SyncFactory.h"
#include "sync/propagation/CreateLocalFolderAction.h"
#include "sync/propagation/DeleteLocalFileAction.h"
#include "sync/propagation/DeleteLocalFolderAction.h"
#include "sync/propagation/DeleteRemoteFileAction.h"
#include "sync/propagation/DeleteRemoteFolderAction.h"
#include "sync/propagation/DisableLocalFileAction.h"
#include "sync/propagation/DisableLocalFolderAction.h"
#include "sync/propagation/DownloadFileAction.h"
#include "sync/propagation/SelectiveSyncCacheUpdateAction.h"
#include "sync/propagation/UpdateCacheUploadStatusAction.h"
#include "sync/propagation/UpdateLocalFolderAction.h"
#include "sync/propagation/UpdateRemoteFileAction.h"
#include "sync/propagation/UpdateRemoteFolderAction.h"
#include "sync/propagation/UploadFileAction.h"
#include "sync/propagation/UploadFolderAction.h"
#include "sync/validation/Validation.h"

#include <easylogging++.h>

namespace Sync {

using Kind = PropagateActionFactory::ActionKind;

// All but the two folder strings are kept as references, so those objects must outlive the
// factory; the strings are copied.
PropagateActionFactory::PropagateActionFactory(Corvane::FileSystemStoreInterface &store, const std::string &spoolFolder,
                                               EventSender &events, QuotaHandler &quotaHandler,
                                               SyncFactory &syncFactory, const SharedFolderHelper &sharedFolders,
                                               IncomingItemsStoreInterface &incomingStore,
                                               const std::string &rootFolder)
    : m_store(store)
    , m_spoolFolder(spoolFolder)
    , m_events(events)
    , m_quotaHandler(quotaHandler)
    , m_syncFactory(syncFactory)
    , m_sharedFolders(sharedFolders)
    , m_incomingStore(incomingStore)
    , m_rootFolder(rootFolder)
{
}

// Location is the side the change was made on, so a deletion, creation or modification is carried
// out on the other side: a folder with Deleted and Local gives DeleteRemoteFolder, with Deleted
// and Remote DeleteLocalFolder.
PropagateActionFactory::Selection PropagateActionFactory::selectAction(const ChangeSyncItem &change)
{
    // Tested before the type, or a cache-only Created from the server would be chosen as a real
    // download.
    if (change.isCacheOnlyUpdate())
        return {Kind::SelectiveSyncCacheUpdate};
    const bool folder = change.isFolder();
    const bool local = change.getChangeDesc().location == Local;
    switch (change.getChangeType()) {
    case Deleted:
        if (local)
            return {folder ? Kind::DeleteRemoteFolder : Kind::DeleteRemoteFile};
        return {folder ? Kind::DeleteLocalFolder : Kind::DeleteLocalFile};
    case Created:
        if (local)
            return {folder ? Kind::UploadFolder : Kind::UploadFile};
        // The fields are filled by position: kind, disable, sourceByPath. Reordering Selection
        // would silently swap the two flags. For a folder sourceByPath has no effect, since only
        // file transfers read it.
        return {folder ? Kind::CreateLocalFolder : Kind::DownloadFile, false, true};
    case ReDownload:
        // Carries Local although the content comes from the server: the propagation manager marks
        // a folder it takes over as ReDownload and Local. With any other location no action is
        // chosen.
        if (local)
            return {folder ? Kind::CreateLocalFolder : Kind::DownloadFile, false, true};
        return {};
    case Modified:
        if (local)
            return {folder ? Kind::UpdateRemoteFolder : Kind::UpdateRemoteFile, false, true};
        if (folder)
            return {Kind::UpdateLocalFolder};
        // Only files get this far. When just the upload status differs, the record is updated
        // without a request manager, instead of fetching the file again.
        if (Validation::isUploadStatusUpdateOnly(change))
            return {Kind::UpdateCacheUploadStatus};
        return {Kind::DownloadFile, false, true};
    case RetryAdd:
        // Goes through the update action, not the upload one: the propagation manager uses
        // RetryAdd to create a kept folder on the server again from its existing record, with the
        // guid cleared.
        if (local)
            return {folder ? Kind::UpdateRemoteFolder : Kind::UpdateRemoteFile, false, true};
        return {};
    case Disabled:
        if (local)
            return {folder ? Kind::DisableLocalFolder : Kind::DisableLocalFile};
        return {};
    case CreatedDisabled:
        // Sent first with disable set. For a folder the propagation manager then turns the change
        // into Disabled and Local, so it comes back here and gets DisableLocalFolder in the last
        // phase.
        if (local)
            return {folder ? Kind::UploadFolder : Kind::UploadFile, true};
        return {};
    case ModifiedDisabled:
        if (local)
            return {folder ? Kind::UpdateRemoteFolder : Kind::UpdateRemoteFile, true};
        return {};
    default:
        return {};
    }
}

std::unique_ptr<PropagateAction> PropagateActionFactory::getPropagateAction(const ChangeSyncItem &change) const
{
    const Selection selection = selectAction(change);
    const ChangeDescription description = change.getChangeDesc();
    if (selection.kind == Kind::None) {
        LOG(ERROR) << "getPropagateAction" << ": no propagation action found for such changes: type = "
                   << description.changeType << "; location = " << description.location;
        // The propagation manager's runAction takes null as nothing to do: the change stays
        // visited with status Success, so this log line is the only trace of it.
        return nullptr;
    }
    return createAction(selection, change);
}

std::unique_ptr<PropagateAction> PropagateActionFactory::createAction(const Selection &selection,
                                                                      const ChangeSyncItem &change) const
{
    switch (selection.kind) {
    case Kind::SelectiveSyncCacheUpdate:
        return std::make_unique<SelectiveSyncCacheUpdateAction>(m_store, m_incomingStore, m_rootFolder);
    case Kind::DeleteRemoteFile:
        return std::make_unique<DeleteRemoteFileAction>(m_store, m_events, m_syncFactory.createRequestManager());
    case Kind::DeleteRemoteFolder:
        return std::make_unique<DeleteRemoteFolderAction>(m_store, m_events, m_syncFactory.createRequestManager());
    case Kind::DeleteLocalFile:
        return std::make_unique<DeleteLocalFileAction>(m_store, m_events, m_incomingStore, m_rootFolder);
    case Kind::DeleteLocalFolder:
        return std::make_unique<DeleteLocalFolderAction>(m_store, m_events, m_incomingStore, m_rootFolder);
    case Kind::UploadFolder:
        return std::make_unique<UploadFolderAction>(m_store, m_events, m_sharedFolders,
                                                    m_syncFactory.createFolderRequestManager(), selection.disable);
    case Kind::UpdateRemoteFolder:
        return std::make_unique<UpdateRemoteFolderAction>(m_store, m_events, m_sharedFolders,
                                                          m_syncFactory.createFolderRequestManager(), selection.disable);
    case Kind::CreateLocalFolder:
        return std::make_unique<CreateLocalFolderAction>(m_store, m_events, m_incomingStore, m_rootFolder);
    case Kind::UpdateLocalFolder:
        return std::make_unique<UpdateLocalFolderAction>(m_store, m_events, m_incomingStore, m_rootFolder);
    case Kind::UpdateCacheUploadStatus:
        return std::make_unique<UpdateCacheUploadStatusAction>(m_store, m_events, m_incomingStore);
    case Kind::DisableLocalFile:
        return std::make_unique<DisableLocalFileAction>(m_store, m_events, m_rootFolder);
    case Kind::DisableLocalFolder:
        return std::make_unique<DisableLocalFolderAction>(m_store, m_events, m_rootFolder);
    case Kind::UploadFile:
        return std::make_unique<UploadFileAction>(m_store, m_events, m_quotaHandler, fileRequestManager(selection, change),
                                                  selection.disable, m_rootFolder);
    case Kind::UpdateRemoteFile:
        return std::make_unique<UpdateRemoteFileAction>(m_store, m_events, m_quotaHandler,
                                                        fileRequestManager(selection, change), selection.disable,
                                                        m_rootFolder);
    case Kind::DownloadFile:
        return std::make_unique<DownloadFileAction>(m_store, m_spoolFolder, m_events, m_quotaHandler, m_incomingStore,
                                                    fileRequestManager(selection, change), m_rootFolder);
    case Kind::None:
        return nullptr;
    }
    // Reached only by a kind without a case above. A new ActionKind needs its case here, or its
    // changes are skipped without even the log line of getPropagateAction.
    return nullptr;
}

std::unique_ptr<Corvane::OVMediaRequestManager>
PropagateActionFactory::fileRequestManager(const Selection &selection, const ChangeSyncItem &change) const
{
    // For a file at /Sync/docs/a.txt, Created and Remote sets sourceByPath, so the manager is
    // chosen by /Sync/docs/a.txt; Created and Local leaves it false, so it is chosen by a.txt.
    return m_syncFactory.createFileRequestManagerForItem(selection.sourceByPath ? change.getPath() : change.getName());
}

} // namespace Sync
