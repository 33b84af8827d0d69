/*
 * Trashes a folder on the server from its deepest cached subfolders upwards, then removes the
 * folder's own cache record. propagate passes the GUID to deleteFromLeaf, whose public form
 * supplies an empty set of visited GUIDs and whose private form recurses through the subfolder
 * lists of m_store. The record is removed only after the whole walk has returned Success, so a
 * failure midway leaves it in place.
 */
#include "sync/propagation/DeleteRemoteFolderAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"

#include <easylogging++.h>

namespace Sync {

DeleteRemoteFolderAction::DeleteRemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                                   std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_store(store)
    , m_events(events)
    , m_requestManager(std::move(requestManager))
{
}

DeleteRemoteFolderAction::~DeleteRemoteFolderAction() = default;

bool DeleteRemoteFolderAction::isGoneFromServer(Corvane::OVRequestStatus status)
{
    // Not InvalidResponse: every unknown error code and unreadable answer maps to it, and the
    // folder is then still there.
    switch (status) {
    case Corvane::Success:
    case Corvane::ErrorRetrievingMediaItem:
    case Corvane::ItemInTrash:
    case Corvane::FolderInvalidFolderId:
        return true;
    default:
        return false;
    }
}

Corvane::OVRequestStatus DeleteRemoteFolderAction::propagate(const ChangeSyncItem &change) const
{
    const std::string guid = change.getGuid();
    LOG(INFO) << "Deleting remote folder: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << guid;
    // Without a GUID there is nothing to name in a server request, so only the cache record goes.
    if (guid.empty()) {
        m_store.removeFolder(change.getCacheStoreItem());
        return Corvane::Success;
    }
    const Corvane::OVRequestStatus status = deleteFromLeaf(guid);
    if (status != Corvane::Success)
        return status;
    m_store.removeFolder(change.getCacheStoreItem());
    if (const Corvane::OVSyncableItem *cached = change.getCacheStoreItem())
        sendHistoryEvent(*cached);
    return Corvane::Success;
}

Corvane::OVRequestStatus DeleteRemoteFolderAction::deleteFromLeaf(const std::string &guid) const
{
    std::set<std::string> seen;
    return deleteFromLeaf(guid, seen);
}

Corvane::OVRequestStatus DeleteRemoteFolderAction::deleteFromLeaf(const std::string &guid,
                                                                  std::set<std::string> &seen) const
{
    // insert gives false for a GUID already visited. If A lists B and B lists A, the walk enters
    // A, then B, meets A again and returns Success, trashes B and finally A; without this check
    // the recursion would not end.
    if (!seen.insert(guid).second)
        return Corvane::Success;
    // A failure returns before the parent's own request, so a parent is not trashed after one of
    // its subfolders failed. Subfolders trashed before the failure stay so.
    for (const std::string &subfolder : m_store.getSyncedSubfoldersGuid(guid)) {
        const Corvane::OVRequestStatus status = deleteFromLeaf(subfolder, seen);
        if (status != Corvane::Success)
            return status;
    }
    LOG(INFO) << "Deleting remote folder from leaf: GUID = " << guid;
    if (guid.empty())
        return Corvane::Success;
    if (!m_requestManager) {
        LOG(ERROR) << "deleteFromLeaf" << ": no request manager";
        return Corvane::InternalError;
    }
    const Corvane::OVRequestStatus status = m_requestManager->deleteFolderItemToTrash(guid);
    // Folds the "already gone" answers into Success, so the recursion and propagate need to
    // compare with one value only; other statuses pass through unchanged.
    return isGoneFromServer(status) ? Corvane::Success : status;
}

void DeleteRemoteFolderAction::sendHistoryEvent(const Corvane::OVSyncableItem &cached) const
{
    Corvane::HistoryEvent event(cached.getGuid(), cached.getLocalItemPath(), Corvane::HistoryEvent::RemoteDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    // The operation is the same RemoteDelete as for files; this flag tells the two apart.
    event.setIsFolder();
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
