/*
 * Checks how an item created on both sides is joined into one cache entry instead of being
 * transferred. The weak twin test looks at change types, path and size; the full one also compares
 * the server's tag with the MD5 of the local content. The merge calls take a pair without
 * comparing contents, and processTwins then computes checksums, writes the cache records and
 * clears the server's entries from the incoming store. The store must be cleared last, or a failed
 * cache write would lose the pair. Watch folders go another way and reach the cache without
 * processTwins.
 */
#include "sync/ReconcileChanges.h"

#include "support/ReconcileHarness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFileInfo>

#include <algorithm>
#include <atomic>

using namespace Sync;
using Strings = std::vector<std::string>;

namespace {

// Digest of the default content of twinFile. It serves both as a server tag and as the checksum
// expected in the cache.
const std::string md5OfAbc = "900150983cd24fb0d6963f7d28e17f72";

// A file written on disk and created on the server at the same path with the same size.
std::pair<ChangeSyncItem *, ChangeSyncItem *> twinFile(ReconcileHarness &h, const std::string &relative,
                                                       const std::string &guid, const std::string &content = "abc")
{
    // The file has to be on disk first, because scannedLocal is given neither a type nor a size.
    // The server side gets the length of the same content, 3 for "abc", so the pair agrees in
    // size.
    h.tree.write(relative, content);
    ChangeSyncItem &local = h.scannedLocal(Created, relative);
    ChangeSyncItem &remote = h.remote(Created, File, relative, guid, int64_t(content.size()));
    return {&local, &remote};
}

std::pair<ChangeSyncItem *, ChangeSyncItem *> twinFolder(ReconcileHarness &h, const std::string &relative,
                                                         const std::string &guid)
{
    h.tree.mkdir(relative);
    ChangeSyncItem &local = h.scannedLocal(Created, relative);
    ChangeSyncItem &remote = h.remote(Created, Dir, relative, guid, -1, "", nullptr, "1");
    return {&local, &remote};
}

int count(const Strings &lines, const std::string &prefix)
{
    // rfind with position 0 can match only at the start of the line. The prefixes used below end
    // in a space, so "history 9 " would not count a line that begins with "history 90".
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &line) { return line.rfind(prefix, 0) == 0; }));
}

TEST(ReconcileTwins, WeakTwinsAreBothCreatedAtOnePathWithOneSize)
{
    struct Row
    {
        const char *name;
        ChangeType local;
        ChangeType remote;
        std::string remotePath;
        int64_t remoteSize;
        bool twins;
    };
    // Each row after the first changes one property of the pair, so a failure points at the
    // condition that broke. Nothing is written to disk here: the weak test needs no content.
    const std::vector<Row> rows = {
        {"created on both sides alike", Created, Created, "/a.txt", 3, true},
        {"other size", Created, Created, "/a.txt", 4, false},
        {"other path", Created, Created, "/b.txt", 3, false},
        {"modified locally", Modified, Created, "/a.txt", 3, false},
        {"modified on the server", Created, Modified, "/a.txt", 3, false},
    };
    for (const Row &row : rows) {
        ReconcileHarness h;
        const ChangeSyncItem &local = h.local(row.local, File, "/a.txt", 3);
        const ChangeSyncItem &remote = h.remote(row.remote, File, row.remotePath, "20", row.remoteSize);
        EXPECT_EQ(ReconcileChanges::isTwinWeak(local, remote), row.twins) << row.name;
    }
}

// Twin files bind the local file to the server file in the cache with the local checksum, and
// the server's entry leaves the incoming store; nothing is transferred.
TEST(ReconcileTwins, TwinFilesReachTheCacheWithTheirChecksum)
{
    struct Row
    {
        int files;
        const char *threads;
    };
    // The number of checksum threads depends on the number of files: one file is done by one
    // thread, five files by two.
    for (const Row row : {Row{1, "with 1 threads"}, Row{5, "with 2 threads"}}) {
        ReconcileHarness h;
        h.reconciler.setReconcileNotificationsEnabled(true);
        Strings guids;
        for (int i = 0; i < row.files; ++i) {
            const std::string guid = std::to_string(200 + i);
            auto twin = twinFile(h, "/t" + std::to_string(i) + ".txt", guid);
            h.reconciler.mergeTwinFiles(*twin.first, *twin.second);
            EXPECT_TRUE(twin.first->isVisited());
            guids.push_back("F:" + guid);
        }
        // The capture starts after the merges, so the lines found below come from processTwins.
        LogCapture log;

        h.reconciler.processTwins();

        EXPECT_TRUE(log.contains("Start checksum calculation for twins " + std::string(row.threads))) << row.files;
        EXPECT_TRUE(log.contains("Updating cache with twin items. Folders: 0. Files " + std::to_string(row.files)));
        EXPECT_EQ(h.cacheContent(), guids);
        EXPECT_TRUE(h.incomingContent().empty());
        for (int i = 0; i < row.files; ++i) {
            const auto record = h.cacheStore().getFileItemByGuid(std::to_string(200 + i));
            ASSERT_TRUE(record);
            EXPECT_EQ(record->getChecksum(), md5OfAbc);
            EXPECT_EQ(int(record->getStatus()), 1);
            EXPECT_EQ(record->getLocalItemPath(), h.path("/t" + std::to_string(i) + ".txt"));
        }
        const Strings events = h.events();
        EXPECT_EQ(count(events, "history 9 "), row.files);
        EXPECT_EQ(count(events, "reconcile folder "), row.files);
        // Progress is reported once per file, and one of the events must show the full count,
        // "5/5" for five files. It is searched for in the whole list, so its place among the
        // history events does not matter.
        EXPECT_NE(std::find(events.begin(), events.end(),
                            "reconcile folder " + std::to_string(row.files) + "/" + std::to_string(row.files)),
                  events.end());
    }
}

