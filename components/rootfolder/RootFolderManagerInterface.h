#pragma once

#include <memory>
#include <string>

class BrandingInterface;
class ClientConfig;

// The platform's root-folder manager.
class RootFolderManagerInterface
{
public:
    virtual ~RootFolderManagerInterface() = default;

    // Creates the folder with its missing parents; on success makes it the configured root
    // folder (with a trailing "/") and saves. True when the folder exists now.
    virtual bool create(const std::string &path) = 0;
    virtual bool mount() = 0;
    virtual bool unmount() = 0;
    // Removes the configured root folder when it holds no file; refuses anything that cannot
    // be a root folder of ours (see FileSystemRootFolderManager).
    virtual bool remove() = 0;
};

class RootFolderManagerFactory
{
public:
    static std::unique_ptr<RootFolderManagerInterface> createRootFolderManager(const BrandingInterface *brand,
                                                                              ClientConfig &config);
};
