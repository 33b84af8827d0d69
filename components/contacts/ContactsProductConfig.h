#pragma once

#include <memory>
#include <string>

class BrandingInterface;
class ClientConfig;
class ContactsTabInterface;
class QWidget;
class RefreshState;
class ContactsWatcher;
class ContactsWatcherImplInterface;

// What is specific to the contacts product option.
class ContactsProductConfig
{
public:
    // Whether contacts sync can be set up on this machine; the configuration is not looked at.
    static bool setupContactsSync(ClientConfig &config);
    static std::unique_ptr<ContactsWatcherImplInterface> getContactsWatcherImpl(const std::string &serviceName,
                                                                               ContactsWatcher *watcher);
    // The contacts page of the settings window, owned by the parent.
    static ContactsTabInterface *getContactsTab(const BrandingInterface *brand, const RefreshState &refreshState,
                                                ClientConfig &config, QWidget *parent);
};
