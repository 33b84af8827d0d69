#pragma once

#include "common/orvium/OVRequestStatus.h"

#include <cstdint>
#include <string>

namespace Corvane {
class OVFolderItemInfo;
}

namespace Sync {

class SharedFolderHelper;

// What the two server-side folder actions share.
namespace RemoteFolderRules {

// The server refused because of its folder count or nesting limit.
bool isFolderLimit(Corvane::OVRequestStatus status);
// The record after the server saved it: its guid, its last update (the server's milliseconds
// as seconds), in sync or disabled, and the share settings of its path.
void applySaved(Corvane::OVFolderItemInfo &folder, const std::string &guid, uint64_t lastUpdateMs, bool disable,
                const SharedFolderHelper &sharedFolders);
void updateFolderPermissions(Corvane::OVFolderItemInfo &folder, const SharedFolderHelper &sharedFolders);

} // namespace RemoteFolderRules
} // namespace Sync
