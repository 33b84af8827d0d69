#include "components/notifycontroller/NotifyController.h"

#include "common/client/ClientConfig.h"
#include "widgets/trayicon/ClientTrayIcon.h"

#include <easylogging++.h>

NotifyController::NotifyController(ClientTrayIcon *trayIcon, const BrandingInterface *, ClientConfig &config,
                                   QObject *parent)
    : QObject(parent)
    , m_trayIcon(trayIcon)
    , m_config(config)
{
}

void NotifyController::record(const QString &call)
{
    m_calls << call;
}

void NotifyController::setOnline()
{
    record("setOnline");
    m_trayIcon->setState(ClientTrayIcon::Online);
}

void NotifyController::setOffline()
{
    record("setOffline");
    m_trayIcon->setState(ClientTrayIcon::Offline);
}

void NotifyController::setOnlineSyncDisabled()
{
    record("setOnlineSyncDisabled");
    m_trayIcon->setState(ClientTrayIcon::OnlineSyncDisabled);
}

void NotifyController::setOfflineSyncDisabled()
{
    record("setOfflineSyncDisabled");
    m_trayIcon->setState(ClientTrayIcon::OfflineSyncDisabled);
}

void NotifyController::setDriveUnavailable()
{
    record("setDriveUnavailable");
    m_trayIcon->setState(ClientTrayIcon::DriveUnavailable);
}

void NotifyController::setProxyAuthError()
{
    record("setProxyAuthError");
    m_trayIcon->setState(ClientTrayIcon::Warning);
}

void NotifyController::loggedOut()
{
    record("loggedOut");
    m_trayIcon->setState(ClientTrayIcon::LoggedOut);
}

void NotifyController::setupUser() { record("setupUser"); }
void NotifyController::stopUser() { record("stopUser"); }
void NotifyController::setupHistoryStore() { record("setupHistoryStore"); }
void NotifyController::closeHistoryStore() { record("closeHistoryStore"); }
void NotifyController::notifyIfQuotaAboutToExceed() { record("notifyIfQuotaAboutToExceed"); }
void NotifyController::processSyncStatus(int status) { record(QString("processSyncStatus %1").arg(status)); }
void NotifyController::updateQuota() { record("updateQuota"); }

qint64 NotifyController::lastUpdateTime()
{
    return m_config.getLastSyncTime();
}

void NotifyController::syncStatusChanged(const QJsonObject &) {}
void NotifyController::syncSourceStatusChanged(const QJsonObject &) {}
void NotifyController::sourceChangesReceived(const QJsonObject &) {}
void NotifyController::sourceItemStatusChanged(const QJsonObject &) {}
void NotifyController::transportStatusChanged(const QJsonObject &) {}
void NotifyController::sourceItemExcluded(const QJsonObject &) {}
void NotifyController::historyEventReceivedMessage(const QString &) {}

void NotifyController::processGetLinkRequestResult(int status, const QString &, const QString &)
{
    record(QString("processGetLinkRequestResult %1").arg(status));
}

void NotifyController::deleteFolderLinkSuccess(const QString &) { record("deleteFolderLinkSuccess"); }
void NotifyController::itemShared(const QString &) { record("itemShared"); }
