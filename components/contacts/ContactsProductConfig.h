#pragma once

#include <memory>
#include <string>

class ClientConfig;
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
};
