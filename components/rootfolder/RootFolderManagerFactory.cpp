/*
 * Supplies the manager that also gives the root folder its desktop icon and bookmark, whatever the
 * brand.
 */
#include "components/rootfolder/LinuxFileSystemRootFolderManager.h"

std::unique_ptr<RootFolderManagerInterface> RootFolderManagerFactory::createRootFolderManager(const BrandingInterface *,
                                                                                             ClientConfig &config)
{
    return std::make_unique<LinuxFileSystemRootFolderManager>(config);
}
