#include "sync/propagation/DeleteLocalFileAction.h"

#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/event/NotificationCodes.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/CacheSyncItem.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/FsStoreHelper.h"
#include "sync/IncomingItemsStoreInterface.h"
#include "sync/StoreItemsUtils.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>

namespace Sync {

Corvane::OVRequestStatus DeleteLocalFileAction::propagate(const ChangeSyncItem &change) const
{
    // Where the record puts the file now: a folder the server moved earlier in this refresh took
    // the file and its record along, while a deletion keeps the path the cache knew.
    std::string path = FsStoreHelper(m_store).recordedPath(change.getGuid(), File, change.getPath());
    // A folder moved here, whose move reaches the server and the cache later in this refresh,
    // holds the file where the change's path puts it.
    if (path != change.getPath()
        && LocalTreeGuard::readEntry(DiskPath::existing(path)).kind == LocalTreeGuard::Entry::Absent
        && LocalTreeGuard::readEntry(DiskPath::existing(change.getPath())).kind == LocalTreeGuard::Entry::File)
        path = change.getPath();
    LOG(INFO) << "Deleting local file: " << Obfuscator::filePath(path) << "; GUID = " << change.getGuid();
    // Left out here (its name or path did not fit, or was not valid) and absent, the file never
    // stood on this disk, or cannot: nothing failed, only its record goes.
    const CacheSyncItem *cached = change.getCacheItem();
    if (cached && cached->getStatus() == Corvane::ItemInvalidName
        && LocalTreeGuard::readEntry(DiskPath::existing(path)).kind == LocalTreeGuard::Entry::Absent) {
        LOG(INFO) << "The file left out was never made here: only its record goes";
        m_store.removeFile(change.getCacheStoreItem());
        if (const RemoteSyncItem *remote = change.getRemoteItem())
            m_incomingStore.removeItem(*remote);
        return Corvane::Success;
    }
    const std::string failure = removeFile(change, path);
    m_store.removeFile(change.getCacheStoreItem());
    if (!failure.empty()) {
        LOG(ERROR) << "propagate" << ": error removing local item " << Obfuscator::filePath(path) << " : " << failure;
        return Corvane::Success;
    }
    if (const RemoteSyncItem *remote = change.getRemoteItem())
        m_incomingStore.removeItem(*remote);
    sendSyncItemEvent(change);
    sendHistoryEvent(change);
    return Corvane::Success;
}

std::string DeleteLocalFileAction::removeFile(const ChangeSyncItem &change, const std::string &where) const
{
    const std::string path = DiskPath::existing(where);
    if (!m_guard.mayChange(path, "propagate"))
        return "refused";
    const CacheSyncItem *cached = change.getCacheItem();
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(path);
    if (entry.kind == LocalTreeGuard::Entry::Absent || entry.kind == LocalTreeGuard::Entry::Unreadable)
        return strerror(entry.error);
    if (!cached || !LocalTreeGuard::isUnchanged(entry, cached->getSize(), cached->getModificationTime()))
        return "the file changed since the last sync, kept";
    const Corvane::OVSyncItemInfo *record = change.getCacheFileStoreItem();
    if (!record || !StoreItemsUtils::hasContentOnServer(*record))
        return "the server never had this content, kept";
    if (Corvane::FileSystem::unlinkFile(path) != 0)
        return strerror(errno);
    return {};
}

void DeleteLocalFileAction::sendSyncItemEvent(const ChangeSyncItem &change) const
{
    m_events.fireSyncItemEvent(std::to_string(change.getCacheId()), Corvane::LocalDeleteItemEvent, change.getName());
}

void DeleteLocalFileAction::sendHistoryEvent(const ChangeSyncItem &change) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
