/*
 * Drives the store of fetched server items through updateItems and the remove calls, then reads
 * the result back with getItems. Each test builds its input with fetched() and compares contentOf
 * strings, where "D:10" is a folder, "F:100" a file and a trailing "-" a deletion. Where that
 * summary can't show a difference, rowsOf compares row ids and find reaches a single item's
 * fields. An update has to succeed before its content is read, so those calls are asserted and end
 * the test on failure.
 */
#include "sync/IncomingItemsStore.h"

#include "support/LogCapture.h"
#include "sync/RemoteTestItems.h"

#include <gtest/gtest.h>

#include <map>

using namespace Sync;
using namespace RemoteTestItems;
using Strings = std::vector<std::string>;

namespace {

// The items are move-only, so they are taken by value and moved one by one; a braced initializer
// list would need copies. The comma fold pushes them in argument order.
template<class... Items>
RemoteItemList fetched(Items... list)
{
    std::vector<std::unique_ptr<RemoteSyncItem>> all;
    (all.push_back(std::move(list)), ...);
    return listOf(std::move(all));
}

// Row id by "D:guid" / "F:guid".
std::map<std::string, int> rowsOf(const RemoteItemList &list)
{
    // The type prefix keeps a file and a folder with one guid apart. Two rows with one key would
    // collapse into one here, so a duplicate shows in contentOf and not in this map.
    std::map<std::string, int> rows;
    for (const RemoteSyncItem *item : list.getItems())
        rows[std::string(item->isFolder() ? "D:" : "F:") + item->getGuid()] = item->getCacheId();
    return rows;
}

// Returns the pointer the list holds, or null when nothing matches. The list must stay alive, with
// the item still in it, for as long as the result is used.
const RemoteSyncItem *find(const RemoteItemList &list, ItemType type, const std::string &guid)
{
    for (const RemoteSyncItem *item : list.getItems())
        if (item->getType() == type && item->getGuid() == guid)
            return item;
    return nullptr;
}

} // namespace

TEST(IncomingItemsStoreTest, FetchingTheSameItemsAgainUpdatesTheirRowsInPlace)
{
    IncomingStoreFiles files;
    RemoteItemList first = fetched(remoteFolder("10", "docs", "1"), remoteFile("100", "a.txt", "10", 100, "e1"),
                                   remoteDeleted(File, "101"));
    ASSERT_TRUE(files.store().updateItems(first));
    const RemoteItemList stored = files.store().getItems();
    EXPECT_EQ(contentOf(stored), (Strings{"D:10", "F:100", "F:101-"}));

    // The same three keys come again: the folder with a new name, the file with time 200 and etag
    // "e2", the deletion unchanged.
    RemoteItemList second = fetched(remoteFolder("10", "papers", "1", 200), remoteFile("100", "a.txt", "10", 200, "e2"),
                                    remoteDeleted(File, "101"));
    ASSERT_TRUE(files.store().updateItems(second));
    const RemoteItemList updated = files.store().getItems();
    EXPECT_EQ(contentOf(updated), (Strings{"D:10", "F:100", "F:101-"}));
    // Equal content alone would also result from deleting the rows and inserting new ones; equal
    // row ids show that the existing rows were updated.
    EXPECT_EQ(rowsOf(updated), rowsOf(stored));
    EXPECT_EQ(find(updated, Dir, "10")->getName(), "papers");
    EXPECT_EQ(find(updated, File, "100")->getServerLastUpdateTime(), 200);
    EXPECT_EQ(find(updated, File, "100")->getFileStoreItem()->getRemoteItemETag(), "e2");
}

TEST(IncomingItemsStoreTest, TheNewerServerRecordDecidesWhetherAnEntryIsADeletion)
{
    IncomingStoreFiles files;
    RemoteItemList present = fetched(remoteFolder("10", "docs", "1"), remoteFile("100", "a.txt", "10"));
    ASSERT_TRUE(files.store().updateItems(present));

    // A deletion is given by type and guid alone, and must turn the stored entry into a deletion
    // without adding a second one beside it.
    RemoteItemList deleted = fetched(remoteDeleted(Dir, "10"), remoteDeleted(File, "100"));
    ASSERT_TRUE(files.store().updateItems(deleted));
    EXPECT_EQ(contentOf(files.store().getItems()), (Strings{"D:10-", "F:100-"}));

    // Restored from the trash: the entries must not stay deletions.
    RemoteItemList restored = fetched(remoteFolder("10", "docs", "1"), remoteFile("100", "a.txt", "10"));
    ASSERT_TRUE(files.store().updateItems(restored));
    const RemoteItemList content = files.store().getItems();
    EXPECT_EQ(contentOf(content), (Strings{"D:10", "F:100"}));
    // The deletion carried no name, so this checks that the entry is a whole folder record again
    // and not just one whose deletion mark is gone.
    EXPECT_EQ(find(content, Dir, "10")->getName(), "docs");
}

