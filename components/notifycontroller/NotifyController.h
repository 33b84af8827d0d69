#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class BrandingInterface;
class ClientConfig;
class ClientTrayIcon;

// Stand-in for the notify controller: it takes every call the application controller makes, logs
// it and keeps its name in calls(), and keeps the tray icon's state in step. Tray texts, history,
// balloons and quota texts come with the real one, behind the same operations.
class NotifyController : public QObject
{
    Q_OBJECT

public:
    NotifyController(ClientTrayIcon *trayIcon, const BrandingInterface *brand, ClientConfig &config,
                     QObject *parent = nullptr);

    void setOnline();
    void setOffline();
    void setOnlineSyncDisabled();
    void setOfflineSyncDisabled();
    void setDriveUnavailable();
    void setProxyAuthError();
    void loggedOut();
    void setupUser();
    void stopUser();
    void setupHistoryStore();
    void closeHistoryStore();
    void notifyIfQuotaAboutToExceed();
    void processSyncStatus(int status);

    // The time of the last completed sync, for the last-update text. Never a whole re-read of the
    // configuration: that would drop values held only in memory.
    qint64 lastUpdateTime();

    // Every call in order, for tests and for the log.
    const QStringList &calls() const { return m_calls; }

public slots:
    void updateQuota();
    void syncStatusChanged(const QJsonObject &body);
    void syncSourceStatusChanged(const QJsonObject &body);
    void sourceChangesReceived(const QJsonObject &body);
    void sourceItemStatusChanged(const QJsonObject &body);
    void transportStatusChanged(const QJsonObject &body);
    void sourceItemExcluded(const QJsonObject &body);
    void historyEventReceivedMessage(const QString &message);
    // Request status, item name, link.
    void processGetLinkRequestResult(int status, const QString &itemName, const QString &linkUrl);
    void deleteFolderLinkSuccess(const QString &folderPath);
    void itemShared(const QString &path);

signals:
    void logoutRequest();

private:
    void record(const QString &call);

    ClientTrayIcon *m_trayIcon;
    ClientConfig &m_config;
    QStringList m_calls;
};
