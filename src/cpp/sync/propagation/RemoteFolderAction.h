#pragma once

#include "sync/propagation/PropagateAction.h"

#include <memory>

class EventSender;

namespace Corvane {
class FileSystemStoreInterface;
class OVFolderItemInfo;
class OVMediaRequestManager;
} // namespace Corvane

namespace Sync {

class SharedFolderHelper;

// What the actions that save a folder on the server hold and share: the cache, the history
// events, the share rules, the request manager and the disable flag.
class RemoteFolderAction : public PropagateAction
{
public:
    RemoteFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events, const SharedFolderHelper &sharedFolders,
         std::unique_ptr<Corvane::OVMediaRequestManager> requestManager, bool disable);
    ~RemoteFolderAction() override;

    // The share settings the rules give the record's path.
    void updateFolderPermissions(Corvane::OVFolderItemInfo &folder) const;

protected:
    // Saves the record on the server; on success the record takes the server's guid, time,
    // status and the share settings of its path.
    Corvane::OVRequestStatus saveFolder(Corvane::OVFolderItemInfo &record) const;

    Corvane::FileSystemStoreInterface &m_store;
    EventSender &m_events;
    const SharedFolderHelper &m_sharedFolders;
    std::unique_ptr<Corvane::OVMediaRequestManager> m_requestManager;
    bool m_disable = false;
};

} // namespace Sync