TEST(IncomingItemsStoreTest, EntriesAreKeyedByGuidAndTypeAndOneFetchNeverStoresAnItemTwice)
{
    IncomingStoreFiles files;
    LogCapture log;
    // A file and a folder may share a guid; the feed may name one item as new and as updated.
    RemoteItemList first = fetched(remoteFolder("7", "seven", "1"), remoteFile("7", "seven.txt", "1", 100),
                                   remoteFile("7", "seven.txt", "1", 150));
    ASSERT_TRUE(files.store().updateItems(first));
    RemoteItemList content = files.store().getItems();
    // Three items went in, but two of them are the file "7", which leaves one folder entry and one
    // file entry.
    EXPECT_EQ(contentOf(content), (Strings{"D:7", "F:7"}));
    // Of the two file records, with times 100 and 150, the one given last and newer is kept.
    EXPECT_EQ(find(content, File, "7")->getServerLastUpdateTime(), 150);

    // The item without a guid has no key to be stored under. It is skipped with a log line, while
    // the call still succeeds and the file beside it gets time 300.
    RemoteItemList second = fetched(remoteFile("7", "seven.txt", "1", 300), remoteFile("", "no-guid", "1"));
    ASSERT_TRUE(files.store().updateItems(second));
    content = files.store().getItems();
    EXPECT_EQ(contentOf(content), (Strings{"D:7", "F:7"}));
    EXPECT_EQ(find(content, File, "7")->getServerLastUpdateTime(), 300);
    EXPECT_TRUE(log.contains("Found item with empty guid in tmp remote changes cache: no-guid"));
}

TEST(IncomingItemsStoreTest, EntriesOutliveTheRefreshThatFetchedThem)
{
    IncomingStoreFiles files;
    RemoteItemList interrupted = fetched(remoteFolder("10", "docs", "1"), remoteFile("100", "a.txt", "10"));
    ASSERT_TRUE(files.store().updateItems(interrupted));

    // Nothing has removed the first fetch's entries when the store is opened anew, so they must
    // still be there for the second fetch to build on.
    files.reopen();
    RemoteItemList next = fetched(remoteFile("200", "b.txt", "10"), remoteDeleted(File, "100"));
    ASSERT_TRUE(files.store().updateItems(next));
    // "D:10" stays although the second fetch doesn't mention it, "F:100" is turned into a deletion
    // and "F:200" is added: a fetch merges into the content and doesn't replace it.
    EXPECT_EQ(contentOf(files.store().getItems()), (Strings{"D:10", "F:100-", "F:200"}));
}

TEST(IncomingItemsStoreTest, RemovalsTakeExactlyTheGivenEntries)
{
    IncomingStoreFiles files;
    RemoteItemList fetchedItems = fetched(remoteFolder("10", "docs", "1"), remoteFolder("11", "more", "1"),
                                          remoteFile("100", "a.txt", "10"), remoteFile("101", "b.txt", "10"));
    ASSERT_TRUE(files.store().updateItems(fetchedItems));
    // Kept for the whole test, because the removals below are given items that belong to this
    // list, even after their entries are gone from the store.
    RemoteItemList content = files.store().getItems();

    // Only files: the folder removal has nothing to do and succeeds.
    EXPECT_TRUE(files.store().removeItems({const_cast<RemoteSyncItem *>(find(content, File, "100"))}));
    EXPECT_EQ(contentOf(files.store().getItems()), (Strings{"D:10", "D:11", "F:101"}));

    EXPECT_TRUE(files.store().removeItem(*find(content, Dir, "11")));
    EXPECT_EQ(contentOf(files.store().getItems()), (Strings{"D:10", "F:101"}));

    LogCapture log;
    // An item with a null record has nothing to name its entry by, so the removal must report
    // failure and not count as nothing to do.
    RemoteSyncItem withoutRecord(File, std::unique_ptr<Corvane::OVSyncableItem>());
    EXPECT_FALSE(files.store().removeItem(withoutRecord));
    EXPECT_TRUE(log.contains("removeItem: wrong item - no store item set"));
    // An empty list, unlike a missing record, is a success.
    EXPECT_TRUE(files.store().removeFolders({}));
    EXPECT_TRUE(files.store().removeFiles({}));

    EXPECT_TRUE(files.store().removeAll());
    EXPECT_TRUE(files.store().getItems().empty());
}

// An item whose record carries another entry's row (a record built from the item cache, whose
// id is the cache's) removes nothing: entries go only by their own item.
TEST(IncomingItemsStoreTest, AnItemRemovesOnlyItsOwnEntry)
{
    IncomingStoreFiles files;
    RemoteItemList fetchedItems = fetched(remoteFolder("10", "docs", "1"), remoteFile("100", "a.txt", "10"));
    ASSERT_TRUE(files.store().updateItems(fetchedItems));
    const RemoteItemList content = files.store().getItems();

    for (const ItemType type : {Dir, File}) {
        SCOPED_TRACE(type == Dir ? "folder" : "file");
        auto fromCache = type == Dir ? remoteFolder("77", "cached", "1") : remoteFile("777", "cached.txt", "10");
        // The item now has the row id of the stored "10" or "100" but its own guid, "77" or "777".
        // A removal that went by row id alone would delete the stored entry.
        fromCache->getStoreItem()->setId(find(content, type, type == Dir ? "10" : "100")->getCacheId());
        // The single removal reports that it found no entry of this item, while the bulk removal
        // below counts the same situation as success.
        EXPECT_FALSE(files.store().removeItem(*fromCache));
        // Removed in bulk along with an item of its own row, it still takes nothing of the other.
        EXPECT_TRUE(files.store().removeItems({fromCache.get()}));
    }
    EXPECT_EQ(contentOf(files.store().getItems()), (Strings{"D:10", "F:100"}));
}
