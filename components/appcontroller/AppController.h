#pragma once

#include <QObject>

#include <memory>

class BrandingInterface;
class ClientConfig;
class QSystemTrayIcon;
class StartupActionsManager;

// Owns the tray application's services for the whole run. For now it reads the configuration and
// shows the tray icon; the states, the refresh handling and the windows come with it later.
class AppController : public QObject
{
    Q_OBJECT

public:
    // Installs the handler that routes Qt's messages into the log.
    AppController(BrandingInterface *brand, std::unique_ptr<StartupActionsManager> startupActions,
                  QObject *parent = nullptr);
    ~AppController() override;

    // False, with nothing built, when the client configuration cannot be read.
    bool init();

public slots:
    void handleQuit();
    // Another instance was started.
    void activateAppUI();

private:
    BrandingInterface *m_brand;
    std::unique_ptr<StartupActionsManager> m_startupActions;
    ClientConfig *m_config = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
};
