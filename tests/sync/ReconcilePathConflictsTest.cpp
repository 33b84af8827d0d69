#include "sync/ReconcileChanges.h"

#include "support/ReconcileHarness.h"

#include "common/orvium/store/StoreTestSupport.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "common/utils/PathUtils.h"
#include "sync/FsStoreHelper.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

using namespace Sync;
using ReconcileItems::localChange;
using ReconcileItems::remoteChange;
using Strings = std::vector<std::string>;

namespace {

// The name the local file takes: the time stamp of its modification time before the extension.
std::string md5Of(const std::string &content)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5).toHex().toStdString();
}

std::string conflictName(const std::string &stem, const std::string &extension, const std::string &suffix = "")
{
    return stem + PathUtils::generateConflictTimePrefix(1797000000) + suffix + extension;
}

} // namespace

TEST(ReconcilePathConflicts, FileChangedOnBothSidesKeepsBothVersions)
{
    ReconcileHarness bench;
    bench.tree.write("/docs/report.pdf", "local version");
    // Someone else's file already has the first conflict name: it is not touched.
    bench.tree.write("/docs/" + conflictName("report", ".pdf"), "older copy");
    auto local = localChange(File, Created, bench.path("/docs/report.pdf"), 13);
    const auto remote = remoteChange(File, Created, "7", bench.path("/docs/report.pdf"), 20);

    const ChangeItemList result = bench.reconciler.handlePathConflict(*local, *remote);

    const std::string copy = conflictName("report", ".pdf", "_1");
    EXPECT_EQ(bench.describe(result),
              (Strings{"Created Local FILE /docs/" + copy, "Created Remote FILE /docs/report.pdf"}));
    EXPECT_TRUE(local->isVisited());
    EXPECT_EQ(bench.entries("/docs"), (Strings{conflictName("report", ".pdf"), copy}));
    EXPECT_EQ(TestFiles::read(bench.path("/docs/" + copy)), "local version");
    EXPECT_EQ(TestFiles::read(bench.path("/docs/" + conflictName("report", ".pdf"))), "older copy");
    // The copy is uploaded as a new item, the server's version keeps its guid.
    const ChangeSyncItem *upload = result.getItemsByPath(bench.path("/docs/" + copy)).at(0);
    EXPECT_EQ(upload->getCacheItem(), nullptr);
    EXPECT_EQ(upload->getSize(), 13);
    EXPECT_EQ(result.getItemsByPath(bench.path("/docs/report.pdf")).at(0)->getGuid(), "7");
}

TEST(ReconcilePathConflicts, LocalFileThatCannotBeMovedAsideHoldsBothSidesBack)
{
    ReconcileHarness bench;
    LogCapture log;
    // Gone from disk since the scan: nothing can be moved aside, so the server's version must not
    // come down either.
    auto vanished = localChange(File, Modified, bench.path("/a.txt"), 3, "5");
    const auto remote = remoteChange(File, Created, "7", bench.path("/a.txt"), 9);
    EXPECT_TRUE(bench.describe(bench.reconciler.handlePathConflict(*vanished, *remote)).empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "Unable to move conflicted local file: "));

    // A local change without a local item has no name to move to; the working folder is not
    // taken for the moved file.
    auto deleted = localChange(File, Deleted, bench.path("/b.txt"), 3, "6");
    EXPECT_TRUE(bench.describe(bench.reconciler.duplicateConflictedFile(*deleted, *remote)).empty());
    EXPECT_TRUE(bench.entries().empty());
}

TEST(ReconcilePathConflicts, PairsSettledWithoutTouchingTheDisk)
{
    struct Row
    {
        const char *name;
        std::unique_ptr<ChangeSyncItem> local;
        std::unique_ptr<ChangeSyncItem> remote;
        Strings expected;
        bool localVisited;
    };
    ReconcileHarness bench;
    const std::string x = bench.path("/x");
    Row rows[] = {
        // One size proves no twin; with no local file to move aside both sides wait.
        {"one size, content unknown", localChange(File, Created, x, 4), remoteChange(File, Created, "1", x, 4), {}, true},
        {"twin folders", localChange(Dir, Created, x), remoteChange(Dir, Created, "2", x), {}, true},
        {"folder changes", localChange(Dir, Modified, x, 0, "3"), remoteChange(Dir, Created, "4", x), {}, false},
        // A new or edited file here and a new server folder of its name: each goes its way, the
        // folder under a clash name here. The other way round, the server's file waits.
        {"file against folder", localChange(File, Created, x), remoteChange(Dir, Created, "5", x),
         {"Created Remote DIR /x"}, false},
        {"edited file against folder", localChange(File, Modified, x, 3, "10"), remoteChange(Dir, Created, "11", x),
         {"Created Remote DIR /x"}, false},
        {"new folder against new file", localChange(Dir, Created, x), remoteChange(File, Created, "7", x), {}, false},
        {"folder against file", localChange(Dir, Created, x), remoteChange(File, Modified, "6", x), {}, false},
        {"deleted locally",
         localChange(File, Deleted, x, 3, "8"),
         remoteChange(File, Created, "9", x),
         {"Created Remote FILE /x", "Deleted Local FILE /x"},
         true},
    };
    for (Row &row : rows) {
        const ChangeItemList result = bench.reconciler.handlePathConflict(*row.local, *row.remote);
        EXPECT_EQ(bench.describe(result), row.expected) << row.name;
        EXPECT_EQ(row.local->isVisited(), row.localVisited) << row.name;
    }
    // The server's item comes before the local deletion, which names the other guid.
    auto local = localChange(File, Deleted, x, 3, "8");
    const ChangeItemList result = bench.reconciler.handlePathConflict(*local, *remoteChange(File, Created, "9", x));
    EXPECT_EQ(result.getItems().at(0)->getGuid(), "9");
    EXPECT_EQ(result.getItems().at(1)->getGuid(), "8");
    EXPECT_TRUE(bench.entries().empty());
}

