#include "core/engine/RefreshStep.h"

#include "common/client/ClientConfig.h"
#include "sync/FileSystemSyncManagerInterface.h"
#include "sync/SyncProcessNotificationManager.h"

#include <easylogging++.h>

// The refresh orchestration is not part of this program yet: a run ends with a fatal error, or
// as cancelled when a cancel request arrived first, and says so in the last progress message.
Corvane::SyncStatusEvent::Status runRefresh(ClientConfig &config,
                                            std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                                            std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync)
{
    (void)fileSystemSync;
    Corvane::SyncStatusEvent::Status status = Corvane::SyncStatusEvent::FatalError;
    if (config.isToAbort()) {
        LOG(INFO) << "Refresh cancelled by user";
        status = Corvane::SyncStatusEvent::Cancelled;
    } else {
        LOG(ERROR) << "runRefresh: refresh orchestration not built: sync cannot be performed";
    }
    if (notificationManager)
        notificationManager->postSyncProcessNotification(status);
    return status;
}
