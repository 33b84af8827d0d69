/*
 * Checks the containers that hold sync items by path, with one item per path or with many, and the
 * conversion that fills them from store records. Lists take items as unique_ptr and give out raw
 * pointers, through which the tests go on reading and changing them. Iteration follows the byte
 * order of the paths. In a multi list, an item whose path has changed is found under the new one
 * only after update(). Merging empties the list that was merged in.
 */
#include "sync/SyncItemLists.h"
#include "sync/SyncUtils.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/LogCapture.h"

#include <gtest/gtest.h>

using namespace Sync;
using Corvane::CacheItemsList;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;
using Corvane::OVSyncableItem;

namespace {

// The size serves as a marker: with equal paths it tells which of several items a list has kept.
std::unique_ptr<LocalSyncItem> local(const std::string &path, int64_t size = 1)
{
    auto item = std::make_unique<LocalSyncItem>(File);
    item->setPath(path);
    item->setSize(size);
    return item;
}

std::unique_ptr<ChangeSyncItem> change(const std::string &path, ChangeType type)
{
    auto item = std::make_unique<ChangeSyncItem>(File, local(path), nullptr);
    item->setChangeDesc({type, Local});
    return item;
}

template<class T>
std::vector<std::string> paths(const std::vector<T *> &items)
{
    std::vector<std::string> result;
    for (T *item : items)
        result.push_back(item->getPath());
    return result;
}

} // namespace

TEST(SyncItemList, OnePerPathInByteOrder)
{
    LocalItemList list;
    list.addItem(local("/r/b", 1));
    list.addItem(local("/r/B", 1));
    list.addItem(local("/r/a/x", 1));
    // A null item is skipped. Of the five calls one is null and one repeats a path, which leaves
    // three entries.
    list.addItem(nullptr);
    list.addItem(local("/r/b", 2));
    ASSERT_EQ(list.size(), 3u);
    // Capital letters come before small ones in byte order, so "/r/B" leads; a comparison that
    // ignored case would put it next to "/r/b".
    EXPECT_EQ(paths(list.getItems()), (std::vector<std::string>{"/r/B", "/r/a/x", "/r/b"}));
    EXPECT_EQ(list.getItem("/r/b")->getSize(), 2);
    EXPECT_EQ(list.getItem("/r/c"), nullptr);

    list.getItem("/r/B")->setVisited(true);
    EXPECT_EQ(paths(list.getNotVisitedItems()), (std::vector<std::string>{"/r/a/x", "/r/b"}));

    LocalItemList other;
    other.addItem(local("/r/b", 3));
    other.addItem(local("/r/c", 3));
    // On the shared path "/r/b" the incoming item replaces the one held, so the size goes from 2
    // to 3.
    list.addItemList(std::move(other));
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(list.getItem("/r/b")->getSize(), 3);
    EXPECT_TRUE(list.contains("/r/c"));
    // Keys view the items' own paths: one that replaced another is found under its path, in
    // order, after the item it replaced is gone.
    for (int round = 0; round < 3; ++round)
        list.addItem(local(std::string(40, 'p') + "/long/" + std::to_string(round % 2), round));
    // A path that is the beginning of another sorts before it, so this one lands ahead of
    // "/r/a/x".
    list.addItem(local("/r/a", 4));
    std::vector<std::string> keys;
    for (const auto &entry : list) {
        keys.emplace_back(entry.first);
        EXPECT_EQ(entry.first, entry.second->getPath());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"/r/B", "/r/a", "/r/a/x", "/r/b", "/r/c", std::string(40, 'p') + "/long/0",
                                               std::string(40, 'p') + "/long/1"}));
    // The rounds wrote to "0", "1" and "0" again, so the item of round 2 replaced that of round 0.
    // With 40 letters in front, the path is too long for the usual in-place storage of a
    // std::string, and a key still viewing the replaced item's path would point at freed memory.
    EXPECT_EQ(list.getItem(std::string(40, 'p') + "/long/0")->getSize(), 2);
}

