/*
 * Checks how the items a server sent become a list of remote changes. Fetched items go into an
 * incoming store and are read back; the builder matches them with the cache by guid and type,
 * works out local paths through the parents, and removes from the store what needs no further
 * work. One table of scenarios drives two tests. The second drops unchanged items before the store
 * sees them and must end with the same changes and the same store content, so a new scenario has
 * to hold for both ways.
 */
#include "sync/RemoteChangeBuilder.h"

#include "common/utils/Obfuscator.h"
#include "sync/PathReconstruction.h"
#include "sync/RemoteTestItems.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

using namespace Sync;
using namespace RemoteTestItems;
using Strings = std::vector<std::string>;

namespace {

const std::string root = "/r";

std::unique_ptr<CacheSyncItem> cached(std::unique_ptr<Corvane::OVSyncableItem> record, ItemType type,
                                      const std::string &path)
{
    // A record from the server knows only its name and its parent's guid. The local path is added
    // here and must agree with that chain of parents, or the scenarios would compare against a
    // cache that contradicts itself.
    record->setLocalItemPath(path);
    record->setStatus(Corvane::ItemInSync);
    return std::make_unique<CacheSyncItem>(type, std::move(record));
}

// What an earlier refresh left in the cache:
//   /r (1, root)  /r/docs (10)  /r/docs/sub (11)  /r/docs/a.txt (100, ETag e1)
CacheItemList seededCache()
{
    CacheItemList cache;
    auto rootRecord = folderRecord("1", "r", "", 100);
    rootRecord->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    cache.addItem(cached(std::move(rootRecord), Dir, root));
    cache.addItem(cached(folderRecord("10", "docs", "1", 100), Dir, "/r/docs"));
    cache.addItem(cached(folderRecord("11", "sub", "10", 100), Dir, "/r/docs/sub"));
    cache.addItem(cached(fileRecord("100", "a.txt", "10", 100, "e1"), File, "/r/docs/a.txt"));
    return cache;
}

std::vector<std::string> printed(const ChangeItemList &changes)
{
    std::vector<std::string> lines;
    for (const ChangeSyncItem *change : changes.getItems()) {
        std::ostringstream out;
        out << *change << " parent " << change->getParentGuid();
        lines.push_back(out.str());
    }
    return lines;
}

using Items = std::vector<std::unique_ptr<RemoteSyncItem>>;

struct Scenario
{
    const char *name;
    // A function rather than a list, because the items are move-only and two tests use each
    // scenario: every call makes a fresh set.
    std::function<Items()> fetched;
    std::function<void(CacheItemList &)> seeded;
    std::vector<WatchFolder> watchFolders;
    Strings changes;
    // What the incoming store holds afterwards.
    Strings kept;
    // A line the builder logs, when the scenario is about one.
    std::string logged;
};

// GoogleTest finds this function by the argument type and prints the name in failures; without it,
// it would print the raw bytes of the struct.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

const auto asSeeded = [](CacheItemList &) {};

std::function<Items()> server(std::function<void(Items &)> fill)
{
    // fill is captured by value, so the returned function stays usable after server() has ended
    // and can be called again. Items are pushed one by one because an initializer list cannot hold
    // move-only pointers.
    return [fill] {
        Items items;
        fill(items);
        return items;
    };
}

const std::vector<Scenario> &scenarios()
{
    // Cached items have server time 100. A fetched time of 101 is one second off and counts as
    // equal; 98 is two off and gives a modification, as do a cached time of 0 and another ETag. In
    // the expected store content D is a folder, F a file, and a trailing minus marks a deletion. A
    // refused item may stay in the store without giving a change, so both lists have to be filled
    // in with care.
    static const std::vector<Scenario> table = {
        {"new folder with a new file inside",
         server([](Items &i) {
             // The file is fetched before its folder, yet the folder's change must come first,
             // since the file's path runs through it.
             i.push_back(remoteFile("200", "n.txt", "20", 300));
             i.push_back(remoteFolder("20", "new", "10", 300));
         }),
         asSeeded, {},
         {"{ Created Remote DIR (20: /r/docs/new)} parent 10", "{ Created Remote FILE (200: /r/docs/new/n.txt)} parent 20"},
         {"D:20", "F:200"}},
        {"one second apart is equal",
         server([](Items &i) { i.push_back(remoteFile("100", "a.txt", "10", 101, "e1")); }), asSeeded, {}, {}, {},
         "Pruning 1 items: [100] because last server update is equal"},
        {"two seconds apart",
         server([](Items &i) { i.push_back(remoteFile("100", "a.txt", "10", 98, "e1")); }), asSeeded, {},
         {"{ Modified Remote FILE (100: /r/docs/a.txt)} parent 10"}, {"F:100"}},
        {"cached without a server time",
         server([](Items &i) { i.push_back(remoteFile("100", "a.txt", "10", 100, "e1")); }),
         [](CacheItemList &c) { c.getItem("/r/docs/a.txt")->setServerLastUpdateTime(0); }, {},
         {"{ Modified Remote FILE (100: /r/docs/a.txt)} parent 10"}, {"F:100"}},
        {"other ETag",
         server([](Items &i) { i.push_back(remoteFile("100", "a.txt", "10", 100, "e2")); }), asSeeded, {},
         {"{ Modified Remote FILE (100: /r/docs/a.txt)} parent 10"}, {"F:100"}, "ETags for item: 100 is different"},
        {"renamed and moved on the server",
         server([](Items &i) {
             // Time and ETag are those of the cache, so the change shows only in the name and the
             // parent. Folder 11 is unchanged and leaves the store, but the new path still runs
             // through it: /r/docs/sub/b.txt.
             i.push_back(remoteFile("100", "b.txt", "11", 100, "e1"));
             i.push_back(remoteFolder("11", "sub", "10", 100));
         }),
         asSeeded, {}, {"{ Modified Remote FILE (100: /r/docs/sub/b.txt)} parent 11"}, {"F:100"}},
        {"deleted on the server",
         server([](Items &i) {
             // A deletion carries only type and guid. The path in the change comes from the cache,
             // and the parent stays empty.
             i.push_back(remoteDeleted(File, "100"));
             i.push_back(remoteDeleted(Dir, "11"));
         }),
         asSeeded, {},
         {"{ Deleted Remote FILE (100: /r/docs/a.txt)} parent ", "{ Deleted Remote DIR (11: /r/docs/sub)} parent "},
         {"D:11-", "F:100-"}},
        // Placed here under a name of its own because another item held the path: the server
        // still has the old name until this side sends the new one; that is no server change.
        {"renamed here for a clash, unchanged on the server",
         server([](Items &i) { i.push_back(remoteFolder("11", "sub", "10", 100)); }),
         [](CacheItemList &c) {
             c.getItem("/r/docs/sub")->getStoreItem()->setName("sub-clash");
             // The second lookup still uses the old path, because setName changes only the name.
             // It is this status that keeps the differing name from counting as a rename on the
             // server.
             c.getItem("/r/docs/sub")->getStoreItem()->setStatus(Corvane::ItemWrittenLocally);
         },
         {}, {}, {}, "Pruning 1 items: [11] because last server update is equal"},
        // What the server adds below such a folder goes below its name here; under the server's
        // name it would land in the item that holds that path.
        {"new file in a folder renamed here for a clash",
         server([](Items &i) {
             // The folder itself is pruned as unchanged, but its name on this side is still needed
             // to place the new file.
             i.push_back(remoteFolder("11", "sub", "10", 100));
             i.push_back(remoteFile("200", "n.txt", "11", 300));
         }),
         [](CacheItemList &c) {
             c.getItem("/r/docs/sub")->getStoreItem()->setName("sub-clash");
             c.getItem("/r/docs/sub")->getStoreItem()->setStatus(Corvane::ItemWrittenLocally);
         },
         {}, {"{ Created Remote FILE (200: /r/docs/sub-clash/n.txt)} parent 11"}, {"F:200"}},
        {"renamed here for a clash, renamed on the server since",
         server([](Items &i) { i.push_back(remoteFolder("11", "other", "10", 105)); }),
         [](CacheItemList &c) {
             // Here the server's own time has moved on too, from 100 to 105, so its new name wins
             // over the name given on this side.
             c.getItem("/r/docs/sub")->getStoreItem()->setName("sub-clash");
             c.getItem("/r/docs/sub")->getStoreItem()->setStatus(Corvane::ItemWrittenLocally);
         },
         {}, {"{ Modified Remote DIR (11: /r/docs/other)} parent 10"}, {"D:11"}},
        {"deletion of what was never cached",
         server([](Items &i) { i.push_back(remoteDeleted(File, "999")); }), asSeeded, {}, {}, {},
         "Ignore delete of 1 items: [999] because they not found in cache"},
        {"file and folder sharing a guid are no partners",
         server([](Items &i) { i.push_back(remoteFile("11", "x", "10", 100)); }), asSeeded, {},
         {"{ Created Remote FILE (11: /r/docs/x)} parent 10"}, {"F:11"}},
        {"parent known nowhere, cached",
         server([](Items &i) { i.push_back(remoteFile("100", "a.txt", "77", 100, "e1")); }), asSeeded, {},
         {"{ Deleted Remote FILE (100: /r/docs/a.txt)} parent 77"}, {"F:100"}},
        {"parent known nowhere, not cached",
         server([](Items &i) { i.push_back(remoteFile("300", "c.txt", "77")); }), asSeeded, {}, {}, {},
         "Skipping 1 items - local path cannot be reconstructed. [(300 : c.txt)]"},
        {"empty name",
         server([](Items &i) { i.push_back(remoteFile("301", "", "10")); }), asSeeded, {}, {}, {"F:301"},
         "Skipping item - name is empty. GUID: 301"},
        {"the root folder unchanged",
         server([](Items &i) {
             auto record = folderRecord("1", "r", "", 100);
             record->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
             i.push_back(std::make_unique<RemoteSyncItem>(Dir, std::move(record)));
         }),
         asSeeded, {}, {}, {}},
        {"watch folders of an older version",
         server([](Items &i) {
             // This folder has no parent, so it cannot be placed by the usual walk. The pair of
             // server name and local name puts it directly below the root as Pictures, and the
             // photo follows it there.
             i.push_back(remoteFolder("50", "Photos", "", 100));
             i.push_back(remoteFile("500", "p.jpg", "50"));
         }),
         asSeeded, {{"Photos", "Pictures"}},
         {"{ Created Remote DIR (50: /r/Pictures)} parent ", "{ Created Remote FILE (500: /r/Pictures/p.jpg)} parent 50"},
         {"D:50", "F:500"}, "Handle folder without parent as watch folder: server: Photos local: Pictures"},
        // Nothing the server sends may reach outside the root folder, and a refused item is no
        // reason to delete what the cache holds.
        {"a name that climbs out",
         server([](Items &i) {
             i.push_back(remoteFile("302", "..", "10"));
             // Guid 100 is in the cache, unlike 302. The cached file must not be deleted, in
             // contrast to the scenario above where the parent 77 is simply unknown.
             i.push_back(remoteFile("100", "../../etc/passwd", "10", 100, "e1"));
         }),
         asSeeded, {}, {}, {"F:100", "F:302"}, "Skipping item - name is not allowed. GUID: 100"},
        {"a folder that climbs out, with a cached file moved into it",
         server([](Items &i) {
             // The refusal passes down: "inner" is a valid name, but it hangs below "..", so
             // neither it nor the file moved into it can be placed.
             i.push_back(remoteFolder("60", "..", "10"));
             i.push_back(remoteFolder("61", "inner", "60"));
             i.push_back(remoteFile("100", "a.txt", "61", 100, "e1"));
         }),
         asSeeded, {}, {}, {"D:60", "D:61", "F:100"}, "Skipping item - it cannot be placed below the root folder. GUID: 100"},
        {"parents in a cycle, with a cached file moved into it",
         server([](Items &i) {
             // 40 names 41 as its parent and 41 names 40, so a walk upwards would never reach the
             // root. The builder has to notice the loop and leave all three items in the store.
             i.push_back(remoteFolder("40", "x", "41"));
             i.push_back(remoteFolder("41", "y", "40"));
             i.push_back(remoteFile("100", "a.txt", "40", 100, "e1"));
         }),
         asSeeded, {}, {}, {"D:40", "D:41", "F:100"}, "leads back into itself"},
    };
    return table;
}

class RemoteChangeBuilderScenario : public ::testing::TestWithParam<Scenario>
{
protected:
    // The scenarios compare log lines that contain names and guids in plain form. The switch is
    // global, so it is turned on again after each test.
    void SetUp() override { Obfuscator::setAnonimize(false); }
    void TearDown() override { Obfuscator::setAnonimize(true); }
};

} // namespace

