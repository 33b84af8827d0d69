#pragma once

#include "components/contactsWatcher/ContactsWatcherImplInterface.h"

#include <QFileSystemWatcher>

#include <memory>
#include <string>

class ContactsWatcher;

// Watches the stand-in address book folder and raises the owner's changeDetected for each change
// made there by another program.
class ContactsWatcherImplLinux : public ContactsWatcherImplInterface
{
public:
    // The service name is not used on this platform.
    ContactsWatcherImplLinux(const std::string &serviceName, ContactsWatcher *owner);
    ~ContactsWatcherImplLinux() override;

    void start() override;
    void stop() override;

private:
    ContactsWatcher *m_owner;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
};
