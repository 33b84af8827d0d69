#include "widgets/historyWidget/FileManagerReveal.h"

#include "common/utils/Obfuscator.h"
#include "widgets/dialogs/DesktopOpen.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

namespace {

const char fileManagerService[] = "org.freedesktop.FileManager1";

bool showItemsOverBus(const QString &path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // The process's shared connection is tried once: a session bus that was not up then (a
        // tray started before the desktop's bus) is asked for afresh.
        const QString name = QStringLiteral("reveal-session");
        QDBusConnection::disconnectFromBus(name);
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }
    if (!bus.isConnected() || !bus.interface()
        || !bus.interface()->isServiceRegistered(QLatin1String(fileManagerService)).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(fileManagerService),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QLatin1String(fileManagerService), QStringLiteral("ShowItems"));
    // The path travels as a URL argument, never inside a script or a command line.
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    return bus.send(call);
}

} // namespace

void showInFileManager(const QString &path, const BrandingInterface *brand)
{
    if (showItemsOverBus(path))
        return;
    LOG(INFO) << "No file manager service: opening the folder of " << Obfuscator::filePath(path.toStdString());
    const QString folder = QFileInfo(path).absolutePath();
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        openFolderOnDesktop(folder, brand);
        return;
    }
    // The desktop services and the message belong to the main thread.
    QMetaObject::invokeMethod(application, [folder, brand] { openFolderOnDesktop(folder, brand); }, Qt::QueuedConnection);
}
