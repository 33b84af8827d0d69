/*
 * Runs reconcile over hand-built local changes, server changes and cache records and checks what
 * comes out: the merged change list, what is left in the cache and the incoming store, the history
 * events and the report of excluded items. A cache record has to exist before a change can refer
 * to it, and filters or link paths must be set before run() merges the two sides. The table near
 * the top covers pairings of local and server changes; later tests take up filters, links, refused
 * cache writes and the choice of conflict rule. The rule tests call the static checks directly,
 * without running the merge.
 */
#include "sync/ReconcileChanges.h"

#include "support/ReconcileHarness.h"
#include "common/orvium/store/OVStore.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/InvalidCharsFilter.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>

using namespace Sync;
using Strings = std::vector<std::string>;

namespace {

// The digest of the five bytes "hello".
const std::string md5OfHello = "5d41402abc4b2a76b9719d911017c592";


// One refresh's local and remote changes and cache, in; the merged list and what was settled in
// the cache, the incoming store and the history, out.
struct Scenario
{
    // Shown by PrintTo when a case fails; the test itself is named by its index, as the names here
    // hold spaces and punctuation.
    const char *name;
    // Gets a fresh harness and fills it before the run. Its cache records come first where a
    // change needs one, because local() and remote() take a pointer to the record.
    std::function<void(ReconcileHarness &)> given;
    // Expected in this order, each as change, side, type, guid and path. An empty guid marks an
    // item the server does not know yet, and a trailing "cache-only N" a change that is only
    // recorded in the cache, with status N.
    Strings changes;
    // What the cache and the incoming store hold afterwards.
    Strings cache;
    // Entries are kind and guid, with a "-" behind a deletion: "F:30-" says that the server's
    // deletion of file 30 is still queued, "F:30" that a change or creation is.
    Strings incoming;
    // History events, in the order sent.
    Strings history;
    // A line reconcile logs, when the scenario is about one.
    std::string logged;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Scenario. Without it a failing case would print the raw bytes of the struct.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

// The table is built on first use and lives until the program ends, so it does not depend on the
// order in which globals of different files are set up.
const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> table = {
        {"created on the server only",
         [](ReconcileHarness &h) { h.remote(Created, File, "/n.txt", "20"); },
         {"{ Created Remote FILE (20: /r/n.txt)}"}, {}, {"F:20"}, {}},
        {"created locally only",
         [](ReconcileHarness &h) { h.local(Created, File, "/n.txt"); },
         {"{ Created Local FILE (: /r/n.txt)}"}, {}, {}, {}},
        {"deleted on both sides",
         [](ReconcileHarness &h) {
             // Both sides agree, so the pair yields no change at all: the record leaves the cache,
             // the server's deletion leaves the incoming store, and a single history event remains
             // as the trace.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
             h.local(Deleted, File, "/a.txt", 3, &cached);
             h.remote(Deleted, File, "/a.txt", "30", 3, "", &cached);
         },
         {}, {}, {}, {"history 5 30 result 1"},
         "Item with GUID: 30 was deleted locally and remotely: no action needed"},
        {"folder deleted on both sides",
         [](ReconcileHarness &h) {
             // Same as for a file, except that the event says "folder". Folders are given the size
             // -1 throughout this table.
             const CacheSyncItem &cached = h.cacheFolder("/d", "31");
             h.local(Deleted, Dir, "/d", -1, &cached);
             h.remote(Deleted, Dir, "/d", "31", -1, "", &cached);
         },
         {}, {}, {}, {"history 5 31 result 1 folder"}},
        {"deleted on the server, edited locally: uploaded as a new file",
         [](ReconcileHarness &h) {
             // The edit must not be lost, and it cannot go to guid 30 any more. The record is
             // dropped from the cache and the change turns from Modified into Created with an
             // empty guid, while the server's deletion stays in the incoming store.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
             h.local(Modified, File, "/a.txt", 5, &cached);
             h.remote(Deleted, File, "/a.txt", "30", 3, "", &cached);
         },
         {"{ Created Local FILE (: /r/a.txt)}"}, {}, {"F:30-"}, {"history 6 30 result 1"}},
        {"edited on the server, deleted locally: restored",
         [](ReconcileHarness &h) {
             // The local deletion is given up and only the server's edit is left in the list. The
             // cache record stays, as guid 30 is still a live item.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
             h.local(Deleted, File, "/a.txt", 3, &cached);
             h.remote(Modified, File, "/a.txt", "30", 4, "e2", &cached);
         },
         {"{ Modified Remote FILE (30: /r/a.txt)}"}, {"F:30"}, {"F:30"}, {}},
        {"edited on the server while a download again was planned",
         [](ReconcileHarness &h) {
             // The planned download is built from the cached record, which has status 17, instead
             // of through local(). Both changes would fetch the same file, so the server's edit
             // alone is kept and the file comes once.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 17);
             h.localChanges.addItem(ChangeItemUtils::createRedownloadItem(cached));
             h.remote(Modified, File, "/a.txt", "30", 4, "e2", &cached);
         },
         {"{ Modified Remote FILE (30: /r/a.txt)}"}, {"F:30"}, {"F:30"}, {}},
        {"deleted on the server while a download again was planned",
         [](ReconcileHarness &h) {
             // There is nothing left to download, so the plan is dropped and the deletion goes on
             // to be carried out.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 17);
             h.localChanges.addItem(ChangeItemUtils::createRedownloadItem(cached));
             h.remote(Deleted, File, "/a.txt", "30", 3, "", &cached);
         },
         {"{ Deleted Remote FILE (30: /r/a.txt)}"}, {"F:30"}, {"F:30-"}, {}},
        {"a pair without a rule keeps the local change",
         [](ReconcileHarness &h) {
             // RetryAdd against Modified is a pair that conflictRule answers with NotHandled. The
             // fallback keeps the local change and logs the pair; the server's change is not lost,
             // since it stays in the incoming store as "D:31".
             const CacheSyncItem &cached = h.cacheFolder("/d", "31", 8);
             h.local(RetryAdd, Dir, "/d", -1, &cached);
             h.remote(Modified, Dir, "/d", "31", -1, "", &cached);
         },
         {"{ RetryAdd Local DIR (31: /r/d)}"}, {"D:31"}, {"D:31"}, {},
         "Not implemented conflict handling: Remote change - Modified; local change - RetryAdd"},
        {"a folder changed on both sides keeps the local change",
         [](ReconcileHarness &h) {
             // The folder went to "/e" here and to "/f" on the server. Only the local rename
             // appears in the list, and the server's change remains in the incoming store.
             const CacheSyncItem &cached = h.cacheFolder("/d", "31");
             h.local(Modified, Dir, "/e", -1, &cached);
             h.remote(Modified, Dir, "/f", "31", -1, "", &cached);
         },
         {"{ Modified Local DIR (31: /r/e)}"}, {"D:31"}, {"D:31"}, {}},
        {"one guid but another item type is no match",
         [](ReconcileHarness &h) {
             // A pair found by guid must also agree on the item type. Here guid 31 is a folder
             // locally and a file on the server, so no conflict rule applies and both changes pass
             // unaltered.
             const CacheSyncItem &cached = h.cacheFolder("/d", "31");
             h.local(Modified, Dir, "/e", -1, &cached);
             h.remote(Created, File, "/x.txt", "31");
         },
         {"{ Modified Local DIR (31: /r/e)}", "{ Created Remote FILE (31: /r/x.txt)}"}, {"D:31"}, {"F:31"}, {}},
        {"a remote change at a path whose local change was consumed goes through",
         [](ReconcileHarness &h) {
             // The change to guid 30 is paired with the local deletion and uses it up. The
             // creation of guid 40 at the same path then finds no open local change to conflict
             // with, so it must come through beside the first one.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
             h.local(Deleted, File, "/a.txt", 3, &cached);
             h.remote(Modified, File, "/a.txt", "30", 4, "e2", &cached);
             h.remote(Created, File, "/a.txt", "40");
         },
         {"{ Modified Remote FILE (30: /r/a.txt)}", "{ Created Remote FILE (40: /r/a.txt)}"}, {"F:30"},
         {"F:30", "F:40"}, {}},
        {"only the upload status changed on the server while the local edit awaits validation",
         [](ReconcileHarness &h) {
             // The server's tag "e1", the name and the path equal the cached ones, so its content
             // did not change. The server's change is settled at once, leaving the incoming store
             // empty with one history event, and the local edit keeps guid 30 for its upload.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 1, 5);
             h.local(Modified, File, "/a.txt", 5, &cached);
             h.remote(Modified, File, "/a.txt", "30", 3, "e1", &cached);
         },
         {"{ Modified Local FILE (30: /r/a.txt)}"}, {"F:30"}, {}, {"history 5 30 result 1"},
         "has local update and remotely only metadata changed, proceed with local update only"},
        {"renamed on the server while the local edit awaits validation: no status change, the item comes down there",
         [](ReconcileHarness &h) {
             // The tag is still "e1", but the new name rules out a metadata-only change. One pair
             // becomes two items: the local file loses the guid and is uploaded as new, while guid
             // 30 is downloaded again at "/x.bin". The cache still holds guid 30 just once.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 1, 5);
             h.local(Modified, File, "/a.txt", 5, &cached);
             h.remote(Modified, File, "/x.bin", "30", 3, "e1", &cached);
         },
         {"{ Created Local FILE (: /r/a.txt)}", "{ ReDownload Local FILE (30: /r/x.bin)}"}, {"F:30"}, {"F:30"}, {},
         "has modification conflict, and different path"},
        {"a local edit of a file the server still checks waits",
         [](ReconcileHarness &h) {
             // Differs from the previous two cases in the sixth argument, 0 instead of 5. The edit
             // is held back for this refresh: no change, no history event, and the record stays,
             // so the only sign of it is the log line.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 1, 0);
             h.local(Modified, File, "/a.txt", 5, &cached);
         },
         {}, {"F:30"}, {}, {}, "Skip update on not yet validated item: "},
        {"edited on both sides, only metadata changed on the server: the local edit wins",
         [](ReconcileHarness &h) {
             // The same outcome as with a pending validation: equal tags mean that uploading the
             // local edit overwrites no content from the server.
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1");
             h.local(Modified, File, "/a.txt", 5, &cached);
             h.remote(Modified, File, "/a.txt", "30", 3, "e1", &cached);
         },
         {"{ Modified Local FILE (30: /r/a.txt)}"}, {"F:30"}, {}, {"history 5 30 result 1"}},
        {"an upload that reached the server before the last refresh ended",
         [](ReconcileHarness &h) {
             // The file on disk holds the five bytes whose digest the server reports, and the
             // cached size 5 and time 1000 equal those of the local change. That tells a finished
             // upload from a real conflict, so nothing is transferred and the incoming store is
             // emptied.
             h.tree.write("/a.txt", "hello");
             const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 5, "e1", 4, 1, 1000);
             h.local(Modified, File, "/a.txt", 5, &cached, 1000);
             h.remote(Modified, File, "/a.txt", "30", 5, md5OfHello, &cached);
         },
         {}, {"F:30"}, {}, {"history 2 30 result 1"}, "File was uploaded update the cache: "},
        {"a file left out by selective sync, and one below a disabled folder deleted on the server",
         [](ReconcileHarness &h) {
             // The folder has status 13, and both server changes below it come out as cache-only
             // with that same 13: the new file is not downloaded, and the deletion is merely
             // recorded.
             h.cacheFolder("/off", "50", 13);
             const CacheSyncItem &cached = h.cacheFile("/off/old.txt", "51", 3, "e1", 13, 1, 1000, "50");
             h.remote(Created, File, "/off/n.txt", "52", 3, "e", nullptr, "50");
             h.remote(Deleted, File, "/off/old.txt", "51", 3, "", &cached);
         },
         {"{ Created Remote FILE (52: /r/off/n.txt)} cache-only 13",
          "{ Deleted Remote FILE (51: /r/off/old.txt)} cache-only 13"},
         {"D:50", "F:51"}, {"F:51-", "F:52"}, {}},
        {"items the filters leave out are kept in the cache only",
         [](ReconcileHarness &h) {
             // Size 500 is above the limit of 100 and ".tmp" is an excluded type. "/huge.tmp"
             // breaks both rules yet gives one event, result 9 for the size; 11 is the result for
             // the type. The expected list runs by path with the two sides mixed, while the events
             // name the local items first.
             h.reconciler.setFileSizeFilter(std::make_unique<FileSizeFilter>(1, 100));
             h.reconciler.setFileTypeFilter(std::make_unique<FileTypeFilter>(Strings{".tmp"}));
             h.local(Created, File, "/big.bin", 500);
             h.local(Created, File, "/x.tmp", 5);
             h.remote(Created, File, "/huge.tmp", "60", 500);
             h.remote(Created, File, "/y.tmp", "61", 5);
         },
         {"{ Created Local FILE (: /r/big.bin)} cache-only 15",
          "{ Created Remote FILE (60: /r/huge.tmp)} cache-only 15",
          "{ Created Local FILE (: /r/x.tmp)} cache-only 15", "{ Created Remote FILE (61: /r/y.tmp)} cache-only 15"},
         {}, {"F:60", "F:61"},
         {"history 7  result 9", "history 7  result 11", "history 7 60 result 9", "history 7 61 result 11"}},
        {"deletions pass every filter",
         [](ReconcileHarness &h) {
             // Size 3 lies outside 10 to 100 and "/b:c.txt" holds a colon, so both files would be
             // filtered as additions. A deletion has to pass all the same, or the other side would
             // keep an item that is gone here or there.
             h.reconciler.setFileSizeFilter(std::make_unique<FileSizeFilter>(10, 100));
             h.reconciler.setInvalidCharsFilter(std::make_unique<InvalidCharsFilter>("[:]", h.tree.root()));
             const CacheSyncItem &local = h.cacheFile("/a.txt", "30");
             const CacheSyncItem &remote = h.cacheFile("/b:c.txt", "31");
             h.local(Deleted, File, "/a.txt", 3, &local);
             h.remote(Deleted, File, "/b:c.txt", "31", 3, "", &remote);
         },
         {"{ Deleted Local FILE (30: /r/a.txt)}", "{ Deleted Remote FILE (31: /r/b:c.txt)}"}, {"F:30", "F:31"},
         {"F:31-"}, {}},
        {"remote names and paths with invalid characters",
         [](ReconcileHarness &h) {
             // A colon in the item's own name, in a folder above it, or in both leads to the same
             // status 18 and history result 12. The last item shows that a clean parent does not
             // help a bad name.
             h.reconciler.setInvalidCharsFilter(std::make_unique<InvalidCharsFilter>("[:]", h.tree.root()));
             h.remote(Created, Dir, "/a:b", "70", -1, "", nullptr, "1");
             h.remote(Created, File, "/a:b/c:d.txt", "71", 3, "e", nullptr, "70");
             h.remote(Created, File, "/ok/e:f.txt", "72");
         },
         {"{ Created Remote DIR (70: /r/a:b)} cache-only 18",
          "{ Created Remote FILE (71: /r/a:b/c:d.txt)} cache-only 18",
          "{ Created Remote FILE (72: /r/ok/e:f.txt)} cache-only 18"},
         {}, {"D:70", "F:71", "F:72"},
         {"history 7 70 result 12", "history 7 71 result 12", "history 7 72 result 12"}},
        {"deleted locally; on the server renamed, edited, and a new file at the old name: an edit beats a deletion",
         [](ReconcileHarness &h) {
             // Matching by guid has to win over matching by path. The local deletion at "/x.txt"
             // belongs to guid 102, which is now at "/z.txt"; paired by path it would meet the
             // unrelated new file 103, although that one is added first.
             const CacheSyncItem &cached = h.cacheFile("/x.txt", "102");
             h.local(Deleted, File, "/x.txt", 3, &cached);
             h.remote(Created, File, "/x.txt", "103");
             h.remote(Modified, File, "/z.txt", "102", 4, "e2", &cached);
         },
         {"{ Created Remote FILE (103: /r/x.txt)}", "{ Modified Remote FILE (102: /r/z.txt)}"}, {"F:102"},
         {"F:102", "F:103"}, {}},
        {"a local edit the size filter left out is not uploaded when the server renamed the file",
         [](ReconcileHarness &h) {
             // Unfiltered, an edit against a rename becomes a new upload plus a download, as in
             // the renaming case above. Here the edit of size 500 is already left out, so it keeps
             // guid 30 as cache-only 15 and the server's rename goes through as an ordinary
             // change.
             h.reconciler.setFileSizeFilter(std::make_unique<FileSizeFilter>(1, 100));
             const CacheSyncItem &cached = h.cacheFile("/big.bin", "30", 50);
             h.local(Modified, File, "/big.bin", 500, &cached);
             h.remote(Modified, File, "/b2.bin", "30", 50, "e1", &cached);
         },
         {"{ Modified Remote FILE (30: /r/b2.bin)}", "{ Modified Local FILE (30: /r/big.bin)} cache-only 15"},
         {"F:30"}, {"F:30"}, {"history 7 30 result 9"}},
        {"a local edit the type filter left out is not uploaded when the server deleted the file",
         [](ReconcileHarness &h) {
             // Without the filter this pair would turn the edit into a new upload. As ".tmp" is
             // excluded, the edit stays cache-only and the server's deletion is still carried out,
             // both under guid 30.
             h.reconciler.setFileTypeFilter(std::make_unique<FileTypeFilter>(Strings{".tmp"}));
             const CacheSyncItem &cached = h.cacheFile("/a.tmp", "30");
             h.local(Modified, File, "/a.tmp", 5, &cached);
             h.remote(Deleted, File, "/a.tmp", "30", 3, "", &cached);
         },
         {"{ Modified Local FILE (30: /r/a.tmp)} cache-only 15", "{ Deleted Remote FILE (30: /r/a.tmp)}"},
         {"F:30"}, {"F:30-"}, {"history 7 30 result 11"}},
    };
    return table;
}

