#pragma once

#include "common/event/SyncStatusEvent.h"
#include "common/orvium/OVRequestStatus.h"
#include "core/sync/OVSyncStatus.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ClientConfig;

namespace Corvane {
class FileSystemSyncManagerInterface;
class SyncProcessNotificationManager;
} // namespace Corvane

// One refresh of the engine: account checks, the file-system sync and its final status, which is
// posted as the last progress message and returned as the process's exit code.
class RefreshManager
{
public:
    // Takes both objects over. The notification manager must not be empty; the sync may be.
    RefreshManager(ClientConfig &config, std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                   std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync);
    virtual ~RefreshManager();
    RefreshManager(const RefreshManager &) = delete;
    RefreshManager &operator=(const RefreshManager &) = delete;

    // The whole refresh; a successful first sync posts FirstRefreshSuccess and returns Success. In
    // the grace period GracePeriod is posted last, and returned unless the sync failed.
    Corvane::SyncStatusEvent::Status refresh();

    // Failed cache writes count against the refresh from this count of the process on (by default
    // from the start of refresh()); the engine, one refresh per process, counts them all, the
    // opening of its stores included.
    void countFailedWritesFrom(uint64_t failedWrites) { m_failedWritesBefore = failedWrites; }

    // The subscription, plans and roles from the server; sets the grace-period flag.
    virtual Corvane::OVRequestStatus updateSubscriptionInfo();

    static Corvane::SyncStatusEvent::Status convertSyncResultToEvent(Corvane::OVSyncStatus status);

private:
    Corvane::SyncStatusEvent::Status checkGracePeriod();
    Corvane::SyncStatusEvent::Status syncFileSystem(const std::string &rootFolderPath);
    void post(Corvane::SyncStatusEvent::Status status);

    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> m_fileSystemSync;
    ClientConfig &m_config;
    std::shared_ptr<Corvane::SyncProcessNotificationManager> m_notificationManager;
    std::optional<uint64_t> m_failedWritesBefore;
};
