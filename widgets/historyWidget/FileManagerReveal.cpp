#include "widgets/historyWidget/FileManagerReveal.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

const char fileManagerService[] = "org.freedesktop.FileManager1";

} // namespace

void showInFileManager(const QString &path)
{
    // The path travels as a URL argument, never inside a script or a command line.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()
        && bus.interface()->isServiceRegistered(QLatin1String(fileManagerService)).value()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(fileManagerService),
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           QLatin1String(fileManagerService),
                                                           QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        if (bus.send(call))
            return;
    }
    LOG(INFO) << "No file manager service: opening the folder of " << Obfuscator::filePath(path.toStdString());
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}