TEST(SyncItemList, CacheItemsAreKeyedByTheirRecordsPaths)
{
    CacheItemList list;
    for (const char *path : {"/r/z", "/r/a", "/r/m", "/r/a"}) {
        auto record = std::make_unique<OVSyncItemInfo>();
        record->setLocalItemPath(path);
        record->setGuid(std::string("g") + path);
        // The item is given no path of its own; the list key comes from the record's local path.
        // "/r/a" occurs twice in the input and once in the list.
        list.addItem(std::make_unique<CacheSyncItem>(File, std::move(record)));
    }
    EXPECT_EQ(paths(list.getItems()), (std::vector<std::string>{"/r/a", "/r/m", "/r/z"}));
    ASSERT_NE(list.getItem("/r/m"), nullptr);
    EXPECT_EQ(list.getItem("/r/m")->getGuid(), "g/r/m");
    EXPECT_FALSE(list.contains("/r/b"));
}

TEST(SyncItemMultiList, KeepsEveryItemAndRekeysOnUpdate)
{
    ChangeItemList list;
    list.addItem(change("/r/a", Created));
    list.addItem(change("/r/a", Deleted));
    list.addItem(change("/r/0", Modified));
    const std::vector<ChangeSyncItem *> atA = list.getItemsByPath("/r/a");
    ASSERT_EQ(atA.size(), 2u);
    // Items with the same path come back in the order they were added, so a creation is seen
    // before the deletion that followed it.
    EXPECT_EQ(atA[0]->getChangeType(), Created);
    EXPECT_EQ(atA[1]->getChangeType(), Deleted);
    EXPECT_TRUE(list.getItemsByPath("/r/none").empty());

    // This changes the item but not the list, which goes on finding both under "/r/a" until
    // update() is called.
    atA[0]->setNewPath("/r/z");
    atA[0]->setVisited(true);
    atA[1]->setVisited(true);
    EXPECT_EQ(list.getItemsByPath("/r/a").size(), 2u);
    EXPECT_EQ(list.getNotVisitedItems().size(), 1u);
    // Besides filing items under their present paths, update() clears the visited marks: one item
    // was unvisited before and all three are afterwards. Calling it in the middle of a pass over
    // the list would lose the progress made.
    list.update();
    EXPECT_EQ(list.getItemsByPath("/r/a").size(), 1u);
    ASSERT_EQ(list.getItemsByPath("/r/z").size(), 1u);
    EXPECT_FALSE(list.getItemsByPath("/r/z")[0]->isVisited());
    EXPECT_EQ(list.getNotVisitedItems().size(), 3u);

    ChangeItemList other;
    other.addItem(change("/r/a", Modified));
    list.addItemList(std::move(other));
    const std::vector<ChangeSyncItem *> merged = list.getItemsByPath("/r/a");
    ASSERT_EQ(merged.size(), 2u);
    // The deletion was here already and the modification came with the merged list, so it stands
    // second.
    EXPECT_EQ(merged[0]->getChangeType(), Deleted);
    EXPECT_EQ(merged[1]->getChangeType(), Modified);
}