// The server deleted another item that was recorded at the local file's path. The local file's
// own record stays: dropped, the file would be sent again as a new item beside the one the
// server holds. The deleted item's record goes.
TEST(ReconcilePathConflicts, ServerDeletionAgainstALocalFileLeavesTheStoresAndKeepsTheLocalChange)
{
    ReconcileHarness bench;
    auto local = localChange(File, Modified, bench.path("/a.txt"), 3, "5");
    ASSERT_TRUE(bench.cacheStore().addFile(local->getCacheStoreItem()));
    local->getCacheStoreItem()->setId(bench.cacheStore().getFileItemByGuid("5")->getId());

    auto incoming = RemoteTestItems::listOf({});
    incoming.addItem(RemoteTestItems::remoteFile("7", "a.txt", "1"));
    ASSERT_TRUE(bench.incomingStore().updateItems(incoming));
    RemoteItemList stored = bench.incomingStore().getItems();
    ASSERT_EQ(stored.size(), 1u);
    auto deletedRecord = ReconcileItems::cacheItem(File, "7", bench.path("/a.txt"));
    ASSERT_TRUE(bench.cacheStore().addFile(deletedRecord->getStoreItem()));
    deletedRecord->getStoreItem()->setId(bench.cacheStore().getFileItemByGuid("7")->getId());
    auto remote = std::make_unique<ChangeSyncItem>(File, stored.getItems().at(0)->clone(), std::move(deletedRecord));
    remote->setChangeDesc({Deleted, Remote});
    remote->getRemoteItem()->setDeleted(true);

    EXPECT_TRUE(bench.describe(bench.reconciler.handlePathConflict(*local, *remote)).empty());
    EXPECT_FALSE(local->isVisited());
    EXPECT_NE(bench.cacheStore().getFileItemByGuid("5"), nullptr);
    EXPECT_EQ(bench.cacheStore().getFileItemByGuid("7"), nullptr);
    EXPECT_EQ(bench.incomingStore().getItems().size(), 0u);
    ASSERT_EQ(bench.history().size(), 1u);
    EXPECT_EQ(bench.history()[0].getOperation(), Corvane::HistoryEvent::LocalDelete);
}

