/*
 * Turns the names a brand supplies into folder paths, inter-process service names and an
 * authentication type. The folder functions build on one another: the logs folder hangs below the
 * configuration folder, and the socket folder is chosen with the configuration folder as one
 * candidate and the longest service name as a size limit. Asking for the configuration, logs or
 * socket folder also touches the disk, while the remaining getters work on text. Besides the
 * constant name templates no state is kept, so the calls may come in any order.
 */
#include "app/common/AppConfig.h"

#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/AuthTypeUtils.h"
#include "common/utils/FileSystem.h"

#include <easylogging++.h>

#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

const QString &syncTagServiceTemplate()
{
    static const QString value = QStringLiteral("Q2X7KM4T9R.{APPASCIINAME}.FinderSync.SyncTag");
    return value;
}

const QString &toolsActionServiceTemplate()
{
    static const QString value = QStringLiteral("Q2X7KM4T9R.{APPASCIINAME}.FinderSync.ToolsService");
    return value;
}

const QString &contactServiceTemplate()
{
    static const QString value;
    return value;
}

QString homeFolder()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    return locations.isEmpty() ? QString() : locations.first();
}

// One pass over the template: a name that itself holds the token is not replaced again.
std::string fromTemplate(const QString &nameTemplate, const BrandingInterface &brand)
{
    // replace() edits in place, so the shared static template is copied first. With the ASCII name
    // "App" the sync-tag template gives "Q2X7KM4T9R.App.FinderSync.SyncTag".
    QString name = nameTemplate;
    name.replace(QStringLiteral("{APPASCIINAME}"), brand.getAppAsciiName(), Qt::CaseSensitive);
    return name.toUtf8().toStdString();
}

// A failure to create is not reported: the caller gets the path all the same. What the system
// keeps about the user is for the user alone.
std::string createdFolder(const QString &folder)
{
    const std::string path = folder.toUtf8().toStdString();
    Corvane::FileSystem::createPrivateFolder(path);
    return path;
}

} // namespace

std::string AppConfig::getConfigFolder(const BrandingInterface *brand)
{
    if (!brand)
        return {};
    const std::string folder =
        createdFolder(homeFolder() + "/.config/" + brand->getOrganizationName() + "/" + brand->getAppName() + "/");
    // Made by an older version, it may be open to others; closing it keeps out whatever lies
    // below, without going through it.
    Corvane::FileSystem::makeFolderPrivate(folder);
    return folder;
}

std::string AppConfig::getLogsFolder(const BrandingInterface *brand)
{
    // This call also creates the parent of the logs folder. A null brand comes back as an empty
    // string, and the test below keeps "logs/" from being created as a relative path.
    const std::string configFolder = getConfigFolder(brand);
    if (configFolder.empty())
        return {};
    // No separator is added, because the configuration folder already ends with "/".
    return createdFolder(QString::fromStdString(configFolder) + "logs/");
}

// Unlike the two folder getters above, this one needs a non-null brand.
std::string AppConfig::getAppContext(const BrandingInterface *brand)
{
    return (brand->getOrganizationName() + "/" + brand->getAppName()).toUtf8().toStdString();
}

// Composes the path only; the folder is not created here.
std::string AppConfig::getDefaultRootFolderPath(const BrandingInterface &brand)
{
    return (QDir::homePath() + "/" + brand.getAppName()).toUtf8().toStdString();
}

std::string AppConfig::getAuthType(const BrandingInterface *brand)
{
    const std::string name = brand->getAuthType().toUtf8().toStdString();
    if (AuthTypeUtils::isValidAuthType(name))
        return name;
    // A wrong value in the brand is logged and replaced, so the caller gets a usable type name
    // instead of an error.
    LOG(ERROR) << "Invalid auth type" << name << "; default is used";
    return AuthTypeUtils::getDefaultAuthTypeName();
}

std::string AppConfig::getSingleApplicationServiceName(const BrandingInterface &brand)
{
    return (brand.getOrganizationName() + "-" + brand.getAppAsciiName() + "-SingleApplication").toUtf8().toStdString();
}

std::string AppConfig::getSyncNotificationServiceName(const BrandingInterface &brand)
{
    return (brand.getAppAsciiName() + "Sync").toUtf8().toStdString();
}

std::string AppConfig::getSyncTagServiceName(const BrandingInterface &brand)
{
    return fromTemplate(syncTagServiceTemplate(), brand);
}

std::string AppConfig::getToolsActionServiceName(const BrandingInterface &brand)
{
    return fromTemplate(toolsActionServiceTemplate(), brand);
}

std::string AppConfig::getContactNotificationServiceName(const BrandingInterface &brand)
{
    return fromTemplate(contactServiceTemplate(), brand);
}

std::string AppConfig::getSyncTagNotificationServiceName(const BrandingInterface &brand)
{
    return (brand.getAppAsciiName() + ".FinderSyncNotification").toUtf8().toStdString();
}

std::string AppConfig::getLocalSocketFolder(const BrandingInterface &brand)
{
    const std::string name = (brand.getOrganizationName() + "-" + brand.getAppAsciiName()).toUtf8().toStdString();
    // The folder must leave room for the longest of the names the programs listen on.
    std::size_t longest = 0;
    // Sizes are UTF-8 bytes, as the kernel counts them. "-sync" is added by hand because the
    // engine's name is longer than the tray's. With organisation "Org" and ASCII name "App" that
    // name takes 30 bytes, but the tools service takes 38 and wins. A new service name belongs in
    // this list too, or its path may outgrow the chosen folder.
    for (const std::string &service :
         {getSingleApplicationServiceName(brand) + "-sync", getSyncNotificationServiceName(brand),
          getSyncTagServiceName(brand), getToolsActionServiceName(brand), getContactNotificationServiceName(brand),
          getSyncTagNotificationServiceName(brand)})
        longest = std::max(longest, service.size());
    return LocalSocketFolderLinux::choosePrivateFolder(name, getConfigFolder(&brand), longest);
}
