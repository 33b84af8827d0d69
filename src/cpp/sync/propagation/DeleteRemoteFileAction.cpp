#include "sync/propagation/DeleteRemoteFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/NotificationCodes.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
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

Corvane::OVRequestStatus DeleteRemoteFileAction::propagate(const ChangeSyncItem &change) const
{
    const std::string guid = change.getGuid();
    LOG(INFO) << "Deleting remote file: " << Obfuscator::filePath(change.getPath()) << "; GUID = " << guid;
    // Never sent to the server: only the cache knows it.
    if (guid.empty()) {
        m_store.removeFile(change.getCacheStoreItem());
        return Corvane::Success;
    }
    if (!m_requestManager) {
        LOG(ERROR) << "propagate" << ": no request manager";
        return Corvane::InternalError;
    }
    const Corvane::OVRequestStatus status = m_requestManager->deleteItemToTrash(guid);
    if (!isGoneFromServer(status))
        return status;
    m_store.removeFile(change.getCacheStoreItem());
    sendSyncItemEvent(change);
    sendHistoryEvent(change);
    return Corvane::Success;
}

void DeleteRemoteFileAction::sendSyncItemEvent(const ChangeSyncItem &change) const
{
    m_events.fireSyncItemEvent(std::to_string(change.getCacheId()), Corvane::RemoteDeleteItemEvent, change.getName());
}

void DeleteRemoteFileAction::sendHistoryEvent(const ChangeSyncItem &change) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::RemoteDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