TEST_P(RemoteChangeBuilderScenario, StoreAndCacheGiveTheChanges)
{
    const Scenario &scenario = GetParam();
    IncomingStoreFiles files;
    RemoteItemList fetched = listOf(scenario.fetched());
    ASSERT_TRUE(files.store().updateItems(fetched));
    CacheItemList cache = seededCache();
    scenario.seeded(cache);

    LogCapture log;
    RemoteChangeBuilder builder(root, files.store());
    builder.setWatchFolders(scenario.watchFolders);
    RemoteItemList remote = files.store().getItems();
    const ChangeItemList changes = builder.build(remote, cache);

    EXPECT_EQ(printed(changes), scenario.changes);
    for (const ChangeSyncItem *change : changes.getItems())
        EXPECT_EQ(change->getChangeDesc().location, Remote);
    // Read from the store again, because build removes entries there and not only in the list it
    // was given.
    EXPECT_EQ(contentOf(files.store().getItems()), scenario.kept);
    if (!scenario.logged.empty())
        EXPECT_TRUE(log.contains(scenario.logged)) << scenario.logged;
}

// Dropping the server's echo of this side's own writes before the incoming-changes store sees
// them gives the same changes and leaves the same entries as building from everything fetched.
TEST_P(RemoteChangeBuilderScenario, DroppingUnchangedItemsEarlyGivesTheSameChanges)
{
    const Scenario &scenario = GetParam();
    IncomingStoreFiles files;
    RemoteItemList fetched = listOf(scenario.fetched());
    const std::size_t all = fetched.size();
    CacheItemList cache = seededCache();
    scenario.seeded(cache);

    // The log line is not checked in this test: an item dropped here never reaches the builder,
    // which then has nothing to log about it.
    const std::size_t dropped = RemoteChangeBuilder::dropUnchanged(fetched, cache);
    EXPECT_EQ(fetched.size(), all - dropped);
    ASSERT_TRUE(files.store().updateItems(fetched));
    RemoteChangeBuilder builder(root, files.store());
    builder.setWatchFolders(scenario.watchFolders);
    RemoteItemList remote = files.store().getItems();
    const ChangeItemList changes = builder.build(remote, cache);

    EXPECT_EQ(printed(changes), scenario.changes);
    EXPECT_EQ(contentOf(files.store().getItems()), scenario.kept);
}

