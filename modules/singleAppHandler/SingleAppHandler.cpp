#include "modules/singleAppHandler/SingleAppHandler.h"

#include "core/notifications/QLocalServerNotificationsListener.h"
#include "modules/singleAppHandler/AppSingleInstanceMessageHandler.h"
#include "modules/singleAppHandler/SingleAppMessages.h"
#include "modules/singleAppHandler/ToolsActionNotificationsClient.h"

#include <easylogging++.h>

#include <QDir>
#include <QFile>

namespace {

const int lockTimeoutMs = 100;

} // namespace

SingleAppHandler::SingleAppHandler(const QString &serviceName, const QString &lockFolder, QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_lockFile(lockFolder + "/" + serviceName + ".lock")
{
    // Never stale by age; a lock left by a process that is gone is still taken over.
    m_lockFile.setStaleLockTime(0);
    // Without its folder the lock could never be taken, and every start would look like a second one.
    QDir().mkpath(lockFolder);
    if (!m_lockFile.tryLock(lockTimeoutMs)) {
        if (m_lockFile.error() != QLockFile::LockFailedError)
            LOG(ERROR) << "Cannot create the lock file of " << serviceName.toStdString();
        return;
    }

    auto handler = std::make_unique<AppSingleInstanceMessageHandler>();
    connect(handler.get(), &AppSingleInstanceMessageHandler::newAppInstanceStarting, this,
            &SingleAppHandler::newAppInstanceReceived);
    connect(handler.get(), &AppSingleInstanceMessageHandler::closeRunningApp, this,
            &SingleAppHandler::closeRunningAppReceived);
    connect(handler.get(), &AppSingleInstanceMessageHandler::cancelRefresh, this,
            &SingleAppHandler::cancelRefreshReceived);
    m_listener = std::make_unique<QLocalServerNotificationsListener>(serviceName.toUtf8().toStdString(),
                                                                     std::move(handler));
    // Whoever holds the lock owns the socket: a file left there by a crashed instance would
    // otherwise keep every later instance from listening.
    const std::string socketPath = m_listener->getSocketPath();
    if (!socketPath.empty())
        QFile::remove(QString::fromStdString(socketPath));
    m_listener->start();
}

SingleAppHandler::~SingleAppHandler()
{
    m_listener.reset();
    m_lockFile.unlock();
}

bool SingleAppHandler::isRunning() const
{
    return !m_lockFile.isLocked();
}

bool SingleAppHandler::sendCancelRefresh()
{
    LOG(INFO) << "Sending cancel refresh message";
    return sendMessage(SingleAppMessages::cancelRefreshMessage());
}

bool SingleAppHandler::sendCloseRunningApp()
{
    LOG(INFO) << "Sending close running app message";
    return sendMessage(SingleAppMessages::closeRunningAppMessage());
}

bool SingleAppHandler::sendNewAppInstance()
{
    LOG(INFO) << "Sending new app instance message";
    return sendMessage(SingleAppMessages::newInstanceMessage());
}

bool SingleAppHandler::sendMessage(const QString &message)
{
    ToolsActionNotificationsClient client(m_serviceName.toUtf8().toStdString());
    if (!client.openConnection()) {
        LOG(ERROR) << "Unable to connect to running app";
        return false;
    }
    const bool sent = client.sendMessage(message.toUtf8().toStdString());
    client.closeConnection();
    if (!sent) {
        LOG(ERROR) << "Error sending message to running app";
        return false;
    }
    return true;
}
