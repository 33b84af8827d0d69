/*
 * Checks the items that wrap a store record, CacheSyncItem and RemoteSyncItem, over file, folder,
 * plain and absent records. The accessors are expected to read and write the record itself,
 * converting units on the way, and to fall back to fixed values where there is none. Copies must
 * own a record of their own, and the visited mark must stay behind while the deleted mark goes
 * along.
 */
#include "sync/RemoteSyncItem.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

using namespace Sync;
using Corvane::EItemInfoStatus;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;
using Corvane::OVSyncableItem;

// The setters run first with values unlike the defaults, so the getters below would show anything
// that was kept. Sizes and cache ids fall back to -1, times and status to 0.
TEST(CacheSyncItem, WithoutRecordEverythingIsEmptyAndSettersDoNothing)
{
    CacheSyncItem item(File, nullptr);
    item.setSize(5);
    item.setPath("/r/a");
    item.setName("a");
    item.setGuid("g");
    item.setLuid("l");
    item.setParentGuid("p");
    item.setModificationTime(5);
    item.setCreationTime(5);
    item.setChecksum("c");
    EXPECT_EQ(item.getSize(), -1);
    EXPECT_EQ(item.getPath(), "");
    EXPECT_EQ(item.getName(), "");
    EXPECT_EQ(item.getGuid(), "");
    EXPECT_EQ(item.getLuid(), "");
    EXPECT_EQ(item.getParentGuid(), "");
    EXPECT_EQ(item.getModificationTime(), 0);
    EXPECT_EQ(item.getCreationTime(), 0);
    EXPECT_EQ(item.getServerLastUpdateTime(), 0);
    EXPECT_EQ(item.getStatus(), 0);
    EXPECT_EQ(item.getParentCacheId(), -1);
    EXPECT_EQ(item.getCacheId(), -1);
    EXPECT_FALSE(item.isMagic());
    EXPECT_EQ(item.getFileStoreItem(), nullptr);
    EXPECT_EQ(item.cloneStoreItem(), nullptr);
    // Cloning still gives an item, only one without a record.
    EXPECT_EQ(item.clone()->getStoreItem(), nullptr);
}

TEST(CacheSyncItem, AccessorsGoThroughTheRecord)
{
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setId(3);
    record->setParentFolderId(9);
    record->setModificationDate(1999);
    record->setChecksum("abc");
    record->setStatus(Corvane::ItemUploading);
    CacheSyncItem item(File, std::move(record));

    // The record counts in milliseconds and the item in whole seconds, with the rest cut off: 1999
    // reads as 1, and 5 set below is stored as 5000.
    EXPECT_EQ(item.getModificationTime(), 1);
    item.setCreationTime(5);
    EXPECT_EQ(item.getStoreItem()->getCreationDate(), 5000);
    item.setPath("/r/f.txt");
    EXPECT_EQ(item.getStoreItem()->getLocalItemPath(), "/r/f.txt");
    EXPECT_EQ(item.getChecksum(), "abc");
    EXPECT_EQ(item.getCacheId(), 3);
    EXPECT_EQ(item.getParentCacheId(), 9);
    // The status comes out as the plain number of the enum value, here 4 for ItemUploading.
    EXPECT_EQ(item.getStatus(), 4);
    ASSERT_NE(item.getFileStoreItem(), nullptr);

    const std::unique_ptr<CacheSyncItem> copy = item.clone();
    item.setVisited(true);
    EXPECT_FALSE(copy->isVisited());
    // Different pointers prove a deep copy, so changing one item's record cannot reach the
    // other's.
    EXPECT_NE(copy->getStoreItem(), item.getStoreItem());
    EXPECT_EQ(copy->getPath(), "/r/f.txt");
    EXPECT_EQ(copy->getChecksum(), "abc");

    CacheSyncItem moved(std::move(item));
    EXPECT_EQ(moved.getPath(), "/r/f.txt");
    // The record has moved along, which leaves the source as an item without one.
    EXPECT_EQ(item.getStoreItem(), nullptr);
}

TEST(CacheSyncItem, FolderRecords)
{
    auto record = std::make_unique<OVFolderItemInfo>();
    record->setTextField("checksum", "abc");
    record->setParentFolderId(4);
    CacheSyncItem folder(Dir, std::move(record));
    // A folder has no checksum, whatever its record holds.
    EXPECT_EQ(folder.getChecksum(), "");
    EXPECT_EQ(folder.getParentCacheId(), 4);
    EXPECT_FALSE(folder.isMagic());
    // The magic flag follows the folder type in the record: unset above it is false, with type 1
    // it is true.
    folder.getFolderStoreItem()->setFolderType(OVFolderItemInfo::FolderType(1));
    EXPECT_TRUE(folder.isMagic());

    // A folder item over a plain record: no folder record, no parent id.
    CacheSyncItem plain(Dir, std::make_unique<OVSyncableItem>());
    EXPECT_EQ(plain.getFolderStoreItem(), nullptr);
    EXPECT_EQ(plain.getParentCacheId(), -1);
    EXPECT_FALSE(plain.isMagic());
}

// Given only a guid, the item makes a record fitting its type. A fresh file has size and status
// -1, a fresh folder has read-write access and link id -1.
TEST(RemoteSyncItem, FromGuid)
{
    RemoteSyncItem file(File, "g1");
    ASSERT_NE(file.getFileStoreItem(), nullptr);
    EXPECT_EQ(file.getGuid(), "g1");
    EXPECT_EQ(file.getPath(), "");
    EXPECT_EQ(file.getName(), "");
    EXPECT_EQ(file.getSize(), -1);
    EXPECT_EQ(file.getStatus(), -1);
    EXPECT_FALSE(file.isDeleted());

    RemoteSyncItem folder(Dir, "g2");
    ASSERT_NE(folder.getFolderStoreItem(), nullptr);
    EXPECT_EQ(folder.getFolderStoreItem()->getAccess(), OVFolderItemInfo::READ_WRITE);
    EXPECT_EQ(folder.getFolderStoreItem()->getLinkId(), -1);
}

TEST(RemoteSyncItem, CloneKeepsDeletedFlag)
{
    // The typed null pointer picks the constructor that takes a record and not the one that takes
    // a guid.
    RemoteSyncItem empty(File, std::unique_ptr<OVSyncableItem>());
    empty.setDeleted(true);
    empty.setVisited(true);
    const std::unique_ptr<RemoteSyncItem> copy = empty.clone();
    EXPECT_EQ(copy->getStoreItem(), nullptr);
    // The deleted mark survives without any record, so it belongs to the item itself.
    EXPECT_TRUE(copy->isDeleted());
    EXPECT_FALSE(copy->isVisited());

    RemoteSyncItem folder(Dir, "g");
    const std::unique_ptr<RemoteSyncItem> folderCopy = folder.clone();
    EXPECT_EQ(folderCopy->getType(), Dir);
    EXPECT_EQ(folderCopy->getGuid(), "g");
    EXPECT_FALSE(folderCopy->isDeleted());
}