// The cache refuses to drop the deleted item's record (a full disk, say): the server's deletion
// waits in the incoming store for the next refresh, which drops the record. Dropped at once, the
// feed would never name it again and the record would stand at the local file's path for good.
TEST(ReconcilePathConflicts, ServerDeletionWaitsWhileTheCacheKeepsTheDeletedItemsRecord)
{
    ReconcileHarness bench;
    auto incoming = RemoteTestItems::listOf({});
    incoming.addItem(RemoteTestItems::remoteFile("7", "a.txt", "1"));
    ASSERT_TRUE(bench.incomingStore().updateItems(incoming));
    auto deletedRecord = ReconcileItems::cacheItem(File, "7", bench.path("/a.txt"));
    ASSERT_TRUE(bench.cacheStore().addFile(deletedRecord->getStoreItem()));
    deletedRecord->getStoreItem()->setId(bench.cacheStore().getFileItemByGuid("7")->getId());
    RemoteItemList stored = bench.incomingStore().getItems();
    ASSERT_EQ(stored.size(), 1u);
    auto remote = std::make_unique<ChangeSyncItem>(File, stored.getItems().at(0)->clone(), std::move(deletedRecord));
    remote->setChangeDesc({Deleted, Remote});
    remote->getRemoteItem()->setDeleted(true);
    auto local = localChange(File, Created, bench.path("/a.txt"), 3);
    StoreTest::Inspector database(bench.databasePath());
    ASSERT_TRUE(database.execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON media_items BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    {
        LogCapture log;
        EXPECT_TRUE(bench.describe(bench.reconciler.handlePathConflict(*local, *remote)).empty());
    }
    EXPECT_FALSE(local->isVisited());
    EXPECT_NE(bench.cacheStore().getFileItemByGuid("7"), nullptr);
    EXPECT_EQ(bench.incomingStore().getItems().size(), 1u);
    EXPECT_TRUE(bench.history().empty());

    ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
    EXPECT_TRUE(bench.describe(bench.reconciler.handlePathConflict(*local, *remote)).empty());
    EXPECT_EQ(bench.cacheStore().getFileItemByGuid("7"), nullptr);
    EXPECT_EQ(bench.incomingStore().getItems().size(), 0u);
    ASSERT_EQ(bench.history().size(), 1u);
    EXPECT_EQ(bench.history()[0].getOperation(), Corvane::HistoryEvent::LocalDelete);
}

TEST(ReconcilePathConflicts, SeveralServerFilesAtOnePath)
{
    ReconcileHarness bench;
    const std::string x = bench.path("/x.txt");
    bench.tree.write("/x.txt", "four");
    const auto first = remoteChange(File, Created, "1", x, 9);
    const auto second = remoteChange(File, Created, "2", x, 4);
    const auto third = remoteChange(File, Created, "3", x, 4);
    // The second holds the local content; the third only its size.
    second->getRemoteFileStoreItem()->setRemoteItemETag(md5Of("four"));
    third->getRemoteFileStoreItem()->setRemoteItemETag(md5Of("five"));
    const std::vector<ChangeSyncItem *> atPath = {first.get(), second.get(), third.get()};
    EXPECT_TRUE(bench.reconciler.isFirstSyncFileMultiPathConflict(*first, atPath));
    EXPECT_FALSE(bench.reconciler.isFirstSyncFileMultiPathConflict(*first, {first.get()}));

    // The local file is the second server file: the first comes down, the second is done.
    auto local = localChange(File, Created, x, 4);
    EXPECT_EQ(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*local, *first, atPath)),
              Strings{"Created Remote FILE /x.txt"});
    EXPECT_TRUE(local->isVisited());
    EXPECT_TRUE(second->isVisited());
    EXPECT_FALSE(third->isVisited());

    // Twin of the remote change itself: nothing to transfer.
    auto twin = localChange(File, Created, x, 4);
    EXPECT_TRUE(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*twin, *second, atPath)).empty());
    EXPECT_TRUE(twin->isVisited());

    // A deletion on either side has nothing to move aside: the server file comes down and the
    // local deletion goes up, or the local file wins over the server's deletion.
    auto deleted = localChange(File, Deleted, x, 4, "8");
    EXPECT_EQ(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*deleted, *first, atPath)),
              (Strings{"Created Remote FILE /x.txt", "Deleted Local FILE /x.txt"}));
    // A file to be fetched again is not here: both come down.
    auto fetchedAgain = localChange(File, ReDownload, x, 4, "8");
    EXPECT_EQ(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*fetchedAgain, *first, atPath)),
              (Strings{"Created Remote FILE /x.txt", "ReDownload Local FILE /x.txt"}));
    EXPECT_EQ(bench.entries(), Strings{"x.txt"});
    auto kept = localChange(File, Modified, x, 5, "8");
    const auto gone = remoteChange(File, Deleted, "1", x);
    EXPECT_TRUE(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*kept, *gone, {gone.get(), third.get()}))
                    .empty());
    EXPECT_FALSE(kept->isVisited());

    // A local folder is left to the local side.
    auto folder = localChange(Dir, Created, x);
    EXPECT_TRUE(bench.describe(bench.reconciler.handleFirstSyncFilePathConflict(*folder, *first, atPath)).empty());
    EXPECT_FALSE(folder->isVisited());
    EXPECT_EQ(bench.entries(), Strings{"x.txt"});

    // No twin anywhere: the local file moves aside with its server item, whose record would
    // otherwise stay at the path the first server file takes as it comes down.
    auto other = localChange(File, Modified, x, 4, "8");
    const ChangeItemList copied
        = bench.reconciler.handleFirstSyncFilePathConflict(*other, *third, {first.get(), third.get()});
    EXPECT_EQ(bench.describe(copied),
              (Strings{"Modified Local FILE /" + conflictName("x", ".txt"), "Created Remote FILE /x.txt"}));
    EXPECT_EQ(TestFiles::read(bench.path("/" + conflictName("x", ".txt"))), "four");
}

