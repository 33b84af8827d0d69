#include "core/engine/RefreshThread.h"

#include "common/client/ClientConfig.h"
#include "common/event/SyncProcessNotificationManager.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "core/sync/RefreshManager.h"

RefreshThread::RefreshThread(ClientConfig &config,
                             std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                             std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync, QObject *parent)
    : QThread(parent)
    , m_config(config)
    , m_notificationManager(std::move(notificationManager))
    , m_fileSystemSync(std::move(fileSystemSync))
{
}

RefreshThread::~RefreshThread() = default;

void RefreshThread::run()
{
    Corvane::SyncStatusEvent::Status status;
    {
        // The refresh, and with it both objects, ends on this thread before the status goes out.
        RefreshManager manager(m_config, std::move(m_notificationManager), std::move(m_fileSystemSync));
        // One refresh per process: a write that failed while the stores were opened is this refresh's.
        manager.countFailedWritesFrom(0);
        status = manager.refresh();
    }
    emit refreshCompleted(status);
}
