#pragma once

#include "common/orvium/store/FolderShareInfo.h"

#include <string>
#include <vector>

namespace Sync {

// The share rules of any local path, from the list of shared folders. Searches follow the order
// of the list.
class SharedFolderHelper
{
public:
    explicit SharedFolderHelper(const std::vector<FolderShareInfo> &sharedFolders);

    void resetSharedFolders(const std::vector<FolderShareInfo> &sharedFolders);

    // Strictly below a read-only share; the share's own folder is not inside it.
    bool belongsToReadOnlyFolder(const std::string &path) const;
    // The share itself for its exact path; for a path below a share that share's access and
    // flags as a plain folder without guid; else the default.
    FolderShareInfo getShareInfo(const std::string &path) const;
    // A plain, writable folder that may be shared and linked.
    FolderShareInfo getDefaultShareInfo(const std::string &path) const;
    // No share inside a share, and none around one.
    bool isShareAllowed(const std::string &path) const;
    bool isLinkAllowed(const std::string &path) const;

private:
    std::vector<FolderShareInfo> m_sharedFolders;
};

} // namespace Sync
