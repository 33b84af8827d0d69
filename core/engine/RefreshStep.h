#pragma once

#include "common/event/SyncStatusEvent.h"

#include <memory>

class ClientConfig;

namespace Corvane {
class FileSystemSyncManagerInterface;
class SyncProcessNotificationManager;
} // namespace Corvane

// The one refresh of an engine run, on the refresh thread: takes both objects over and returns
// the refresh status, which has been posted as the last progress message.
Corvane::SyncStatusEvent::Status runRefresh(ClientConfig &config,
                                            std::unique_ptr<Corvane::SyncProcessNotificationManager> notificationManager,
                                            std::unique_ptr<Corvane::FileSystemSyncManagerInterface> fileSystemSync);