// Folders meeting at one path. Two server folders: the one the server got there first comes
// first, takes the path, and the later one is placed under a name of its own; every device
// picks the same. A folder moved here onto a path that a server folder takes meanwhile is not
// there on the server yet: it yields and moves aside with what changed in it, unless something
// below it is not its own (known at that path, or moved in) or the server changed it too: that
// is settled as before, by path and by guid.
TEST(ReconcilePathConflicts, FoldersMeetingAtOnePath)
{
    using ReconcileItems::listOf;
    enum Below { Nothing, NewFile, OwnItems, KnownAtThePath, MovedIn, ChangedOnTheServerToo };
    struct Row
    {
        const char *name;
        bool movedHere;
        Below below;
        Strings expected;
        Strings onDisk;
    };
    const std::string aside = "N" + PathUtils::generateConflictTimePrefix(1797000000);
    const Row rows[] = {
        {"two server folders", false, Nothing, {"Modified Remote DIR /N 1", "Modified Remote DIR /N 2"}, {}},
        {"moved here", true, Nothing, {"Modified Remote DIR /N 2", "Modified Local DIR /" + aside + " 5"}, {aside}},
        {"moved here with a new file below",
         true,
         NewFile,
         {"Modified Remote DIR /N 2", "Modified Local DIR /" + aside + " 5", "Created Local FILE /" + aside + "/a.txt "},
         {aside}},
        {"moved here with its own items edited and deleted below",
         true,
         OwnItems,
         {"Modified Remote DIR /N 2", "Modified Local DIR /" + aside + " 5",
          "Modified Local FILE /" + aside + "/a.txt 6", "Deleted Local FILE /" + aside + "/b.txt 7"},
         {aside}},
        {"moved here with an item below known at the path",
         true,
         KnownAtThePath,
         {"Modified Local DIR /N 5", "Modified Local FILE /N/a.txt 6"},
         {"N"}},
        {"moved here with a file moved into it from elsewhere",
         true,
         MovedIn,
         {"Modified Local DIR /N 5", "Modified Local FILE /N/a.txt 6"},
         {"N"}},
        {"moved here with its own file the server changed too",
         true,
         ChangedOnTheServerToo,
         {"Modified Local DIR /N 5", "Created Local FILE /N/a.txt ", "ReDownload Local FILE /X/a.txt 6"},
         {"N"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ReconcileHarness bench;
        const std::string n = bench.path("/N");
        std::vector<std::unique_ptr<ChangeSyncItem>> remotes;
        remotes.push_back(remoteChange(Dir, Modified, "2", n, 0, true));
        remotes.back()->getRemoteStoreItem()->setServerLastUpdate(200);
        if (!row.movedHere) {
            remotes.push_back(remoteChange(Dir, Modified, "1", n, 0, true));
            remotes.back()->getRemoteStoreItem()->setServerLastUpdate(100);
        }
        std::vector<std::unique_ptr<ChangeSyncItem>> locals;
        if (row.movedHere) {
            bench.tree.mkdir("/N");
            locals.push_back(localChange(Dir, Modified, n, 0, "5", bench.path("/X")));
        }
        if (row.below != Nothing)
            bench.tree.write("/N/a.txt", "abc");
        if (row.below == NewFile)
            locals.push_back(localChange(File, Created, bench.path("/N/a.txt")));
        if (row.below == OwnItems) {
            locals.push_back(localChange(File, Modified, bench.path("/N/a.txt"), 3, "6", bench.path("/X/a.txt")));
            locals.push_back(localChange(File, Deleted, bench.path("/N/b.txt"), 3, "7", bench.path("/X/b.txt")));
            locals.back()->setNewPath(bench.path("/N/b.txt"));
        }
        if (row.below == KnownAtThePath)
            locals.push_back(localChange(File, Modified, bench.path("/N/a.txt"), 3, "6"));
        if (row.below == MovedIn)
            locals.push_back(localChange(File, Modified, bench.path("/N/a.txt"), 3, "6", bench.path("/Y/a.txt")));
        if (row.below == ChangedOnTheServerToo) {
            locals.push_back(localChange(File, Modified, bench.path("/N/a.txt"), 3, "6", bench.path("/X/a.txt")));
            remotes.push_back(remoteChange(File, Modified, "6", bench.path("/X/a.txt"), 4, true));
        }
        ChangeItemList local = listOf(std::move(locals));
        ChangeItemList remote = listOf(std::move(remotes));
        CacheItemList cache;

        const ChangeItemList result = bench.reconciler.reconcile(local, remote, cache);

        Strings described = bench.describe(result);
        for (size_t i = 0; i < described.size(); ++i)
            described[i] += " " + result.getItems().at(i)->getGuid();
        EXPECT_EQ(described, row.expected);
        EXPECT_EQ(bench.entries(), row.onDisk);
    }
}
