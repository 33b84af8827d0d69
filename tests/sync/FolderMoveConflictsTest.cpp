/*
 * Checks how folder moves made on both sides are found, paired and tested for cycles. Small
 * builders make local and remote changes, each carrying the cached state it is compared with, and
 * the tests hand them to FolderMoveConflicts. First each side's list is reduced to its moved
 * folders, then those are paired by guid and marked as ending in one place or apart, and last a
 * local move is checked against the remote ones for folders that would end up inside each other.
 * Pairs and moved lists hold plain pointers, so the changes must outlive them.
 */
#include "sync/FolderMoveConflicts.h"

#include "support/ReconcileHarness.h"

#include <gtest/gtest.h>

using namespace Sync;
using ReconcileItems::listOf;
using ReconcileItems::localChange;
using ReconcileItems::remoteChange;
using Strings = std::vector<std::string>;

namespace {

// A folder the server reports at a new path; the cache knew it at the old one.
std::unique_ptr<ChangeSyncItem> remoteMove(const std::string &guid, const std::string &path,
                                           const std::string &cachedPath)
{
    // Record, cached item and change all get the parent "p", so by default only the path can tell
    // a move. A test that wants another parent overrides the change's own.
    auto record = ReconcileItems::record(Dir, guid, path, 0);
    record->setParentFolderGuid("p");
    auto cached = ReconcileItems::cacheItem(Dir, guid, cachedPath);
    cached->setParentGuid("p");
    // The change takes ownership of both the server's item and the cached one, so the two states
    // travel together.
    auto change = std::make_unique<ChangeSyncItem>(Dir, std::make_unique<RemoteSyncItem>(Dir, std::move(record)),
                                                   std::move(cached));
    change->setChangeDesc({Modified, Remote});
    change->setParentGuid("p");
    return change;
}

// Gives guid and path together, such as "5 /r/renamed", so a comparison checks which folders were
// chosen, where they are now and in which order.
Strings guidsOf(const std::vector<ChangeSyncItem *> &changes)
{
    Strings guids;
    for (const ChangeSyncItem *change : changes)
        guids.push_back(change->getGuid() + " " + change->getPath());
    return guids;
}

} // namespace

TEST(FolderMoveConflicts, MovedFoldersOfEachSide)
{
    // Of the five, only the two modified folders may remain: the created and the deleted one have
    // another change type, and the last is a file.
    std::vector<std::unique_ptr<ChangeSyncItem>> local;
    local.push_back(localChange(Dir, Modified, "/r/b", 0, "1", "/r/a"));
    local.push_back(localChange(Dir, Modified, "/r/c", 0, "2"));
    local.push_back(localChange(Dir, Created, "/r/d"));
    local.push_back(localChange(Dir, Deleted, "/r/e", 0, "3"));
    local.push_back(localChange(File, Modified, "/r/f", 3, "4", "/r/g"));
    // Every local folder change of type Modified counts, whatever changed.
    EXPECT_EQ(guidsOf(FolderMoveConflicts::locallyMovedFolders(listOf(std::move(local)))),
              (Strings{"1 /r/b", "2 /r/c"}));

    // Left out here are a folder whose path and parent equal the cached ones, one with no cached
    // state to compare with, a new folder and a file.
    std::vector<std::unique_ptr<ChangeSyncItem>> remote;
    remote.push_back(remoteMove("5", "/r/renamed", "/r/old"));
    remote.push_back(remoteMove("6", "/r/same", "/r/same"));
    remote.push_back(remoteChange(Dir, Modified, "7", "/r/uncached"));
    remote.push_back(remoteChange(Dir, Created, "8", "/r/new"));
    remote.push_back(remoteChange(File, Modified, "9", "/r/file", 3, true));
    // Its path is the cached one, but its parent is now "q" instead of "p", and that alone must
    // count as a move.
    auto reparented = remoteMove("10", "/r/moved", "/r/moved");
    reparented->setParentGuid("q");
    remote.push_back(std::move(reparented));
    // Guid 10 was added last and is expected first, so the result does not follow the order of
    // adding.
    EXPECT_EQ(guidsOf(FolderMoveConflicts::remotelyMovedFolders(listOf(std::move(remote)))),
              (Strings{"10 /r/moved", "5 /r/renamed"}));
}

TEST(FolderMoveConflicts, FoldersMovedOnBothSidesPairByGuid)
{
    // Guid 1 goes to /r/x on both sides and guid 2 to /r/y here but /r/w there. Guids 3 and 4 each
    // moved on one side only and must give no pair.
    const auto sameLocal = localChange(Dir, Modified, "/r/x", 0, "1", "/r/a");
    const auto apartLocal = localChange(Dir, Modified, "/r/y", 0, "2", "/r/b");
    const auto localOnly = localChange(Dir, Modified, "/r/z", 0, "3", "/r/c");
    const auto sameRemote = remoteMove("1", "/r/x", "/r/a");
    const auto apartRemote = remoteMove("2", "/r/w", "/r/b");
    const auto remoteOnly = remoteMove("4", "/r/v", "/r/d");

    Strings pairs;
    for (const FolderMovePair &pair :
         FolderMoveConflicts::movedOnBothSides({sameLocal.get(), apartLocal.get(), localOnly.get()},
                                               {remoteOnly.get(), apartRemote.get(), sameRemote.get()}))
        pairs.push_back(pair.local->getGuid() + (pair.samePlace ? " same " : " apart ") + pair.remote->getPath());
    EXPECT_EQ(pairs, (Strings{"1 same /r/x", "2 apart /r/w"}));
    EXPECT_TRUE(FolderMoveConflicts::movedOnBothSides({sameLocal.get()}, {}).empty());
}

