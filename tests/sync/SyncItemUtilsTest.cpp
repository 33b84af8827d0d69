/*
 * Checks how a change item is judged moved on the remote or the local side by comparing it with
 * its cache record. One table drives both checks, each row being set against a fresh cache record
 * for "a.txt". The last part covers change items that lack the side a check needs: the answer is
 * then false and an error is logged.
 */
#include "sync/SyncItemUtils.h"

#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/ChangeSyncItem.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Sync;

TEST(SyncItemUtilsTest, MovedAgainstTheCache)
{
    const auto cacheOf = [](const std::string &name, const std::string &path, const std::string &parent) {
        auto record = std::make_unique<Corvane::OVSyncItemInfo>();
        record->setName(name);
        record->setLocalItemPath(path);
        record->setParentFolderGuid(parent);
        return std::make_unique<CacheSyncItem>(File, std::move(record));
    };
    // The first row equals the cache record. The others differ from it in one value each, and the
    // last only in letter case, which is enough to count as moved.
    const struct {
        const char *name;
        const char *path;
        const char *parent;
        bool moved;
    } rows[] = {
        {"a.txt", "/r/d/a.txt", "7", false},
        {"b.txt", "/r/d/a.txt", "7", true},
        {"a.txt", "/r/e/a.txt", "7", true},
        {"a.txt", "/r/d/a.txt", "8", true},
        {"A.txt", "/r/d/a.txt", "7", true},
    };
    for (const auto &row : rows) {
        auto remoteRecord = std::make_unique<Corvane::OVSyncItemInfo>();
        remoteRecord->setName(row.name);
        remoteRecord->setLocalItemPath(row.path);
        ChangeSyncItem remote(File, std::make_unique<RemoteSyncItem>(File, std::move(remoteRecord)),
                              cacheOf("a.txt", "/r/d/a.txt", "7"));
        remote.setParentGuid(row.parent);
        EXPECT_EQ(SyncItemUtils::isRemotelyMoved(remote), row.moved) << row.name << row.path << row.parent;

        auto localItem = std::make_unique<LocalSyncItem>(File);
        localItem->setName(row.name);
        localItem->setPath(row.path);
        // The parent guid plays no part locally.
        ChangeSyncItem local(File, std::move(localItem), cacheOf("a.txt", "/r/d/a.txt", "8"));
        // Row four differs only in its parent guid "8", so it is moved remotely but not locally;
        // the extra condition turns its expected value to false.
        EXPECT_EQ(SyncItemUtils::isLocallyMoved(local), row.moved && row.parent[0] == '7') << row.name << row.path;
    }

    LogCapture log;
    ChangeSyncItem noCache(File, std::make_unique<RemoteSyncItem>(File, "1"), nullptr);
    EXPECT_FALSE(SyncItemUtils::isRemotelyMoved(noCache));
    EXPECT_TRUE(log.contains(el::Level::Error, "isRemotelyMoved: wrong intput parameters"));
    ChangeSyncItem noLocal(File, std::make_unique<RemoteSyncItem>(File, "1"), cacheOf("a", "/r/a", "7"));
    EXPECT_FALSE(SyncItemUtils::isLocallyMoved(noLocal));
    EXPECT_TRUE(log.contains(el::Level::Error, "isLocallyMoved: wrong intput parameters"));
}
