#pragma once

#include "common/event/HistoryEvent.h"
#include "common/event/SyncStatusEvent.h"
#include "common/event/ExcludedItemInfo.h"
#include "common/orvium/OVRequestStatus.h"
#include "components/utils/DateTimeFormatterInterface.h"
#include "components/utils/TransferingItems.h"
#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BrandingInterface;
class ClientConfig;

namespace Corvane {
class HistoryStore;
}

// Turns the engine's progress and the application's state changes into what the user sees of
// the tray: state, status line, tool tip, items in transfer, recent items, balloons and the quota
// line. Talks to the tray only through TrayNotifyableInterface. Main thread only.
class NotifyController : public QObject
{
    Q_OBJECT

public:
    NotifyController(TrayNotifyableInterface *tray, const BrandingInterface *brand, ClientConfig *config,
                     std::unique_ptr<DateTimeFormatterInterface> dateTimeFormatter, QObject *parent = nullptr);
    ~NotifyController() override;

    void setupUser();
    void stopUser();
    void setupHistoryStore();
    void closeHistoryStore();
    void setOnline();
    void setOffline();
    void setProxyAuthError();
    void setOfflineSyncDisabled();
    void setOnlineSyncDisabled();
    void notifyIfQuotaAboutToExceed();
    // The time of the last completed refresh as the engine saved it; null before the first.
    QDateTime getLastUpdateDateTime();
    void updateGettingUpdatesStatus(int64_t items, int64_t size);
    void updateReconcileStatus(int64_t items, int64_t size);
    // The refresh running or about to start was asked for by the user: its failure is told in a
    // balloon even when the same failure was told before.
    void refreshAskedByUser();

signals:
    void itemTransferStarted(const QString &itemId);
    void itemTransferEnded(const Corvane::HistoryEvent &event);
    void syncEnded();
    void itemShared(const QString &path);
    void firstSyncEnded();
    void updateSyngTagForItem(const QString &path);
    void logoutRequest();
    void sourceSyncStarted(const std::vector<std::string> &sources);

public slots:
    void syncStatusChanged(const QJsonObject &body);
    void syncSourceStatusChanged(const QJsonObject &body);
    void sourceItemStatusChanged(const QJsonObject &body);
    void transportStatusChanged(const QJsonObject &body);
    void sourceItemExcluded(const QJsonObject &body);
    void sourceChangesReceived(const QJsonObject &body);
    void loggedOut();
    void updateQuota();
    void setDriveUnavailable();
    void setGracePeriod();
    void historyEventReceivedMessage(const QString &message);
    void historyEventReceived(const Corvane::HistoryEvent &event);
    void processSyncStatus(Corvane::SyncStatusEvent::Status status);
    void processGetLinkRequestResult(Corvane::OVRequestStatus status, const QString &itemPath, const QString &url);
    void notifyAddEmailSuccess(const QString &email);
    void notifyVerifyEmailSuccess(const QString &email);
    void deleteFolderLinkSuccess(const QString &itemPath);

private:
    QString fullToolTip(const QString &text) const;
    QString lastUpdateText();
    void updateStatusAndToolTipText(const QString &status, const QString &toolTip);
    void clearRefreshCollections();
    void genericErrorHandling(Corvane::SyncStatusEvent::Status status, bool logSuppression);
    void endSyncShowLastUpate(TrayNotifyableInterface::TrayState state);
    void endSyncShowText(TrayNotifyableInterface::TrayState state, const QString &text);
    void endSyncWithError(TrayNotifyableInterface::TrayState state, const QString &text, TrayMessageType type);
    // The balloon of a failure, unless it is the failure told last and nothing went well since and
    // the user did not ask for the refresh.
    void tellFailure(const QString &text, TrayMessageType type, bool askedByUser);
    // A null text: the last-update text.
    void endSync(TrayNotifyableInterface::TrayState state, const QString &text);
    QString offlineText() const;
    void updateStatusAndToolTipWithCurrentState(bool upload);
    void updateToolTipWithCurrentState(bool upload);
    QString appName() const;

