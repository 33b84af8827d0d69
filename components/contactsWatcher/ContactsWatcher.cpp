/*
 * Turns raw change reports from a platform watcher into refresh requests. The implementation
 * raises changeDetected on this object, which leads to onChangeDetected; that either emits
 * refreshRequest or, while blocked, records the change until unblockRefreshRequests replays it.
 */
#include "components/contactsWatcher/ContactsWatcher.h"

#include "components/contacts/ContactsProductConfig.h"
#include "components/contactsWatcher/ContactsWatcherImplInterface.h"

#include <easylogging++.h>

ContactsWatcher::ContactsWatcher(const std::string &serviceName, QObject *parent)
    : QObject(parent)
    , m_impl(ContactsProductConfig::getContactsWatcherImpl(serviceName, this))
{
    connect(this, &ContactsWatcher::changeDetected, this, &ContactsWatcher::onChangeDetected);
}

ContactsWatcher::~ContactsWatcher() = default;

void ContactsWatcher::start()
{
    m_impl->start();
}

void ContactsWatcher::stop()
{
    m_impl->stop();
}

void ContactsWatcher::blockRefreshRequests()
{
    LOG(INFO) << "Block local contacts updates detection";
    m_blocked = true;
}

void ContactsWatcher::unblockRefreshRequests()
{
    LOG(INFO) << "Unblock local contacts updates detection";
    m_blocked = false;
    if (m_pendingChanges)
        onChangeDetected();
}

void ContactsWatcher::discardPendingChanges()
{
    m_pendingChanges = false;
}

void ContactsWatcher::onChangeDetected()
{
    if (m_blocked) {
        // A flag and not a count: three changes during a block give one refreshRequest after it,
        // and discardPendingChanges drops them all.
        m_pendingChanges = true;
        return;
    }
    m_pendingChanges = false;
    LOG(INFO) << "Local contacts changed, request refresh";
    emit refreshRequest();
}
