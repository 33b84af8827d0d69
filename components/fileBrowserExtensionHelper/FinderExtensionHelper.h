#pragma once

#include <string>
#include <vector>

class BrandingInterface;

// Registers the file-manager extension with the system's plug-in registry (the tool table's
// "pluginkit"); every operation is true when the tool exited with 0, false without a run where
// the platform has no such registry.
class FinderExtensionHelper
{
public:
    explicit FinderExtensionHelper(const BrandingInterface *brand);

    bool loadPlugin();
    bool unloadPlugin();
    bool installPlugin();
    bool reloadPlugin();
    bool removePlugin();

    const std::string &extensionId() const { return m_extensionId; }

private:
    bool execPluginKitCommand(const std::vector<std::string> &arguments);

    std::string m_extensionId;
    const BrandingInterface *m_brand;
};
