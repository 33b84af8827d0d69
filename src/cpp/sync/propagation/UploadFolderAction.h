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

// A folder new here is created on the server; with the disable flag (created inside a folder
// selective sync switched off) it is then cached as disabled (status 13).
class UploadFolderAction : public PropagateAction
{
public:
    UploadFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events, const SharedFolderHelper &sharedFolders,
         std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable);
    ~UploadFolderAction() override;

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