TEST(SyncUtils, ConvertItemListDropsRecordsOfTheWrongKind)
{
    LogCapture log;
    CacheItemsList records;
    auto *file = new OVSyncItemInfo;
    file->setLocalItemPath("/r/f");
    auto *folder = new OVFolderItemInfo;
    folder->setLocalItemPath("/r/d");
    records.addItem(file);
    records.addItem(folder);
    records.addItem(nullptr);

    // The template arguments name the list to build, the record type required and the item type to
    // wrap each record in. Only the file record fits; the folder and the null are dropped.
    const CacheItemList files =
        SyncUtils::convertItemList<CacheItemList, OVSyncItemInfo, CacheSyncItem>(std::move(records), File);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.getItem("/r/f")->getType(), File);
    int errors = 0;
    // Lines are counted because contains() could not tell one rejection from two. The condition
    // adds 1 for each matching line.
    for (const auto &line : log.lines())
        errors += line.level == el::Level::Error && line.message == "Store item has invalid type";
    EXPECT_EQ(errors, 2);

    // Any record kind passes as a folder.
    CacheItemsList folders;
    auto *plain = new OVSyncableItem;
    plain->setLocalItemPath("/r/p");
    folders.addItem(plain);
    auto *other = new OVSyncableItem;
    other->setLocalItemPath("/r/p");
    folders.addItem(other);
    // The required type is the base class here, so plain records pass. The multi list then keeps
    // both, although they share a path.
    const RemoteItemList remote =
        SyncUtils::convertItemList<RemoteItemList, OVSyncableItem, RemoteSyncItem>(std::move(folders), Dir);
    EXPECT_EQ(remote.getItemsByPath("/r/p").size(), 2u);
    // The address is the one passed in: the item wraps the very record, not a copy, and the first
    // added comes first.
    EXPECT_EQ(remote.getItems()[0]->getStoreItem(), plain);
}

// A list merged into another holds what adding the other's items one by one after its own gives,
// whichever of the two is larger: on a shared path the added item wins (one per path) or comes
// after (many per path).
TEST(SyncItemList, MergedListsHoldWhatAddingOneByOneGives)
{
    using Items = std::vector<std::pair<std::string, int64_t>>;
    struct Case
    {
        Items mine;
        Items added;
    };
    // The cases cover empty lists, either side being the larger, and paths that fall before,
    // between and after those already held. For "/r/c" of size 4 merged with sizes 1, 2 and 3 on
    // a, c and e, one per path leaves c at 2, while many per path gives c as 4, then 2.
    const std::vector<Case> cases = {
        {{}, {}},
        {{}, {{"/r/a", 1}, {"/r/b", 2}}},
        {{{"/r/a", 1}, {"/r/b", 2}}, {}},
        {{{"/r/a", 1}, {"/r/c", 2}, {"/r/e", 3}}, {{"/r/c", 4}}},
        {{{"/r/c", 4}}, {{"/r/a", 1}, {"/r/c", 2}, {"/r/e", 3}}},
        {{{"/r/x", 1}, {"/r/x", 2}}, {{"/r/a", 3}, {"/r/x", 4}, {"/r/x", 5}, {"/r/z", 6}}},
        {{{"/r/a", 1}, {"/r/x", 2}, {"/r/x", 3}, {"/r/y", 4}}, {{"/r/x", 5}}},
        {{{"/r/b", 1}, {"/r/d", 2}}, {{"/r/a", 3}, {"/r/b/c", 4}, {"/r/c", 5}, {"/r/d", 6}, {"/r/e", 7}}},
    };
    const auto contents = [](const auto &list) {
        Items result;
        for (const auto &entry : list) {
            EXPECT_EQ(entry.first, entry.second->getPath());
            result.emplace_back(std::string(entry.first), entry.second->getSize());
        }
        return result;
    };
    for (const Case &c : cases) {
        // Generic, so that both kinds of list go through the same steps. The plain list receives
        // all items singly and is the reference for the merged one.
        const auto check = [&](auto merged, auto plain) {
            decltype(merged) added;
            for (const auto &item : c.mine) {
                merged.addItem(local(item.first, item.second));
                plain.addItem(local(item.first, item.second));
            }
            for (const auto &item : c.added) {
                added.addItem(local(item.first, item.second));
                plain.addItem(local(item.first, item.second));
            }
            merged.addItemList(std::move(added));
            // The emptied source is part of what addItemList() promises and is checked even when
            // the source was the larger list.
            EXPECT_TRUE(added.empty());
            EXPECT_EQ(contents(merged), contents(plain)) << c.mine.size() << " + " << c.added.size();
        };
        check(LocalItemList(), LocalItemList());
        check(SyncItemMultiList<LocalSyncItem>(), SyncItemMultiList<LocalSyncItem>());
    }
}