class ReconcileScenario : public ::testing::TestWithParam<Scenario>
{};

// Notifications are left off here, so events() holds history entries and no announcement of the
// reconcile.
TEST_P(ReconcileScenario, MergesBothSides)
{
    const Scenario &scenario = GetParam();
    ReconcileHarness h;
    scenario.given(h);
    // Created after the scenario is set up, so that only lines logged by the run itself can
    // satisfy the check at the end.
    LogCapture log;

    const ChangeItemList result = h.run();

    EXPECT_EQ(h.printed(result), scenario.changes);
    EXPECT_EQ(h.cacheContent(), scenario.cache);
    EXPECT_EQ(h.incomingContent(), scenario.incoming);
    EXPECT_EQ(h.events(), scenario.history);
    // An empty text means that the scenario makes no statement about the log.
    if (!scenario.logged.empty())
        EXPECT_TRUE(log.contains(scenario.logged)) << scenario.logged;
}

INSTANTIATE_TEST_SUITE_P(Reconcile, ReconcileScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index is used. A row inserted in the middle of the table renumbers
                             // the cases after it.
                             return "case" + std::to_string(info.index);
                         });

TEST(ReconcileDriver, BothListsEmptyGiveNothingAndNoEvent)
{
    ReconcileHarness h;
    // Switched on so that the empty event list means something: with it off, no announcement would
    // be sent in any case.
    h.reconciler.setReconcileNotificationsEnabled(true);
    EXPECT_TRUE(h.run().empty());
    EXPECT_TRUE(h.events().empty());
}

