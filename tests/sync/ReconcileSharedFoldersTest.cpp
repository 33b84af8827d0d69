/*
 * Checks what a reconcile does with local changes that a read-only share does not permit. The
 * tests build by hand the change that a scan would give and pass it to the handler for read-only
 * folders. The handler may rename things on the real disk tree at once; it returns only the
 * changes still to be carried out, and names the affected items in the report. The tests therefore
 * look at the returned list, the folder content and the report, which have to agree with each
 * other.
 */
#include "sync/ReconcileChanges.h"

#include "support/ReconcileHarness.h"

#include "common/utils/PathUtils.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "sync/SharedFolderHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Sync;
using ReconcileItems::localChange;
using Strings = std::vector<std::string>;

namespace {

// A local root with one read-only share "/ro" and a plain folder "/plain".
struct ReadOnlyBench : ReconcileHarness
{
    ReadOnlyBench()
    {
        FolderShareInfo share;
        share.path = path("/ro");
        share.guid = "40";
        share.shareType = Corvane::OVFolderItemInfo::SHARE;
        share.access = Corvane::OVFolderItemInfo::READ_ONLY;
        // Only /ro is in the helper's list, so /plain counts as writable ground for items moved
        // out of the share.
        reconciler.setSharedFolderHelper(std::make_shared<SharedFolderHelper>(std::vector<FolderShareInfo>{share}));
        tree.mkdir("/ro");
        tree.mkdir("/plain");
    }

    // "name reason activity" of every reported item.
    Strings reported() const
    {
        Strings lines;
        for (const Corvane::ExcludedItemInfo &info : report.getExcludedItemsInfo())
            lines.push_back(info.itemName + " " + std::to_string(int(info.reason)) + " "
                            + std::to_string(info.activityType));
        return lines;
    }
};

std::string conflictName(const std::string &stem, const std::string &extension)
{
    // The time is fixed, so the expected name can match only when the handler does not take the
    // time from the clock.
    return stem + PathUtils::generateConflictTimePrefix(1797000000) + extension;
}

} // namespace

TEST(ReconcileSharedFolders, FileEditedInAReadOnlyShareIsKeptAsideAndTheServerVersionReturns)
{
    ReadOnlyBench bench;
    bench.tree.write("/ro/a.txt", "my edit");
    // 7 is the length of "my edit" and "5" the guid in the cache: the server knows this file, so
    // its version can be fetched again.
    auto edited = localChange(File, Modified, bench.path("/ro/a.txt"), 7, "5");
    ASSERT_TRUE(bench.reconciler.isModificationInReadOnlyFolder(*edited));

    const ChangeItemList result = bench.reconciler.handleModificatonInReadOnlyFolder(*edited);

    const std::string copy = conflictName("a", ".txt");
    EXPECT_EQ(bench.describe(result),
              (Strings{"Created Local FILE /ro/" + copy + " cache-only 15", "ReDownload Local FILE /ro/a.txt"}));
    // The edited file is renamed, not copied: a.txt must be gone so that its path is free for the
    // download.
    EXPECT_EQ(bench.entries("/ro"), Strings{copy});
    EXPECT_EQ(TestFiles::read(bench.path("/ro/" + copy)), "my edit");
    EXPECT_EQ(bench.reported(), Strings{copy + " 5 0"});
    EXPECT_EQ(result.getItemsByPath(bench.path("/ro/a.txt")).at(0)->getGuid(), "5");
}

TEST(ReconcileSharedFolders, FileMovedOutOfAReadOnlyShareStaysWhereItIsAndTheServerVersionReturns)
{
    ReadOnlyBench bench;
    bench.tree.write("/plain/a.txt", "moved");
    // The new path lies in the writable folder. It is the cached path, given last, that makes this
    // a change in the read-only share.
    auto moved = localChange(File, Modified, bench.path("/plain/a.txt"), 5, "5", bench.path("/ro/a.txt"));
    ASSERT_TRUE(bench.reconciler.isModificationInReadOnlyFolder(*moved));

    const ChangeItemList result = bench.reconciler.handleModificatonInReadOnlyFolder(*moved);

    EXPECT_EQ(bench.describe(result),
              (Strings{"Created Local FILE /plain/a.txt cache-only 15", "ReDownload Local FILE /ro/a.txt"}));
    EXPECT_EQ(bench.entries("/plain"), Strings{"a.txt"});
    EXPECT_EQ(bench.reported(), Strings{"a.txt 5 0"});
}

