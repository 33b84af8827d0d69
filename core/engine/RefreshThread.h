#pragma once

#include "common/event/SyncStatusEvent.h"

#include <QThread>

#include <memory>

class ClientConfig;

namespace Corvane {
class FileSystemSyncManagerInterface;
class SyncProcessNotificationManager;
} // namespace Corvane

// Runs the engine's one refresh, without an event loop of its own.
class RefreshThread : public QThread
{
    Q_OBJECT

public:
    // Takes both objects over; they go to the refresh when the thread runs.
    RefreshThread(ClientConfig &config, std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                  std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync, QObject *parent = nullptr);
    ~RefreshThread() override;

signals:
    void refreshCompleted(Corvane::SyncStatusEvent::Status refreshResult);

protected:
    void run() override;

private:
    ClientConfig &m_config;
    std::unique_ptr<Corvane::SyncProcessNotificationManager> m_notificationManager;
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> m_fileSystemSync;
};
