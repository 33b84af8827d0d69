/*
 * Decides what becomes of a local change inside a read-only shared folder. ReadOnlyFolderRules
 * names the case, and the case determines the returned list: a copy of the change itself, a cache
 * record marked excluded, or a new download of the cached item. An item that was changed or moved
 * goes through a further step that deals with the version on disk before it asks for the original.
 * An empty list means there is no follow-up change.
 */
#include "sync/ReconcileChanges.h"

#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "sync/ChangeItemUtils.h"
#include "sync/DiskPath.h"
#include "sync/LocalScanner.h"
#include "sync/ReadOnlyFolderRules.h"
#include "sync/SharedFolderHelper.h"
#include "sync/SyncItemUtils.h"
#include "sync/SyncUtils.h"

#include <easylogging++.h>

namespace Sync {

namespace {

// Excluded from the sync: kept on disk, recorded in the cache only.
const Corvane::EItemInfoStatus excludedStatus = Corvane::ItemExcluded;

} // namespace

bool ReconcileChanges::isModificationInReadOnlyFolder(const ChangeSyncItem &change) const
{
    return ReadOnlyFolderRules::isModificationInReadOnlyFolder(change, m_sharedFolderHelper.get());
}

ChangeItemList ReconcileChanges::handleModificatonInReadOnlyFolder(ChangeSyncItem &change)
{
    LOG(INFO) << "Handle modification on read-only item: " << Obfuscator::filePath(change.getPath());
    // The move test runs only when the rules ask for it; otherwise resolve() is told that the item
    // was not moved.
    const bool locallyMoved = ReadOnlyFolderRules::needsLocallyMoved(change) && SyncItemUtils::isLocallyMoved(change);
    ChangeItemList result;
    switch (ReadOnlyFolderRules::resolve(change, m_sharedFolderHelper.get(), locallyMoved)) {
    case ReadOnlyModification::PropagateMovedOut:
        LOG(INFO) << "Item was moved outside of readonly folder, enable it for download";
        result.addItem(change.clone());
        break;
    case ReadOnlyModification::KeepLocalOnly:
        LOG(INFO) << "Modification on local item inside read-only folder: just update cache";
        result.addItem(handleFilteredItem(change, excludedStatus));
        addExcludedItemToReport(change, Corvane::InvalidPermissions);
        break;
    case ReadOnlyModification::Restore:
        LOG(INFO) << "Read-only item was deleted, restore it";
        // The cache item is dereferenced unchecked, so the rules must answer Restore only for a
        // change that has one; RestoreWithoutCache covers the other case.
        result.addItem(ChangeItemUtils::createRedownloadItem(*change.getCacheItem()));
        addExcludedItemToReport(change, Corvane::InvalidPermissions);
        break;
    case ReadOnlyModification::RestoreWithoutCache:
        LOG(INFO) << "Read-only item was deleted, restore it";
        LOG(ERROR) << "handleModificatonInReadOnlyFolder"
                   << "Cannot get cache item";
        // Without a cache item there is nothing to build the download from, so the list stays
        // empty.
        break;
    case ReadOnlyModification::ExcludeNew:
        LOG(INFO) << "Exclude new item inside read-only folder";
        result.addItem(handleFilteredItem(change, excludedStatus));
        addExcludedItemToReport(change, Corvane::InvalidPermissions);
        break;
    case ReadOnlyModification::BackupAndRestore:
        LOG(INFO) << "Read-only item was changed, backup existing and restore original";
        return handleModificatonOnReadOnlyItem(change);
    case ReadOnlyModification::Unhandled:
        LOG(ERROR) << "Cannot handle such modification on read-only item, ChangeType: " << change.getChangeType();
        break;
    }
    return result;
}

// A folder is moved back to its cached path and yields no changes. A file yields up to two: its
// local version, recorded as excluded, and a download of the cached original.
ChangeItemList ReconcileChanges::handleModificatonOnReadOnlyItem(ChangeSyncItem &change)
{
    ChangeItemList result;
    const CacheSyncItem *cached = change.getCacheItem();
    const std::string path = change.getPath();
    if (change.isFolder()) {
        const std::string cachedPath = cached ? cached->getPath() : std::string();
        LOG(INFO) << "Found moved read-only folder: " << Obfuscator::filePath(cachedPath) << " --> "
                  << Obfuscator::filePath(path) << " try to move it back";
        if (!cachedPath.empty())
            Corvane::FileSystem::renameFile(DiskPath::existing(path), DiskPath::forNew(cachedPath));
        return result;
    }

    std::string target = path;
    // A moved file has already left its cached path and stays where it is: after a/x was moved to
    // b/x, b/x is kept and a/x is downloaded again. A file edited in place still occupies that
    // path and must step aside first.
    if (!SyncItemUtils::isLocallyMoved(change)) {
        target = SyncUtils::generateNameForConflictItem(change);
        if (target.empty()) {
            LOG(ERROR) << "Cannot generate name for modified read-only item";
            // Leaves before the download is queued, since the edited file still sits at the path
            // the original would take.
            return result;
        }
        LOG(INFO) << "Renaming modified read-only item: " << Obfuscator::filePath(path) << " --> "
                  << Obfuscator::filePath(target);
        // A failed rename leaves nothing of ours at the target, so whatever is there is not
        // removed: it can only be a file someone else put there.
        if (!Corvane::FileSystem::renameFile(DiskPath::existing(path), DiskPath::forNew(target))) {
            LOG(ERROR) << "Cannot rename file modified read-only item, try to do this next sync";
            return result;
        }
    }

    // Scanned anew, because after a rename the change still describes the old path.
    if (std::unique_ptr<LocalSyncItem> scanned = LocalScanner::scanItem(target)) {
        std::unique_ptr<ChangeSyncItem> kept = ChangeItemUtils::createItem(Created, scanned.get(), nullptr);
        kept->setParentGuid(change.getParentGuid());
        result.addItem(handleFilteredItem(*kept, excludedStatus));
        addExcludedItemToReport(*kept, Corvane::InvalidPermissions);
    } else {
        LOG(ERROR) << "handleModificatonOnReadOnlyItem"
                   << " Cannot access local item after rename: " << Obfuscator::filePath(target);
    }
    // Queued even when the scan found nothing: by now the local version is out of the way.
    if (cached)
        result.addItem(ChangeItemUtils::createRedownloadItem(*cached));
    else
        LOG(ERROR) << "handleModificatonOnReadOnlyItem"
                   << "Cannot get cache item";
    return result;
}

} // namespace Sync