TEST(ReconcileTwins, WithoutNotificationsOnlyHistoryIsSent)
{
    ReconcileHarness h;
    auto twin = twinFile(h, "/a.txt", "200");
    h.reconciler.mergeTwinFiles(*twin.first, *twin.second);
    h.reconciler.processTwins();
    EXPECT_EQ(h.events(), Strings{"history 9 200 result 1"});
}

// Equal size is all the twin test asks: the local content's checksum is what the cache keeps.
TEST(ReconcileTwins, TwinsOfOtherContentKeepTheLocalChecksum)
{
    ReconcileHarness h;
    // "xyz" is as long as "abc" but has another digest. The merge does not compare contents, so a
    // caller that needs equal contents must ask isTwin first.
    auto twin = twinFile(h, "/a.txt", "200", "xyz");
    h.reconciler.mergeTwinFiles(*twin.first, *twin.second);
    h.reconciler.processTwins();
    const auto record = h.cacheStore().getFileItemByGuid("200");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getChecksum(), "d16fb36f0911f878998c136191af705e");
}

// Only files whose contents are known to be equal are bound: the server's tag must be the MD5
// of the local content. Anything else keeps both versions.
TEST(ReconcileTwins, FilesAreBoundOnlyWhenTheServerTagIsTheLocalContentsDigest)
{
    struct Row
    {
        const char *name;
        std::string etag;
        bool onDisk;
        bool twins;
    };
    // Capital letters and surrounding quotes in the tag do not matter, but a tag that is no digest
    // never matches, even when path and size agree.
    const std::vector<Row> rows = {
        {"the local content's MD5", md5OfAbc, true, true},
        {"in capitals", "900150983CD24FB0D6963F7D28E17F72", true, true},
        {"quoted", "\"" + md5OfAbc + "\"", true, true},
        {"another content of the same size", "d16fb36f0911f878998c136191af705e", true, false},
        {"an opaque tag", "e2", true, false},
        {"no tag", "", true, false},
        // The file cannot be read: its empty digest equals no tag, not even an empty one.
        {"unreadable local file, no tag", "", false, false},
    };
    for (const Row &row : rows) {
        ReconcileHarness h;
        if (row.onDisk)
            h.tree.write("/a.txt", "abc");
        // The size is given by hand, so the weak test passes even in the row where no file was
        // written. Only isTwin has to open the file, and there it must answer no.
        const ChangeSyncItem &local = h.local(Created, File, "/a.txt", 3);
        const ChangeSyncItem &remote = h.remote(Created, File, "/a.txt", "20", 3, row.etag);
        EXPECT_TRUE(ReconcileChanges::isTwinWeak(local, remote)) << row.name;
        EXPECT_EQ(ReconcileChanges::isTwin(local, remote), row.twins) << row.name;
    }
}

// Through a whole reconcile: a file of the same size but other content on the server is no
// twin; the local version moves aside and both are propagated. The same content is bound.
TEST(ReconcileTwins, SameSizeOtherContentKeepsBothVersions)
{
    {
        ReconcileHarness h;
        h.tree.write("/a.txt", "abc");
        h.scannedLocal(Created, "/a.txt");
        h.remote(Created, File, "/a.txt", "20", 3, "d16fb36f0911f878998c136191af705e");
        const Strings result = h.printed(h.run());
        ASSERT_EQ(result.size(), 2u);
        // Only the start of the name is compared, as the part after "a-" is not fixed here. The
        // empty guid before the path shows that the server does not know this copy yet.
        EXPECT_EQ(result[0].rfind("{ Created Local FILE (: /r/a-", 0), 0u) << result[0];
        EXPECT_EQ(result[1], "{ Created Remote FILE (20: /r/a.txt)}");
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(h.path("/a.txt"))));
        EXPECT_TRUE(h.cacheContent().empty());
        // The entry stays in the incoming store and the cache stays empty, because the server's
        // file has still to be downloaded to the path that was just freed.
        EXPECT_EQ(h.incomingContent(), Strings{"F:20"});
    }
    {
        ReconcileHarness h;
        h.tree.write("/a.txt", "abc");
        h.scannedLocal(Created, "/a.txt");
        h.remote(Created, File, "/a.txt", "20", 3, md5OfAbc);
        // Equal content leaves nothing to transfer: the change list is empty, and the run itself
        // has already moved the entry from the incoming store to the cache.
        EXPECT_TRUE(h.printed(h.run()).empty());
        EXPECT_EQ(h.cacheContent(), Strings{"F:20"});
        EXPECT_TRUE(h.incomingContent().empty());
        EXPECT_EQ(h.cacheStore().getFileItemByGuid("20")->getChecksum(), md5OfAbc);
    }
}