INSTANTIATE_TEST_SUITE_P(Table, RemoteChangeBuilderScenario, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "other
                             // ETag" becomes "other_ETag". Scenario names that differ only in
                             // other characters would collide. The cast matters because isalnum is
                             // undefined for negative values.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(RemoteChangeBuilderTest, PathComponentsTheServerMaySend)
{
    // Only "." and ".." are special to a path; "..." is an ordinary name. The last case gives its
    // length, 3, because without it the string would end at the zero byte and become the valid
    // name "a".
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"a.txt", true}, {".hidden", true}, {"...", true}, {"", false}, {".", false}, {"..", false},
        {"a/b", false}, {"/", false}, {std::string("a\0b", 3), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PathReconstruction::isSafeName(c.name), c.safe) << c.name;
}

TEST(RemoteChangeBuilderTest, ChangesCarryCopiesAndADeletionTakesTheCachedName)
{
    IncomingStoreFiles files;
    RemoteChangeBuilder builder(root, files.store());
    const CacheItemList cache = seededCache();
    const CacheSyncItem *file = cache.getItem("/r/docs/a.txt");
    const auto deletion = remoteDeleted(File, "100");

    const std::unique_ptr<ChangeSyncItem> change = builder.createItem(Deleted, deletion.get(), file);
    ASSERT_NE(change, nullptr);
    // The name is filled in from the cache on the change's own copy, so the deletion passed in is
    // still nameless afterwards.
    EXPECT_EQ(change->getName(), "a.txt");
    EXPECT_EQ(deletion->getName(), "");
    EXPECT_NE(change->getRemoteItem(), deletion.get());
    EXPECT_NE(change->getCacheItem(), file);
    // Change type and location are packed into one 64-bit number: 1 in the upper half and 3 in the
    // lower, together 4294967299.
    EXPECT_EQ(change->getChangeDesc().toValue(), (uint64_t(1) << 32) | 3u);

    LogCapture log;
    // A cached item alone is not enough: without a remote item the builder logs an error and
    // returns null, which callers must expect.
    EXPECT_EQ(builder.createItem(Created, nullptr, file), nullptr);
    EXPECT_TRUE(log.contains("cannot create change items: local and cache item is null"));
}
