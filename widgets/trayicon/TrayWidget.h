#pragma once

#include "common/event/HistoryEvent.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QFrame>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class BrandingInterface;
class ClickableLabel;
class ClientConfig;
class HistoryWidget;
class NotSyncedItemsDialog;
class QAction;
class QLabel;
class QMenu;
class QMovie;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;
class TransferingItems;

// The pop-up panel below the tray icon: brand, buttons, the recent items and the items in
// transfer (or the indexing page of a first sync), the quota line and the refresh control.
class TrayWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int maxKeptRows = 60;
    static constexpr int maxShownRows = 30;

    TrayWidget(const BrandingInterface *brand, ClientConfig &config, QWidget *parent = nullptr);
    ~TrayWidget() override;

    void showAt(const QPoint &cursor, const QRect &iconGeometry);
    // Where showAt puts a panel of that size: the rule, apart from the screen it asks for.
    static QPoint placement(const QPoint &cursor, const QRect &iconGeometry, const QRect &available,
                            const QRect &screen, const QSize &panel);
    void setOpenDriveEnabled(bool enabled);
    void setGoToWebsiteEnabled(bool enabled);
    void setStartRefreshEnabled(bool enabled);
    void setSyncEnabled(bool syncOn, bool enabled);
    void setLastUpdateText(const QString &text);
    void setDashboardStatus(const QString &text);
    void setRefreshRunning(bool running);
    void setQuota(const QString &text, bool available, uint32_t ownShare, uint32_t usedShare, bool hideBar);
    void addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events);
    void removeHistoryEntry(const Corvane::HistoryEvent &event);
    void removeHistoryEntry(const std::string &guid);
    void clearHistory();
    void addTransferingItems(const TransferingItems &items);
    void clearTransferingItems();
    void setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider> provider);
    void showFirstSyncStatus();
    void updateReconcileProgress(int64_t number, int64_t total);
    void updateGettingUpdatesProgress(int64_t number, int64_t total);
    void checkThumbnails();
    void updateRecentWidget();
    // The last refresh's unsynced items: a link above the list opens them, hidden when none.
    void setNotSyncedItems(const std::vector<NotSyncedItem> &items);
    // The window listing them, over the panel, which closes.
    void showNotSyncedItems();
    // Opened by the link; null until then.
    NotSyncedItemsDialog *notSyncedDialog() const { return m_notSyncedDialog; }

    // The rows by guid, for the tray icon and tests.
    HistoryWidget *historyRow(const std::string &guid) const;
    HistoryWidget *transferRow(const std::string &key) const;
    int recentRowCount() const;
    int transferRowCount() const;
    // The recent rows from the top (newest) down.
    std::vector<HistoryWidget *> recentRows() const;

signals:
    void showAboutDialog();
    void openDrive();
    void goToWebsite();
    void disableSync();
    void enableSync();
    void showSettings();
    void quit();
    void showGetLink();
    void startRefresh();
    void cancelRefresh();
    void showGetLinkDialog(const QString &path);
    void showContacts();
    void updateHistoryLastModLabel();
    void updateHistoryThumbnails();

private:
    void buildForm();
    void createActions();
    void createSettingsMenu();
    void translateUI();
    void connectRow(HistoryWidget *row);
    void checkRecentListSize();
    static void clearLayout(QVBoxLayout *layout);

    const BrandingInterface *m_brand;
    QAction *m_disableSyncAction = nullptr;
    QAction *m_enableSyncAction = nullptr;
    QAction *m_preferencesAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_quitAction = nullptr;
    QMovie *m_activityMovie = nullptr;
    std::map<std::string, HistoryWidget *> m_historyRows;
    std::map<std::string, HistoryWidget *> m_transferRows;
    bool m_hideQuotaBar = true;
    std::unique_ptr<ToolsOptionsProvider> m_toolsOptionsProvider;
    ClientConfig &m_config;

    QFrame *m_trayWidgetFrame = nullptr;
    QLabel *m_appIconLabel = nullptr;
    QLabel *m_appNameLabel = nullptr;
    QPushButton *m_driveButton = nullptr;
    QPushButton *m_contactsButton = nullptr;
    QPushButton *m_websiteButton = nullptr;
    QPushButton *m_settingsButton = nullptr;
    QLabel *m_recentFilesLabel = nullptr;
    QLabel *m_lastUpdateLabel = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;
    QWidget *m_emptyRecentPage = nullptr;
    QLabel *m_noRecentLabel = nullptr;
    QWidget *m_recentPage = nullptr;
    QVBoxLayout *m_transferItemsLayout = nullptr;
    QVBoxLayout *m_recentItemsLayout = nullptr;
    QWidget *m_firstSyncPage = nullptr;
    QLabel *m_indexingLabel = nullptr;
    QLabel *m_indexingProgressLabel = nullptr;
    QProgressBar *m_indexingProgressBar = nullptr;
    QLabel *m_quotaLabel = nullptr;
    QProgressBar *m_quotaBar = nullptr;
    QPushButton *m_refreshButton = nullptr;
    QLabel *m_startRefreshLabel = nullptr;
    ClickableLabel *m_cancelLabel = nullptr;
    QWidget *m_notSyncedWidget = nullptr;
    QPushButton *m_notSyncedButton = nullptr;
    std::vector<NotSyncedItem> m_notSyncedItems;
    NotSyncedItemsDialog *m_notSyncedDialog = nullptr;
};
