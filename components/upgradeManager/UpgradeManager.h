#pragma once

#include <memory>
#include <string>

class BrandingInterface;

// Installs a downloaded new version and finishes an installation after the restart.
class UpgradeManager
{
public:
    virtual ~UpgradeManager() = default;

    // Cleans up after an upgrade that restarted the application; false when there was none to
    // finish.
    virtual bool checkForPostUpgradeActions() = 0;
    // Opens the package's installer; true when the caller is to quit for it.
    virtual bool performUpgradeActions(const std::string &packagePath) = 0;
};

class UpgradeManagerFactory
{
public:
    static std::unique_ptr<UpgradeManager> createUpgradeManager(const BrandingInterface *brand);
};
