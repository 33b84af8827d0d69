#pragma once

#include "sync/propagation/PropagateAction.h"

#include <memory>
#include <set>
#include <string>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVMediaRequestManager;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

// A folder deleted here goes to the server's trash, its cached subfolders first. Only the
// folder's own cache record goes here; the driver drops the records below it.
class DeleteRemoteFolderAction : public PropagateAction
{
public:
    DeleteRemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                             std::unique_ptr<Corvane::OVMediaRequestManager> requestManager);
    ~DeleteRemoteFolderAction() override;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    // Every cached subfolder before its parent, depth first; stops at the first failure.
    Corvane::OVRequestStatus deleteFromLeaf(const std::string &guid) const;

    // The answers after which the server no longer holds the folder for us.
    static bool isGoneFromServer(Corvane::OVRequestStatus status);

    void sendHistoryEvent(const Corvane::OVSyncableItem &cached) const;

private:
    // The cache's parent links may form a circle; each folder is asked for once.
    Corvane::OVRequestStatus deleteFromLeaf(const std::string &guid, std::set<std::string> &seen) const;

    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
};

} // namespace Sync
