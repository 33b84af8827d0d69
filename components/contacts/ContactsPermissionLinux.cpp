/*
 * Reads the permission afresh from its file on each query, so an edit takes effect without a
 * restart. The folder given to setFolder is the shared state behind both paths; until it is set,
 * the paths are empty and the status is refused.
 */
#include "components/contacts/ContactsPermissionLinux.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex folderMutex;
std::string stateFolder;

} // namespace

void ContactsPermissionLinux::setFolder(const std::string &folder)
{
    QMutexLocker lock(&folderMutex);
    stateFolder = folder;
}

namespace {

std::string inStateFolder(const char *name)
{
    QMutexLocker lock(&folderMutex);
    if (stateFolder.empty())
        return {};
    // Adds a slash only where it is missing: "/a" and "/a/" both give "/a/addressbook".
    return stateFolder + (stateFolder.back() == '/' ? "" : "/") + name;
}

} // namespace

std::string ContactsPermissionLinux::statePath()
{
    return inStateFolder("contacts-permission");
}

std::string ContactsPermissionLinux::addressBookFolder()
{
    return inStateFolder("addressbook");
}

ContactsPermissionLinux::Status ContactsPermissionLinux::status()
{
    const std::string path = statePath();
    if (path.empty())
        return Refused;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return Refused;
    // Trimming lets "granted" match with a trailing newline; case still counts, so "Granted" is
    // refused.
    const QByteArray word = file.readAll().trimmed();
    if (word == "granted")
        return Granted;
    if (word == "undecided")
        return Undecided;
    return Refused;
}

void ContactsPermissionLinux::requestAccess()
{
}

bool ContactsPermissionLinux::isAddressBookAvailable()
{
    return status() == Granted;
}
