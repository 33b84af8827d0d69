/*
 * Decides from the URL's text and the local interface list alone; nothing is sent to the server.
 */
#include "components/utils/NetworkAvailability.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

namespace NetworkAvailability {

bool isNetworkUp(const QString &serverUrl)
{
    const QString host = QUrl(serverUrl).host();
    // No name is looked up: a host name such as example.com gives a null address, which is not
    // loopback.
    if (host.compare("localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
        return true;
    const auto required = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        // Both required bits must be set, so an interface that is up but not running is skipped.
        if ((interface.flags() & required) != required || (interface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

} // namespace NetworkAvailability
