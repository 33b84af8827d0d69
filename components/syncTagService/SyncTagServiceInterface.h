#pragma once

#include <memory>
#include <string>

class SyncNotificationProxy;
class SyncTagStatusProviderInterface;

// The file-manager extension's sync-tag service: listens from start-up; answers only once
// setup has given it the user's status provider.
class SyncTagServiceInterface
{
public:
    virtual ~SyncTagServiceInterface() = default;

    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void setup(std::unique_ptr<SyncTagStatusProviderInterface> provider,
                       std::unique_ptr<SyncNotificationProxy> proxy, const std::string &rootPath) = 0;
    virtual void reset() = 0;
};

class SyncTagServiceFactory
{
public:
    // notificationServiceName: the endpoint of the badge refresh broadcasts. The other three
    // are not used: setup supplies them once the user's services exist.
    static std::unique_ptr<SyncTagServiceInterface> getSyncTagService(
        const std::string &serviceName, std::unique_ptr<SyncTagStatusProviderInterface> provider,
        std::unique_ptr<SyncNotificationProxy> proxy, const std::string &rootPath,
        const std::string &notificationServiceName);
};
