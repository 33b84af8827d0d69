#pragma once

namespace Corvane {
class OVSyncableItem;
}

namespace Sync {

class ChangeSyncItem;

// Whether a change moved its item, judged against the cache record.
class SyncItemUtils
{
public:
    // The server's name, or the change's path or parent, differ from the cache's.
    static bool isRemotelyMoved(const ChangeSyncItem &change);
    // The same against a given cache record (the cache's current one rather than the change's copy).
    static bool isRemotelyMoved(const ChangeSyncItem &change, const Corvane::OVSyncableItem &cached);
    // The local name or path differ from the cache's.
    static bool isLocallyMoved(const ChangeSyncItem &change);
};

} // namespace Sync
