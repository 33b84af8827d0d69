#pragma once

#include <QSystemTrayIcon>

class BrandingInterface;
class ClientConfig;

// Stand-in for the tray icon and its panel: a plain disc in the brand's colour with a menu of the
// actions the controller answers (refresh, cancel, disable and enable sync, quit) and the state
// shown in the tool tip. The panel, history and state icons come with the real one.
class ClientTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    // The values of the tray state.
    enum TrayState { LoggedOut, Online, Offline, Warning, Syncing, DriveUnavailable, OnlineSyncDisabled,
                     OfflineSyncDisabled, GracePeriod };

    ClientTrayIcon(const BrandingInterface *brand, ClientConfig &config, QObject *parent = nullptr);
    ~ClientTrayIcon() override;

    int getState() const { return m_state; }
    // Logs each change.
    void setState(int state);

signals:
    void startRefreshAction();
    void cancelRefreshAction();
    void disableSyncAction();
    void enableSyncAction();
    void quitAction();
    void showSettings();
    void showAboutDialog();
    void showGetLinkDialog(const QString &path);
    void showGetLink();
    void updateQuotaRequest();
    void openVirtualDrive();

private:
    const BrandingInterface *m_brand;
    int m_state = LoggedOut;
};
