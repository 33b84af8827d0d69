/*
 * Runs one refresh from the subscription check to the final status. The refresh method stops early
 * on a missing sync manager, a refused login, unaccepted terms or a missing root folder; otherwise
 * it lets the sync manager work and then corrects the result by the cache writes that failed
 * meanwhile. Progress goes out through the notification manager, which is shared with the sync
 * manager. The config carries the grace period flag and what a first sync needs to be made again.
 * The status posted last and the one returned can differ.
 */
#include "core/sync/RefreshManager.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/store/OVStore.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/Utils.h"
#include "core/coreUtils/CoreUtils.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "common/event/SyncProcessNotificationManager.h"

#include <easylogging++.h>

using Status = Corvane::SyncStatusEvent::Status;

// The notification manager is taken as the sole owner's pointer but kept shared, since
// syncFileSystem hands it on to the sync manager.
RefreshManager::RefreshManager(ClientConfig &config,
                               std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                               std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync)
    : m_fileSystemSync(std::move(fileSystemSync))
    , m_config(config)
    , m_notificationManager(std::move(notificationManager))
{
}

RefreshManager::~RefreshManager() = default;

Corvane::OVRequestStatus RefreshManager::updateSubscriptionInfo()
{
    Corvane::OVMediaRequestManager requestManager(&m_config);
    return KVX::CoreUtils::updateSubscriptionInfo(m_config, requestManager);
}

// Some names change on the way: AccessDenied becomes InvalidCredential and LocalSpaceExceeded
// becomes ClientQuotaExceeded. Values without a case, such as NotFound or FolderMaxCountReached,
// end as GenericError, and so would a newly added one until it gets its own line.
Status RefreshManager::convertSyncResultToEvent(Corvane::OVSyncStatus status)
{
    using Sync = Corvane::OVSyncStatus;
    switch (status) {
    case Sync::Success: return Corvane::SyncStatusEvent::Success;
    case Sync::Cancelled: return Corvane::SyncStatusEvent::Cancelled;
    case Sync::NetworkError: return Corvane::SyncStatusEvent::NetworkError;
    case Sync::AccessDenied: return Corvane::SyncStatusEvent::InvalidCredential;
    case Sync::ServerQuotaExceeded: return Corvane::SyncStatusEvent::ServerQuotaExceeded;
    case Sync::LocalSpaceExceeded: return Corvane::SyncStatusEvent::ClientQuotaExceeded;
    case Sync::Forbidden: return Corvane::SyncStatusEvent::Forbidden;
    case Sync::PaymentRequired: return Corvane::SyncStatusEvent::PaymentRequired;
    case Sync::ProxyAuthenticationRequired: return Corvane::SyncStatusEvent::ProxyAuthError;
    case Sync::InternalServerError: return Corvane::SyncStatusEvent::InternalServerError;
    case Sync::TermsNotAccepted: return Corvane::SyncStatusEvent::TermsAndConditionsNotAccepted;
    case Sync::RootFolderCacheError: return Corvane::SyncStatusEvent::RootFolderCacheError;
    case Sync::RootFolderUnavailable: return Corvane::SyncStatusEvent::RootFolderUnavailable;
    default: return Corvane::SyncStatusEvent::GenericError;
    }
}

// Success here means only that the refresh may go on: a network error while asking gives it too.
// Just a refused login and unaccepted terms stop the refresh.
Status RefreshManager::checkGracePeriod()
{
    const Corvane::OVRequestStatus status = updateSubscriptionInfo();
    if (status == Corvane::AccessDenied)
        return Corvane::SyncStatusEvent::InvalidCredential;
    if (status == Corvane::TAndCNotAccepted)
        return Corvane::SyncStatusEvent::TermsAndConditionsNotAccepted;
    // Any other failure lets the refresh go on with the flag as it was.
    if (m_config.isGracePeriod())
        m_config.save();
    return Corvane::SyncStatusEvent::Success;
}

Status RefreshManager::syncFileSystem(const std::string &rootFolderPath)
{
    if (!m_fileSystemSync) {
        LOG(ERROR) << "FileSystemSyncManager not set, unable perform sync";
        return Corvane::SyncStatusEvent::GenericError;
    }
    // The start is posted before the sync can post anything of its own, and the manager is set
    // before sync, which uses it unchecked.
    m_notificationManager->postSyncProcessSourceStartNotification(m_fileSystemSync->getName());
    m_fileSystemSync->setNotificationManager(m_notificationManager);
    const Corvane::OVSyncStatus result = m_fileSystemSync->sync(rootFolderPath);
    if (result == Corvane::OVSyncStatus::Success)
        return Corvane::SyncStatusEvent::Success;
    // The number logged is the sync's own status, 3 for NetworkError, not that of the event
    // returned.
    LOG(ERROR) << "Error during FileSystem sync: " << static_cast<int32_t>(result);
    return convertSyncResultToEvent(result);
}