TEST(ReconcileDriver, FirstRefreshAnnouncesTheReconcile)
{
    ReconcileHarness h;
    h.reconciler.setReconcileNotificationsEnabled(true);
    // A file created only here gives no history event, so the one event expected below can come
    // only from the announcement.
    h.local(Created, File, "/n.txt");
    h.run();
    EXPECT_EQ(h.events(), Strings{"reconcile folder 0/0"});
}

// Only the first local change at a path meets the remote change there (here a folder against a
// file, which is left to the local side); the second goes through the local pass as it is.
TEST(ReconcileDriver, SecondLocalChangeAtAPathIsPropagatedAsItIs)
{
    ReconcileHarness h;
    // Has to be added before the deletion: the first change at the path is the one that meets the
    // server's file 40.
    h.local(Created, Dir, "/a", -1);
    const CacheSyncItem &cached = h.cacheFile("/a", "30");
    h.local(Deleted, File, "/a", 3, &cached);
    h.remote(Created, File, "/a", "40");

    const Strings changes = h.printed(h.run());

    EXPECT_EQ(changes, (Strings{"{ Created Local DIR (: /r/a)}", "{ Deleted Local FILE (30: /r/a)}"}));
}

TEST(ReconcileFilters, TooLargeAndOfAnExcludedTypeCountsAsTooLargeOnly)
{
    ReconcileHarness h;
    h.reconciler.setFileSizeFilter(std::make_unique<FileSizeFilter>(1, 100));
    h.reconciler.setFileTypeFilter(std::make_unique<FileTypeFilter>(Strings{".tmp"}));
    // Breaks both filters at once. The size is looked at first, so the event has result 9 and
    // there is no second one with result 11.
    h.remote(Created, File, "/huge.tmp", "60", 500);
    LogCapture log;

    h.run();

    EXPECT_EQ(h.events(), Strings{"history 7 60 result 9"});
    EXPECT_TRUE(log.contains("filtered by size: 500"));
}

