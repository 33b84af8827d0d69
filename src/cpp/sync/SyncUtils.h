#pragma once

#include "sync/FolderShareInfo.h"

namespace Corvane {
class OVFolderItemInfo;
}

namespace Sync {

// Stateless helpers shared by reconcile, propagation and the engine's file-system sync.
class SyncUtils
{
public:
    // The share settings of a folder record, read through its accessors only.
    static FolderShareInfo getFolderShareInfo(const Corvane::OVFolderItemInfo &folder);
};

} // namespace Sync
