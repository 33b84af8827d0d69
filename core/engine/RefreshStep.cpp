#include "core/engine/RefreshStep.h"

#include "core/sync/RefreshManager.h"

#include "common/client/ClientConfig.h"
#include "common/event/SyncProcessNotificationManager.h"
#include "core/sync/FileSystemSyncManagerInterface.h"

Corvane::SyncStatusEvent::Status runRefresh(ClientConfig &config,
                                            std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                                            std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync)
{
    RefreshManager manager(config, std::move(notificationManager), std::move(fileSystemSync));
    // One refresh per process: a write that failed while the stores were opened is this refresh's.
    manager.countFailedWritesFrom(0);
    return manager.refresh();
}
