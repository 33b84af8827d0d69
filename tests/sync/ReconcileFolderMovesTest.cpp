#include "sync/ReconcileChanges.h"

#include "support/ReconcileHarness.h"

#include "common/orvium/store/StoreTestSupport.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "sync/FsStoreHelper.h"

#include <gtest/gtest.h>

#include <map>

using namespace Sync;
using ReconcileItems::listOf;
using Strings = std::vector<std::string>;

namespace {

// The root folder "/" with folders "/A" (guid "a", holding "f.txt") and "/B" (guid "b"), in the
// cache and on disk.
struct MoveBench : ReconcileHarness
{
    MoveBench()
    {
        addFolder("", "root", "", true);
        addFolder("/A", "a", "root");
        addFolder("/B", "b", "root");
        addFile("/A/f.txt", "f", "a");
        tree.write("/A/f.txt", "content");
        tree.mkdir("/B");
    }

    void addFolder(const std::string &relative, const std::string &guid, const std::string &parent, bool magic = false)
    {
        Corvane::OVFolderItemInfo folder;
        folder.setLocalItemPath(path(relative));
        folder.setName(magic ? path("") : relative.substr(relative.rfind('/') + 1));
        folder.setGuid(guid);
        folder.setParentFolderGuid(parent);
        folder.setStatus(Corvane::ItemInSync);
        if (magic)
            folder.setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
        ASSERT_TRUE(cacheStore().addFolder(&folder));
    }
    void addFile(const std::string &relative, const std::string &guid, const std::string &parent)
    {
        Corvane::OVSyncItemInfo file;
        file.setLocalItemPath(path(relative));
        file.setName(relative.substr(relative.rfind('/') + 1));
        file.setGuid(guid);
        file.setParentFolderGuid(parent);
        file.setStatus(Corvane::ItemInSync);
        ASSERT_TRUE(cacheStore().addFile(&file));
    }

    CacheItemList cacheList() { return FsStoreHelper(cacheStore()).getCacheItems(); }
    std::unique_ptr<CacheSyncItem> cached(const std::string &guid)
    {
        return std::make_unique<CacheSyncItem>(Dir, cacheStore().getFolderItemByGuid(guid));
    }
    // "path status" of every cached record, paths relative to the root.
    Strings contents()
    {
        Strings lines;
        const SyncItemMultiList<CacheSyncItem> items = FsStoreHelper(cacheStore()).getCacheItemsWithCheck();
        for (const CacheSyncItem *item : items.getItems())
            lines.push_back(item->getPath().substr(tree.root().size()) + " " + std::to_string(int(item->getStatus())));
        return lines;
    }

    // The folder found on disk at a new place.
    std::unique_ptr<ChangeSyncItem> localMove(const std::string &guid, const std::string &relative)
    {
        auto change
            = std::make_unique<ChangeSyncItem>(Dir, ReconcileItems::localItem(Dir, path(relative)), cached(guid));
        change->setChangeDesc({Modified, Local});
        return change;
    }
    // The folder reported by the server under a new parent or name, as the incoming store holds it.
    std::unique_ptr<ChangeSyncItem> remoteMove(const std::string &guid, const std::string &relative,
                                               const std::string &parent)
    {
        RemoteItemList fetched;
        fetched.addItem(RemoteTestItems::remoteFolder(guid, relative.substr(relative.rfind('/') + 1), parent));
        EXPECT_TRUE(incomingStore().updateItems(fetched));
        std::unique_ptr<RemoteSyncItem> remote;
        const RemoteItemList stored = incomingStore().getItems();
        for (RemoteSyncItem *item : stored.getItems())
            if (item->getGuid() == guid)
                remote = item->clone();
        remote->setPath(path(relative));
        auto change = std::make_unique<ChangeSyncItem>(Dir, std::move(remote), cached(guid));
        change->setChangeDesc({Modified, Remote});
        change->setParentGuid(parent);
        return change;
    }
};

} // namespace

TEST(ReconcileFolderMoves, MovesOnOneSideOnlyChangeNothing)
{
    MoveBench bench;
    ChangeItemList local = listOf({});
    local.addItem(bench.localMove("a", "/A2"));
    ChangeItemList remote = listOf({});
    EXPECT_TRUE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));

    ChangeItemList none = listOf({});
    remote.addItem(bench.remoteMove("b", "/B2", "root"));
    EXPECT_TRUE(bench.reconciler.processFolderMoveConflicts(none, remote, bench.cacheList()));
    EXPECT_EQ(bench.contents(), (Strings{" 1", "/A 1", "/A/f.txt 1", "/B 1"}));
    EXPECT_EQ(bench.entries(), (Strings{"A", "B"}));
}

