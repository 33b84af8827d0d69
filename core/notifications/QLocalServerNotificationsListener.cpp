#include "core/notifications/QLocalServerNotificationsListener.h"

#include "common/utils/FileSystemOS.h"
#include "core/notifications/DataHandlerThread.h"

#include <easylogging++.h>

#include <QFile>


QLocalServerNotificationsListener::QLocalServerNotificationsListener(const std::string &serviceName,
                                                                     std::unique_ptr<MessageHandler> handler)
    : QLocalServer(nullptr)
    , NotificationsListener(serviceName, std::move(handler))
{
}

QLocalServerNotificationsListener::~QLocalServerNotificationsListener()
{
    stop();
    // The reading threads are children: deleting a running thread would abort the process, and
    // a handler must not be deleted while a thread is inside it.
    const QList<DataHandlerThread *> threads = findChildren<DataHandlerThread *>(QString(), Qt::FindDirectChildrenOnly);
    for (DataHandlerThread *thread : threads)
        thread->quit();
    for (DataHandlerThread *thread : threads)
        thread->wait();
}

bool QLocalServerNotificationsListener::start()
{
    if (m_socketPath.empty()) {
        LOG(ERROR) << "Could not start server " << m_socketPath << " : " << "no usable socket path";
        return false;
    }
    // Listening with access options binds beside the path and renames over it, which would
    // silently take the place of whatever is there, even a listener that still runs.
    if (Corvane::FileSystemOS::readEntry(m_socketPath, false).presence() == Corvane::PathEntry::Presence::Present) {
        LOG(ERROR) << "Could not start server " << m_socketPath << " : " << "the path is in use";
        return false;
    }
    // Only the user may connect, on top of the private folder.
    setSocketOptions(QLocalServer::UserAccessOption);
    if (!listen(QString::fromStdString(m_socketPath))) {
        LOG(ERROR) << "Could not start server " << m_socketPath << " : " << errorString().toStdString();
        return false;
    }
    LOG(INFO) << "Start listening to " << m_socketPath;
    return true;
}

void QLocalServerNotificationsListener::stop()
{
    if (isListening())
        close();
    if (!m_socketPath.empty())
        QFile::remove(QString::fromStdString(m_socketPath));
}

void QLocalServerNotificationsListener::incomingConnection(quintptr socketDescriptor)
{
    auto *thread = new DataHandlerThread(qintptr(socketDescriptor), this);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &DataHandlerThread::dataReceived, this, &QLocalServerNotificationsListener::onDataReceived,
            Qt::DirectConnection);
    thread->start();
}

void QLocalServerNotificationsListener::onDataReceived(const QByteArray &data, DataHandlerThread *sender)
{
    if (data.isEmpty())
        return;
    const std::string reply = handleMessage(data.constData());
    if (!reply.empty() && sender)
        sender->sendResponse(reply);
}
