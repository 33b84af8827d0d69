#include "components/updateCheckController/UpdateCheckController.h"

#include <easylogging++.h>

UpdateCheckController::UpdateCheckController(ClientConfig &, const BrandingInterface *, QObject *parent)
    : QObject(parent)
{
}

bool UpdateCheckController::start()
{
    if (m_running)
        return false;
    m_running = true;
    return true;
}

void UpdateCheckController::stop()
{
    LOG(INFO) << "Stopping upgrade checker...";
    m_running = false;
}

void UpdateCheckController::performCheck()
{
    ++m_checks;
    LOG(INFO) << "There is no update check yet: no new version looked for";
}
