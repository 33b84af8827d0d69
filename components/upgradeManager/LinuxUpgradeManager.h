#pragma once

#include "components/upgradeManager/UpgradeInfoCacheHandler.h"
#include "components/upgradeManager/UpgradeManager.h"

#include <QString>

// Hands a downloaded package to the installer: attaches it at a private mount point, records the
// mount point, and opens "<application name>.pkg" at its top; the next start detaches it. The
// tools are those of the tool table.
class LinuxUpgradeManager : public UpgradeManager
{
public:
    explicit LinuxUpgradeManager(const BrandingInterface *brand);

    bool checkForPostUpgradeActions() override;
    bool performUpgradeActions(const std::string &packagePath) override;

private:
    bool unArchiveUpgradePackage(const QString &imagePath, QString &mountPoint);
    bool openUpgradePackage(const QString &mountPoint);
    bool unmountUpgradePackage(const QString &mountPoint);

    UpgradeInfoCacheHandler m_cacheHandler;
    const BrandingInterface *m_brand;
};
