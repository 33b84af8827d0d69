/*
 * Makes the root folder with QDir, keeps its path in the configuration and needs no mounting. The
 * factory at the end hands out this manager whatever the brand; remove() works on the path held in
 * the configuration.
 */
#include "components/rootfolder/RootFolderManagerInterface.h"

#include "common/client/ClientConfig.h"

#include <QDir>
#include <QString>

namespace {

// The folder itself; no folder icon or side-bar entry yet.
class LinuxRootFolderManager : public RootFolderManagerInterface
{
public:
    explicit LinuxRootFolderManager(ClientConfig &config)
        : m_config(config)
    {
    }

    bool create(const std::string &path) override
    {
        if (!QDir().mkpath(QString::fromStdString(path)))
            return false;
        // Saving is tried only when the configuration accepted the path; both must succeed.
        return m_config.setRootFolderPath(path) && m_config.save();
    }
    bool remove() override
    {
        const QString path = QString::fromStdString(m_config.getRootFolderPath());
        // An empty path has to stop here: QDir takes it as the current working folder.
        return !path.isEmpty() && QDir(path).removeRecursively();
    }
    bool mount() override { return true; }
    bool unmount() override { return true; }

private:
    ClientConfig &m_config;
};

} // namespace

std::unique_ptr<RootFolderManagerInterface> RootFolderManagerFactory::createRootFolderManager(const BrandingInterface *,
                                                                                             ClientConfig &config)
{
    return std::make_unique<LinuxRootFolderManager>(config);
}
