#pragma once

#include "components/updateCheckController/UpdatePackageInfo.h"

#include <QObject>

class BrandingInterface;
class ClientConfig;

// Stand-in for the update check: it keeps whether it runs and counts the checks asked for, but
// looks for no new version, so updatePackageAvailable is never emitted by it. The periodic check
// and the package download come with the real one behind these operations and this signal.
class UpdateCheckController : public QObject
{
    Q_OBJECT

public:
    UpdateCheckController(ClientConfig &config, const BrandingInterface *brand, QObject *parent = nullptr);

    // Starts the periodic check unless it runs; whether it started it now.
    bool start();
    void stop();
    void performCheck();

    bool isRunning() const { return m_running; }
    int checksRequested() const { return m_checks; }

signals:
    void updatePackageAvailable(const UpdatePackageInfo &info);

private:
    bool m_running = false;
    int m_checks = 0;
};
