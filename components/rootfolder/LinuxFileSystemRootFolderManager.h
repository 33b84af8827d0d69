#pragma once

#include "components/rootfolder/FileSystemRootFolderManager.h"

#include <QString>

// Mounting decorates the root folder for the desktop: its folder icon through gio metadata and
// an entry in the GTK bookmarks (the file manager's side bar). Both are best effort.
class LinuxFileSystemRootFolderManager : public FileSystemRootFolderManager
{
public:
    explicit LinuxFileSystemRootFolderManager(ClientConfig &config);

    bool mount() override;
    bool unmount() override;

    void setIcon() const;
    void addToBookmarks() const;

    // "$XDG_CONFIG_HOME/gtk-3.0/bookmarks".
    static QString bookmarksFilePath();
};

// The folder icon in the Resources folder beside the executable's folder.
QString getIconPath();
