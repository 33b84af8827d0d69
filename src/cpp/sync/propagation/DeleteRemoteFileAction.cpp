/*
 * Sends the deletion of a file to the server's trash and then drops its cache record. propagate
 * stores a "deletion sent" mark, makes the request and sorts the answer with two classifiers:
 * isGoneFromServer decides whether the record goes, isRefusal whether the earlier status comes
 * back. The mark has to be stored before the request leaves, so a cache that cannot be written
 * stops the deletion. The two events go out only once the server no longer holds the file.
 */
#include "sync/propagation/DeleteRemoteFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/NotificationCodes.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"

#include <easylogging++.h>

#include <string>

namespace Sync {

DeleteRemoteFileAction::DeleteRemoteFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                               std::unique_ptr<Corvane::OVMediaRequestManager> requestManager)
    : m_store(store)
    , m_events(events)
    , m_requestManager(std::move(requestManager))
{
}

DeleteRemoteFileAction::~DeleteRemoteFileAction() = default;

// Answers such as ItemInTrash count like Success, so repeating a deletion the server already made
// still ends with the record dropped. A status not listed here keeps the record.
bool DeleteRemoteFileAction::isGoneFromServer(Corvane::OVRequestStatus status)
{
    switch (status) {
    case Corvane::Success:
    case Corvane::ErrorRetrievingMediaItem:
    case Corvane::ItemInTrash:
    case Corvane::MediaOwnerNotFound:
    case Corvane::MediaAccessDenied:
        return true;
    default:
        return false;
    }
}

// Works by exclusion: six answers leave the outcome open and any other status is a refusal.
// Success would give true as well, so propagate asks isGoneFromServer first.
bool DeleteRemoteFileAction::isRefusal(Corvane::OVRequestStatus status)
{
    switch (status) {
    case Corvane::InvalidResponse:
    case Corvane::NetworkError:
    case Corvane::OperationCanceled:
    case Corvane::GenericError:
    case Corvane::ServiceUnavailable:
    case Corvane::ServerInternalError:
        return false;
    default:
        return true;
    }
}

Corvane::OVRequestStatus DeleteRemoteFileAction::propagate(const ChangeSyncItem &change) const
{
    const std::string guid = change.getGuid();
    LOG(INFO) << "Deleting remote file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << guid;
    // Never sent to the server: only the cache knows it.
    if (guid.empty()) {
        m_store.removeFile(change.getCacheStoreItem());
        return Corvane::Success;
    }
    // Checked before the mark is written, so a missing manager leaves the record's status as it
    // was.
    if (!m_requestManager) {
        LOG(ERROR) << "propagate" << ": no request manager";
        return Corvane::InternalError;
    }
    // Marked first: should the record outlive the deletion, a file that comes to its path later
    // is not taken for the deleted one, which the server's deletion would then remove here.
    const Corvane::OVSyncableItem *cached = change.getCacheStoreItem();
    // Read before the mark replaces it. A record with ItemInSync gets ItemDeletionSent, goes back
    // to ItemInSync after a refusal, and stays ItemDeletionSent after a NetworkError.
    const Corvane::EItemInfoStatus status = cached ? cached->getStatus() : Corvane::ItemStatusNone;
    if (!markRecord(change, Corvane::ItemDeletionSent)) {
        LOG(ERROR) << "propagate" << ": cannot mark the record of the deleted file, not sent: "
                   << Obfuscator::filePath(change.getPath());
        return Corvane::GenericError;
    }
    const Corvane::OVRequestStatus result = m_requestManager->deleteItemToTrash(guid);
    if (!isGoneFromServer(result)) {
        // An answer lost on the way may hide a deletion the server made: the mark stays.
        if (isRefusal(result))
            markRecord(change, status);
        return result;
    }
    // A failure here is only logged, because the server part is done; the record left behind still
    // carries the mark.
    if (!m_store.removeFile(cached))
        LOG(ERROR) << "propagate" << ": cannot remove the record of the deleted file: "
                   << Obfuscator::filePath(change.getPath());
    sendSyncItemEvent(change);
    sendHistoryEvent(change);
    return Corvane::Success;
}

bool DeleteRemoteFileAction::markRecord(const ChangeSyncItem &change, Corvane::EItemInfoStatus status) const
{
    // An id of 0 or below means there is no stored record to mark; true lets propagate go on to
    // the request.
    if (change.getCacheId() <= 0)
        return true;
    Corvane::OVSyncItemInfo record;
    record.setId(change.getCacheId());
    record.setStatus(status);
    return m_store.updateFile(&record);
}

void DeleteRemoteFileAction::sendSyncItemEvent(const ChangeSyncItem &change) const
{
    // Keyed by the cache id as decimal text, while the history event uses the GUID.
    m_events.fireSyncItemEvent(std::to_string(change.getCacheId()), Corvane::RemoteDeleteItemEvent, change.getName());
}

void DeleteRemoteFileAction::sendHistoryEvent(const ChangeSyncItem &change) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::RemoteDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