void RefreshManager::post(Status status)
{
    m_notificationManager->postSyncProcessNotification(status);
}

// Every way out posts one final status before it returns, so the tray is not left with a start as
// the last word.
Status RefreshManager::refresh()
{
    if (!m_fileSystemSync) {
        LOG(ERROR) << "Wrong application configuration. Sync cannot be performed";
        post(Corvane::SyncStatusEvent::FatalError);
        return Corvane::SyncStatusEvent::FatalError;
    }

    // Comes before the start is posted: a refresh refused here reports the refusal alone.
    const Status grace = checkGracePeriod();
    if (grace == Corvane::SyncStatusEvent::InvalidCredential ||
        grace == Corvane::SyncStatusEvent::TermsAndConditionsNotAccepted) {
        LOG(ERROR) << "Stopping refresh after grace period check: " << static_cast<int32_t>(grace);
        post(grace);
        return grace;
    }

    // Asked before the sync and kept, since the steps after it depend on what this refresh began
    // as.
    const bool firstSync = m_fileSystemSync->isFirstSync();
    // The sync clears them once it has used them; a first sync made again needs them again.
    const std::string watchFolders = firstSync ? m_config.getWatchFolders() : std::string();
    post(firstSync ? Corvane::SyncStatusEvent::FirstRefreshStart : Corvane::SyncStatusEvent::Start);

    // Only a missing folder is caught here. One that exists but is unexpectedly empty passes, and
    // the sync has its own status for it.
    const std::string rootFolderPath = m_config.getRootFolderPath();
    if (!Corvane::FileSystem::dirExists(rootFolderPath)) {
        LOG(ERROR) << "refresh" << ": Root folder " << Obfuscator::filePath(rootFolderPath)
                   << " is missing, terminating refresh";
        post(Corvane::SyncStatusEvent::RootFolderUnavailable);
        return Corvane::SyncStatusEvent::RootFolderUnavailable;
    }

    LOG(INFO) << "=============== Start FileSystem sync (Memory " << Utils::getMemoryUsageMB() << " MB) ===============";
    LOG(INFO) << "Root folder is " << Obfuscator::filePath(rootFolderPath);
    // The store's count keeps running, so only the difference matters. A baseline set earlier
    // takes precedence, which also counts failures from before this point: with a baseline of 3
    // and a count of 5 after the sync, 2 writes failed.
    const uint64_t failedWritesBefore = m_failedWritesBefore.value_or(Corvane::OVStore::failedWriteCount());
    Status status = syncFileSystem(rootFolderPath);
    LOG(INFO) << "=============== End FileSystem sync (Memory " << Utils::getMemoryUsageMB() << " MB) ===============";

    // The sync goes on past a cache write that fails, but the cache then lacks what was done:
    // the refresh is no success, and a first sync is made again, since a later one needs the
    // records only a complete first sync leaves (the root folder's among them).
    const uint64_t failedWrites = Corvane::OVStore::failedWriteCount() - failedWritesBefore;
    if (failedWrites > 0) {
        LOG(ERROR) << "refresh" << ": " << failedWrites << " cache write(s) failed during the sync";
        // A status that already names a failure, such as NetworkError, is kept because it says
        // more than GenericError.
        if (status == Corvane::SyncStatusEvent::Success)
            status = Corvane::SyncStatusEvent::GenericError;
        // Done whatever the status is, as the missing records matter to the next refresh even if
        // this one failed for another reason.
        if (firstSync) {
            LOG(ERROR) << "refresh" << ": the next refresh makes the first sync again";
            // The time and the watch folders have to be put back together and saved, so that the
            // next refresh finds both.
            m_config.setLastFsSyncTime(0);
            m_config.setWatchFolders(watchFolders);
            m_config.save();
        }
    }

    if (status == Corvane::SyncStatusEvent::Cancelled)
        LOG(INFO) << "Refresh cancelled by user";
    if (m_config.isGracePeriod()) {
        // The tray tells the user of the grace period from the last progress message, and acts on
        // the exit status: a refused login, offline or a cache to rebuild must still be acted on.
        LOG(INFO) << "User is in grace period";
        post(Corvane::SyncStatusEvent::GracePeriod);
        // A NetworkError in the grace period is posted as GracePeriod but returned as
        // NetworkError; only a success is returned as GracePeriod. This branch precedes the next,
        // so a first sync in the grace period does not post FirstRefreshSuccess.
        return status == Corvane::SyncStatusEvent::Success ? Corvane::SyncStatusEvent::GracePeriod : status;
    }
    // Only the message tells a first success from a later one; the returned status is plain
    // Success.
    if (status == Corvane::SyncStatusEvent::Success && firstSync) {
        post(Corvane::SyncStatusEvent::FirstRefreshSuccess);
        return Corvane::SyncStatusEvent::Success;
    }
    post(status);
    return status;
}
