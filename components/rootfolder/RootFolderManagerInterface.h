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

    // Creates the folder; on success makes it the configured root folder and saves.
    virtual bool create(const std::string &path) = 0;
    // Removes the configured root folder with its content.
    virtual bool remove() = 0;
    virtual bool mount() = 0;
    virtual bool unmount() = 0;
};

class RootFolderManagerFactory
{
public:
    static std::unique_ptr<RootFolderManagerInterface> createRootFolderManager(const BrandingInterface *brand,
                                                                              ClientConfig &config);
};