TEST(ReconcileFolderMoves, FolderMovedIntoItsOwnSubfolderAcrossTheSidesIsMovedBackOnDisk)
{
    MoveBench bench;
    // Locally A went into B; on the server B went into A.
    bench.tree.rename("/A", "/B/A");
    ChangeItemList local = listOf({});
    local.addItem(bench.localMove("a", "/B/A"));
    ChangeItemList remote = listOf({});
    remote.addItem(bench.remoteMove("b", "/A/B", "a"));

    EXPECT_FALSE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));
    EXPECT_EQ(bench.entries(), (Strings{"A", "B"}));
    EXPECT_EQ(TestFiles::read(bench.path("/A/f.txt")), "content");
    EXPECT_TRUE(bench.entries("/B").empty());
    EXPECT_EQ(bench.contents(), (Strings{" 1", "/A 1", "/A/f.txt 1", "/B 1"}));
}

TEST(ReconcileFolderMoves, FolderRenamedWhileTheServerMovedAnotherIntoItKeepsItsNewName)
{
    MoveBench bench;
    bench.tree.rename("/A", "/A2");
    ChangeItemList local = listOf({});
    local.addItem(bench.localMove("a", "/A2"));
    ChangeItemList remote = listOf({});
    remote.addItem(bench.remoteMove("b", "/A/B", "a"));

    EXPECT_TRUE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));
    EXPECT_EQ(bench.entries(), (Strings{"A2", "B"}));
    EXPECT_EQ(bench.contents(), (Strings{" 1", "/A 1", "/A/f.txt 1", "/B 1"}));
}

TEST(ReconcileFolderMoves, FolderMovedToOnePlaceOnBothSidesIsSettledInTheCache)
{
    MoveBench bench;
    bench.tree.rename("/A", "/B/A");
    ChangeItemList local = listOf({});
    local.addItem(bench.localMove("a", "/B/A"));
    ChangeItemList remote = listOf({});
    remote.addItem(bench.remoteMove("a", "/B/A", "b"));

    EXPECT_FALSE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));
    EXPECT_EQ(bench.contents(), (Strings{" 1", "/B 1", "/B/A 1", "/B/A/f.txt 1"}));
    EXPECT_EQ(bench.cacheStore().getFolderItemByGuid("a")->getParentFolderGuid(), "b");
    EXPECT_EQ(bench.incomingStore().getItems().size(), 0u);
    EXPECT_EQ(TestFiles::read(bench.path("/B/A/f.txt")), "content");
}

// The folder goes below the server's new parent where this cache holds that parent: a rename
// of a folder above, made on the server and not yet here (a refresh cut short before it, say),
// then carries it along when made. A parent cached below the folder itself (the server took it
// out first) gives no such place: the server's whole path is taken.
TEST(ReconcileFolderMoves, FolderMovedToTwoPlacesTakesTheServersPlaceToBeDownloadedAgain)
{
    struct Row
    {
        const char *name;
        const char *there;
        const char *parent;
        Strings settled;
    };
    const Row rows[] = {
        {"below B", "/B/A", "b", {" 1", "/B 1", "/B/A 17", "/B/A/K 17", "/B/A/f.txt 17"}},
        {"below B renamed B2 on the server", "/B2/A", "b", {" 1", "/B 1", "/B/A 17", "/B/A/K 17", "/B/A/f.txt 17"}},
        {"below K taken out of A", "/K/A", "k", {" 1", "/B 1", "/K/A 17", "/K/A/K 17", "/K/A/f.txt 17"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MoveBench bench;
        bench.addFolder("/A/K", "k", "a");
        bench.tree.mkdir("/A/K");
        bench.tree.rename("/A", "/A2");
        ChangeItemList local = listOf({});
        local.addItem(bench.localMove("a", "/A2"));
        ChangeItemList remote = listOf({});
        remote.addItem(bench.remoteMove("a", row.there, row.parent));

        EXPECT_FALSE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));
        EXPECT_EQ(bench.contents(), row.settled);
        // The local folder stays where the user put it, to be sent as new by the next scan.
        EXPECT_EQ(TestFiles::read(bench.path("/A2/f.txt")), "content");
        EXPECT_EQ(bench.incomingStore().getItems().size(), 1u);
    }
}

