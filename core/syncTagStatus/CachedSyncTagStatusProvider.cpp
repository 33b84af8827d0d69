/*
 * Answers badge requests from six path lists and turns to the scanner's filters only for a path
 * that none of them covers. initCache fills the lists from the store; during a refresh startSync
 * moves announced paths to the changes list and itemTransfered moves them on according to the
 * result. Both take a path out of all six lists before adding it to at most one. syncEnded then
 * rebuilds everything, replacing these corrections with what the store says. The constructor
 * leaves the lists empty, and while they are, paths under the root are judged by the filters
 * alone.
 */
#include "core/syncTagStatus/CachedSyncTagStatusProvider.h"

#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/PathUtils.h"
#include "common/utils/StringsUtils.h"
#include "sync/CacheSyncItem.h"
#include "sync/FileNotFoundException.h"
#include "sync/FsStoreHelper.h"
#include "sync/LocalScannerInterface.h"

#include <easylogging++.h>

namespace {

// A link id of -1 stands for no link; with any other id the folder counts as shared whatever its
// share type is.
bool isSharedFolder(const Corvane::OVFolderItemInfo &folder)
{
    return folder.getShareType() == Corvane::OVFolderItemInfo::SHARE
        || folder.getShareType() == Corvane::OVFolderItemInfo::LINK || folder.getLinkId() != -1;
}

} // namespace

CachedSyncTagStatusProvider::CachedSyncTagStatusProvider(Corvane::FileSystemStoreInterface &store,
                                                         std::unique_ptr<Sync::LocalScannerInterface> scanner,
                                                         const std::string &rootPath)
    : m_store(store)
    , m_scanner(std::move(scanner))
    , m_rootPath(PathUtils::removeTrailingSlashes(rootPath))
{
}

CachedSyncTagStatusProvider::~CachedSyncTagStatusProvider() = default;

// The shared flag matters for ItemInSync alone: a shared folder whose record is still
// ItemUploading gives Syncing, not Shared.
SyncTagItemStatus CachedSyncTagStatusProvider::convertToSyncTagItemStatus(Corvane::EItemInfoStatus status,
                                                                          bool shared) const
{
    switch (status) {
    case Corvane::ItemStatusNone:
    case Corvane::ItemUploading:
    case Corvane::ItemSyncPending:
    case Corvane::ItemWrittenLocally:
    case Corvane::ItemToDownload:
    case Corvane::ItemDeletionSent:
        return Syncing;
    case Corvane::ItemInSync:
        return shared ? Shared : Synced;
    case Corvane::ItemOutOfBounds:
    case Corvane::ItemLocalOnly:
    case Corvane::ItemFromServer:
    case Corvane::ItemInvalidName:
        return SyncError;
    case Corvane::ItemDisabled:
    case Corvane::ItemExcluded:
    case Corvane::ItemDisabledPending:
        return Excluded;
    case Corvane::ItemStatusUnexpected6:
    case Corvane::ItemStatusUnexpected11:
        LOG(ERROR) << "Should not get request for items with this status: " << int(status);
        return NoStatus;
    default:
        LOG(ERROR) << "Item has an unrecoginzed status: " << int(status);
        return NoStatus;
    }
}

SyncTagItemStatus CachedSyncTagStatusProvider::getItemSyncStatus(const std::string &requested) const
{
    std::string path = requested;
    Corvane::StringsUtils::replaceAll(path, "\\", "/");
    if (!PathUtils::isEqualPathes(m_rootPath, path) && !PathUtils::isParentAndChild(m_rootPath, path))
        return NoStatus;
    // The order of these tests is the priority of the badges, and a folder takes on the state of
    // what lies below it. With /r/a/b.txt in the error list and /r/a in the shared list, a request
    // for /r/a gives SyncError; once b.txt is also announced as a change, it gives Syncing.
    if (m_changesItems.containsItemInPath(path) || m_approvalItems.containsItemInPath(path))
        return Syncing;
    if (m_scanningItems.containsItemInPath(path))
        return BeingScanned;
    if (m_errorItems.containsItemInPath(path))
        return SyncError;
    // Unlike its neighbours this test wants the folder itself, so the parent of a shared folder
    // does not show as Shared.
    if (m_sharedItems.containsItem(path))
        return Shared;
    if (m_syncedItems.containsItemInPath(path))
        return Synced;
    try {
        return getNotInCacheItemStatus(path);
    } catch (const Sync::FileNotFoundException &) {
        return NoStatus;
    }
}

SyncTagItemStatus CachedSyncTagStatusProvider::getNotInCacheItemStatus(const std::string &path) const
{
    if (m_scanner->filterItem(path))
        return Excluded;
    // A path is excluded when a folder above it is, so the parents are tested too, up to but not
    // including the root. For /r/a/b/c.txt under the root /r the filter sees c.txt itself, then
    // /r/a/b, then /r/a. If none is filtered, the item is taken as waiting for a sync.
    std::string folder = Corvane::FileSystem::dirName(path);
    // Bounded by the path's own length: each step is a shorter text.
    while (!PathUtils::isEqualPathes(folder, m_rootPath) && PathUtils::isParentAndChild(m_rootPath, folder)) {
        if (m_scanner->filterItem(folder))
            return Excluded;
        folder = Corvane::FileSystem::dirName(folder);
    }
    return Syncing;
}

