/*
 * Tests the translation between the folder statuses kept in the store and the enabled, disabled or
 * invalid choice shown for selective sync. getItems is checked by filling a real database with
 * folders of various statuses and comparing the list. updateItems is checked the other way round,
 * by passing choices in and reading the raw statuses back from the database. The last test covers
 * a handler without a store.
 */
#include "core/selectiveSync/FoldersStoreDataHandler.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using Corvane::OVFolderItemInfo;
using Corvane::OVFolderItemsStore;

namespace {

class FoldersStoreDataHandlerTest : public ::testing::Test
{
protected:
    // The root has folder type 1 and the bare base path; other folders get their name appended to
    // it. A failed assertion here leaves only this helper, not the calling test.
    void addFolder(const std::string &name, int status, bool root = false)
    {
        OVFolderItemInfo folder;
        folder.setName(name);
        folder.setLocalItemPath("/home/u/Cloud" + (root ? std::string() : "/" + name));
        folder.setStatus(Corvane::EItemInfoStatus(status));
        folder.setFolderType(OVFolderItemInfo::FolderType(root ? 1 : 0));
        ASSERT_TRUE(store.addEntry(&folder));
    }
    // Status in the database by folder name.
    std::map<std::string, std::string> statuses() const
    {
        // Reads the table through a separate inspector instead of the store, so the result shows
        // what was really written. Names serve as keys and must differ between folders.
        std::map<std::string, std::string> result;
        for (const auto &row : StoreTest::Inspector(path).rows("SELECT name, status FROM folder_items"))
            result[row.at(0)] = row.at(1);
        return result;
    }

    // The order of these members matters: the store opens the path and the handler keeps a pointer
    // to the store, so each must be declared after what it uses.
    LogCapture log;
    std::string path = StoreTest::databasePath("folder_items.db");
    OVFolderItemsStore store{"folder_items", path};
    FoldersStoreDataHandler handler{&store};
};

TEST_F(FoldersStoreDataHandlerTest, ListsFoldersByTheirCacheStatus)
{
    std::vector<SelectiveSyncItemInfo> items;
    // An empty store is no failure: the call succeeds with an empty list.
    ASSERT_TRUE(handler.getItems(items, false));
    EXPECT_TRUE(items.empty());

    addFolder("Cloud", 1, true);
    const std::pair<const char *, int> folders[] = {{"in sync", 1}, {"again", 17}, {"off", 13},
                                                    {"off pending", 16}, {"bad name", 18}, {"uploading", 4}};
    for (const auto &folder : folders)
        addFolder(folder.first, folder.second);

    for (bool withRoot : {false, true}) {
        SCOPED_TRACE(withRoot);
        items.clear();
        ASSERT_TRUE(handler.getItems(items, withRoot));
        std::map<std::string, int> listed;
        for (const SelectiveSyncItemInfo &item : items) {
            EXPECT_EQ(item.path, "/home/u/Cloud" + (item.name == "Cloud" ? std::string() : "/" + item.name));
            listed[item.name] = item.status;
        }
        // Stored 1 and 17 are listed as 0, 13 and 16 as 1, and 18 as 2. The uploading folder,
        // stored as 4, is missing here because it is left out of the list with a warning.
        std::map<std::string, int> expected = {{"in sync", 0}, {"again", 0}, {"off", 1}, {"off pending", 1}, {"bad name", 2}};
        if (withRoot)
            expected["Cloud"] = 0;
        EXPECT_EQ(listed, expected);
    }
    EXPECT_TRUE(log.contains(el::Level::Warning, "from selective sync items list (status: 4)"));
}

TEST_F(FoldersStoreDataHandlerTest, WritesOnlyChangesOfChoiceUnlessForced)
{
    struct Case
    {
        const char *name;
        int cacheStatus;
        SelectiveSyncItemInfo::Status asked;
        bool force;
        const char *stored;
    };
    // Without force, a folder is written only when the choice differs from what its status already
    // means: 1 and 17 count as enabled, 13 and 16 as disabled. Enabling writes 17 and disabling
    // writes 13, so 16 asked to be enabled becomes 17, while 1 asked to be enabled stays 1. With
    // force that comparison is skipped and the same 1 becomes 17, but an invalid choice still
    // writes nothing.
    const Case cases[] = {
        {"disable in sync", 1, SelectiveSyncItemInfo::Disabled, false, "13"},
        {"disable again-pending", 17, SelectiveSyncItemInfo::Disabled, false, "13"},
        {"keep enabled", 1, SelectiveSyncItemInfo::Enabled, false, "1"},
        {"disable disabled", 13, SelectiveSyncItemInfo::Disabled, false, "13"},
        {"enable pending off", 16, SelectiveSyncItemInfo::Enabled, false, "17"},
        {"enable off", 13, SelectiveSyncItemInfo::Enabled, false, "17"},
        {"uploading untouched", 4, SelectiveSyncItemInfo::Disabled, false, "4"},
        {"forced enable in sync", 1, SelectiveSyncItemInfo::Enabled, true, "17"},
        {"forced disable", 16, SelectiveSyncItemInfo::Disabled, true, "13"},
        {"forced invalid untouched", 1, SelectiveSyncItemInfo::Invalid, true, "1"},
    };
    std::vector<SelectiveSyncItemInfo> items;
    for (const Case &c : cases) {
        addFolder(c.name, c.cacheStatus);
        items.push_back({"/home/u/Cloud/" + std::string(c.name), c.name, c.asked});
    }
    // An unknown folder is skipped; the others are still written.
    items.insert(items.begin() + 2, {"/home/u/Cloud/gone", "gone", SelectiveSyncItemInfo::Disabled});
    std::vector<SelectiveSyncItemInfo> unforced, forced;
    for (const SelectiveSyncItemInfo &item : items) {
        // The batch is chosen by the case name, so the name of a forced case must begin with
        // "forced".
        const bool isForced = std::string(item.name).rfind("forced", 0) == 0;
        (isForced ? forced : unforced).push_back(item);
    }
    // Succeeds although the batch holds an unknown folder and one with status 4; skipped items do
    // not make the call fail.
    EXPECT_TRUE(handler.updateItems(unforced, false));
    EXPECT_TRUE(handler.updateItems(forced, true));
    const auto stored = statuses();
    for (const Case &c : cases)
        EXPECT_EQ(stored.at(c.name), c.stored) << c.name;
    EXPECT_TRUE(log.contains("can't find folder item"));
    EXPECT_TRUE(log.contains(el::Level::Warning, "updateItems: discarding folder item with status 4"));
    EXPECT_TRUE(handler.updateItems({}, false));
}

TEST(FoldersStoreDataHandler, WithoutAStoreBothCallsFail)
{
    LogCapture log;
    // A null store is accepted on construction; each call then logs an error and returns false,
    // even with items to write.
    FoldersStoreDataHandler handler(nullptr);
    std::vector<SelectiveSyncItemInfo> items;
    EXPECT_FALSE(handler.getItems(items, true));
    EXPECT_FALSE(handler.updateItems({{"/a", "a", SelectiveSyncItemInfo::Enabled}}, false));
    EXPECT_TRUE(log.contains(el::Level::Error, "getItems: folders item source is unset"));
    EXPECT_TRUE(log.contains(el::Level::Error, "updateItems: folders item source is unset"));
}

} // namespace
