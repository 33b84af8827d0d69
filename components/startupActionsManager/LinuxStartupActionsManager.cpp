#include "components/startupActionsManager/LinuxStartupActionsManager.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/Utils.h"

bool LinuxStartupActionsManager::performStartupActions(int, char **)
{
    return m_brand && !m_brand->getAppName().isEmpty();
}

bool LinuxStartupActionsManager::completeStartupAction(ClientConfig &config)
{
    if (config.isFirstRun()) {
        Utils::setAutostart(AppConfig::getAppContext(m_brand), true);
        config.setAutostart(true);
    }
    return false;
}
