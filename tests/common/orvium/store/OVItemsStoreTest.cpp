#include "common/orvium/store/OVItemsStore.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace Corvane;
using StoreTest::Inspector;
using Rows = std::vector<std::vector<std::string>>;

TEST(OVItemsStore, DeclarationAndRecordType)
{
    OVItemsStore store("media_items", StoreTest::databasePath("media_items.db"));
    EXPECT_EQ(store.getStoreVersion(), 5u);
    EXPECT_EQ(store.getStoreVersionTableName(), "items_store_version");
    EXPECT_EQ(store.getColumns().size(), 21u);

    std::unique_ptr<OVStoreEntry> entry(store.createEntry());
    auto *file = dynamic_cast<OVSyncItemInfo *>(entry.get());
    ASSERT_NE(file, nullptr);
    std::ostringstream printed;
    printed << *file;
    EXPECT_EQ(printed.str(), "text fields [] int32 fields [] int64 fields [] ");

    std::unique_ptr<QueryFilter> filter(store.createQueryFilter());
    EXPECT_NE(dynamic_cast<ItemsStoreQueryFilter *>(filter.get()), nullptr);
    EXPECT_EQ(store.createSelectAllQuery({}, "", false, nullptr), "SELECT * FROM media_items  ");
}

TEST(OVItemsStore, OlderVersionIsOnlyRenumbered)
{
    const std::string path = StoreTest::databasePath("media_items.db");
    Inspector db(path);
    // A version-4 table without the checksum column.
    ASSERT_TRUE(db.execute("CREATE TABLE media_items (id INTEGER PRIMARY KEY AUTOINCREMENT,guid TEXT,size INTEGER);"
                           "CREATE TABLE items_store_version (store_version INTEGER);"
                           "INSERT INTO items_store_version VALUES (4);"
                           "INSERT INTO media_items (guid,size) VALUES ('g',3);"));
    OVItemsStore store("media_items", path);
    ASSERT_FALSE(store.hasError());
    EXPECT_EQ(db.rows("SELECT store_version FROM items_store_version"), (Rows{{"5"}}));
    EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('media_items')"), "3");

    std::unique_ptr<OVSyncItemInfo> file(dynamic_cast<OVSyncItemInfo *>(store.getEntry(1ul)));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getSize(), 3);
    EXPECT_FALSE(file->hasField("checksum"));
    // A field without a column is left out of the statement.
    file->setChecksum("abc");
    EXPECT_TRUE(store.updateEntry(file.get()));
}