// The cache refuses the writes of the files below A, or of A's own record (a full disk, say),
// while A's moves on both sides are settled: the refusal is told, A's record and its incoming
// entry stay as they were, so that the next refresh meets the same moves again, instead of A
// recorded at its new place above a file recorded at the old one; the next try settles them.
TEST(ReconcileFolderMoves, MovesTheCacheCannotTakeAreLeftForTheNextRefresh)
{
    struct Row
    {
        const char *name;
        const char *here;
        const char *refused;
        Strings settled;
    };
    const Strings onePlace{" 1", "/B 1", "/B/A 1", "/B/A/f.txt 1"};
    const Strings twoPlaces{" 1", "/B 1", "/B/A 17", "/B/A/f.txt 17"};
    const Row rows[] = {
        {"one place, files refused", "/B/A", "media_items", onePlace},
        {"two places, files refused", "/A2", "media_items", twoPlaces},
        {"one place, folder refused", "/B/A", "folder_items", onePlace},
        {"two places, folder refused", "/A2", "folder_items", twoPlaces},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MoveBench bench;
        bench.tree.rename("/A", row.here);
        const auto attempt = [&] {
            ChangeItemList local = listOf({});
            local.addItem(bench.localMove("a", row.here));
            ChangeItemList remote = listOf({});
            remote.addItem(bench.remoteMove("a", "/B/A", "b"));
            EXPECT_FALSE(bench.reconciler.processFolderMoveConflicts(local, remote, bench.cacheList()));
        };
        StoreTest::Inspector database(bench.databasePath());
        ASSERT_TRUE(database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON " + std::string(row.refused)
                                     + " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        {
            LogCapture log;
            attempt();
            EXPECT_TRUE(log.contains(el::Level::Error, "left for the next refresh"));
        }
        EXPECT_EQ(bench.cacheStore().getFolderItemByGuid("a")->getLocalItemPath(), bench.path("/A"));
        EXPECT_EQ(int(bench.cacheStore().getFolderItemByGuid("a")->getStatus()), 1);
        if (std::string(row.refused) == "media_items")
            EXPECT_EQ(bench.contents(), (Strings{" 1", "/A 1", "/A/f.txt 1", "/B 1"}));
        EXPECT_EQ(bench.incomingStore().getItems().size(), 1u);

        ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
        attempt();
        EXPECT_EQ(bench.contents(), row.settled);
    }
}

TEST(ReconcileFolderMoves, PathsBelowMovedFoldersFollowBothSidesMoves)
{
    MoveBench bench;
    ChangeItemList local = listOf({});
    // A renamed locally, a file created inside it.
    local.addItem(bench.localMove("a", "/A2"));
    auto created = ReconcileItems::localChange(File, Created, bench.path("/A2/new.txt"));
    local.addItem(std::move(created));
    // The server changed the file in A, and moved B into A.
    ChangeItemList remote = listOf({});
    auto file = ReconcileItems::remoteChange(File, Modified, "f", bench.path("/A/f.txt"), 3, true);
    remote.addItem(std::move(file));
    remote.addItem(bench.remoteMove("b", "/A/B", "a"));

    bench.reconciler.fixPathes(local, remote, bench.cacheList());

    EXPECT_EQ(bench.describe(local), (Strings{"Modified Local DIR /A2", "Created Local FILE /A2/new.txt"}));
    EXPECT_EQ(bench.describe(remote), (Strings{"Modified Remote DIR /A2/B", "Modified Remote FILE /A2/f.txt"}));
    EXPECT_EQ(remote.getItemsByPath(bench.path("/A2/f.txt")).size(), 1u);
    for (const ChangeSyncItem *change : remote.getItems())
        EXPECT_FALSE(change->isVisited());

    // Nothing moved: the lists are left as they are.
    ChangeItemList plain = listOf({});
    plain.addItem(ReconcileItems::localChange(File, Created, bench.path("/A/x.txt")));
    ChangeItemList nothing = listOf({});
    bench.reconciler.fixPathes(plain, nothing, bench.cacheList());
    EXPECT_EQ(bench.describe(plain), Strings{"Created Local FILE /A/x.txt"});
}
