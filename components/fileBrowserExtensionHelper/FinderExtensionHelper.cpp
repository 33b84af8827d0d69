/*
 * Builds argument lists for the pluginkit tool and runs them through PlatformToolTable to add the
 * Finder Sync extension or set its election state. Load, unload and install share one path: check
 * that the registry exists, log, run execPluginKitCommand, and log an error when it fails. The
 * extension id is fixed at construction and names the plugin in the election commands.
 */
#include "components/fileBrowserExtensionHelper/FinderExtensionHelper.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/PlatformToolTable.h"

#include <easylogging++.h>

#include <QStringList>

#include <atomic>

namespace {
// Without a registry there is nothing to register: said once, at info level, and every operation
// is false without running anything.
bool registryExists()
{
    if (PlatformToolTable::exists(PlatformToolTable::PluginKitTool))
        return true;
    static std::atomic<bool> said{false};
    // exchange returns the old value, so just the first caller logs, even when several threads get
    // here together.
    if (!said.exchange(true))
        LOG(INFO) << "No file-manager extension registry on this platform: the Finder Sync plugin is not registered";
    return false;
}
} // namespace

FinderExtensionHelper::FinderExtensionHelper(const BrandingInterface *brand)
    : m_brand(brand)
{
    // An organization "Org" with the application "App" gives "com.Org.App.FinderSync"; without a
    // brand the id stays empty.
    if (brand)
        m_extensionId = "com." + brand->getOrganizationName().toStdString() + "." + brand->getAppAsciiName().toStdString()
                        + ".FinderSync";
}

bool FinderExtensionHelper::loadPlugin()
{
    if (!registryExists())
        return false;
    LOG(INFO) << "setting " << m_extensionId << " Finder Sync plugin election state to " << "\"use\"";
    if (execPluginKitCommand({"-e", "use", "-i", m_extensionId}))
        return true;
    LOG(ERROR) << "set to 'use' election state for Finder Sync plugin " << m_extensionId << " failed";
    return false;
}

bool FinderExtensionHelper::unloadPlugin()
{
    if (!registryExists())
        return false;
    LOG(INFO) << "setting " << m_extensionId << " Finder Sync plugin election state to " << "\"ignore\"";
    if (execPluginKitCommand({"-e", "ignore", "-i", m_extensionId}))
        return true;
    LOG(ERROR) << "set to 'ignore' election state for Finder Sync plugin " << m_extensionId << " failed";
    return false;
}

bool FinderExtensionHelper::installPlugin()
{
    if (!registryExists())
        return false;
    LOG(INFO) << "Adding " << m_extensionId << " Finder Sync plugin to available extensions";
    // The brand is read again here, so the object behind the raw pointer must outlive this helper.
    const std::string appName = m_brand ? m_brand->getAppName().toStdString() : std::string();
    if (execPluginKitCommand({"-a", "/Applications/" + appName + ".app/Contents/PlugIns/FinderSync.appex"}))
        return true;
    LOG(ERROR) << "Add of " << m_extensionId << " Finder Sync plugin to available extensions failed";
    return false;
}

bool FinderExtensionHelper::reloadPlugin()
{
    // The result of unloading is not looked at: the return value tells just whether the load
    // worked.
    unloadPlugin();
    return loadPlugin();
}

bool FinderExtensionHelper::removePlugin()
{
    return false;
}

bool FinderExtensionHelper::execPluginKitCommand(const std::vector<std::string> &arguments)
{
    QStringList list;
    // Each argument stays one list entry, so an application path with spaces is not split here.
    for (const std::string &argument : arguments)
        list << QString::fromStdString(argument);
    const int code = PlatformToolTable::run(PlatformToolTable::PluginKitTool, list);
    if (code != 0) {
        LOG(ERROR) << "QProcess with args " << list.join(", ").toStdString() << " ended with code " << code;
        return false;
    }
    return true;
}
