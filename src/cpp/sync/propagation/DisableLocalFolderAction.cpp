/*
 * Removes a local folder that holds nothing of the user's and sets its cache record to disabled.
 * propagate first asks the guard, then checks what kind of entry stands at the path, then scans
 * the content with the disposable files filtered out, and only then deletes. The cache is written
 * last, so a folder that is kept, or cannot be removed, also keeps its record unchanged.
 */
#include "sync/propagation/DisableLocalFolderAction.h"

#include "common/client/SyncEngineConfiguration.h"
#include "common/event/EventSender.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeSyncItem.h"
#include "sync/DiskPath.h"
#include "sync/LocalScanner.h"
#include "sync/SyncExcludedConfiguration.h"
#include "sync/filters/ExcludedFilter.h"

#include <easylogging++.h>

#include <cerrno>
#include <cstring>

namespace Sync {

namespace {
const Corvane::EItemInfoStatus kDisabled = Corvane::ItemDisabled;
} // namespace

DisableLocalFolderAction::DisableLocalFolderAction(Corvane::FileSystemStoreInterface &store, EventSender &events,
                                                   const std::string &rootFolder)
    : m_store(store)
    , m_events(events)
    , m_guard(rootFolder)
{
}

Corvane::OVRequestStatus DisableLocalFolderAction::propagate(const ChangeSyncItem &change) const
{
    const std::string path = change.getPath();
    LOG(INFO) << "Disabling local file: " << Obfuscator::filePath(path) << "; GUID = " << change.getGuid();
    const std::string onDisk = DiskPath::existing(path);
    if (!m_guard.mayChange(onDisk, "propagate"))
        return Corvane::Success;
    // The scanner enters the folder it is given even when that is a link.
    const LocalTreeGuard::Entry entry = LocalTreeGuard::readEntry(onDisk);
    // An absent folder goes on, so that its record can still be set to disabled; a plain file at
    // the path stops here.
    if (entry.kind != LocalTreeGuard::Entry::Folder && entry.kind != LocalTreeGuard::Entry::Absent) {
        LOG(WARNING) << "Disabled folder is not a folder, skip delete: " << Obfuscator::filePath(path);
        return Corvane::Success;
    }

    LocalScanner scanner;
    std::vector<std::unique_ptr<Filter>> filters;
    // Files matched by these two filters do not count as content, so they cannot keep the folder
    // here.
    filters.push_back(std::make_unique<ExcludedFilter>(File, SyncExcludedConfiguration::getOsExcludedFiles()));
    filters.push_back(std::make_unique<ExcludedFilter>(
        File, std::vector<std::string>{SyncEngineConfiguration::getMetadataFilename()}));
    scanner.setFilters(std::move(filters));
    // One item is still allowed, to leave room for the scanned folder itself: a folder with one
    // user file gives 2 and is kept.
    if (scanner.scan(path).getItems().size() >= 2) {
        LOG(WARNING) << "Not empty disabled folder " << Obfuscator::filePath(path) << ", skip delete";
        return Corvane::Success;
    }
    // The removal is recursive because the filtered files may still be inside, and a plain
    // directory removal fails on a folder that is not empty.
    if (!Corvane::FileSystem::removeDirRecursively(onDisk)) {
        LOG(ERROR) << "Error removing disabled folder " << Obfuscator::filePath(path) << " : " << strerror(errno);
        return Corvane::Success;
    }
    // A new folder record carries the defaults of every folder (read-write, not shared), which
    // would overwrite the cached share settings; the cached record keeps them.
    const Corvane::OVFolderItemInfo *cached = change.getCacheFolderStoreItem();
    // Either branch gives an object owned by this pointer, and working on a clone leaves the
    // change's own item untouched.
    std::unique_ptr<Corvane::OVFolderItemInfo> record(cached ? cached->clone() : new Corvane::OVFolderItemInfo());
    // Needed for the newly made record, which does not know which cache row it stands for.
    record->setId(change.getCacheId());
    record->setStatus(kDisabled);
    record->setLuid("");
    // The folder is already gone, so a failed update is logged and the history event is still
    // sent.
    if (!m_store.updateFolder(record.get()))
        LOG(ERROR) << "Error updating cache for disabled folder: " << Obfuscator::filePath(path);
    sendHistoryEvent(change);
    return Corvane::Success;
}

void DisableLocalFolderAction::sendHistoryEvent(const ChangeSyncItem &change) const
{
    Corvane::HistoryEvent event(change.getGuid(), change.getPath(), Corvane::HistoryEvent::LocalDelete);
    event.setResult(Corvane::HistoryEvent::Succeeded);
    m_events.fireHistoryEvent(event);
}

} // namespace Sync
