#include "components/contacts/ContactsProductConfig.h"

#include "components/contacts/ContactsConnector.h"
#include "components/contactsWatcher/ContactsWatcherImplLinux.h"

bool ContactsProductConfig::setupContactsSync(ClientConfig &)
{
    return ContactsConnector::isContactsAvailable();
}

std::unique_ptr<ContactsWatcherImplInterface> ContactsProductConfig::getContactsWatcherImpl(
    const std::string &serviceName, ContactsWatcher *watcher)
{
    return std::make_unique<ContactsWatcherImplLinux>(serviceName, watcher);
}
