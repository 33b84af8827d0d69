#pragma once

#include "components/updateCheckController/UpdateCheckStatusInfo.h"
#include "components/updateCheckController/UpdatePackageInfo.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class BrandingInterface;
class ClientConfig;
class HttpRequestManager;
class QTimer;
class UpdateChecker;
class UpdatePackageDownloadManager;

// Asks the server every four hours for a newer version and brings its package into the spool
// folder; announces a complete package and installs nothing itself.
class UpdateCheckController : public QObject
{
    Q_OBJECT

public:
    enum State { Idle = 0, CheckRunning = 1, DownloadRunning = 2 };

    UpdateCheckController(ClientConfig &config, const BrandingInterface *brand, QObject *parent = nullptr);
    ~UpdateCheckController() override;

    // Starts the periodic checks unless they run; whether it started them now.
    bool start();
    void stop();
    // One check now, unless a check or a download runs.
    void performCheck();

    int state() const { return m_state; }
    bool isStarted() const { return m_started; }

public slots:
    void handleUpdateCheckCompleted(const UpdateCheckStatusInfo &info);
    void handleUpdatePackageDownloadCompleted(bool success);

signals:
    void updatePackageAvailable(const UpdatePackageInfo &info);

private:
    void checkActionOnUpdate(const UpdateCheckReceipt &receipt);
    bool upgradeAvailable() const;

    const int m_checkInterval = 14400000;
    ClientConfig &m_config;
    std::string m_checkUrl;
    std::unique_ptr<HttpRequestManager> m_requestManager;
    std::unique_ptr<UpdateChecker> m_checker;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<UpdatePackageDownloadManager> m_downloadManager;
    int m_state = Idle;
    std::string m_receivedVersion;
    std::string m_currentVersion;
    // The brand's key that update packages must be signed with.
    QString m_publicKey;
    bool m_started = false;
    bool m_stopped = false;
};
