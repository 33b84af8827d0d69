#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// Tells the file-manager extension that the badge of a path may have changed: the broadcast
// {"name":"FinderSyncNotification","ItemPath":"<path>"} followed by a NUL to every client
// connected to the "<ascii name>.FinderSyncNotification" endpoint.
class SyncTagUpdateNotificationHandler
{
public:
    // Always true: nobody listening is no failure.
    bool updateSyncTagForItem(const std::string &path) const;
};

// The endpoint behind those broadcasts; one per process, made by the sync-tag service.
class SyncTagNotificationBroadcasterLinux : public QObject
{
    Q_OBJECT

public:
    // Clients connected at once; more are closed as they come.
    static constexpr int kMaxClients = 32;

    explicit SyncTagNotificationBroadcasterLinux(const std::string &serviceName, QObject *parent = nullptr);
    ~SyncTagNotificationBroadcasterLinux() override;

    bool start();
    void stop();
    void broadcast(const std::string &path);
    int clientCount() const;

    // The broadcaster the handlers post to; null when none runs.
    static SyncTagNotificationBroadcasterLinux *current();

private:
    std::string m_serviceName;
    std::unique_ptr<QLocalServer> m_server;
    std::vector<QLocalSocket *> m_clients;
};
