#include "components/fileBrowserExtensionHelper/FinderExtensionHelper.h"

#include "app/common/BrandingInterface.h"
#include "components/utils/SystemToolTable.h"

#include <easylogging++.h>

#include <QProcess>
#include <QStringList>

FinderExtensionHelper::FinderExtensionHelper(const BrandingInterface *brand)
    : m_extensionId("com." + brand->getOrganizationName().toUtf8().toStdString() + "."
                    + brand->getAppAsciiName().toUtf8().toStdString() + ".FinderSync")
    , m_brand(brand)
{
}

bool FinderExtensionHelper::loadPlugin()
{
    LOG(INFO) << "setting " << m_extensionId << " Finder Sync plugin election state to " << "\"use\"";
    const bool done = execPluginKitCommand({"-e", "use", "-i", m_extensionId});
    if (!done)
        LOG(ERROR) << "set to 'use' election state for Finder Sync plugin " << m_extensionId << " failed";
    return done;
}

bool FinderExtensionHelper::unloadPlugin()
{
    LOG(INFO) << "setting " << m_extensionId << " Finder Sync plugin election state to " << "\"ignore\"";
    const bool done = execPluginKitCommand({"-e", "ignore", "-i", m_extensionId});
    if (!done)
        LOG(ERROR) << "set to 'ignore' election state for Finder Sync plugin " << m_extensionId << " failed";
    return done;
}

bool FinderExtensionHelper::installPlugin()
{
    const std::string bundle =
        "/Applications/" + m_brand->getAppName().toUtf8().toStdString() + ".app/Contents/PlugIns/FinderSync.appex";
    LOG(INFO) << "Adding " << m_extensionId << " Finder Sync plugin to available extensions";
    const bool done = execPluginKitCommand({"-a", bundle});
    if (!done)
        LOG(ERROR) << "Add of " << m_extensionId << " Finder Sync plugin to available extensions failed";
    return done;
}

bool FinderExtensionHelper::reloadPlugin()
{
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
    for (const std::string &argument : arguments)
        list << QString::fromUtf8(argument.c_str());
    const QString tool = SystemToolTable::path("pluginkit");
    // -2: the tool cannot be started (as on Linux, where it does not exist); -1: it crashed.
    const int code = tool.isEmpty() ? -2 : QProcess::execute(tool, list);
    if (code != 0) {
        LOG(ERROR) << "QProcess with args " << list.join(", ").toStdString() << " ended with code " << code;
        return false;
    }
    return true;
}
