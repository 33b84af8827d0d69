/*
 * Drives SelectiveSyncManager through a handler kept in memory, so that a test can choose the
 * cached rows, make reads or writes fail and look at what was handed over for saving. The fixture
 * passes the handler to the manager but keeps a raw pointer to it for these purposes. The manager
 * holds no entries until it has read the cache, so the tests that check or change cached entries
 * call readCache first.
 */
#include "components/selectiveSyncManager/SelectiveSyncManager.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Status = SelectiveSyncItemInfo::Status;

// A cache in memory that records what was written.
struct MemoryHandler : SelectiveSyncDataHandler
{
    std::vector<SelectiveSyncItemInfo> listed;
    std::vector<SelectiveSyncItemInfo> root;
    bool readFails = false;
    bool writeFails = false;
    int writes = 0;
    std::vector<SelectiveSyncItemInfo> written;
    bool lastForce = false;

    bool getItems(std::vector<SelectiveSyncItemInfo> &items, bool includeRoot) override
    {
        // The failure comes before any row is appended, so a failed read hands back no partial
        // list.
        if (readFails)
            return false;
        // The root row is given only on request and goes ahead of the listed ones.
        if (includeRoot)
            items.insert(items.end(), root.begin(), root.end());
        items.insert(items.end(), listed.begin(), listed.end());
        return true;
    }
    bool updateItems(const std::vector<SelectiveSyncItemInfo> &items, bool force) override
    {
        // A write that is set to fail is still counted and recorded.
        ++writes;
        written = items;
        lastForce = force;
        return !writeFails;
    }
};

class SelectiveSyncManagerTest : public ::testing::Test
{
protected:
    SelectiveSyncManagerTest()
    {
        auto owned = std::make_unique<MemoryHandler>();
        // The pointer has to be taken here, because owned is empty once it has been moved into the
        // manager.
        handler = owned.get();
        // The rows are not in path order, and /r/a appears twice with different names and
        // statuses, so five rows make four entries.
        handler->listed = {{"/r/b", "b", Status::Disabled}, {"/r/a", "a", Status::Enabled},
                           {"/r/c", "c", Status::Invalid}, {"/r/a", "a-second", Status::Disabled},
                           {"/r/a/x", "x", Status::Enabled}};
        handler->root = {{"/r", "r", Status::Enabled}};
        manager = std::make_unique<SelectiveSyncManager>(std::move(owned));
    }

    LogCapture log;
    MemoryHandler *handler = nullptr;
    std::unique_ptr<SelectiveSyncManager> manager;
};

TEST_F(SelectiveSyncManagerTest, ReadsTheCacheIntoPathOrderedLists)
{
    ASSERT_TRUE(manager->readCache(false));
    using Paths = std::vector<std::string>;
    EXPECT_EQ(manager->getEnabledEntriesPath(), (Paths{"/r/a", "/r/a/x"}));
    EXPECT_EQ(manager->getDisabledEntriesPath(), (Paths{"/r/b"}));
    EXPECT_EQ(manager->getInvalidEntriesPath(), (Paths{"/r/c"}));
    SelectiveSyncItemInfo item;
    ASSERT_TRUE(manager->getItemByPath("/r/a", item));
    EXPECT_EQ(item.name, "a"); // the first of two listings wins
    EXPECT_FALSE(manager->getItemByPath("", item));
    EXPECT_FALSE(manager->getItemByPath("/r/none", item));

    // A failed read keeps the entries; a successful one drops those added since.
    ASSERT_TRUE(manager->setDisabledEntriesByPath({"/r/new/"}));
    // A path the cache did not have is added, not refused. Its name is the last part that is not
    // empty: "/r/new/" gives "new" despite the closing slash.
    ASSERT_TRUE(manager->getItemByPath("/r/new/", item));
    EXPECT_EQ(item.name, "new");
    handler->readFails = true;
    EXPECT_FALSE(manager->readCache(false));
    EXPECT_TRUE(log.contains(el::Level::Error, "read item form provider failed"));
    EXPECT_TRUE(manager->getItemByPath("/r/new/", item));
    handler->readFails = false;
    ASSERT_TRUE(manager->readCache(false));
    EXPECT_FALSE(manager->getItemByPath("/r/new/", item));
}

TEST_F(SelectiveSyncManagerTest, SettingStatusesStopsAtAPathWithoutName)
{
    ASSERT_TRUE(manager->readCache(false));
    EXPECT_FALSE(manager->setEnabledEntriesByPath({}));
    // Paths are handled in order and nothing is rolled back: /r/b is already enabled when the
    // empty path ends the call, and /r/c behind it stays Invalid.
    EXPECT_FALSE(manager->setEnabledEntriesByPath({"/r/b", "", "/r/c"}));
    SelectiveSyncItemInfo item;
    ASSERT_TRUE(manager->getItemByPath("/r/b", item));
    EXPECT_EQ(item.status, Status::Enabled);
    ASSERT_TRUE(manager->getItemByPath("/r/c", item));
    EXPECT_EQ(item.status, Status::Invalid);
    EXPECT_FALSE(manager->setDisabledEntriesByPath({"///"}));
}

TEST_F(SelectiveSyncManagerTest, SavesAllEntriesWithTheForceFlag)
{
    // Having nothing to save counts as success, with a warning in the log and no call to the
    // handler.
    EXPECT_TRUE(manager->saveCache(false));
    EXPECT_EQ(handler->writes, 0);
    EXPECT_TRUE(log.contains(el::Level::Warning, "no data found to persist on cache"));

    ASSERT_TRUE(manager->readCache(false));
    ASSERT_TRUE(manager->setDisabledEntriesByPath({"/r/a"}));
    EXPECT_TRUE(manager->saveCache(false));
    // The second row of /r/a was dropped on reading, which leaves four. Path order puts /r/a
    // first, now with the status set above.
    ASSERT_EQ(handler->written.size(), 4u);
    EXPECT_EQ(handler->written[0].path, "/r/a");
    EXPECT_EQ(handler->written[0].status, Status::Disabled);
    EXPECT_FALSE(handler->lastForce);
    handler->writeFails = true;
    EXPECT_FALSE(manager->saveCache(true));
    EXPECT_TRUE(log.contains(el::Level::Error, "saveCache: error updating cache"));
}

TEST_F(SelectiveSyncManagerTest, RestoringTheRootFolderForcesEveryFolderDownAgain)
{
    // No readCache is needed before this call: it fetches the rows itself, with the root row
    // included.
    ASSERT_TRUE(manager->restoreRootFolder());
    EXPECT_TRUE(handler->lastForce);
    std::vector<std::string> paths;
    for (const SelectiveSyncItemInfo &item : handler->written)
        paths.push_back(item.path);
    // Every entry is written, the disabled /r/b and the invalid /r/c too, not just the enabled
    // ones.
    EXPECT_EQ(paths, (std::vector<std::string>{"/r", "/r/a", "/r/a/x", "/r/b", "/r/c"}));

    // Nothing enabled: nothing is written.
    handler->listed = {{"/r/b", "b", Status::Disabled}};
    // The root row is enabled, so it has to go as well for the case of nothing enabled.
    handler->root.clear();
    handler->writes = 0;
    EXPECT_FALSE(manager->restoreRootFolder());
    EXPECT_EQ(handler->writes, 0);
}

} // namespace
