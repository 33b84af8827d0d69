#include "components/upgradeManager/LinuxUpgradeManager.h"

#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

bool LinuxUpgradeManager::checkForPostUpgradeActions()
{
    // Nothing is installed by this build, so nothing is ever left to finish.
    return false;
}

bool LinuxUpgradeManager::performUpgradeActions(const std::string &packagePath)
{
    LOG(ERROR) << "performUpgradeActions" << ": there is no package installer yet for "
               << Obfuscator::filePath(packagePath);
    return false;
}

std::unique_ptr<UpgradeManager> UpgradeManagerFactory::createUpgradeManager(const BrandingInterface *)
{
    return std::make_unique<LinuxUpgradeManager>();
}
