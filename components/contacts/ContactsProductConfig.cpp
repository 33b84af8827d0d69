/*
 * Joins the contacts option to its Linux parts: the permission check, the watcher's implementation
 * and the settings page; the objects are made anew on each request and none is kept here.
 */
#include "components/contacts/ContactsProductConfig.h"

#include "components/contacts/ContactsConnector.h"
#include "components/contactsWatcher/ContactsWatcherImplLinux.h"
#include "widgets/contacts/ContactsTab.h"

bool ContactsProductConfig::setupContactsSync(ClientConfig &)
{
    // Evaluated on every call, so the answer follows a permission changed while the application
    // runs.
    return ContactsConnector::isContactsAvailable();
}

std::unique_ptr<ContactsWatcherImplInterface> ContactsProductConfig::getContactsWatcherImpl(
    const std::string &serviceName, ContactsWatcher *watcher)
{
    return std::make_unique<ContactsWatcherImplLinux>(serviceName, watcher);
}

ContactsTabInterface *ContactsProductConfig::getContactsTab(const BrandingInterface *brand,
                                                            const RefreshState &refreshState, ClientConfig &config,
                                                            QWidget *parent)
{
    return new ContactsTab(brand, refreshState, config, parent);
}
