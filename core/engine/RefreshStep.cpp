#include "core/engine/RefreshStep.h"

#include "core/sync/RefreshManager.h"

#include "common/client/ClientConfig.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "sync/SyncProcessNotificationManager.h"

Corvane::SyncStatusEvent::Status runRefresh(ClientConfig &config,
                                            std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                                            std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync)
{
    return RefreshManager(config, std::move(notificationManager), std::move(fileSystemSync)).refresh();
}
