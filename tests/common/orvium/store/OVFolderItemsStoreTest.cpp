/*
 * Runs the folder store against real SQLite files and checks the outcome both through the store
 * and through a separate Inspector connection. Opening a store creates the table or upgrades an
 * older one to version 3, so a test that needs an old database must prepare the file before it
 * constructs the store. Entries and filters come back from the store as raw pointers that the
 * tests take over.
 */
#include "common/orvium/store/OVFolderItemsStore.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/FolderItemsStoreQueryFilter.h"
#include "common/orvium/store/OVFolderItemInfo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Corvane;
using StoreTest::Inspector;
using Rows = std::vector<std::vector<std::string>>;

namespace {
// SQLite keeps the text of a CREATE TABLE statement in sqlite_master, so column order, types and
// spacing all count in the comparison. The upgrade test below also runs this text to build its
// table.
const char *const kFolderCreate =
    "CREATE TABLE folder_items (id INTEGER PRIMARY KEY AUTOINCREMENT,luid TEXT,guid TEXT,name TEXT,size INTEGER,"
    "creation_date INTEGER,modification_date INTEGER,content_type TEXT,status INTEGER,server_last_update INTEGER,"
    "parent_guid TEXT,type INTEGER,parent_id INTEGER,local_item_path TEXT,device_name TEXT,share_type INTEGER,"
    "access INTEGER,share_allowed INTEGER,link_allowed INTEGER,company INTEGER,link_id INTEGER)";

std::unique_ptr<OVFolderItemInfo> asFolder(OVStoreEntry *entry)
{
    // Takes over the pointer handed out by the store. A failed cast gives an empty result, which
    // is why callers assert on it before reading fields.
    return std::unique_ptr<OVFolderItemInfo>(dynamic_cast<OVFolderItemInfo *>(entry));
}

class OVFolderItemsStoreTest : public ::testing::Test
{
protected:
    // As a fixture member the capture exists before the test body opens a store, so messages
    // logged while opening are caught too.
    LogCapture m_log;
    std::string m_path = StoreTest::databasePath("folder_items.db");
};
} // namespace

TEST_F(OVFolderItemsStoreTest, NewDatabaseSchema)
{
    {
        OVFolderItemsStore store("folder_items", m_path);
        ASSERT_FALSE(store.hasError());
        std::unique_ptr<QueryFilter> filter(store.createQueryFilter());
        EXPECT_NE(dynamic_cast<FolderItemsStoreQueryFilter *>(filter.get()), nullptr);
        std::unique_ptr<OVFolderItemInfo> empty = asFolder(store.createEntry());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getLinkId(), -1);
        EXPECT_EQ(empty->getAccess(), OVFolderItemInfo::READ_WRITE);
    }
    // The store's scope has ended here, so what is read is what it left in the file.
    Inspector db(m_path);
    EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name='folder_items'"), kFolderCreate);
    EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name='store_version'"),
              "CREATE TABLE store_version (store_version INTEGER)");
    EXPECT_EQ(db.rows("SELECT store_version FROM store_version"), (Rows{{"3"}}));
}

TEST_F(OVFolderItemsStoreTest, OlderDatabaseGetsTheLinkIdColumn)
{
    ASSERT_TRUE(StoreTest::runSqliteScript(m_path, StoreTest::fixturePath("folder_items_v2.sql")));
    OVFolderItemsStore store("folder_items", m_path);
    ASSERT_FALSE(store.hasError());
    EXPECT_TRUE(m_log.contains("Performing folder_items upgrade from : 2 to 3"));

    Inspector db(m_path);
    // An upgraded table differs from a new one: the added column is declared INTEGER64 with a
    // default of -1, where a new table says INTEGER without a default. The default is what gives
    // the rows already present their -1.
    EXPECT_EQ(db.rows("SELECT name, type, dflt_value FROM pragma_table_info('folder_items') WHERE name='link_id'"),
              (Rows{{"link_id", "INTEGER64", "-1"}}));
    EXPECT_EQ(db.rows("SELECT guid, link_id FROM folder_items ORDER BY id"), (Rows{{"g-1", "-1"}, {"g'2", "-1"}}));
    EXPECT_EQ(db.rows("SELECT store_version FROM store_version"), (Rows{{"3"}}));

    // The quote in the guid checks that a lookup value is escaped on its way into the query.
    std::unique_ptr<OVFolderItemInfo> shared = asFolder(store.getEntry("guid", "g'2"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->getLocalItemPath(), "/root/Bob's");
    EXPECT_EQ(shared->getShareType(), OVFolderItemInfo::SHARE);
    EXPECT_EQ(shared->getAccess(), OVFolderItemInfo::READ_ONLY);
    EXPECT_EQ(shared->getLinkId(), -1);

    // The store that ran the upgrade already writes the new column.
    shared->setLinkId(77);
    EXPECT_TRUE(store.updateEntry(shared.get()));
    EXPECT_EQ(db.value("SELECT link_id FROM folder_items WHERE guid='g''2'"), "77");
    // The number is passed as text. The declared type contains INT, which gives the column integer
    // affinity in SQLite, so '77' still matches the stored 77.
    EXPECT_EQ(asFolder(store.getEntry("link_id", "77"))->getGuid(), "g'2");

    // A second opening finds version 3 and changes nothing.
    m_log.clear();
    OVFolderItemsStore again("folder_items", m_path);
    EXPECT_FALSE(m_log.contains("Performing"));
}

TEST_F(OVFolderItemsStoreTest, UpgradeOfATableThatAlreadyHasTheColumn)
{
    Inspector db(m_path);
    // The table is complete but its version says 1. SQLite refuses to add a column that exists, so
    // the upgrade has to cope with link_id being there and still move the version to 3.
    ASSERT_TRUE(db.execute(std::string(kFolderCreate) + "; CREATE TABLE store_version (store_version INTEGER);"
                                                        "INSERT INTO store_version VALUES (1);"));
    OVFolderItemsStore store("folder_items", m_path);
    EXPECT_FALSE(store.hasError());
    EXPECT_EQ(db.rows("SELECT store_version FROM store_version"), (Rows{{"3"}}));
    EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('folder_items') WHERE name='link_id'"), "1");
}

TEST_F(OVFolderItemsStoreTest, FoldersRoundTripWithTheirDefaults)
{
    OVFolderItemsStore store("folder_items", m_path);
    OVFolderItemInfo folder;
    folder.setGuid("fg");
    folder.setLocalItemPath("/root/Ünïcødé's");
    folder.setParentFolderId(9);
    folder.setShareType(OVFolderItemInfo::LINK);
    // One flag is changed and the other left alone, so the values read back tell a stored false
    // from a default true.
    folder.setLinkAllowed(false);
    ASSERT_TRUE(store.addEntry(&folder));

    std::unique_ptr<OVFolderItemInfo> back = asFolder(store.getEntry("local_item_path", "/root/Ünïcødé's"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getGuid(), "fg");
    EXPECT_EQ(back->getShareType(), OVFolderItemInfo::LINK);
    EXPECT_FALSE(back->isLinkAllowed());
    EXPECT_TRUE(back->isShareAllowed());
    EXPECT_EQ(back->getLinkId(), -1);

    // The folder filter looks in parent_id, the column that setParentFolderId filled above; the
    // plain items filter would name parent_folder_id, which this table lacks.
    FolderItemsStoreQueryFilter children;
    children.setParentFolderId(9);
    CacheItemsList found;
    ASSERT_TRUE(store.getAllEntries(found, "", false, &children));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(0)->getTextField("guid"), "fg");
}