TEST(ReconcileSharedFolders, FolderMovedInAReadOnlyShareGoesBackUnlessItsPlaceIsTaken)
{
    ReadOnlyBench bench;
    bench.tree.write("/ro/renamed/inner.txt", "inner");
    auto moved = localChange(Dir, Modified, bench.path("/ro/renamed"), 0, "6", bench.path("/ro/sub"));
    // The folder is renamed back on disk inside the call, so nothing is left to do and the list is
    // empty.
    EXPECT_TRUE(bench.describe(bench.reconciler.handleModificatonInReadOnlyFolder(*moved)).empty());
    EXPECT_EQ(bench.entries("/ro"), Strings{"sub"});
    EXPECT_EQ(TestFiles::read(bench.path("/ro/sub/inner.txt")), "inner");

    // Something new already at the old place: neither folder is touched.
    bench.tree.rename("/ro/sub", "/ro/renamed");
    bench.tree.write("/ro/sub/new.txt", "new");
    // The same change is handled again, but the way back from /ro/renamed to /ro/sub is now
    // blocked by the new folder.
    EXPECT_TRUE(bench.describe(bench.reconciler.handleModificatonInReadOnlyFolder(*moved)).empty());
    EXPECT_EQ(TestFiles::read(bench.path("/ro/renamed/inner.txt")), "inner");
    EXPECT_EQ(bench.entries("/ro/sub"), Strings{"new.txt"});
}

TEST(ReconcileSharedFolders, NewDeletedAndCacheOnlyItems)
{
    struct Row
    {
        const char *name;
        std::unique_ptr<ChangeSyncItem> change;
        Strings expected;
        Strings reported;
        bool visited;
    };
    ReadOnlyBench bench;
    LogCapture log;
    bench.tree.write("/ro/n.txt", "new");
    bench.tree.mkdir("/ro/d");
    bench.tree.write("/ro/c.txt", "cached only");
    bench.tree.write("/plain/m.txt", "moved out");
    const std::string ro = bench.path("/ro");
    // A Row owns its change through a unique_ptr and cannot be copied, so the rows sit in a plain
    // array; a vector built from this list would need copies.
    Row rows[] = {
        {"new file",
         localChange(File, Created, ro + "/n.txt"),
         {"Created Local FILE /ro/n.txt cache-only 15"},
         {"n.txt 5 0"},
         true},
        {"new folder",
         localChange(Dir, Created, ro + "/d"),
         {"Created Local DIR /ro/d cache-only 15"},
         {"d 5 0"},
         true},
        {"cache only, edited",
         localChange(File, Modified, ro + "/c.txt", 3, "", ro + "/c.txt"),
         {"Modified Local FILE /ro/c.txt cache-only 15"},
         {"c.txt 5 1"},
         true},
        {"cache only, moved out",
         localChange(File, Modified, bench.path("/plain/m.txt"), 3, "", ro + "/m.txt"),
         {"Modified Local FILE /plain/m.txt"},
         {},
         false},
    };
    for (Row &row : rows) {
        // The report grows from row to row, so only lines that were not there before the call
        // belong to this row. This relies on each row using another item name.
        const Strings before = bench.reported();
        EXPECT_EQ(bench.describe(bench.reconciler.handleModificatonInReadOnlyFolder(*row.change)), row.expected)
            << row.name;
        Strings added;
        for (const std::string &line : bench.reported())
            if (std::find(before.begin(), before.end(), line) == before.end())
                added.push_back(line);
        EXPECT_EQ(added, row.reported) << row.name;
        // Only the file moved out of the share without a guid stays unvisited: it comes back as an
        // ordinary local modification, with no line in the report.
        EXPECT_EQ(row.change->isVisited(), row.visited) << row.name;
    }
    EXPECT_FALSE(log.contains(el::Level::Error, ""));
    EXPECT_EQ(bench.entries("/ro"), (Strings{"c.txt", "d", "n.txt"}));

    // A deleted file comes back from the server, in its cached place.
    auto deleted = localChange(File, Deleted, ro + "/g.txt", 3, "5");
    const ChangeItemList restored = bench.reconciler.handleModificatonInReadOnlyFolder(*deleted);
    EXPECT_EQ(bench.describe(restored), Strings{"ReDownload Local FILE /ro/g.txt"});
    EXPECT_EQ(restored.getItems().at(0)->getGuid(), "5");

    // With neither a guid nor a cached path there is nothing to restore from, so the handler logs
    // an error and returns an empty list.
    auto unknown = localChange(File, Deleted, ro + "/u.txt");
    EXPECT_TRUE(bench.describe(bench.reconciler.handleModificatonInReadOnlyFolder(*unknown)).empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot get cache item"));
}

// A file deleted in a read-only share comes back; the report names it by the server's id, the
// only one it still has.
TEST(ReconcileSharedFolders, RestoredDeletionIsReportedUnderTheCachedGuid)
{
    ReadOnlyBench bench;
    auto deleted = localChange(File, Deleted, bench.path("/ro/g.txt"), 3, "5");

    const ChangeItemList restored = bench.reconciler.handleModificatonInReadOnlyFolder(*deleted);

    EXPECT_EQ(bench.describe(restored), Strings{"ReDownload Local FILE /ro/g.txt"});
    const std::vector<Corvane::ExcludedItemInfo> reported = bench.report.getExcludedItemsInfo();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].itemName, "g.txt");
    EXPECT_EQ(reported[0].itemId, "5");
    EXPECT_EQ(int(reported[0].reason), 5);
    // The activity number differs with the change: 0 for the new items in the table above, 1 for
    // the edited cache-only file, 2 for this deletion.
    EXPECT_EQ(reported[0].activityType, 2);
}