    void addHistoryEvent(const Corvane::HistoryEvent &event);
    void removeHistoryEvent(const Corvane::HistoryEvent &event);
    void showEndSyncNotifications(const std::vector<std::string> &newItems);
    void noteNotSynced(const Corvane::HistoryEvent &event);
    std::vector<NotSyncedItem> notSyncedItems() const;
    // At the end of a refresh: the items left out that it told become the list, unless it told
    // none because it failed before it knew them, or told that the tray holds them already; a
    // balloon for those new to the list, which is kept for the next start.
    void settleNotSynced();
    // Whether the refresh ending leaves items standing left out.
    bool leavesItemsOut() const;
    void tellItemLeftOut(const QJsonObject &item);
    void loadItemsLeftOut();
    void saveItemsLeftOut() const;
    void showNotSyncedBalloon(const std::vector<Corvane::ExcludedItemInfo> &newItems);
    void showFoldersErrorNotification();
    void showNewItemsNotification(const std::vector<std::string> &names);
    void showItemNotification(const char *logPrefix, const char *text, const std::string &name, TrayMessageType type);
    // An empty copy name: an engine that does not tell it.
    void showItemConflictNotification(const std::string &name, const std::string &copyName);
    void showInvalidContentNotification(const std::string &name);
    void showMissingBinaryNotification(const std::string &name);
    void showVirusContentNotification(const std::string &name);

    TrayNotifyableInterface *m_tray;
    const BrandingInterface *m_brand;
    ClientConfig *m_config;
    std::unique_ptr<DateTimeFormatterInterface> m_dateTimeFormatter;
    bool m_showQuotaWarning = false;
    bool m_showGracePeriodPopup = false;
    TransferingItems m_transferingItems;
    // The items left out that the running refresh told, by id, and the end of the set it told.
    struct SetEnd
    {
        std::string digest;
        int64_t count = 0;
        bool unchanged = false; // the tray holds the set: no items were told
    };
    std::map<std::string, Corvane::ExcludedItemInfo> m_toldLeftOut;
    std::optional<SetEnd> m_toldSetEnd;
    std::vector<Corvane::HistoryEvent> m_folderErrors;
    std::vector<std::string> m_newItems;
    std::vector<std::string> m_conflicts;
    std::unique_ptr<Corvane::HistoryStore> m_historyStore;
    // The items the running refresh left unsynced, by guid; shown in the panel when it ends.
    std::map<std::string, NotSyncedItem> m_notSynced;
    // The list of items not synced: the items left out that the last refresh which told them
    // told, by id, and those the history of the last refreshes left unsynced.
    std::map<std::string, Corvane::ExcludedItemInfo> m_excludedShown;
    // The engine's digest of the set in the list (empty when it was not told whole), and the file
    // in the user's cache folder that keeps both.
    std::string m_shownDigest;
    std::string m_leftOutFile;
    // The list changed since the tray was last given it.
    bool m_notSyncedChanged = true;
    std::map<std::string, NotSyncedItem> m_historyShown;
    bool m_refreshRunning = false;
    bool m_refreshSucceeded = false;
    bool m_userAsked = false;
    // The failure whose balloon showed last ("type text"); empty after a success, a cancel or
    // another login.
    QString m_failureTold;
};

namespace NotifyControllerUtils {

std::unique_ptr<NotifyController> getNotifyController(TrayNotifyableInterface *tray, const BrandingInterface *brand,
                                                      ClientConfig *config, QObject *parent = nullptr);
// "1.5 KB of 1 GB used", "5120 TB used", or "Calculating space used" while no quota is known.
QString formatQuotaString(uint64_t used, int64_t quota, bool unlimited);

} // namespace NotifyControllerUtils

// The operation's name in log lines; "Undefined" for a conflict and any unknown value.
std::string historyOperationToString(Corvane::HistoryEvent::Operation operation);
