#include "modules/singleAppHandler/SingleAppHandler.h"

#include "app/common/LocalSocketFolderLinux.h"
#include "core/notifications/QLocalServerNotificationsListener.h"
#include "modules/singleAppHandler/AppSingleInstanceMessageHandler.h"
#include "modules/singleAppHandler/SingleAppMessages.h"
#include "modules/singleAppHandler/ToolsActionNotificationsClient.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QSysInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

const int lockTimeoutMs = 100;
const int lockRetryIntervalMs = 100;

} // namespace

SingleAppHandler::SingleAppHandler(const QString &serviceName, const QString &lockFolder, QObject *parent)
    : SingleAppHandler(serviceName, lockFolder, TakeLock, parent)
{
}

SingleAppHandler::SingleAppHandler(const QString &serviceName, const QString &lockFolder, LockMode mode,
                                   QObject *parent)
    : QObject(parent)
    , m_serviceName(serviceName)
    , m_lockPath(lockFolder + "/" + serviceName + ".lock")
    , m_lockFile(m_lockPath)
{
    if (mode == ProbeLock) {
        m_probeOnly = true;
        m_heldElsewhere = isLockHeld();
        return;
    }
    // Never stale by age; a lock left by a process that is gone is still taken over.
    m_lockFile.setStaleLockTime(0);
    // Without its folder the lock could never be taken, and every start would look like a second one.
    QDir().mkpath(lockFolder);
    // Watched before the first try, so that no request sent after it goes by unseen.
    if (mode == TakeLockWhenFree)
        watchCancelRequests();
    if (tryToLock(lockTimeoutMs)) {
        // Listening from the start: every request for this instance comes by its socket.
        m_cancelWatcher.reset();
        return;
    }
    if (mode == TakeLockWhenFree) {
        m_retryTimer.setInterval(lockRetryIntervalMs);
        connect(&m_retryTimer, &QTimer::timeout, this, [this] {
            if (tryToLock(0)) {
                LOG(INFO) << "Lock of " << m_serviceName.toStdString() << " taken over";
                m_retryTimer.stop();
            } else if (m_lockFile.error() != QLockFile::LockFailedError) {
                // Nobody holds it, and it cannot be made: waiting would change nothing.
                m_retryTimer.stop();
            }
        });
        m_retryTimer.start();
    }
}

bool SingleAppHandler::tryToLock(int timeoutMs)
{
    if (!m_lockFile.tryLock(timeoutMs)) {
        if (m_lockFile.error() != QLockFile::LockFailedError)
            LOG(ERROR) << "Cannot create the lock file of " << m_serviceName.toStdString();
        return false;
    }
    // It names the process and the machine: for the user alone, like all beside it.
    QFile::setPermissions(m_lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    startListening();
    return true;
}

void SingleAppHandler::startListening()
{
    auto handler = std::make_unique<AppSingleInstanceMessageHandler>();
    connect(handler.get(), &AppSingleInstanceMessageHandler::newAppInstanceStarting, this,
            &SingleAppHandler::newAppInstanceReceived);
    connect(handler.get(), &AppSingleInstanceMessageHandler::closeRunningApp, this,
            &SingleAppHandler::closeRunningAppReceived);
    connect(handler.get(), &AppSingleInstanceMessageHandler::cancelRefresh, this,
            &SingleAppHandler::cancelRefreshReceived);
    m_listener = std::make_unique<QLocalServerNotificationsListener>(m_serviceName.toUtf8().toStdString(),
                                                                     std::move(handler));
    // Whoever holds the lock owns the socket: a file left there by a crashed instance would
    // otherwise keep every later instance from listening.
    const std::string socketPath = m_listener->getSocketPath();
    if (!socketPath.empty())
        QFile::remove(QString::fromStdString(socketPath));
    m_listener->start();
}

QString SingleAppHandler::cancelStampPath() const
{
    // A plain file beside the socket, in the user's private folder; the socket's length limit is
    // not its own.
    const std::string folder = LocalSocketFolderLinux::getFolder();
    return folder.empty() ? QString() : QString::fromStdString(folder) + m_serviceName + ".cancel";
}

void SingleAppHandler::watchCancelRequests()
{
    const QString path = cancelStampPath();
    if (path.isEmpty())
        return;
    // Only a change of an existing file is seen: it is made here if nobody has made it yet,
    // and never removed.
    QFile stamp(path);
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Append)) {
        LOG(ERROR) << "Cannot watch for cancel requests: " << stamp.errorString().toStdString();
        return;
    }
    stamp.close();
    m_cancelWatcher = std::make_unique<QFileSystemWatcher>();
    if (!m_cancelWatcher->addPath(path)) {
        LOG(ERROR) << "Cannot watch for cancel requests";
        m_cancelWatcher.reset();
        return;
    }
    // Kept once the lock is taken later: a request told between the holder's going and this
    // instance's listening still arrives, at the price of some arriving twice.
    connect(m_cancelWatcher.get(), &QFileSystemWatcher::fileChanged, this, &SingleAppHandler::cancelRefreshReceived);
}

void SingleAppHandler::tellCancelToWaitingInstances()
{
    const QString path = cancelStampPath();
    if (path.isEmpty())
        return;
    // What it holds does not matter, only that it changed.
    QFile stamp(path);
    if (!stamp.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || stamp.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n') <= 0)
        LOG(ERROR) << "Cannot tell waiting instances to cancel: " << stamp.errorString().toStdString();
}

bool SingleAppHandler::isLockHeld() const
{
    const int descriptor = ::open(QFile::encodeName(m_lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // The holder keeps a lock on the file's descriptor for as long as it holds the lock file; a
    // file nobody locks was left by a process that is gone. A shared lock taken here for a
    // moment tells the two apart without creating anything.
    const int result = ::flock(descriptor, LOCK_SH | LOCK_NB);
    const int error = errno;
    if (result == 0)
        ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    if (result == 0)
        return false;
    if (error == EWOULDBLOCK)
        return true;
    // A file system without such locks: the process the file names tells.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lockFile.getLockInfo(&pid, &host, &application) || pid <= 0)
        return false;
    if (!host.isEmpty() && host != QSysInfo::machineHostName())
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

SingleAppHandler::~SingleAppHandler()
{
    m_listener.reset();
    m_lockFile.unlock();
}

bool SingleAppHandler::isRunning() const
{
    return m_probeOnly ? m_heldElsewhere : !m_lockFile.isLocked();
}

bool SingleAppHandler::sendCancelRefresh()
{
    LOG(INFO) << "Sending cancel refresh message";
    tellCancelToWaitingInstances();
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
