#pragma once

#include "components/rootfolder/RootFolderManagerInterface.h"

// Creates and removes the root folder; mounting does nothing here.
class FileSystemRootFolderManager : public RootFolderManagerInterface
{
public:
    explicit FileSystemRootFolderManager(ClientConfig &config);

    bool create(const std::string &path) override;
    bool mount() override;
    bool unmount() override;
    // Refuses an empty or relative path, "/", the home folder or any folder above it, the
    // configuration folder or one above it, and a link; a root folder that still holds a file
    // is kept, with an error line.
    bool remove() override;

protected:
    ClientConfig &m_config;
};
