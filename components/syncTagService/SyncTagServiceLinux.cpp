/*
 * Joins a request listener and a hint broadcaster into one service. The listener holds the message
 * handler, which setup installs and reset removes, so the endpoints can be opened before a user's
 * provider exists. Hints do not pass through this class: the handler finds the broadcaster through
 * its process-wide current pointer.
 */
#include "components/syncTagService/SyncTagServiceLinux.h"

#include "components/syncTagService/SyncNotificationProxy.h"
#include "components/syncTagService/SyncTagMachMessageHandler.h"
#include "components/syncTagService/SyncTagUpdateNotificationHandler.h"
#include "core/fileManagerServices/LocalFrameListenerLinux.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"

#include <easylogging++.h>

// The unnamed pointers are taken by value, so a provider or proxy passed here is destroyed by the
// end of the call.
std::unique_ptr<SyncTagServiceInterface> SyncTagServiceFactory::getSyncTagService(
    const std::string &serviceName, std::unique_ptr<SyncTagStatusProviderInterface>,
    std::unique_ptr<SyncNotificationProxy>, const std::string &, const std::string &notificationServiceName)
{
    return std::make_unique<SyncTagServiceLinux>(serviceName, notificationServiceName);
}

SyncTagServiceLinux::SyncTagServiceLinux(const std::string &serviceName, const std::string &notificationServiceName)
    : m_broadcaster(std::make_unique<SyncTagNotificationBroadcasterLinux>(notificationServiceName))
    , m_listener(std::make_unique<LocalFrameListenerLinux>(serviceName))
{
}

SyncTagServiceLinux::~SyncTagServiceLinux()
{
    stop();
    // The listener goes first, together with its handler, while the broadcaster that the handler
    // posts to still exists.
    m_listener.reset();
}

bool SyncTagServiceLinux::start()
{
    // Without the broadcasts the extension only misses refresh hints; the service still answers.
    if (!m_broadcaster->start())
        LOG(ERROR) << "Error starting sync tag notifications";
    // The result speaks for the listener only.
    return m_listener->start();
}

void SyncTagServiceLinux::stop()
{
    m_listener->stop();
    m_broadcaster->stop();
}

void SyncTagServiceLinux::setup(std::unique_ptr<SyncTagStatusProviderInterface> provider,
                                std::unique_ptr<SyncNotificationProxy> proxy, const std::string &rootPath)
{
    if (!provider) {
        LOG(ERROR) << "No sync tag status provider: the sync tag service stays without handler";
        // Also removes a handler from an earlier setup, so the previous user's provider no longer
        // answers.
        m_listener->setMessageHandler(nullptr);
        return;
    }
    m_listener->setMessageHandler(
        std::make_unique<SyncTagMachMessageHandler>(std::move(provider), std::move(proxy), rootPath));
}

void SyncTagServiceLinux::reset()
{
    m_listener->setMessageHandler(nullptr);
}

SyncTagMachMessageHandler *SyncTagServiceLinux::handler() const
{
    // Null before setup and after reset. Fetch it anew after either call instead of keeping the
    // pointer.
    return dynamic_cast<SyncTagMachMessageHandler *>(m_listener->messageHandler());
}
