#pragma once

#include "sync/propagation/LocalChangeAction.h"

#include <string>

namespace Corvane {
class FileSystemStoreInterface;
class OVSyncableItem;
} // namespace Corvane

namespace Sync {

// A folder deleted on the server is removed here with its content, but only while everything in
// it is what the last sync left there and the server had: a file the user added or changed, or
// one whose content never reached the server, keeps the whole folder and its record, and the
// driver puts the folder back on the server. Never fails towards the driver.
class DeleteLocalFolderAction : public LocalChangeAction
{
public:
    using LocalChangeAction::LocalChangeAction;

    Corvane::OVRequestStatus propagate(const ChangeSyncItem &change) const override;

    void sendHistoryEvent(const Corvane::OVSyncableItem &cached) const;

    // The operating system's own files and the folder metadata file: never synchronised, so
    // they go with their folder.
    static bool isDisposableName(const std::string &name);
    // The first entry below the folder that the cache does not hold as it is on disk; empty
    // when there is none. path is the folder's path as the cache writes it, diskPath its bytes.
    static std::string findKeptEntry(const Corvane::FileSystemStoreInterface &store, const std::string &path,
                                     const std::string &diskPath);

private:
    // Whether what stands at the folder's path is this folder's: not when it was never made
    // here, nor when another folder's record took the path earlier in this refresh.
    bool ownsItsPath(const ChangeSyncItem &change) const;
    // Empty when the folder is gone, else why it stays; kept tells that it stays for what it
    // holds, not because it could not be removed.
    std::string removeFolder(const std::string &path, bool &kept) const;
};

} // namespace Sync