TEST(ReconcileFilters, InvalidCharactersAreReportedByWhereTheyAre)
{
    ReconcileHarness h;
    h.reconciler.setInvalidCharsFilter(std::make_unique<InvalidCharsFilter>("[:]", h.tree.root()));
    // The colon is in the name of the folder itself, which is reason 4. The next folder has one in
    // its own name and in its parent's path; the path takes precedence, so it is reported with
    // reason 7.
    h.remote(Created, Dir, "/a:b", "70", -1, "", nullptr, "1");
    h.remote(Created, Dir, "/a:b/c:d", "71", -1, "", nullptr, "70");
    h.remote(Created, File, "/n:m.txt", "72");
    // The root folder's own name never counts.
    auto root = RemoteTestItems::folderRecord("1", "r:oot", "", 100);
    // The name "r:oot" would fail the filter if it were looked at. With folder type 1 and the
    // root's path the change still comes out as a plain Modified and does not show up in the
    // report.
    root->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    auto rootItem = std::make_unique<RemoteSyncItem>(Dir, std::move(root));
    rootItem->setPath(h.tree.root());
    h.addRemote(Modified, std::move(rootItem), nullptr);

    const Strings changes = h.printed(h.run());

    EXPECT_EQ(changes, (Strings{"{ Modified Remote DIR (1: /r)}", "{ Created Remote DIR (70: /r/a:b)} cache-only 18",
                                "{ Created Remote DIR (71: /r/a:b/c:d)} cache-only 18",
                                "{ Created Remote FILE (72: /r/n:m.txt)} cache-only 18"}));
    std::vector<std::string> reported;
    for (const Corvane::ExcludedItemInfo &info : h.report.getExcludedItemsInfo())
        reported.push_back(info.itemId + " " + info.itemName + " reason " + std::to_string(int(info.reason)) +
                           " activity " + std::to_string(info.activityType) + (info.isFolder ? " folder" : ""));
    EXPECT_EQ(reported, (Strings{"70 a:b reason 4 activity 0 folder", "71 c:d reason 7 activity 0 folder",
                                 "72 n:m.txt reason 4 activity 0"}));
}

// A server item that cannot land here (a name longer than the file system takes, a file size
// that is not a non-negative integer) is left out and reported like a name of invalid
// characters, whatever filters are set; the cache records it, so that it is not fetched again
// until the server changes it.
TEST(ReconcileFilters, ServerItemsThatCannotLandHereAreReported)
{
    ReconcileHarness h;
    // Common file systems take names of up to 255 bytes. 256 letters are one too many, while 251
    // letters and ".txt" make exactly 255 and must still come through.
    const std::string longName = std::string(256, 'n');
    h.remote(Created, Dir, "/" + longName, "80", -1, "", nullptr, "1");
    // Size -1 is refused, and the empty file below with size 0 marks the lowest size that is
    // accepted.
    h.remote(Created, File, "/bad-size.txt", "81", -1);
    h.remote(Created, File, "/" + std::string(251, 'm') + ".txt", "82");
    h.remote(Created, File, "/empty.txt", "83", 0);

    const Strings changes = h.printed(h.run());

    EXPECT_EQ(changes, (Strings{"{ Created Remote FILE (81: /r/bad-size.txt)} cache-only 18",
                                "{ Created Remote FILE (83: /r/empty.txt)}",
                                "{ Created Remote FILE (82: /r/" + std::string(251, 'm') + ".txt)}",
                                "{ Created Remote DIR (80: /r/" + longName + ")} cache-only 18"}));
    std::vector<std::string> reported;
    for (const Corvane::ExcludedItemInfo &info : h.report.getExcludedItemsInfo())
        reported.push_back(info.itemId + " reason " + std::to_string(int(info.reason)));
    // The name's length gives reason 10 and the size reason 11. Both items that fit are absent
    // from the report.
    EXPECT_EQ(reported, (Strings{"80 reason 10", "81 reason 11"}));
}

// Paths at the system's limit: an item fits up to it. What lies below a folder left out for its
// name's or path's length goes with it, untold.
TEST(ReconcileFilters, PathsAtTheLimitAreToldByTheirTrueReason)
{
    ReconcileHarness h;
    // PATH_MAX counts the terminating null byte, so the longest usable path is one byte shorter.
    const std::size_t longest = PATH_MAX - 1;
    // A path below the root of the given length, "/" and names of at most 200 bytes.
    const auto pathOf = [&](std::size_t length) {
        // Adds parts of a slash and up to 200 letters until the length is reached, so no single
        // name is too long and only the whole path can be at fault. For length 450 the parts are
        // 201, 201 and 48 bytes, the last being a slash and 47 letters. Each part uses the next
        // letter of the alphabet.
        std::string path;
        for (char letter = 'a'; path.size() < length; ++letter)
            path += "/" + std::string(std::min<std::size_t>(200, length - path.size() - 1), letter);
        return path;
    };
    // The limit holds for the full path, so the length of the root is taken off before a path
    // below it is built.
    const std::size_t root = h.path("").size();
    const std::string fileAtLimit = pathOf(longest - root);
    const std::string fileOverLimit = pathOf(longest - root + 1);
    // Exactly at the limit, like the file above. The last letter is put on separately so that the
    // two do not become the same path. The folder itself fits, but anything below it, such as "/x"
    // with two more bytes, does not.
    const std::string folderAtLimit = pathOf(longest - root - 1) + "f";
    const std::string folderOverLimit = pathOf(longest - root) + "d";
    const std::string longName = "/" + std::string(256, 'n');
    h.remote(Created, File, fileAtLimit, "90");
    h.remote(Created, File, fileOverLimit, "91");
    h.remote(Created, Dir, folderAtLimit, "92", -1, "", nullptr, "1");
    h.remote(Created, File, folderAtLimit + "/x", "93");
    h.remote(Created, Dir, folderOverLimit, "94", -1, "", nullptr, "1");
    h.remote(Created, File, folderOverLimit + "/x", "95");
    h.remote(Created, Dir, longName, "96", -1, "", nullptr, "1");
    h.remote(Created, File, longName + "/x.txt", "97");

    std::vector<std::string> changes;
    // Cuts the guid and its colon out of "(90: /r/...", which works because each guid in this test
    // has two digits. The rest of the line is reduced to whether the change has status 18.
    for (const std::string &change : h.printed(h.run()))
        changes.push_back(change.substr(change.find('(') + 1, 3)
                          + (change.find("cache-only 18") != std::string::npos ? "left out" : "comes"));
    // Sorted by guid, so the expectation does not depend on how the long paths are ordered.
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (Strings{"90:comes", "91:left out", "92:comes", "93:left out", "94:left out", "95:left out",
                                "96:left out", "97:left out"}));
    std::vector<std::string> reported;
    for (const Corvane::ExcludedItemInfo &info : h.report.getExcludedItemsInfo())
        reported.push_back(info.itemId + " reason " + std::to_string(int(info.reason)));
    std::sort(reported.begin(), reported.end());
    // File 93 is reported itself, as its folder 92 fits and is created. Files 95 and 97 are
    // missing because folders 94 and 96 above them are already reported, the latter for its name
    // (10) and not for its path (21).
    EXPECT_EQ(reported, (Strings{"91 reason 21", "93 reason 21", "94 reason 21", "96 reason 10"}));
}