void CachedSyncTagStatusProvider::initCache()
{
    for (SyncTagCache *list : {&m_errorItems, &m_scanningItems, &m_approvalItems, &m_changesItems, &m_sharedItems,
                               &m_syncedItems})
        list->clearItems();
    const Sync::CacheItemList items = Sync::FsStoreHelper(m_store).getCacheItems();
    for (const Sync::CacheSyncItem *item : items.getItems()) {
        const Corvane::OVSyncableItem *record = item->getStoreItem();
        if (!record)
            continue;
        const std::string path = item->getPath();
        if (item->getType() == Sync::Dir) {
            const auto *folder = dynamic_cast<const Corvane::OVFolderItemInfo *>(record);
            const SyncTagItemStatus badge = convertToSyncTagItemStatus(record->getStatus(), folder && isSharedFolder(*folder));
            // Only Shared and SyncError have lists of their own here; a folder with any other
            // badge, Syncing and Excluded included, goes to the synced list.
            if (badge == Shared)
                m_sharedItems.addItem(path);
            else if (badge == SyncError)
                m_errorItems.addItem(path);
            else
                m_syncedItems.addItem(path);
            continue;
        }
        if (const auto *file = dynamic_cast<const Corvane::OVSyncItemInfo *>(record)) {
            const int upload = int(file->getUploadStatus());
            const int status = int(record->getStatus());
            // Kept only until the server has its deletion: what stands at the path is new.
            if (status == Corvane::ItemDeletionSent)
                continue;
            // These tests come before the general conversion because it sees neither the upload
            // status nor the failure count: it would turn both ItemInSync cases into Synced.
            if (upload == 0 && status == Corvane::ItemInSync) {
                m_scanningItems.addItem(path);
                continue;
            }
            if (upload == 5 && status == Corvane::ItemInSync) {
                m_approvalItems.addItem(path);
                continue;
            }
            // An ItemUploading file with one failure goes to the error list; with none it falls
            // through to the conversion, whose Syncing puts it in the synced list.
            if (file->getNumUploadFailures() > 0 && status == Corvane::ItemUploading) {
                m_errorItems.addItem(path);
                continue;
            }
        }
        if (convertToSyncTagItemStatus(record->getStatus(), false) == SyncError)
            m_errorItems.addItem(path);
        else
            m_syncedItems.addItem(path);
    }
}

void CachedSyncTagStatusProvider::startSync(const std::vector<std::string> &changes)
{
    // A refresh announces its changes in parts: they add up until it ends.
    for (const std::string &path : changes) {
        // Adding only appends, so the path is removed first: announced twice, it is still listed
        // once, and no older state remains to show up later.
        removeItem(path);
        m_changesItems.addItem(path);
    }
}

void CachedSyncTagStatusProvider::itemTransfered(const Corvane::HistoryEvent &event)
{
    const std::string path = event.getPath();
    // Whatever the result, the path leaves the changes list, so its parent folders stop showing
    // Syncing once their last change is reported. A result or operation not handled below, such as
    // result 1 with operation 5, leaves the path in no list, and the next request falls back to
    // the filters unless an entry lies below it.
    removeItem(path);
    switch (int(event.getResult())) {
    case 1:
        switch (int(event.getOperation())) {
        case 1: case 2: case 3: case 4: case 8: case 9:
            m_syncedItems.addItem(path);
            break;
        default:
            break;
        }
        break;
    case 4: case 5: case 15:
        m_errorItems.addItem(path);
        break;
    case 16:
        m_scanningItems.addItem(path);
        break;
    case 20:
        m_approvalItems.addItem(path);
        break;
    default:
        break;
    }
}

void CachedSyncTagStatusProvider::updateSharedItem(const std::string &requested)
{
    std::string path = requested;
    Corvane::StringsUtils::replaceAll(path, "\\", "/");
    const std::unique_ptr<Corvane::OVFolderItemInfo> folder = m_store.getFolderByPath(path);
    if (!folder)
        return;
    // Only the shared and synced lists are touched, so a change or an error in the folder still
    // outranks the new badge. Repeated calls may append the path again, which does no harm because
    // removeItem erases every equal entry.
    if (isSharedFolder(*folder)) {
        m_sharedItems.addItem(path);
        m_syncedItems.removeItem(path);
    } else {
        m_sharedItems.removeItem(path);
        m_syncedItems.addItem(path);
    }
}

void CachedSyncTagStatusProvider::syncEnded()
{
    initCache();
}

void CachedSyncTagStatusProvider::removeItem(const std::string &path)
{
    for (SyncTagCache *list : {&m_errorItems, &m_scanningItems, &m_approvalItems, &m_changesItems, &m_sharedItems,
                               &m_syncedItems})
        list->removeItem(path);
}
