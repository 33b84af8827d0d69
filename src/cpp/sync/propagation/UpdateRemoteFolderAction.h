#pragma once

#include "sync/propagation/PropagateAction.h"

#include <memory>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVFolderItemInfo;
class OVMediaRequestManager;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

class SharedFolderHelper;

// A folder renamed or moved here is renamed or moved on the server, and the cached paths below
// it follow. With the disable flag the folder is then cached as disabled (status 13).
class UpdateRemoteFolderAction : public PropagateAction
{
public:
    UpdateRemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events, const SharedFolderHelper &sharedFolders,
         std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable);
    ~UpdateRemoteFolderAction() override;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &record, Corvane::OVRequestStatus status) const;
    // The share settings the rules give the record's path.
    void updateFolderPermissions(Corvane::OVFolderItemInfo &folder) const;

private:
    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    const SharedFolderHelper &m_sharedFolders;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    bool m_disable = false;
};

} // namespace Sync
