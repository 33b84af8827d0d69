#pragma once

#include "components/utils/TransferingItems.h"
#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include <optional>

class BrandingInterface;
class ClientConfig;
class TrayWidget;

// The application's icon in the system tray: one brand icon per state, balloons, the tool tip,
// and the pop-up panel on a click, whose requests it passes on as its own signals. Recent items
// and transfers reach the panel at most a few times a second, however fast the engine reports.
class ClientTrayIcon : public QSystemTrayIcon, public TrayNotifyableInterface
{
    Q_OBJECT

public:
    // The shortest time between two updates of the panel's lists.
    static constexpr int panelUpdateIntervalMs = 250;

    ClientTrayIcon(const BrandingInterface *brand, ClientConfig &config, QObject *parent = nullptr);
    ~ClientTrayIcon() override;

    void showStatusMessage(const QString &text, TrayMessageType type) override;
    void showNotSyncedMessage(const QString &text) override;
    void setToolTipText(const QString &text) override;
    void setSyncStatusText(const QString &text) override;
    void setQuotaStatusText(const QString &text, uint32_t ownShare, uint32_t usedShare, bool unlimited) override;
    TrayState getState() const override { return m_state; }
    void setState(const TrayState &state) override;
    void startSync() override;
    void startFirstSync() override;
    void firstSyncCompleted() override;
    void startPropagate() override;
    void updateReconcileProgress(int64_t number, int64_t total) override;
    void updateGettingUpdatesProgress(int64_t number, int64_t total) override;
    void stopSync(TrayState state) override;
    void addHistoryEntry(const Corvane::HistoryEvent &event) override;
    void addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events) override;
    void clearHistory() override;
    void removeHistoryEntry(const Corvane::HistoryEvent &event) override;
    void setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider> provider) override;
    void addTransferingItems(const TransferingItems &items) override;
    void clearTransferingItems() override;
    void setNotSyncedItems(const std::vector<NotSyncedItem> &items) override;

    TrayWidget *panel() const { return m_trayWidget; }
    // Hands what waits for the panel's next update to it now.
    void flushPanelUpdates();
    int panelUpdates() const { return m_panelUpdates; }

signals:
    void showAboutDialog();
    void showSettings();
    void startRefreshAction();
    void cancelRefreshAction();
    void quitAction();
    void openVirtualDrive();
    void disableSyncAction();
    void enableSyncAction();
    void showGetLinkDialog(const QString &path);
    void updateQuotaRequest();
    void showGetLink();

public slots:
    void openDrive();
    void goToWebsite();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void showContacts();

private:
    void createIconMap();
    void setupTrayWidget();
    void onMessageClicked();
    void schedulePanelUpdate();

    const BrandingInterface *m_brand;
    TrayState m_state = Online;
    QHash<int, QIcon> m_iconMap;
    TrayWidget *m_trayWidget = nullptr;
    ClientConfig &m_config;

    std::vector<Corvane::HistoryEvent> m_pendingHistory;
    std::optional<TransferingItems> m_pendingTransfers;
    QTimer m_panelUpdateTimer;
    QElapsedTimer m_lastPanelUpdate;
    int m_panelUpdates = 0;
    // A click on a balloon, until the event loop shows that no click on the icon came with it.
    bool m_balloonClickPending = false;
    // The balloon showing last is about items not synced: a click on it opens their list.
    bool m_balloonOpensNotSynced = false;
};
