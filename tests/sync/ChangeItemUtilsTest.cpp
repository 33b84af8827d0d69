/*
 * Checks how change items are put together from a local item, a cache item or both. The change
 * must hold copies, so the items passed in stay with the caller, and a call with neither must give
 * null and an error in the log.
 */
#include "sync/ChangeItemUtils.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/LogCapture.h"

#include <gtest/gtest.h>

using namespace Sync;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;

TEST(ChangeItemUtils, CreateItem)
{
    // Has to exist before the call whose error line it is to catch.
    LogCapture log;
    EXPECT_EQ(ChangeItemUtils::createItem(Created, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.contains(el::Level::Error, "cannot create change items: local and cache item are null"));

    LocalSyncItem local(File);
    local.setPath("/r/x");
    const auto onlyLocal = ChangeItemUtils::createItem(Created, &local, nullptr);
    ASSERT_NE(onlyLocal, nullptr);
    // With no cache item there is no record to take a parent guid from, so it stays empty.
    EXPECT_EQ(onlyLocal->getChangeDesc(), (ChangeDescription{Created, Local}));
    EXPECT_EQ(onlyLocal->getParentGuid(), "");
    EXPECT_EQ(onlyLocal->getCacheItem(), nullptr);
    EXPECT_NE(onlyLocal->getLocalSyncItem(), &local);
    EXPECT_EQ(onlyLocal->getPath(), "/r/x");

    auto record = std::make_unique<OVFolderItemInfo>();
    record->setParentFolderGuid("parent");
    const CacheSyncItem folder(Dir, std::move(record));
    const auto mixed = ChangeItemUtils::createItem(Modified, &local, &folder);
    // With both given, the cache item decides the type: the local one is a File, yet the change is
    // a Dir.
    EXPECT_EQ(mixed->getType(), Dir);
    EXPECT_EQ(mixed->getParentGuid(), "parent");
    EXPECT_NE(mixed->getCacheItem(), &folder);
}

TEST(ChangeItemUtils, CreateRedownloadItem)
{
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setGuid("g1");
    record->setLocalItemPath("/r/f.txt");
    record->setParentFolderGuid("p1");
    const CacheSyncItem cache(File, std::move(record));

    const auto change = ChangeItemUtils::createRedownloadItem(cache);
    EXPECT_EQ(change->getChangeDesc(), (ChangeDescription{ReDownload, Local}));
    EXPECT_EQ(change->getType(), File);
    EXPECT_EQ(change->getGuid(), "g1");
    EXPECT_EQ(change->getPath(), "/r/f.txt");
    EXPECT_EQ(change->getParentGuid(), "p1");
    ASSERT_NE(change->getRemoteFileStoreItem(), nullptr);
    // The remote side is filled from the cache item, but with a record of its own.
    EXPECT_NE(change->getRemoteStoreItem(), cache.getStoreItem());
    EXPECT_NE(change->getCacheStoreItem(), cache.getStoreItem());
    EXPECT_EQ(change->getLocalSyncItem(), nullptr);
}
