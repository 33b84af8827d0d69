#include "sync/ReconcileChanges.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/PathUtils.h"
#include "support/ReconcileHarness.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Sync;
using Strings = std::vector<std::string>;

namespace {

// A file edited on disk (new content "local edit") and on the server; the cache knew it as
// /a.txt with ETag e1.
struct EditedOnBothSides
{
    ReconcileHarness h;
    ChangeSyncItem *local = nullptr;
    std::string copyName;

    EditedOnBothSides(const std::string &cachedETag, const std::string &remoteETag, int cacheStatus = 1,
                      const std::string &remotePath = "/a.txt")
    {
        h.tree.write("/a.txt", "local edit");
        const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, cachedETag, cacheStatus);
        local = &h.scannedLocal(Modified, "/a.txt", &cached);
        h.remote(Modified, File, remotePath, "30", 4, remoteETag, &cached);
        const int64_t edited = local->getLocalSyncItem()->getModificationTime();
        copyName = "/a" + PathUtils::generateConflictTimePrefix(edited) + ".txt";
    }
};

// Both versions survive: the local one under the conflict name, to be uploaded as a new file;
// the server's downloaded again to the file's own path.
TEST(ReconcileConflictCopy, BothVersionsOfAFileEditedOnBothSidesSurvive)
{
    struct Row
    {
        const char *name;
        std::string cachedETag;
        std::string remoteETag;
        int cacheStatus;
    };
    const std::vector<Row> rows = {
        {"new content on the server", "e1", "e2", 1},
        {"no ETag to tell the contents apart", "", "", 1},
        {"an upload was under way but the server has another size", "e1", "e2", 4},
    };
    for (const Row &row : rows) {
        EditedOnBothSides both(row.cachedETag, row.remoteETag, row.cacheStatus);
        LogCapture log;

        const Strings changes = both.h.printed(both.h.run());

        // In path order: the time stamp's "-" sorts before the extension's ".".
        EXPECT_EQ(changes, (Strings{"{ Created Local FILE (: /r" + both.copyName + ")}",
                                    "{ ReDownload Local FILE (30: /r/a.txt)}"}))
            << row.name;
        EXPECT_EQ(TestFiles::read(both.h.path(both.copyName)), "local edit") << row.name;
        EXPECT_FALSE(Corvane::FileSystem::exists(both.h.path("/a.txt"))) << row.name;
        EXPECT_TRUE(both.local->isVisited()) << row.name;
        EXPECT_EQ(both.h.events(), Strings{"history 10 30 result 1"}) << row.name;
        EXPECT_TRUE(log.contains("Local conflicted file was successfully moved: ")) << row.name;
    }
}

// When the local file cannot be moved aside, neither side may touch it in this refresh.
TEST(ReconcileConflictCopy, NothingIsPropagatedWhenTheLocalFileCannotBeMovedAside)
{
    EditedOnBothSides both("e1", "e2");
    both.h.tree.remove("/a.txt");
    LogCapture log;

    const ChangeItemList result = both.h.run();

    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "Unable to move conflicted local file: "));
    EXPECT_FALSE(Corvane::FileSystem::exists(both.h.path(both.copyName)));
    EXPECT_TRUE(both.h.events().empty());
}

// Deep down, where the file's own name still fits the system's path limit but no name with a
// conflict stamp does: both versions stay as they are, the local one is told as too long, and
// the refresh does not count it as a move that failed.
TEST(ReconcileConflictCopy, FileWithoutRoomForAConflictNameIsLeftOutAndTold)
{
    ReconcileHarness h;
    const std::size_t parentSize = Corvane::FileSystemOS::longestPath() - 10;
    std::string folder;
    while (h.path(folder).size() + 1 + 250 + 1 < parentSize)
        folder += "/" + std::string(250, 'd');
    folder += "/" + std::string(parentSize - h.path(folder).size() - 1, 'e');
    ASSERT_EQ(h.path(folder).size(), parentSize);
    const std::string file = folder + "/x.txt";
    h.tree.write(file, "local edit");
    const CacheSyncItem &cached = h.cacheFile(file, "30", 3, "e1");
    h.scannedLocal(Modified, file, &cached);
    h.remote(Modified, File, file, "30", 4, "e2", &cached);

    const ChangeItemList result = h.run();

    EXPECT_TRUE(result.empty());
    EXPECT_EQ(TestFiles::read(h.path(file)), "local edit");
    EXPECT_EQ(h.reconciler.failedConflictMoves(), 0u);
    const auto told = h.report.getExcludedItemsInfoByReason(Corvane::NameTooLong);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().itemName, "x.txt");
}

// A file edited on both sides and moved on one: the server's version is downloaded again where
// the server has it and the local file is uploaded as a new one where it lies.
TEST(ReconcileConflictCopy, EditedAndMovedFileIsUploadedAsANewOne)
{
    ReconcileHarness h;
    h.tree.write("/b.txt", "local edit");
    const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1");
    h.scannedLocal(Modified, "/b.txt", &cached);
    h.remote(Modified, File, "/a.txt", "30", 4, "e2", &cached);

    const Strings changes = h.printed(h.run());

    EXPECT_EQ(changes, (Strings{"{ ReDownload Local FILE (30: /r/a.txt)}", "{ Created Local FILE (: /r/b.txt)}"}));
    EXPECT_EQ(TestFiles::read(h.path("/b.txt")), "local edit");
}

} // namespace