// P was cached at /r/p; here it went into the folder of guid "q", and the server put it into a
// folder too: one place when that is the same folder under P's name, moved on one side only. Q,
// cached at /r/q, may have moved on both sides.
TEST(FolderMoveConflicts, FolderPutIntoOneFolderOnBothSidesIsInOnePlaceWhereverThatFolderWent)
{
    // One way P can move on both sides. Parents are guids, not paths: with parent "q" twice,
    // /r/q/p here and /r/w/p there are the same place, since only q's own name differs. An empty
    // parent guid stands for no known folder, so two empty ones do not match.
    struct Row
    {
        const char *name;
        const char *localPath;
        const char *localParent;
        const char *remotePath;
        const char *remoteParent;
        const char *qHere; // where Q went here and there, when it moved on both sides
        const char *qThere;
        bool expected;
    };
    const Row rows[] = {
        {"into q, which the server renamed to w", "/r/q/p", "q", "/r/w/p", "q", "", "", true},
        {"into q, renamed here to w", "/r/w/p", "q", "/r/q/p", "q", "", "", true},
        {"into q, renamed to v here and to w there", "/r/v/p", "q", "/r/w/p", "q", "/r/v", "/r/w", false},
        {"into q/s, q renamed to v here and to w there", "/r/v/s/p", "s", "/r/w/s/p", "s", "/r/v", "/r/w", false},
        {"into q here, into w there", "/r/q/p", "q", "/r/w/p", "w", "", "", false},
        {"into q under another name here", "/r/q/p2", "q", "/r/w/p", "q", "", "", false},
        {"into a folder new here", "/r/n/p", "", "/r/w/p", "", "", "", false},
    };
    for (const Row &row : rows) {
        auto local = localChange(Dir, Modified, row.localPath, 0, "p", "/r/p");
        local->setParentGuid(row.localParent);
        auto remote = remoteMove("p", row.remotePath, "/r/p");
        remote->setParentGuid(row.remoteParent);
        std::vector<ChangeSyncItem *> localMoved{local.get()};
        std::vector<ChangeSyncItem *> remoteMoved{remote.get()};
        // An empty text means Q did not move on both sides; the first character is then the
        // terminating zero.
        const bool qMoved = *row.qHere;
        // Q's changes are built in each row but only join the lists when it moved. They are
        // declared outside the branch because the lists keep plain pointers to them.
        const auto qLocal = localChange(Dir, Modified, qMoved ? row.qHere : "/r/q", 0, "q", "/r/q");
        const auto qRemote = remoteMove("q", qMoved ? row.qThere : "/r/q", "/r/q");
        if (qMoved) {
            // Q goes in front, so the parent folder comes before the folder put into it.
            localMoved.insert(localMoved.begin(), qLocal.get());
            remoteMoved.insert(remoteMoved.begin(), qRemote.get());
        }
        // Stays false as well when no pair for P is found. The loop matches P's change by address
        // because Q may have a pair of its own.
        bool samePlace = false;
        for (const FolderMovePair &pair : FolderMoveConflicts::movedOnBothSides(localMoved, remoteMoved)) {
            if (pair.local == local.get())
                samePlace = pair.samePlace;
        }
        EXPECT_EQ(samePlace, row.expected) << row.name;
    }
}

TEST(FolderMoveConflicts, OnlyAFolderThatWouldEndInsideItselfIsACircularMove)
{
    // Cached: the root "/r" with "/r/A", "/r/B" and "/r/B/C".
    CacheItemList cache;
    // Only this record gets a folder type, which is what tells the root from the folders below it.
    auto root = ReconcileItems::cacheItem(Dir, "root", "/r");
    root->getFolderStoreItem()->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    cache.addItem(std::move(root));
    cache.addItem(ReconcileItems::cacheItem(Dir, "a", "/r/A"));
    cache.addItem(ReconcileItems::cacheItem(Dir, "b", "/r/B"));
    cache.addItem(ReconcileItems::cacheItem(Dir, "c", "/r/B/C"));

    struct Row
    {
        const char *name;
        const char *localPlace; // where A went locally
        const char *remoteGuid; // the folder the server moved into A
        const char *remoteCachedPath;
        bool expected;
    };
    // In the first row A would go to /r/B/A while B goes to /r/A/B, so each would lie in the
    // other. In the last one C leaves B for A, which gives /r/B/A/C, a plain chain without a
    // cycle.
    const Row rows[] = {
        {"A into B, B into A", "/r/B/A", "b", "/r/B", true},
        {"A into B/C, B into A", "/r/B/C/A", "b", "/r/B", true},
        {"A renamed, B into A", "/r/A2", "b", "/r/B", false},
        {"A into B, C into A", "/r/B/A", "c", "/r/B/C", false},
    };
    for (const Row &row : rows) {
        const auto local = localChange(Dir, Modified, row.localPlace, 0, "a", "/r/A");
        // Keeps the slash: "/r/B/C" gives "/C", and the server's new path becomes "/r/A/C".
        const std::string name = std::string(row.remoteCachedPath).substr(std::string(row.remoteCachedPath).rfind('/'));
        ChangeItemList remote = listOf({});
        remote.addItem(remoteMove(row.remoteGuid, "/r/A" + name, row.remoteCachedPath));
        // The moved folders are passed as pointers and the whole remote list beside them; here
        // both hold the same single change, which the list owns.
        EXPECT_EQ(FolderMoveConflicts::isCircularMove(*local, remote.getItems(), remote, cache), row.expected)
            << row.name;
    }
    // The place that was circular in the first row is harmless when the server moved nothing.
    const auto local = localChange(Dir, Modified, "/r/B/A", 0, "a", "/r/A");
    EXPECT_FALSE(FolderMoveConflicts::isCircularMove(*local, {}, listOf({}), cache));
}
