#pragma once

#include "sync/propagation/UploadFileAction.h"

#include <cstdint>
#include <memory>

namespace Sync {

// A local modification of a file the server has: a description alone when the content is the
// cached one, else the content, continued where an earlier refresh left it when it can be.
class UpdateRemoteFileAction : public UploadFileAction
{
public:
    using UploadFileAction::UploadFileAction;

    void logAction(const ChangeSyncItem &change) const override;
    Corvane::OVRequestStatus upload(const ChangeSyncItem &change) const override;
    void sendHistoryEvent(const Corvane::OVSyncItemInfo &record, Corvane::OVRequestStatus status) const override;

    bool isContentChanged(const ChangeSyncItem &change) const;
    bool isResumeUpload(const ChangeSyncItem &change) const;
    // The local file moves aside under a conflict name and the record waits for the server's
    // version; for a server content that is not this file's.
    Corvane::OVRequestStatus keepBothVersions(const ChangeSyncItem &change, Corvane::OVSyncItemInfo &record) const;
    // position: the first byte the server does not hold yet.
    Corvane::OVRequestStatus getResumeUploadInfo(Corvane::UploadOVSyncItem &holder, int64_t &position) const;
    // Success when the server no longer holds the item but still holds its folder: the file may
    // go up as a new item of that folder. ErrorRetrievingMediaItem when the folder is gone too.
    Corvane::OVRequestStatus goneFromServer(const std::string &guid, const std::string &parentGuid) const;
    // An upload the server cannot continue starts again from its first byte: new content for the
    // same item, or a new item when the server no longer has it.
    Corvane::OVRequestStatus restartUpload(Corvane::OVSyncItemInfo &record,
                                           std::unique_ptr<Corvane::UploadOVSyncItem> &holder) const;
};

} // namespace Sync
