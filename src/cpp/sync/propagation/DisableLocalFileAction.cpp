/*
 * Removes the local copy of a file and sets its cache record to disabled. propagate passes a
 * series of checks that can each end it early: the guard on the path, a comparison of the disk
 * with what was last seen, and the removal itself. The record is written only after the removal,
 * so an early end leaves the cache as it was.
 */
#include "sync/propagation/DisableLocalFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>

namespace Sync {

namespace {
const Corvane::EItemInfoStatus kDisabled = Corvane::ItemDisabled;
} // namespace

DisableLocalFileAction::DisableLocalFileAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                               const std::string &rootFolder)
    : m_store(store)
    , m_events(events)
    , m_guard(rootFolder)
{
}

Corvane::OVRequestStatus DisableLocalFileAction::propagate(const ChangeSyncItem &change) const
{
    const std::string path = change.getPath();
    LOG(INFO) << "Disabling local file: " << Obfuscator::filePath(path) << "; GUID = " << change.getGuid();
    const std::string onDisk = DiskPath::existing(path);
    if (!m_guard.mayChange(onDisk, "propagate"))
        return Corvane::Success;
    // What the scan saw, else what the cache holds.
    const SyncItem *seen = change.getLocalSyncItem();
    if (!seen)
        seen = change.getCacheItem();
    // Read as late as possible, just before the removal, to keep short the time in which an edit
    // could go unnoticed.
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(onDisk);
    // With neither a scanned nor a cached item there is nothing to compare with, so a file found
    // on disk is kept.
    if (entry.kind != LocalTreeGuard::Entry::Absent
        && (!seen || !LocalTreeGuard::isUnchanged(entry, seen->getSize(), seen->getModificationTime()))) {
        LOG(WARNING) << "Disabled item changed since the scan, kept: " << Obfuscator::filePath(path);
        return Corvane::Success;
    }
    if (Corvane::FileSystem::unlinkFile(onDisk) != 0) {
        LOG(ERROR) << "Error removing disabled item " << Obfuscator::filePath(path) << " : " << strerror(errno);
        return Corvane::Success;
    }
    // The luid is emptied along with the status change, as the local copy it went with no longer
    // exists.
    Corvane::OVSyncItemInfo record;
    record.setId(change.getCacheId());
    record.setStatus(kDisabled);
    record.setLuid("");
    // The file is already gone at this point, so a failed update is logged and the history event
    // still goes out.
    if (!m_store.updateFile(&record))
        LOG(ERROR) << "Error updating cache for disabled item: " << Obfuscator::filePath(path);
    sendHistoryEvent(change);
    return Corvane::Success;
}

void DisableLocalFileAction::sendHistoryEvent(const ChangeSyncItem &change) const
{
    // Recorded as a local deletion: nothing is sent to the server here.
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
