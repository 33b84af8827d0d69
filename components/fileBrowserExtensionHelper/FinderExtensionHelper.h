#pragma once

#include <string>
#include <vector>

class BrandingInterface;

// Registers the file-manager extension with the system's plug-in registry tool ("pluginkit" of
// the tool table). Where the tool does not exist every call fails and says so in the log.
class FinderExtensionHelper
{
public:
    explicit FinderExtensionHelper(const BrandingInterface *brand);

    bool loadPlugin();
    bool unloadPlugin();
    bool installPlugin();
    // The result of loadPlugin, whatever unloadPlugin gave.
    bool reloadPlugin();
    // Runs nothing: always false.
    bool removePlugin();
    bool execPluginKitCommand(const std::vector<std::string> &arguments);

    const std::string &extensionId() const { return m_extensionId; }

private:
    std::string m_extensionId;
    const BrandingInterface *m_brand;
};
