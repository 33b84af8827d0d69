#pragma once

#include "components/syncTagService/SyncTagServiceInterface.h"

class LocalFrameListenerLinux;
class SyncTagMachMessageHandler;
class SyncTagNotificationBroadcasterLinux;

// The sync-tag service on a framed local-socket endpoint, with the badge broadcasts beside it.
class SyncTagServiceLinux : public SyncTagServiceInterface
{
public:
    SyncTagServiceLinux(const std::string &serviceName, const std::string &notificationServiceName);
    ~SyncTagServiceLinux() override;

    bool start() override;
    void stop() override;
    // A missing provider leaves the service without a handler: requests get no reply.
    void setup(std::unique_ptr<SyncTagStatusProviderInterface> provider, std::unique_ptr<SyncNotificationProxy> proxy,
               const std::string &rootPath) override;
    void reset() override;

    SyncTagMachMessageHandler *handler() const;
    LocalFrameListenerLinux &endpoint() const { return *m_listener; }

private:
    std::unique_ptr<SyncTagNotificationBroadcasterLinux> m_broadcaster;
    std::unique_ptr<LocalFrameListenerLinux> m_listener;
};
