#include "sync/ReconcileChanges.h"

#include "common/utils/Obfuscator.h"
#include "common/utils/PathUtils.h"
#include "sync/FsStoreHelper.h"

#include <easylogging++.h>

#include <algorithm>
#include <set>

namespace Sync {

namespace {

// Records of items the server holds and this device had: while a link stands in their place they
// wait to come down. Records meant to be absent, or not yet on the server, stay as they are.
bool waitsBehindLink(const CacheSyncItem &record)
{
    if (record.getGuid().empty())
        return false;
    switch (record.getStatus()) {
    case Corvane::ItemInSync:
    case Corvane::ItemUploading:
    case Corvane::ItemSyncPending:
    case Corvane::ItemFromServer:
    case Corvane::ItemWrittenLocally:
        return true;
    default:
        return false;
    }
}

} // namespace

void ReconcileChanges::holdRecordsBehindLinks(PathsHeldByLinks &held, const ChangeItemList &localChanges,
                                              const CacheItemList &cacheItems, Corvane::FileSystemStoreInterface &store)
{
    if (held.empty())
        return;
    // A record a local change names moved away here, before a link took its place: what the
    // server has there follows it. A folder moved here takes what a link holds below it along:
    // its records lie below the old path until the move is recorded. Where it stands on disk,
    // as the links do: the change's path may be where the server's moves of this refresh put it.
    for (const ChangeSyncItem *change : localChanges.getItems()) {
        const CacheSyncItem *cached = change ? change->getCacheItem() : nullptr;
        if (!cached)
            continue;
        if (held.holds(cached->getPath())) {
            held.release(cached->getPath());
        } else if (change->isFolder() && change->getChangeType() == Modified) {
            const LocalSyncItem *local = change->getLocalSyncItem();
            held.addFolderMove(cached->getPath(), local ? local->getPath() : change->getPath());
        }
    }
    std::set<const CacheSyncItem *> waiting;
    const auto wait = [&](const CacheSyncItem *record) {
        if (record && waitsBehindLink(*record) && held.holdsRecorded(record->getPath()))
            waiting.insert(record);
    };
    const auto waitAtOrBelow = [&](const std::string &path) {
        wait(cacheItems.getItem(path));
        const std::string prefix = path + "/";
        for (auto it = cacheItems.lowerBound(prefix);
             it != cacheItems.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
            wait(it->second.get());
    };
    for (const PathsHeldByLinks::Link &link : held.links())
        waitAtOrBelow(link.path);
    for (const auto &[recorded, now] : held.folderMoves())
        waitAtOrBelow(recorded);
    if (!waiting.empty()) {
        LOG(INFO) << waiting.size() << " records at or below links here wait for the links to go";
        // Left unmarked, they would read as deleted here once the link goes. A write refused is
        // counted by the store, and the refresh is then no success: marked again next refresh.
        if (!FsStoreHelper(store).updateStatus(std::vector<const CacheSyncItem *>(waiting.begin(), waiting.end()),
                                               Corvane::ItemToDownload))
            LOG(ERROR) << "holdRecordsBehindLinks" << ": cannot mark the records below links; marked again next refresh";
    }
}

void ReconcileChanges::setPathsHeldByLinks(PathsHeldByLinks held)
{
    m_heldByLinks = std::move(held);
}

// A link here is never written through, whatever the server does at or below its path: the
// server's items there are not here. Their records wait, marked for download, until the link
// goes; what the server changes there is recorded in the cache only; what it moves out from there
// comes down where the server put it, in another pass of the refresh; what it moves in from
// elsewhere stays where it is here. Nothing is sent to the server for the link, and the link
// itself stays as it is.
ChangeItemList ReconcileChanges::preprocessLinkedItems(ChangeItemList &remoteChanges,
                                                       ChangeItemList &localChanges,
                                                       const CacheItemList &cacheItems)
{
    ChangeItemList result;
    if (m_heldByLinks.empty())
        return result;

    holdRecordsBehindLinks(m_heldByLinks, localChanges, cacheItems, m_cacheStore);

    // Recorded paths of items the server moved to where a link stands here: left as they are.
    std::set<std::string> movedUnderLinks;
    // Places here that held items moved out to: they come down there in the other pass.
    std::set<std::string> landing;
    // New places of folders moved out from under a link: not here either until the other pass.
    std::vector<std::string> leftBehind;
    const auto behind = [&](const std::string &path) {
        return std::any_of(leftBehind.begin(), leftBehind.end(),
                           [&](const std::string &folder) { return PathUtils::isAtOrBelow(folder, path); });
    };
    // The server's changes name the places its folder moves give; a folder moved here with a link
    // below it takes the link along, and the link holds its path there.
    for (const ChangeSyncItem *change : remoteChanges.getNotVisitedItems()) {
        const CacheSyncItem *cached = change->getCacheItem();
        if (!cached || !change->isFolder() || change->getChangeType() != Modified || cached->getPath() == change->getPath()
            || m_heldByLinks.folderMoves().count(cached->getPath()) || m_heldByLinks.holdsRecorded(cached->getPath())
            || m_heldByLinks.holds(change->getPath()))
            continue;
        m_heldByLinks.addServerFolderMove(m_heldByLinks.pathNow(cached->getPath()), change->getPath());
    }
    for (ChangeSyncItem *change : remoteChanges.getNotVisitedItems()) {
        const CacheSyncItem *cached = change->getCacheItem();
        const bool fromHeld = cached && m_heldByLinks.holdsRecorded(cached->getPath());
        const bool toHeld = m_heldByLinks.holds(change->getPath()) || m_heldByLinks.holdsAfterServerMoves(change->getPath());
        const bool toBehind = !toHeld && behind(change->getPath());
        if (!fromHeld && !toHeld && !toBehind)
            continue;
        const std::string path = Obfuscator::filePath(change->getPath());
        if (change->getChangeType() == Deleted) {
            LOG(INFO) << "Remote deletion of " << path << " held by a link: only its record goes";
            result.addItem(handleFilteredItem(*change, Corvane::ItemToDownload));
            continue;
        }
        if (cached && !fromHeld) {
            // Its copy here is not to be moved through the link; met again next refresh.
            LOG(WARNING) << "Remote item " << path << " GUID: " << change->getGuid()
                         << " moved by the server where a link stands here; left as it is";
            change->setVisited(true);
            movedUnderLinks.insert(cached->getPath());
            continue;
        }
        LOG(INFO) << "Remote item " << path << " GUID: " << change->getGuid() << " held by a link, waits for it to go";
        result.addItem(handleFilteredItem(*change, Corvane::ItemToDownload));
        if (!toHeld && !toBehind) {
            // Moved out to a place of its own here: fetched there by the next pass.
            m_leftForAnotherPass = true;
            landing.insert(change->getPath());
            if (change->isFolder())
                leftBehind.push_back(change->getPath());
        }
    }
    holdLocalChangesMovedUnderLinks(movedUnderLinks, landing, localChanges);
    return result;
}

// What the user did here to an item the server moved under a link, or to what lies below it,
// waits with the server's move: settled without it, a deletion, edit or move made here would
// reach the server's item where the link holds it, where the move alone would have restored or
// kept it. So does what the user made in a folder the server moved there, which the server's move
// places below the link. Both are met again next refresh, and settled together once the link goes.
// What the user made where a held item comes down in the other pass waits for that pass: sent
// now, it would stand beside the server's item under its name, and be taken there for an edit of it.
void ReconcileChanges::holdLocalChangesMovedUnderLinks(const std::set<std::string> &recordedPaths,
                                                       const std::set<std::string> &landing,
                                                       ChangeItemList &localChanges) const
{
    const auto atOrBelowOne = [](const std::set<std::string> &paths, std::string path) {
        for (;;) {
            if (paths.count(path))
                return true;
            const std::size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return false;
            path.resize(slash);
        }
    };
    // A folder's worth of changes may wait at every refresh: the first few are named.
    constexpr std::size_t named = 20;
    std::size_t waiting = 0;
    for (ChangeSyncItem *change : localChanges.getNotVisitedItems()) {
        const CacheSyncItem *cached = change->getCacheItem();
        const bool moved = !recordedPaths.empty()
                           && (atOrBelowOne(recordedPaths, change->getPath())
                               || (cached && atOrBelowOne(recordedPaths, cached->getPath())));
        const bool landsThere = !landing.empty() && atOrBelowOne(landing, change->getPath());
        // A server item fetched again lands where the server's moves of this refresh put it,
        // where a link they carry along may stand.
        const bool fetchedUnderLink = change->getChangeType() == ReDownload
                                      && m_heldByLinks.holdsAfterServerMoves(change->getPath());
        if (!moved && !landsThere && !fetchedUnderLink && !m_heldByLinks.holds(change->getPath()))
            continue;
        if (++waiting <= named)
            LOG(INFO) << "Change here of " << Obfuscator::filePath(change->getPath())
                      << " waits with the server's move of it where a link stands";
        change->setVisited(true);
    }
    if (waiting > named)
        LOG(INFO) << waiting << " changes here wait with the server's moves where links stand";
}

} // namespace Sync