// The paths links hold, as a scan that found links there gives them.
PathsHeldByLinks linksAt(const std::vector<std::string> &paths)
{
    LocalItemList scanned;
    for (const std::string &path : paths) {
        // Links made here are typed as folders, which is why standing() shows them with "folder"
        // at the end.
        auto link = std::make_unique<LocalSyncItem>(Dir);
        link->setPath(path);
        link->setLink(true);
        scanned.addItem(std::move(link));
    }
    return PathsHeldByLinks(scanned);
}

// The links told as left out, "ID NAME reason R[ folder]".
Strings standing(const ReconcileHarness &h)
{
    Strings told;
    // Asks with the cache records and server changes the harness holds at the time of the call. A
    // link has no guid here, so its path serves as the id, as in "/r/l l reason 14 folder".
    for (const Corvane::ExcludedItemInfo &info : h.reconciler.linksLeftOut(h.cacheItems, h.remoteChanges))
        told.push_back(info.itemId + " " + info.itemName + " reason " + std::to_string(int(info.reason))
                       + (info.isFolder ? " folder" : ""));
    return told;
}

// Each link is told once under its own path, by what it is: a link to a file outside the root
// folder as such whatever the server has there, any other as standing in the place of a server
// item only where the cache records one at its path or this refresh brings one there.
TEST(ReconcileLinks, EachLinkIsToldByWhatItIsAndWhatTheServerHasThere)
{
    struct Row
    {
        const char *label;
        // The type the scan gives the link; the dangling link in the table is entered as a folder.
        ItemType leadsTo;
        bool outside;
        std::function<void(ReconcileHarness &)> server;
        // Only the end of the expected text. The path and the name "l" are the same for every row
        // and are put in front when comparing.
        const char *told;
    };
    // Reason 14 stands where the server has nothing at the path and 12 where it has an item,
    // cached or just arriving. A record with an empty guid does not count as one. For a file link
    // leading outside, the reason is 8 in both cases.
    const Row rows[] = {
        {"folder link, nothing on the server", Dir, false, [](ReconcileHarness &) {}, "reason 14 folder"},
        {"folder link, a synced folder", Dir, false, [](ReconcileHarness &h) { h.cacheFolder("/l", "20"); },
         "reason 12 folder"},
        {"folder link, a record never sent", Dir, false, [](ReconcileHarness &h) { h.cacheFolder("/l", "", 4); },
         "reason 14 folder"},
        {"dangling link, a server file arrives", Dir, false,
         [](ReconcileHarness &h) { h.remote(Created, File, "/l", "30"); }, "reason 12 folder"},
        {"file link inside, nothing on the server", File, false, [](ReconcileHarness &) {}, "reason 14"},
        {"file link inside, a synced file", File, false, [](ReconcileHarness &h) { h.cacheFile("/l", "21"); },
         "reason 12"},
        {"file link outside, nothing on the server", File, true, [](ReconcileHarness &) {}, "reason 8"},
        {"file link outside, a synced file", File, true, [](ReconcileHarness &h) { h.cacheFile("/l", "21"); },
         "reason 8"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // A new harness for each row, so that a record at "/l" from one row cannot change the
        // reason in the next.
        ReconcileHarness h;
        row.server(h);
        LocalItemList scanned;
        auto link = std::make_unique<LocalSyncItem>(row.leadsTo);
        link->setPath(h.path("/l"));
        link->setLink(true);
        link->setTargetOutside(row.outside);
        scanned.addItem(std::move(link));
        // Must be set before run(), which has to know the paths held by links while it merges.
        h.reconciler.setPathsHeldByLinks(PathsHeldByLinks(scanned));
        h.run();
        EXPECT_EQ(standing(h), Strings{h.path("/l") + " l " + row.told});
    }
}

// Links here stand at /sub (in the place of a synced folder) and at /new (a link of the user's
// own). Nothing the server does is made through either: the records the link at /sub replaced
// wait for it to go, the server's changes at and below the links are recorded in the cache only,
// an item moved out from under a link is recorded at its new place and fetched there by another
// pass, an item moved here under a link stays where it is, and each link is reported once.
TEST(ReconcileLinks, NothingTheServerDoesIsMadeThroughALink)
{
    ReconcileHarness h;
    // These references are kept to look up the status of the same records after the run.
    const CacheSyncItem &sub = h.cacheFolder("/sub", "20");
    const CacheSyncItem &kept = h.cacheFile("/sub/a.txt", "21");
    const CacheSyncItem &gone = h.cacheFile("/sub/b.txt", "22");
    const CacheSyncItem &inner = h.cacheFolder("/sub/in", "23");
    // Has no guid, so it stands for no server item. It must keep its status 4 when the records
    // around it are marked as waiting.
    h.cacheFile("/sub/never-sent.txt", "", 3, "e1", 4);
    const CacheSyncItem &plain = h.cacheFile("/x.txt", "24");
    h.cacheFile("/y.txt", "25");
    h.reconciler.setPathsHeldByLinks(linksAt({h.path("/sub"), h.path("/new")}));
    h.remote(Created, File, "/sub/n.txt", "30", 3, "e2", nullptr, "20");
    // Carried out as usual, this would delete a file through the link. It is recorded only, with
    // status 17.
    h.remote(Deleted, File, "/sub/b.txt", "22", 3, "e2", &gone);
    // Moves from below the link to a place that no link holds. The change is still cache-only in
    // this run; leftForAnotherPass() tells the caller that something remains to be fetched.
    h.remote(Modified, Dir, "/out", "23", -1, "e2", &inner, "1");
    // The opposite direction, from a free place to one below the link. It is missing from the
    // result, and the record of "/x.txt" keeps status 1.
    h.remote(Modified, File, "/sub/x.txt", "24", 3, "e2", &plain, "20");
    h.remote(Created, Dir, "/new", "40", -1, "e2", nullptr, "1");
    h.remote(Created, File, "/new/f.txt", "41", 3, "e2", nullptr, "40");
    // Begins with the same text as the link "/new" but is not below it. It is the only change in
    // this test that goes through in full.
    h.remote(Created, File, "/news.txt", "42");

    const Strings changes = h.printed(h.run());

    EXPECT_EQ(changes, (Strings{"{ Created Remote DIR (40: /r/new)} cache-only 17",
                                "{ Created Remote FILE (41: /r/new/f.txt)} cache-only 17",
                                "{ Created Remote FILE (42: /r/news.txt)}",
                                "{ Modified Remote DIR (23: /r/out)} cache-only 17",
                                "{ Deleted Remote FILE (22: /r/sub/b.txt)} cache-only 17",
                                "{ Created Remote FILE (30: /r/sub/n.txt)} cache-only 17"}));
    EXPECT_TRUE(h.reconciler.leftForAnotherPass());
    // Reads the status back from the store by path, with folders and files looked up separately,
    // instead of relying on the item held in memory.
    const auto status = [&](const CacheSyncItem &item) {
        return item.isFolder() ? int(h.cacheStore().getFolderByPath(item.getPath())->getStatus())
                               : int(h.cacheStore().getFileByPath(item.getPath())->getStatus());
    };
    EXPECT_EQ(status(sub), 17);
    EXPECT_EQ(status(kept), 17);
    EXPECT_EQ(status(inner), 17);
    EXPECT_EQ(int(h.cacheStore().getFileByPath(h.path("/sub/never-sent.txt"))->getStatus()), 4);
    EXPECT_EQ(status(plain), 1) << "moved under a link on the server, kept here as it was";
    // Each link is told once, under its own path, whatever the server has there.
    EXPECT_TRUE(h.report.getExcludedItemsInfo().empty());
    // Both links are told with reason 12: "/sub" because the cache records a folder there, "/new"
    // because this refresh brings one.
    EXPECT_EQ(standing(h), (Strings{h.path("/new") + " new reason 12 folder", h.path("/sub") + " sub reason 12 folder"}));

    // Marked once: a later refresh with nothing new reports nothing.
    ReconcileHarness again;
    // Starts with the state an earlier refresh leaves behind, records already at status 17.
    // Nothing is to be done again, and no further pass is asked for.
    again.cacheFolder("/sub", "20", 17);
    again.cacheFile("/sub/a.txt", "21", 3, "e1", 17);
    again.reconciler.setPathsHeldByLinks(linksAt({again.path("/sub")}));
    EXPECT_TRUE(again.run().empty());
    EXPECT_TRUE(again.report.getExcludedItemsInfo().empty());
    EXPECT_FALSE(again.reconciler.leftForAnotherPass());
}

// A link that takes a synced folder's place changes nothing on either side, and the refresh has
// no change to reconcile; its records still wait for it to go, and it is reported.
TEST(ReconcileLinks, AFolderReplacedByALinkWaitsForItToGoWithNothingElseChanged)
{
    ReconcileHarness h;
    const CacheSyncItem &sub = h.cacheFolder("/sub", "20");
    const CacheSyncItem &file = h.cacheFile("/sub/a.txt", "21");
    h.reconciler.setPathsHeldByLinks(linksAt({h.path("/sub")}));

    // Neither side has a change, yet the run may not stop early on that account: the records below
    // the link still have to be marked, as the next checks show.
    EXPECT_TRUE(h.run().empty());

    EXPECT_EQ(int(h.cacheStore().getFolderByPath(sub.getPath())->getStatus()), 17);
    EXPECT_EQ(int(h.cacheStore().getFileByPath(file.getPath())->getStatus()), 17);
    EXPECT_EQ(standing(h), Strings{h.path("/sub") + " sub reason 12 folder"});
}

// The records a link took the place of cannot be marked (the cache refuses the write): the store
// counts the failed write, for the refresh not to pass for a success, and the next one marks them.
TEST(ReconcileLinks, RecordsThatCannotBeMarkedAreSaidToHaveFailed)
{
    ReconcileHarness h;
    const CacheSyncItem &sub = h.cacheFolder("/sub", "20");
    h.cacheFile("/sub/a.txt", "21");
    h.reconciler.setPathsHeldByLinks(linksAt({h.path("/sub")}));
    // Works on the same database file as the harness. The trigger makes each update of a folder
    // record fail while reading goes on as before. It is put in after the records are written and
    // before the run.
    StoreTest::Inspector database(h.databasePath());
    ASSERT_TRUE(database.execute("CREATE TRIGGER refuse BEFORE UPDATE ON folder_items "
                                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    // The count is kept for the whole process and may already include failures of other tests, so
    // only its growth is compared.
    const uint64_t failedBefore = Corvane::OVStore::failedWriteCount();
    EXPECT_TRUE(h.run().empty());
    // Counted by the store, which makes the refresh no success.
    EXPECT_GT(Corvane::OVStore::failedWriteCount(), failedBefore);
    // The refused write leaves the old status, which is what lets a later refresh see that the
    // record still has to be marked.
    EXPECT_EQ(int(h.cacheStore().getFolderByPath(sub.getPath())->getStatus()), 1);

    ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
    // Stands for the next refresh, starting from a folder record that is still unmarked.
    ReconcileHarness again;
    again.cacheFolder("/sub", "20");
    again.reconciler.setPathsHeldByLinks(linksAt({again.path("/sub")}));
    // Taken anew, because the count still contains the failure provoked above.
    const uint64_t failedAgain = Corvane::OVStore::failedWriteCount();
    EXPECT_TRUE(again.run().empty());
    EXPECT_EQ(Corvane::OVStore::failedWriteCount(), failedAgain);
    EXPECT_EQ(int(again.cacheStore().getFolderByPath(again.path("/sub"))->getStatus()), 17);
}

// A local item is reported under its luid, a server item under its guid; a change that is no
// addition, modification or deletion cannot be reported.
TEST(ReconcileReport, ExcludedItemsAreReportedByActivityAndId)
{
    ReconcileHarness h;
    const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
    // The changes are only built here. No run follows, since the report function is called with
    // them directly.
    const ChangeSyncItem &created = h.local(Created, File, "/n.txt");
    const ChangeSyncItem &modified = h.local(Modified, File, "/a.txt", 5, &cached);
    const ChangeSyncItem &deleted = h.remote(Deleted, File, "/a.txt", "30", 3, "", &cached);
    const ChangeSyncItem &retry = h.local(RetryAdd, Dir, "/d", -1);
    LogCapture log;

    h.reconciler.addExcludedItemToReport(created, Corvane::InvalidPermissions);
    h.reconciler.addExcludedItemToReport(modified, Corvane::InvalidPermissions);
    h.reconciler.addExcludedItemToReport(deleted, Corvane::InvalidChar);
    // RetryAdd has no matching activity, so this fourth call adds no entry and leaves an error
    // line in the log instead.
    h.reconciler.addExcludedItemToReport(retry, Corvane::InvalidPermissions);

    Strings reported;
    for (const Corvane::ExcludedItemInfo &info : h.report.getExcludedItemsInfo())
        reported.push_back(info.itemId + " " + info.itemName + " reason " + std::to_string(int(info.reason)) +
                           " activity " + std::to_string(info.activityType));
    // Activity 0 is the creation, 1 the modification and 2 the deletion. The entries do not come
    // back in the order of the calls: the deletion, reported third, is first.
    EXPECT_EQ(reported, (Strings{"30 a.txt reason 4 activity 2", "luid/a.txt a.txt reason 5 activity 1",
                                 "luid/n.txt n.txt reason 5 activity 0"}));
    EXPECT_TRUE(log.contains(el::Level::Error, " Change type: RetryAdd cannot be processed for excluded item"));
}

// The upload the last refresh started did reach the server: the cache takes the server's answer
// and nothing is transferred again.
TEST(ReconcileGuidConflicts, ResumedUploadTakesTheServersRecord)
{
    ReconcileHarness h;
    // The content must be these five bytes, as the server's tag below is their digest. The
    // recorded size 5 and time 1000 match the local change, which shows that the file was not
    // edited after the upload began.
    h.tree.write("/a.txt", "hello");
    const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 5, "e1", 4, 1, 1000);
    h.local(Modified, File, "/a.txt", 5, &cached, 1000);
    h.remote(Modified, File, "/a.txt", "30", 5, md5OfHello, &cached);

    EXPECT_TRUE(h.run().empty());

    // Status 4 has become 1 and the digest replaces "e1" as the tag on both sides, so the record
    // now describes the file as it is here and on the server.
    const auto record = h.cacheStore().getFileItemByGuid("30");
    ASSERT_TRUE(record);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(record->getRemoteItemETag(), md5OfHello);
    EXPECT_EQ(record->getLocalItemETag(), md5OfHello);
    EXPECT_EQ(record->getSize(), 5);
    EXPECT_EQ(record->getLocalItemPath(), h.path("/a.txt"));
}

// The cache refuses the server's record of the upload (a full disk, say): the server's change
// waits in the incoming store, nothing goes up again, and the next refresh takes the record.
TEST(ReconcileGuidConflicts, ResumedUploadWaitsWhileTheCacheRefusesTheServersRecord)
{
    ReconcileHarness h;
    h.tree.write("/a.txt", "hello");
    const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 5, "e1", 4, 1, 1000);
    h.local(Modified, File, "/a.txt", 5, &cached, 1000);
    h.remote(Modified, File, "/a.txt", "30", 5, md5OfHello, &cached);
    StoreTest::Inspector database(h.databasePath());
    // Files are kept in media_items, so this stops the record of the upload from being updated,
    // while the incoming store can still be read.
    ASSERT_TRUE(database.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON media_items BEGIN SELECT RAISE(ABORT, 'disk full'); END"));

    {
        LogCapture log;
        EXPECT_TRUE(h.run().empty());
    }
    // All that is needed to recognise the finished upload again has to survive: status 4 in the
    // cache and the server's change in the incoming store. No history event may claim a success
    // yet.
    EXPECT_EQ(int(h.cacheStore().getFileItemByGuid("30")->getStatus()), 4);
    EXPECT_EQ(h.incomingContent(), Strings{"F:30"});
    EXPECT_TRUE(h.history().empty());

    ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
    // The first run used up the local change and marked it as visited. The harness is used again,
    // so the mark has to be cleared for the change to meet the server's once more.
    h.localChanges.getItems().front()->setVisited(false);
    EXPECT_TRUE(h.run().empty());
    EXPECT_EQ(int(h.cacheStore().getFileItemByGuid("30")->getStatus()), 1);
    // With the record taken, the server's change leaves the incoming store, and the history gets
    // its one entry only now.
    EXPECT_TRUE(h.incomingContent().empty());
    EXPECT_EQ(h.history().size(), 1u);
}

// Edited here, renamed on the server: the guid stays with the server's item, whose record moves
// to the server's path at once to be downloaded there; the local file is a new item. Whatever
// fails below, no later refresh takes the local file for an edit of the guid.
TEST(ReconcileGuidConflicts, DeletionOnBothSidesWaitsWhileTheCacheKeepsTheRecord)
{
    // The server's deletion stays queued while the record stays: dropped, the next refresh would
    // take the record for an item the server still has.
    for (const ItemType type : {Dir, File}) {
        // Folders and files are run separately, each with its own database, because their records
        // are kept in different tables.
        ReconcileHarness h;
        const CacheSyncItem &cached = type == Dir ? h.cacheFolder("/d", "31") : h.cacheFile("/d", "31");
        h.local(Deleted, type, "/d", 3, &cached);
        h.remote(Deleted, type, "/d", "31", 3, "", &cached);
        StoreTest::Inspector database(h.databasePath());
        // The trigger has to sit on the table that holds the record of this type, or the deletion
        // would succeed.
        const std::string table = type == Dir ? "folder_items" : "media_items";
        ASSERT_TRUE(database.execute("CREATE TRIGGER refuse BEFORE DELETE ON " + table
                                     + " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        const std::string kind = type == Dir ? "D:31" : "F:31";

        EXPECT_TRUE(h.run().empty());
        // The refused deletion leaves the record in place, and the server's deletion stays queued
        // beside it. The run still reports no change to carry out.
        EXPECT_EQ(h.cacheContent(), Strings{kind});
        EXPECT_EQ(h.incomingContent(), Strings{kind + "-"});

        ASSERT_TRUE(database.execute("DROP TRIGGER refuse"));
        // Makes the same local deletion available to the second run, which now removes the record
        // and the queued deletion together.
        h.localChanges.getItems().front()->setVisited(false);
        h.run();
        EXPECT_TRUE(h.cacheContent().empty());
        EXPECT_TRUE(h.incomingContent().empty());
    }
}

TEST(ReconcileGuidConflicts, EditAgainstRenameLeavesTheGuidWithTheServersItem)
{
    // "/X.md" differs from the local name in case only and must be handled as a rename like
    // "/y.md".
    for (const char *renamed : {"/y.md", "/X.md"}) {
        ReconcileHarness h;
        const CacheSyncItem &cached = h.cacheFile("/x.md", "30", 3, "e1");
        h.local(Modified, File, "/x.md", 9, &cached);
        h.remote(Modified, File, renamed, "30", 3, "e1", &cached);

        const Strings changes = h.printed(h.run());

        // Both items are in the list: the server's one keeps guid 30 under its new name, and the
        // local file goes up without a guid under the old one.
        const std::string server = std::string("{ ReDownload Local FILE (30: /r") + renamed + ")}";
        const std::string local = "{ Created Local FILE (: /r/x.md)}";
        // The list runs by path in byte order, where "X" comes before "x" and "y" after it, so the
        // two entries swap places. Turning one side into a string compares the text and not the
        // pointers.
        EXPECT_EQ(changes, (renamed == std::string("/X.md") ? Strings{server, local} : Strings{local, server}))
            << renamed;
        const auto record = h.cacheStore().getFileItemByGuid("30");
        ASSERT_TRUE(record);
        // The run itself moves the record to the server's path and name. Were it left at "/x.md",
        // the next refresh could match the local file with guid 30 again.
        EXPECT_EQ(record->getLocalItemPath(), h.path(renamed));
        EXPECT_EQ(record->getName(), std::string(renamed).substr(1));
        // Status 17 marks the file as still to be downloaded. The tag stays "e1", as the server
        // renamed the file without changing its content.
        EXPECT_EQ(int(record->getStatus()), 17);
        EXPECT_EQ(record->getRemoteItemETag(), "e1");
    }
}

// A file still to come, missing here, renamed on the server: it comes down under the new name,
// instead of the rename being taken as an update of a file that is not there.
TEST(ReconcileGuidConflicts, MissingFileStillToComeIsDownloadedUnderTheServersNewName)
{
    ReconcileHarness h;
    const CacheSyncItem &cached = h.cacheFile("/b.txt", "30", 3, "e1");
    // A planned download against a plain rename, with the tag still "e1". The result remains a
    // download but takes the server's path; with a new tag, as in the table above, the server's
    // change replaces the plan.
    h.local(ReDownload, File, "/b.txt", 3, &cached);
    h.remote(Modified, File, "/B.txt", "30", 3, "e1", &cached);

    EXPECT_EQ(h.printed(h.run()), Strings{"{ ReDownload Local FILE (30: /r/B.txt)}"});
}

// Which handler a pair found by guid goes to; only the first matching rule counts.
TEST(ReconcileConflictRule, FirstMatchingRuleDecides)
{
    using Rule = ReconcileChanges::ConflictRule;
    struct Row
    {
        ChangeType local;
        ChangeType remote;
        Rule rule;
    };
    // The pairs before RetryAdd each have their own rule. The last three have none: two creations,
    // for instance, or a deletion against ModifiedDisabled.
    const std::vector<Row> rows = {
        {Deleted, Deleted, Rule::BothDeleted},
        {Modified, Deleted, Rule::RemoteDeletedLocalModified},
        {Deleted, Modified, Rule::RemoteModifiedLocalDeleted},
        {ReDownload, Modified, Rule::RemoteModifiedLocalRedownload},
        {ReDownload, Deleted, Rule::RemoteDeletedLocalRedownload},
        {Modified, Modified, Rule::BothModified},
        {RetryAdd, Modified, Rule::NotHandled},
        {Created, Created, Rule::NotHandled},
        {ModifiedDisabled, Deleted, Rule::NotHandled},
    };
    for (const Row &row : rows) {
        ReconcileHarness h;
        const CacheSyncItem &cached = h.cacheFile("/a.txt", "30");
        ChangeSyncItem &local = h.local(row.local, File, "/a.txt", 3, &cached);
        // The tag "e2" differs from the cached "e1", so the metadata-only rule cannot apply and
        // the pair of two modifications reaches its own rule.
        ChangeSyncItem &remote = h.remote(row.remote, File, "/a.txt", "30", 3, "e2", &cached);
        EXPECT_EQ(ReconcileChanges::conflictRule(local, remote), row.rule) << row.local << " / " << row.remote;
    }
}

TEST(ReconcileConflictRule, UploadStatusOnlyBeatsTheModificationRule)
{
    ReconcileHarness h;
    const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, "e1", 1, 0);
    ChangeSyncItem &local = h.local(Modified, File, "/a.txt", 5, &cached);
    // Again two modifications, but the tag, name and path are the cached ones. The metadata rule
    // is tried before the general one and decides.
    ChangeSyncItem &remote = h.remote(Modified, File, "/a.txt", "30", 3, "e1", &cached);
    EXPECT_EQ(ReconcileChanges::conflictRule(local, remote), ReconcileChanges::ConflictRule::RemoteMetadataOnly);
}

TEST(ReconcileConflictRule, MetadataOnlyNeedsTheSameETagParentAndName)
{
    struct Row
    {
        const char *name;
        std::string cachedETag;
        std::string remoteETag;
        std::string remoteName;
        // Guid of the folder the server has the file in. The cached record lies in "10", so "11"
        // means a move even though the path in that row stays the same.
        std::string parent;
        bool metadataOnly;
    };
    const std::vector<Row> rows = {
        {"nothing but metadata", "e1", "e1", "a.txt", "10", true},
        {"new content", "e1", "e2", "a.txt", "10", false},
        {"renamed", "e1", "e1", "b.txt", "10", false},
        {"moved", "e1", "e1", "a.txt", "11", false},
        // Without ETags nothing tells that the content stayed.
        {"no ETag on either side", "", "", "a.txt", "10", false},
    };
    for (const Row &row : rows) {
        ReconcileHarness h;
        const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 3, row.cachedETag);
        // Each row other than the first and the last departs from the record in a single value,
        // which shows that each of the three is needed.
        const ChangeSyncItem &remote =
            h.remote(Modified, File, "/" + row.remoteName, "30", 3, row.remoteETag, &cached, row.parent);
        EXPECT_EQ(ReconcileChanges::isMetadataUpdateOnly(remote), row.metadataOnly) << row.name;
    }
}

TEST(ReconcileConflictRule, ResumedUploadIsRecognisedOnlyWhenNothingChangedSince)
{
    struct Row
    {
        const char *name;
        int status;
        int64_t localSize;
        int64_t localTime;
        int64_t remoteSize;
        std::string remotePath;
        bool resumed;
        // Rows that do not give a tag get the digest of the file written below, so they fail on
        // the value they change and not on the content.
        std::string remoteETag = md5OfHello;
    };
    // The cached record has size 5 and time 1000. Time 1001 or a local size of 6 means an edit
    // since the upload, and size 7, another path or another digest that the server holds something
    // else. Status 1 has no upload under way to resume.
    const std::vector<Row> rows = {
        {"upload under way, same file", 4, 5, 1000, 5, "/a.txt", true},
        {"already in sync", 1, 5, 1000, 5, "/a.txt", false},
        {"edited again since", 4, 5, 1001, 5, "/a.txt", false},
        {"other size locally", 4, 6, 1000, 6, "/a.txt", false},
        {"other size on the server", 4, 5, 1000, 7, "/a.txt", false},
        {"moved on the server", 4, 5, 1000, 5, "/b.txt", false},
        // Another device's edit of the same size is no finished upload of this file.
        {"another content of the size on the server", 4, 5, 1000, 5, "/a.txt", false,
         "7d793037a0760186574b0282f2f435e7"},
        {"a tag that is no digest", 4, 5, 1000, 5, "/a.txt", false, "e9"},
    };
    for (const Row &row : rows) {
        ReconcileHarness h;
        // Each row starts with the same content on disk, so that the digest default matches it.
        h.tree.write("/a.txt", "hello");
        const CacheSyncItem &cached = h.cacheFile("/a.txt", "30", 5, "e1", row.status, 1, 1000);
        const ChangeSyncItem &local = h.local(Modified, File, "/a.txt", row.localSize, &cached, row.localTime);
        const ChangeSyncItem &remote =
            h.remote(Modified, File, row.remotePath, "30", row.remoteSize, row.remoteETag, &cached);
        EXPECT_EQ(ReconcileChanges::isResumeUploadConflict(local, remote), row.resumed) << row.name;
    }
}

} // namespace
