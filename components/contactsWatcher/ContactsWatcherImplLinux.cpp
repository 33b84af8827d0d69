/*
 * Forwards a folder's directoryChanged signal to the owner's changeDetected between start and
 * stop. When the folder is missing at start, no watcher is created, and its later appearance goes
 * unnoticed until start is called again.
 */
#include "components/contactsWatcher/ContactsWatcherImplLinux.h"

#include "components/contacts/ContactsPermissionLinux.h"
#include "components/contactsWatcher/ContactsWatcher.h"

#include <easylogging++.h>

#include <QFileInfo>

ContactsWatcherImplLinux::ContactsWatcherImplLinux(const std::string &, ContactsWatcher *owner)
    : m_owner(owner)
{
}

ContactsWatcherImplLinux::~ContactsWatcherImplLinux() = default;

void ContactsWatcherImplLinux::start()
{
    const QString folder = QString::fromStdString(ContactsPermissionLinux::addressBookFolder());
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        // A desktop without an address book folder is normal here: nothing to watch.
        LOG(INFO) << "start: No address book folder: contact changes are not watched";
        return;
    }
    m_watcher = std::make_unique<QFileSystemWatcher>(QStringList{folder});
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_owner,
                     &ContactsWatcher::changeDetected);
}

void ContactsWatcherImplLinux::stop()
{
    // Destroying the watcher also ends its connection; with no watcher held this does nothing.
    m_watcher.reset();
}
