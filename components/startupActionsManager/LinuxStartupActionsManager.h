#pragma once

#include "components/startupActionsManager/StartupActionsManager.h"

#include <QString>

#include <cstdint>
#include <string>

// Start-up actions on Linux. The self-installation keeps the layout of the application's own disk
// image ("<root>/Volumes/<name>.localized/<name>.app") and of the installed bundle
// ("<root>/Applications/<name>.app"), below a root folder that is "/" except in tests. Start at
// login is the XDG autostart file; the image and extension tools are those of the tool table.
class LinuxStartupActionsManager : public StartupActionsManager
{
public:
    explicit LinuxStartupActionsManager(BrandingInterface *brand, const QString &rootPrefix = QString());

    bool performStartupActions(int argc, char **argv) override;
    bool completeStartupAction(ClientConfig &config) override;

    struct Options
    {
        bool noUpgradeCheck = false;
        std::string mountPoint;
        std::string downloadPath;
        std::string waitPid;
    };
    // "Nm:d:w:C" with the long forms; unknown options are skipped, argv is left as it is.
    static Options parseOptions(int argc, char **argv);
    static std::int64_t getReleaseNumber(const std::string &version);
    static bool getAppVersionFromPlistFile(const std::string &path, std::string &version);

    // Whether the clean-up may delete this path: only inside the update spool or an upgrade mount
    // point, never "/" or the home folder.
    bool isRemovableDownloadPath(const std::string &path) const;

private:
    bool cleanup(const std::string &mountPoint, const std::string &downloadPath);
    std::string getVolumeName() const;
    std::string appName() const;
    std::string rooted(const std::string &path) const;
    [[noreturn]] void installApp(const std::string &mountPoint, const std::string &downloadPath);
    bool initiateInstallProcedure(const std::string &mountPoint, const std::string &downloadPath);
    bool startAppAfterInstall();
    bool hasUserAdminPrivileges(const std::string &user, bool &error) const;

    QString m_rootPrefix;
};
