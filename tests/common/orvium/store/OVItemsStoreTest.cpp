#include "common/orvium/store/OVItemsStore.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// The item cache keeps one record per local path and per server id: every writer (single and
// batch adds and updates) takes the value from the record that held it, which is forgotten with
// its server id kept, so that the item is asked for again instead of read as deleted. A record
// forgotten so and then written whole (its item placed elsewhere) comes back. The incoming
// stores keep several records per path, as the server may.
TEST(OVItemsStore, OneRecordPerPathAndServerIdWhenAsked)
{
    const auto file = [](const std::string &guid, const std::string &path) {
        auto record = std::make_unique<OVSyncItemInfo>();
        record->setGuid(guid);
        record->setName(path.substr(path.rfind('/') + 1));
        record->setLocalItemPath(path);
        return record;
    };
    const auto paths = [](const std::string &path) {
        Rows rows;
        for (const auto &row : Inspector(path).rows("SELECT guid, local_item_path FROM media_items ORDER BY id"))
            rows.push_back(row);
        return rows;
    };
    struct Write
    {
        const char *name;
        std::function<bool(OVItemsStore &, OVSyncItemInfo &)> write;
    };
    const Write writes[] = {
        {"add", [](OVItemsStore &store, OVSyncItemInfo &record) { return store.addEntry(&record); }},
        {"add batch",
         [](OVItemsStore &store, OVSyncItemInfo &record) {
             std::vector<OVStoreEntry *> entries{&record};
             return store.addEntries(entries);
         }},
    };
    for (const Write &write : writes) {
        for (const bool unique : {true, false}) {
            SCOPED_TRACE(std::string(write.name) + (unique ? " unique" : " several"));
            const std::string path = StoreTest::databasePath(std::string(write.name) + (unique ? "u" : "s") + ".db");
            OVItemsStore store("media_items", path);
            if (unique)
                store.setUniqueColumns({"local_item_path", "guid"}, "guid");
            auto first = file("1", "/r/a.txt");
            auto second = file("2", "/r/b.txt");
            auto third = file("3", "/r/c.txt");
            ASSERT_TRUE(store.addEntry(first.get()));
            ASSERT_TRUE(store.addEntry(second.get()));
            ASSERT_TRUE(store.addEntry(third.get()));
            // A new item at a's path, then b's record carried to c's path by a partial update.
            auto newcomer = file("4", "/r/a.txt");
            ASSERT_TRUE(write.write(store, *newcomer));
            OVSyncItemInfo moved;
            moved.setId(second->getId());
            moved.setLocalItemPath("/r/c.txt");
            ASSERT_TRUE(store.updateEntries({&moved}));
            if (!unique) {
                EXPECT_EQ(paths(path).size(), 4u);
                EXPECT_TRUE(store.getForgottenIds().empty());
                continue;
            }
            EXPECT_EQ(paths(path), (Rows{{"2", "/r/c.txt"}, {"4", "/r/a.txt"}}));
            std::vector<std::string> forgotten = store.getForgottenIds();
            std::sort(forgotten.begin(), forgotten.end());
            EXPECT_EQ(forgotten, (std::vector<std::string>{"1", "3"}));

            // The forgotten first item placed under another name is written back whole.
            first->setLocalItemPath("/r/a (1).txt");
            EXPECT_TRUE(store.updateEntry(first.get()));
            EXPECT_EQ(paths(path), (Rows{{"1", "/r/a (1).txt"}, {"2", "/r/c.txt"}, {"4", "/r/a.txt"}}));
            // A second record of the fourth item takes its id from the first.
            auto again = file("4", "/r/d.txt");
            EXPECT_TRUE(store.addEntry(again.get()));
            EXPECT_EQ(paths(path), (Rows{{"1", "/r/a (1).txt"}, {"2", "/r/c.txt"}, {"4", "/r/d.txt"}}));

            EXPECT_TRUE(store.clearForgottenIds({"1", "3"}));
            EXPECT_EQ(store.getForgottenIds(), (std::vector<std::string>{"4"}));
        }
    }
}