TEST(ReconcileTwins, FoldersReachTheCacheBeforeAnyChecksumIsComputed)
{
    ReconcileHarness h;
    auto folder = twinFolder(h, "/d", "80");
    auto file = twinFile(h, "/d/a.txt", "200");
    // The starting values are the failing ones, so the checks below pass only if the probe really
    // ran. They are atomic because the callback may run on a checksum thread.
    std::atomic<bool> probed{false};
    std::atomic<bool> folderCached{false};
    std::atomic<bool> folderStillIncoming{true};
    h.recorder().setOnHistory([&](const Corvane::HistoryEvent &event) {
        // Folder events are passed over, and exchange returns the old value, so only the first
        // file event looks at the cache and the store. At that moment the folder must already have
        // moved from one to the other.
        if (event.isFolder() || probed.exchange(true))
            return;
        folderCached = bool(h.cacheStore().getFolderItemByGuid("80"));
        const Strings incoming = h.incomingContent();
        folderStillIncoming = std::find(incoming.begin(), incoming.end(), "D:80") != incoming.end();
    });
    h.reconciler.mergeTwinFolders(*folder.first, *folder.second);
    h.reconciler.mergeTwinFiles(*file.first, *file.second);
    EXPECT_TRUE(folder.first->isVisited());

    h.reconciler.processTwins();

    EXPECT_TRUE(probed);
    EXPECT_TRUE(folderCached);
    EXPECT_FALSE(folderStillIncoming);
    EXPECT_EQ(h.cacheContent(), (Strings{"D:80", "F:200"}));
    EXPECT_TRUE(h.incomingContent().empty());
    EXPECT_EQ(h.events(), (Strings{"history 9 80 result 1 folder", "history 9 200 result 1"}));
}

TEST(ReconcileTwins, NothingPendingWritesNothing)
{
    ReconcileHarness h;
    LogCapture log;
    h.reconciler.processTwins();
    EXPECT_FALSE(log.contains("Updating cache with twin items"));
    EXPECT_TRUE(h.cacheContent().empty());
}

// A cache that cannot take the twin records keeps the server's entries, so the next refresh
// finds both sides again and merges them then.
TEST(ReconcileTwins, IncomingEntriesStayWhenTheCacheCannotTakeTheRecords)
{
    ReconcileHarness h;
    auto twin = twinFile(h, "/a.txt", "200");
    h.reconciler.mergeTwinFiles(*twin.first, *twin.second);
    // A second connection drops the file table behind the cache's back, so the merge above still
    // succeeds and the failure comes only when processTwins writes the record.
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open(h.databasePath().c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, "DROP TABLE media_items", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    LogCapture log;

    h.reconciler.processTwins();

    // The entry survives because the store is cleared only after the records were written.
    EXPECT_EQ(h.incomingContent(), Strings{"F:200"});
    EXPECT_TRUE(log.contains(el::Level::Error, "cannot add the twin files to the cache"));
}

TEST(ReconcileTwins, WatchFolderCreatedOnBothSidesIsMergedOnTheFirstRefreshOnly)
{
    {
        ReconcileHarness h;
        h.reconciler.setWatchFolders({{"Uploads", "Uploads"}});
        auto folder = twinFolder(h, "/Uploads", "90");
        ASSERT_TRUE(h.reconciler.isMovedWatchFolder(*folder.first));

        // No processTwins call follows: the handler writes the cache record and clears the
        // incoming entry itself. It returns a local modification that carries the server's guid
        // 90, so the folder is not created a second time.
        const Strings changes = h.printed(h.reconciler.handleMovedWatchFolder(*folder.first, *folder.second));

        EXPECT_EQ(changes, Strings{"{ Modified Local DIR (90: /r/Uploads)}"});
        EXPECT_TRUE(folder.first->isVisited());
        const auto record = h.cacheStore().getFolderItemByGuid("90");
        ASSERT_TRUE(record);
        // The record gets status 4 here, while the ordinary twins above are written with status 1.
        EXPECT_EQ(int(record->getStatus()), 4);
        EXPECT_EQ(record->getLocalItemPath(), h.path("/Uploads"));
        EXPECT_TRUE(h.incomingContent().empty());
    }
    {
        // Later refreshes have no watch folders, and a folder below the root never counts.
        ReconcileHarness h;
        auto top = twinFolder(h, "/Uploads", "90");
        EXPECT_FALSE(h.reconciler.isMovedWatchFolder(*top.first));
        h.reconciler.setWatchFolders({{"Uploads", "Uploads"}});
        // The name matches the watch folder, but the folder lies one level too deep.
        auto nested = twinFolder(h, "/d/Uploads", "91");
        EXPECT_FALSE(h.reconciler.isMovedWatchFolder(*nested.first));
    }
}

} // namespace
