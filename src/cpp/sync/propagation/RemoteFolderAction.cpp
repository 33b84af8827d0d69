/*
 * Sends a folder record to the server through the request manager and, when that succeeds, has
 * RemoteFolderRules write the reply into the caller's record.
 */
#include "sync/propagation/RemoteFolderAction.h"

#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "sync/propagation/RemoteFolderRules.h"

#include <easylogging++.h>

namespace Sync {

// The store, events and share rules are kept as references and must outlive this object; the
// request manager is owned.
RemoteFolderAction::RemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                       const SharedFolderHelper &sharedFolders,
                                       std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable)
    : m_store(store)
    , m_events(events)
    , m_sharedFolders(sharedFolders)
    , m_requestManager(std::move(requestManager))
    , m_disable(disable)
{
}

// Defined here because unique_ptr needs the complete OVMediaRequestManager to delete it, and the
// header only forward-declares it.
RemoteFolderAction::~RemoteFolderAction() = default;

Corvane::OVRequestStatus RemoteFolderAction::saveFolder(Corvane::OVFolderItemInfo &record) const
{
    if (!m_requestManager) {
        LOG(ERROR) << "propagate" << ": no request manager";
        return Corvane::InternalError;
    }
    std::string guid;
    uint64_t lastUpdate = 0;
    const Corvane::OVRequestStatus status = m_requestManager->saveFolder(&record, guid, lastUpdate);
    // On failure guid and lastUpdate are dropped, so callers must check the status first.
    if (status == Corvane::Success)
        RemoteFolderRules::applySaved(record, guid, lastUpdate, m_disable, m_sharedFolders);
    return status;
}

void RemoteFolderAction::updateFolderPermissions(Corvane::OVFolderItemInfo &folder) const
{
    RemoteFolderRules::updateFolderPermissions(folder, m_sharedFolders);
}

} // namespace Sync
