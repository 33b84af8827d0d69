/*
 * Checks ChangeSyncItem, which joins a local or remote item with the cache item and describes what
 * happened to it. The tests fix which of the parts answers for path, name, guid and size, what a
 * clone carries over, how the description packs into one number, and the printed text. The helpers
 * give the parts different paths, guids and sizes, so that a wrong source shows in the result.
 */
#include "sync/ChangeSyncItem.h"

#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/Obfuscator.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Sync;
using Corvane::OVSyncItemInfo;

namespace {

// The name is what follows the last slash, "old" for "/r/old". Without a slash rfind gives npos,
// which wraps to 0 when 1 is added, so the whole path becomes the name.
std::unique_ptr<CacheSyncItem> cacheFile(const std::string &path, const std::string &guid, int64_t size)
{
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setLocalItemPath(path);
    record->setName(path.substr(path.rfind('/') + 1));
    record->setGuid(guid);
    record->setSize(size);
    return std::make_unique<CacheSyncItem>(File, std::move(record));
}

// The size is always 7, to tell it from the 3 that the tests give the cache item.
std::unique_ptr<RemoteSyncItem> remoteFile(const std::string &path, const std::string &guid, bool deleted)
{
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setLocalItemPath(path);
    record->setName(path.substr(path.rfind('/') + 1));
    record->setGuid(guid);
    record->setSize(7);
    auto item = std::make_unique<RemoteSyncItem>(File, std::move(record));
    item->setDeleted(deleted);
    return item;
}

// Sets no guid, so one reported by a change with this item has to come from the cache item.
std::unique_ptr<LocalSyncItem> localFile(const std::string &path, int64_t size)
{
    auto item = std::make_unique<LocalSyncItem>(File);
    item->setPath(path);
    item->setName(path.substr(path.rfind('/') + 1));
    item->setSize(size);
    return item;
}

// Takes pointers as well as values, since both are printed below.
template<class T>
std::string printed(const T &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

TEST(ChangeSyncItem, WhichItemAnswers)
{
    ChangeSyncItem empty(File, std::unique_ptr<LocalSyncItem>(), nullptr);
    // A change without any part answers 0 here, not the -1 of a cache item without a record.
    EXPECT_EQ(empty.getSize(), 0);
    EXPECT_EQ(empty.getCacheId(), 0);
    EXPECT_EQ(empty.getGuid(), "");
    EXPECT_EQ(empty.getPath(), "");

    ChangeSyncItem deletedWithCache(File, remoteFile("/r/new", "g", true), cacheFile("/r/old", "g", 3));
    // For a deleted remote item only the path comes from the cache. Name and size are still the
    // remote item's, "new" and 7.
    EXPECT_EQ(deletedWithCache.getPath(), "/r/old");
    EXPECT_EQ(deletedWithCache.getName(), "new");
    EXPECT_EQ(deletedWithCache.getSize(), 7);
    ChangeSyncItem deletedAlone(File, remoteFile("/r/new", "g", true), nullptr);
    // With no cache item to ask, the path is empty and not the remote one.
    EXPECT_EQ(deletedAlone.getPath(), "");
    ChangeSyncItem remote(File, remoteFile("/r/new", "g", false), cacheFile("/r/old", "c", 3));
    EXPECT_EQ(remote.getPath(), "/r/new");
    EXPECT_EQ(remote.getGuid(), "g");

    ChangeSyncItem local(File, localFile("/r/a/f.txt", 5), cacheFile("/r/b/f.txt", "c", 3));
    EXPECT_EQ(local.getPath(), "/r/a/f.txt");
    // Path and size are the local item's, the guid is the cache item's.
    EXPECT_EQ(local.getGuid(), "c");
    EXPECT_EQ(local.getSize(), 5);
    local.setNewPath("/r/z/other.txt");
    EXPECT_EQ(local.getPath(), "/r/z/other.txt");
    // A new path replaces the path only. The name still comes from the local item and does not
    // become "other.txt".
    EXPECT_EQ(local.getName(), "f.txt");
}

TEST(ChangeSyncItem, CloneIsDeepAndNotVisited)
{
    ChangeSyncItem change(File, localFile("/r/f", 5), cacheFile("/r/f", "g", 3));
    change.setChangeDesc({Modified, Local});
    change.setParentGuid("p");
    change.setNewPath("/r/n");
    change.setCacheOnlyUpdate(true);
    change.setItemStatus(Corvane::ItemExcluded);
    change.setVisited(true);
    change.getLocalSyncItem()->setChecksum("md5");

    const std::unique_ptr<ChangeSyncItem> copy = change.clone();
    EXPECT_FALSE(copy->isVisited());
    EXPECT_EQ(copy->getChangeDesc(), (ChangeDescription{Modified, Local}));
    EXPECT_EQ(copy->getParentGuid(), "p");
    EXPECT_EQ(copy->getPath(), "/r/n");
    EXPECT_TRUE(copy->isCacheOnlyUpdate());
    // The status is the number of the enum value, 15 for ItemExcluded.
    EXPECT_EQ(copy->getItemStatus(), 15);
    EXPECT_NE(copy->getLocalSyncItem(), change.getLocalSyncItem());
    EXPECT_EQ(copy->getLocalSyncItem()->getChecksum(), "md5");
    EXPECT_NE(copy->getCacheStoreItem(), change.getCacheStoreItem());
    EXPECT_EQ(copy->getCacheFileStoreItem()->getGuid(), "g");
    EXPECT_EQ(copy->getRemoteItem(), nullptr);

    ChangeSyncItem remote(File, remoteFile("/r/x", "g", true), nullptr);
    EXPECT_TRUE(remote.clone()->getRemoteItem()->isDeleted());
}

TEST(ChangeSyncItem, DescriptionTravelsAsOneValue)
{
    const ChangeDescription description{Modified, Remote};
    // The side lies in the upper 32 bits and the type in the lower ones: Remote is 1 and Modified
    // is 4.
    EXPECT_EQ(description.toValue(), (uint64_t(1) << 32) | 4);
    EXPECT_EQ(ChangeDescription::fromValue(description.toValue()), description);
}

TEST(ChangeSyncItem, PrintedForm)
{
    // The position in the array is the enum's value, so the order must follow the enum.
    const char *names[] = {"NotDefined", "NotChanged", "Created", "Deleted", "Modified",
                           "ReDownload", "RetryAdd", "Disabled", "CreatedDisabled", "ModifiedDisabled"};
    for (int value = 0; value < 10; ++value)
        EXPECT_EQ(printed(ChangeType(value)), names[value]);
    EXPECT_EQ(printed(File), "FILE");
    EXPECT_EQ(printed(Dir), "DIR");
    EXPECT_EQ(printed(Remote), "Remote");

    // A static setting that outlives the items, so the test sets it before each group of
    // expectations.
    Obfuscator::setAnonimize(false);
    ChangeSyncItem created(File, localFile("/r/new.txt", 1), nullptr);
    created.setChangeDesc({Created, Local});
    // Nothing stands before the colon because a local item without a cache item has no guid.
    EXPECT_EQ(printed(created), "{ Created Local FILE (: /r/new.txt)}");
    ChangeSyncItem deleted(Dir, std::unique_ptr<LocalSyncItem>(), cacheFile("/r/d", "g9", -1));
    deleted.setChangeDesc({Deleted, Remote});
    // A pointer must print the item and not its address.
    EXPECT_EQ(printed(&deleted), "{ Deleted Remote DIR (g9: /r/d)}");

    // Paths pass through the anonymiser.
    Obfuscator::setAnonimize(true);
    EXPECT_EQ(printed(created), "{ Created Local FILE (: " + Obfuscator::filePath("/r/new.txt") + ")}");
    EXPECT_EQ(printed(created).find("new"), std::string::npos);
}
