#pragma once

#include "components/upgradeManager/UpgradeManager.h"

// Stand-in for the installer of new versions: nothing is ever installed, so every upgrade fails
// and the user is sent to the download page. Package installation comes with the self-upgrade.
class LinuxUpgradeManager : public UpgradeManager
{
public:
    bool checkForPostUpgradeActions() override;
    bool performUpgradeActions(const std::string &packagePath) override;
};
