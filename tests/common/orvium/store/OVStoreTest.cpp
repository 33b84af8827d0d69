/*
 * These tests run the SQLite item store against real database files and check the outcome through
 * a second connection, so that a wrong result cannot be hidden by the store reading back its own
 * mistake. They follow a store from creation and version upgrade through inserts, updates,
 * removals and queries. A large part provokes failures with triggers, locks held by another
 * process and a file size limit, and checks what is returned, what is logged and which rows
 * remain. Most use the media items store; a small table with injectable version and upgrade result
 * covers the steps that need control over the schema.
 */
#include "common/orvium/store/OVStore.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <functional>
#include <memory>
#include <utility>

using namespace Corvane;
using StoreTest::Inspector;

namespace {

// SQLite keeps the text of a CREATE statement as it was written, and the tests compare it
// character by character, so column order and spacing matter here. One test also runs this text to
// build a table without its version table.
const char *const kMediaCreate =
    "CREATE TABLE media_items (id INTEGER PRIMARY KEY AUTOINCREMENT,luid TEXT,guid TEXT,name TEXT,size INTEGER,"
    "creation_date INTEGER,modification_date INTEGER,content_type TEXT,status INTEGER,server_last_update INTEGER,"
    "url TEXT,parent_guid TEXT,remote_item_url TEXT,num_upload_failures INTEGER,local_item_path TEXT,"
    "remote_item_etag TEXT,local_item_etag TEXT,validation_status INTEGER,parent_folder_id INTEGER,"
    "server_modification_date INTEGER,checksum TEXT)";

// A store with a small declared table, which records the upgrades it is asked for.
class TestStore : public OVStore
{
public:
    // The defaults give a store at version 2 whose upgrades succeed; tests override just the part
    // they are about.
    TestStore(const std::string &path, unsigned int version = 2, bool upgradeSucceeds = true,
              bool autoincrementKey = true)
        : OVStore("things", path)
        , m_version(version)
        , m_upgradeSucceeds(upgradeSucceeds)
        , m_autoincrementKey(autoincrementKey)
    {
        // Called here and not in the base constructor, where virtual calls would not reach the
        // overrides below. It comes after the members are set, since the version, the upgrade
        // result and the key column are read from them.
        initialize();
    }
    unsigned int getStoreVersion() const override { return m_version; }
    std::string getStoreVersionTableName() const override { return "things_version"; }
    OVStoreEntry *createEntry() const override { return new OVSyncableItem(); }
    // The saved version passed to each upgrade call, in order; empty when no upgrade was asked
    // for.
    std::vector<unsigned int> upgrades;
    using OVStore::getCreateSqlStmt;

protected:
    // Changes no table. It notes the version found in the database and returns the result chosen
    // in the constructor, so a test decides whether the new version gets recorded.
    bool upgrade(unsigned int saved) override
    {
        upgrades.push_back(saved);
        return m_upgradeSucceeds;
    }
    // Covers one column of each type. The unsigned one matters most: -1 in a record has to be
    // written to it as 4294967295.
    std::vector<ColumnDescriptor> initializeColumnsList() const override
    {
        return {{"id", ColumnInt32, true, m_autoincrementKey}, {"name", ColumnText}, {"size", ColumnInt64}, {"flags", ColumnUInt32}};
    }

private:
    unsigned int m_version;
    bool m_upgradeSucceeds;
    bool m_autoincrementKey;
};

// The name is what follows the last "/", so "/root/a.jpg" gives "a.jpg"; a path without a slash is
// used whole. The fixed size of 100 is what the update test expects in the rows it did not touch.
std::unique_ptr<OVSyncItemInfo> fileRecord(const std::string &guid, const std::string &path, int64_t created = 0)
{
    std::unique_ptr<OVSyncItemInfo> item(new OVSyncItemInfo);
    item->setGuid(guid);
    item->setName(path.substr(path.rfind('/') + 1));
    item->setLocalItemPath(path);
    item->setSize(100);
    item->setCreationDate(created);
    item->setStatus(ItemInSync);
    return item;
}

// Takes over the entry that a lookup returned. A null entry, meaning no row was found, stays null.
std::unique_ptr<OVSyncItemInfo> asFile(OVStoreEntry *entry)
{
    return std::unique_ptr<OVSyncItemInfo>(dynamic_cast<OVSyncItemInfo *>(entry));
}

// GoogleTest builds a new fixture for each test. The log capture exists before a test opens its
// store, so messages from the opening are recorded too.
class OVStoreTest : public ::testing::Test
{
protected:
    LogCapture m_log;
    std::string m_path = StoreTest::databasePath("media_items.db");
};

} // namespace

// Pins the database layout down to the text of each statement. The store is closed at the end of
// the inner block, and the file is then read on its own.
TEST_F(OVStoreTest, NewDatabaseHoldsTheExactSchemaAndVersionRow)
{
    {
        OVItemsStore store("media_items", m_path);
        EXPECT_EQ(store.getStatus(), OVStore::StatusOpen);
        EXPECT_FALSE(store.hasError());
        EXPECT_FALSE(store.isReadOnly());
    }
    Inspector db(m_path);
    const auto tables = db.rows("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name");
    // SQLite itself adds sqlite_sequence for an AUTOINCREMENT key, so it belongs to the expected
    // list although the store does not create it.
    const std::vector<std::vector<std::string>> expected = {
        {"items_store_version", "CREATE TABLE items_store_version (store_version INTEGER)"},
        {"media_items", kMediaCreate},
        {"sqlite_sequence", "CREATE TABLE sqlite_sequence(name,seq)"},
    };
    EXPECT_EQ(tables, expected);
    EXPECT_EQ(db.rows("SELECT store_version FROM items_store_version"), (std::vector<std::vector<std::string>>{{"5"}}));
    // Lookup indexes beside the table, for the searches by guid and path.
    EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='index' ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"media_items_guid_index"}, {"media_items_local_item_path_index"}}));
    EXPECT_TRUE(m_log.contains("Initializing store media_items"));
}

// Every name and link of the account is in a store: its database is the user's alone.
TEST_F(OVStoreTest, NewDatabaseIsTheUsersAlone)
{
    // Keeps the permission bits and the three special bits. A failed stat gives 07777, which
    // cannot be mistaken for the expected mode.
    const auto modeOf = [](const std::string &path) {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 07777u;
    };
    OVItemsStore store("media_items", m_path);
    ASSERT_EQ(store.getStatus(), OVStore::StatusOpen);
    // A row is written first, so the mode is checked on a file in use and not just on a freshly
    // made one. The temporary record lives until the end of the statement, long enough for the
    // insert.
    EXPECT_TRUE(store.addEntry(fileRecord("1", "/root/a.jpg").get()));
    // Read and write for the owner and nothing for anyone else.
    EXPECT_EQ(modeOf(m_path), 0600u);
}

// Without autoincrement the key clause ends in a space before the comma, and that space is part of
// the expected text.
TEST_F(OVStoreTest, CreateStatementForAKeyWithoutAutoincrement)
{
    TestStore store(m_path, 2, true, false);
    EXPECT_EQ(store.getCreateSqlStmt(), "CREATE TABLE IF NOT EXISTS things (id INTEGER PRIMARY KEY ,name TEXT,size INTEGER,flags INTEGER)");
    // SQLite drops IF NOT EXISTS when it records the statement and keeps the rest, so the two
    // expected texts differ in just that.
    EXPECT_EQ(Inspector(m_path).value("SELECT sql FROM sqlite_master WHERE name='things'"),
              "CREATE TABLE things (id INTEGER PRIMARY KEY ,name TEXT,size INTEGER,flags INTEGER)");
}

// A store that could not open its database still exists as an object, so its methods have to fail
// cleanly: false or null as the result, a message in the log, and no crash.
TEST_F(OVStoreTest, UnusablePathsGiveAnErrorStore)
{
    const std::string missingFolder = StoreTest::databasePath("no/such/folder/x.db");
    const std::pair<std::string, std::string> cases[] = {
        {std::string(), "OVStore: invalid parameter for cache path"},
        {missingFolder, "Cannot open/create db "},
    };
    for (const auto &[path, message] : cases) {
        // Cleared for each path, so a message from the previous case cannot satisfy the checks of
        // this one.
        m_log.clear();
        OVItemsStore store("media_items", path);
        EXPECT_TRUE(m_log.contains(message));
        EXPECT_TRUE(store.hasError()) << path;
        std::unique_ptr<OVSyncItemInfo> item = fileRecord("g", "/a");
        EXPECT_FALSE(store.addEntry(item.get()));
        std::vector<OVStoreEntry *> batch{item.get()};
        EXPECT_FALSE(store.addEntries(batch));
        // The suffix selects the overload that takes a row id.
        EXPECT_EQ(store.getEntry(1ul), nullptr);
        CacheItemsList all;
        EXPECT_FALSE(store.getAllEntries(all, "", false, nullptr));
        EXPECT_TRUE(m_log.contains("addEntry: cache not initialized for store media_items"));
        // The numbers are ids received and records given: none for a batch of one.
        EXPECT_TRUE(m_log.contains("addEntries: Size mismatch, missing inserted entries id (0,1)"));
    }
    // Neither the file nor the folders leading to it may appear as a side effect of the failed
    // opening.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missingFolder)));
}

// A crash between creating the file and its tables must not leave the cache broken for good.
TEST_F(OVStoreTest, ExistingDatabaseWithoutItsTablesIsCompleted)
{
    // Each case is a state between an empty file and a complete database. The last two have one of
    // the two tables already, so creating the missing one must neither fail on nor duplicate what
    // is there.
    const struct {
        const char *name;
        const char *setup; // run on the file before the store opens it; null: a 0-byte file
        const char *version;
    } cases[] = {
        {"zero-byte file", nullptr, "5"},
        {"version table without row", "CREATE TABLE items_store_version (store_version INTEGER)", "5"},
        {"version row without item table",
         "CREATE TABLE items_store_version (store_version INTEGER); INSERT INTO items_store_version VALUES (5)", "5"},
        {"item table without version table", kMediaCreate, "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The same path serves all cases, so the previous database is removed and a file of 0
        // bytes put in its place.
        QFile::remove(QString::fromStdString(m_path));
        QFile file(QString::fromStdString(m_path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        if (c.setup) {
            // The temporary connection closes at the end of this statement, before the store opens
            // the file.
            ASSERT_TRUE(Inspector(m_path).execute(c.setup));
        }

        OVItemsStore store("media_items", m_path);
        EXPECT_FALSE(store.hasError());
        std::unique_ptr<OVSyncItemInfo> item = fileRecord("g1", "/root/a");
        // An actual insert shows that the completed database can be used, which the error flag
        // alone would not prove.
        EXPECT_TRUE(store.addEntry(item.get()));
        Inspector db(m_path);
        EXPECT_EQ(db.value("SELECT sql FROM sqlite_master WHERE name='media_items'"), kMediaCreate);
        // Exactly one row is expected, so a version that was already recorded must not be added a
        // second time.
        EXPECT_EQ(db.rows("SELECT store_version FROM items_store_version"),
                  (std::vector<std::vector<std::string>>{{c.version}}));
        EXPECT_EQ(db.value("SELECT count(*) FROM media_items"), "1");
    }
}

// The saved version is compared with the one the store declares, and an upgrade runs just when the
// declared one is higher. Each step below builds on the version row that the previous one left.
TEST_F(OVStoreTest, VersionsDecideTheUpgrade)
{
    { TestStore created(m_path, 2); }
    Inspector db(m_path);
    EXPECT_EQ(db.value("SELECT store_version FROM things_version"), "2");
    {
        TestStore same(m_path, 2);
        EXPECT_TRUE(same.upgrades.empty());
        // A store that declares 1 meets a database saved as 2: it opens without an upgrade and
        // leaves the newer number in place.
        TestStore older(m_path, 1);
        EXPECT_TRUE(older.upgrades.empty());
    }
    {
        // The upgrade from 2 to 4 is attempted and refused. That is logged but does not make the
        // store unusable.
        TestStore failing(m_path, 4, false);
        EXPECT_EQ(failing.upgrades, std::vector<unsigned int>{2});
        EXPECT_FALSE(failing.hasError());
        EXPECT_TRUE(m_log.contains("Upgrade to version 4 of store things failed"));
    }
    // The old number has to stay after a failed upgrade; recording 4 here would keep the next
    // opening from trying again.
    EXPECT_EQ(db.value("SELECT store_version FROM things_version"), "2");
    // With several rows the last one counts, and the update sets all of them.
    ASSERT_TRUE(db.execute("INSERT INTO things_version VALUES (3)"));
    {
        TestStore newer(m_path, 4);
        // The rows are now 2 and 3. The later one decides, so the upgrade is told 3.
        EXPECT_EQ(newer.upgrades, std::vector<unsigned int>{3});
        EXPECT_TRUE(m_log.contains("Performing things upgrade from : 3 to 4"));
    }
    EXPECT_EQ(db.rows("SELECT store_version FROM things_version"),
              (std::vector<std::vector<std::string>>{{"4"}, {"4"}}));
}

// Here the table exists with its columns in another order than the class declares them. Values
// must be matched to columns by name, with the index taken from the table.
TEST_F(OVStoreTest, ColumnListFollowsTheTable)
{
    // The saved version equals the default of TestStore, so no upgrade gets in the way. The -1 is
    // put into the unsigned column directly by SQL.
    Inspector(m_path).execute("CREATE TABLE things (size INTEGER, id INTEGER PRIMARY KEY AUTOINCREMENT, flags INTEGER, name TEXT);"
                              "CREATE TABLE things_version (store_version INTEGER); INSERT INTO things_version VALUES (2);"
                              "INSERT INTO things (size, flags, name) VALUES (7, -1, 'x');");
    TestStore store(m_path);
    ASSERT_FALSE(store.hasError());
    std::vector<std::string> names;
    for (const ColumnDescriptor &column : store.getColumns())
        names.push_back(column.name + "@" + std::to_string(column.index));
    // The index is the position in the table: "id" is declared first but stands second here.
    EXPECT_EQ(names, (std::vector<std::string>{"size@0", "id@1", "flags@2", "name@3"}));
    EXPECT_EQ(store.getKeyColumnName(), "id");

    std::unique_ptr<OVStoreEntry> row(store.getEntry(1ul));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getInt64Field("size"), 7);
    EXPECT_EQ(row->getTextField("name"), "x");
    EXPECT_EQ(row->getInt32Field("flags"), -1);

    // A column that the class does not declare has no known type, so the next opening has to end
    // in an error and not guess one.
    Inspector(m_path).execute("ALTER TABLE things ADD COLUMN surprise TEXT");
    TestStore undeclared(m_path);
    EXPECT_TRUE(undeclared.hasError());
    EXPECT_TRUE(m_log.contains("initializeColumns: can't find colum name 'surprise' in columns initialization map on store things"));
}

// Checks the SQL text itself. Quotes in text are doubled, integers are written according to the
// type of their column, and fields that are not columns are left out.
TEST_F(OVStoreTest, StatementsQuoteTextAndWriteIntegersByType)
{
    TestStore store(m_path);
    OVSyncableItem item;
    item.setTextField("name", "it's");
    item.setInt64Field("size", 10);
    item.setInt32Field("flags", -1);
    item.setInt32Field("unknown", 3);
    // "id" is not listed, since SQLite assigns it, and "unknown" is not a column. The flags value
    // of -1 appears as 2^32 - 1, that is 4294967295.
    EXPECT_EQ(store.formatInsertItemStmt(&item), "INSERT INTO things (name,size,flags) VALUES ('it''s',10,4294967295);");
    // The record has no id yet. Its default of -1 is written as an unsigned 32-bit number, which
    // gives the same 4294967295 as in the flags.
    EXPECT_EQ(store.formatUpdateItemStmt(&item), "UPDATE things SET name='it''s',size=10,flags=4294967295 WHERE id=4294967295");
    // A name held in the wrong map gives the column's absent-value.
    OVSyncableItem wrongMap;
    // "size" is an integer column, but the value sits among the text fields. The column is still
    // written, with -1 as its absent value, and the text "12" is not converted.
    wrongMap.setTextField("size", "12");
    wrongMap.setId(3);
    EXPECT_EQ(store.formatUpdateItemStmt(&wrongMap), "UPDATE things SET size=-1 WHERE id=3");
    // No record gives an empty statement and no crash.
    EXPECT_EQ(store.formatInsertItemStmt(nullptr), "");
}

TEST_F(OVStoreTest, RecordsRoundTripThroughTheTable)
{
    OVItemsStore store("media_items", m_path);
    // Quotes, text outside ASCII and fragments of SQL. Each has to come back unchanged, both as a
    // stored value and as a value searched for.
    const std::vector<std::string> awkward = {"it's", "''", "Ünïcødé ✓ 日本", "a\"b;--", "x' OR '1'='1"};
    for (const std::string &text : awkward) {
        std::unique_ptr<OVSyncItemInfo> item = fileRecord(text, "/root/" + text);
        item->setId(999); // replaced by the new row id
        uint64_t id = 0;
        ASSERT_TRUE(store.addEntry(item.get(), id)) << text;
        EXPECT_EQ(item->getId(), static_cast<int>(id));

        // Read back by id first, which tests the writing alone; the search by guid below tests the
        // quoting of a searched value as well.
        std::unique_ptr<OVSyncItemInfo> byId = asFile(store.getEntry(static_cast<unsigned long>(id)));
        ASSERT_NE(byId, nullptr);
        EXPECT_EQ(byId->getGuid(), text);
        EXPECT_EQ(byId->getLocalItemPath(), "/root/" + text);
        std::unique_ptr<OVSyncItemInfo> byGuid = asFile(store.getEntry("guid", text));
        ASSERT_NE(byGuid, nullptr) << text;
        // Comparing ids matters for the last text: taken as SQL instead of as a value, its
        // condition would be true for each row, and the first row would be returned.
        EXPECT_EQ(byGuid->getId(), item->getId());
    }
    EXPECT_EQ(Inspector(m_path).value("SELECT count(*) FROM media_items"), std::to_string(awkward.size()));

    // Columns never written read as empty text and 0.
    std::unique_ptr<OVSyncItemInfo> row = asFile(store.getEntry(1ul));
    EXPECT_EQ(row->getChecksum(), "");
    // The column was NULL in the row, yet the field is present in the record. A column left out of
    // a query is different: its field is absent.
    EXPECT_TRUE(row->hasTextField("checksum"));
    EXPECT_EQ(row->getParentFolderId(), 0);
    EXPECT_EQ(store.getEntry(4242ul), nullptr);
    EXPECT_EQ(store.getEntry("guid", "nobody"), nullptr);
}

// One refused record must not cost the others. The batch holds 600 records, more than one
// transaction takes, so the failure early on is followed by several commits.
TEST_F(OVStoreTest, BatchInsertKeepsGoingAfterAFailedRecord)
{
    {
        // Creates the tables and closes again, because a trigger can be added just to a table that
        // exists.
        OVItemsStore created("media_items", m_path);
    }
    ASSERT_TRUE(StoreTest::runSqliteScript(m_path, StoreTest::fixturePath("reject_guid_trigger.sql")));
    OVItemsStore store("media_items", m_path);

    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    std::vector<OVStoreEntry *> batch;
    for (int i = 0; i < 600; ++i) {
        owned.push_back(fileRecord(i == 2 ? "rejected-guid" : "g" + std::to_string(i), "/r/" + std::to_string(i)));
        batch.push_back(owned.back().get());
    }
    // The 77 stands for an id from an earlier call. It shifts the rest by one, so record i has its
    // id at position i + 1.
    std::vector<uint64_t> ids{77}; // new ids are appended
    EXPECT_FALSE(store.addEntries(batch, ids));
    ASSERT_EQ(ids.size(), 601u);
    // The refused record keeps its place in the list with 2^64 - 1, which is -1 as an unsigned
    // number. Without this placeholder the later ids would belong to the wrong records.
    EXPECT_EQ(ids[3], 18446744073709551615ull);
    EXPECT_EQ(owned[2]->getId(), -1);
    EXPECT_EQ(ids[1], 1u);
    // The last of 600 records gets 599, since the refused insert used up no id.
    EXPECT_EQ(ids[600], 599u);
    EXPECT_EQ(owned[599]->getId(), 599);
    EXPECT_TRUE(m_log.contains("addEntries: error executing SQL statement on store media_items : guid rejected by test trigger"));

    Inspector db(m_path);
    EXPECT_EQ(db.value("SELECT count(*) FROM media_items"), "599");
    EXPECT_EQ(db.value("SELECT count(*) FROM media_items WHERE guid='rejected-guid'"), "0");
}

// Some failures roll back the whole transaction (a full disk, an I/O error; here a trigger's
// RAISE(ROLLBACK)): the records inserted before it since the last commit are gone, those after
// it must still be stored and keep their ids. Where the loss stops shows the 250-row commits.
TEST_F(OVStoreTest, BatchInsertGoesOnAfterTheTransactionWasRolledBack)
{
    {
        OVItemsStore created("media_items", m_path);
    }
    // The trigger acts on one guid, so a test decides which record brings the rollback about by
    // giving it that name.
    ASSERT_TRUE(Inspector(m_path).execute(
        "CREATE TRIGGER roll_back_all BEFORE INSERT ON media_items WHEN NEW.guid = 'rollback-guid' "
        "BEGIN SELECT RAISE(ROLLBACK, 'rolled back by test trigger'); END"));
    OVItemsStore store("media_items", m_path);

    const struct {
        int count;
        int rollbackAt;
        // In the second case the first commit covers records 0 to 249, so a rollback at 260 loses
        // 250 to 260. In the third, 500 opens a new transaction and is lost alone.
        int lostFrom; // first record of the transaction that was rolled back
    } cases[] = {
        {5, 2, 0},
        {300, 260, 250},
        {510, 500, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        m_log.clear();
        // Leaves the table empty for the next case, so the row count below belongs to that case
        // alone.
        ASSERT_TRUE(store.removeAllEntries());
        std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
        std::vector<OVStoreEntry *> batch;
        for (int i = 0; i < c.count; ++i) {
            owned.push_back(fileRecord(i == c.rollbackAt ? "rollback-guid" : "g" + std::to_string(i),
                                       "/r/" + std::to_string(i)));
            batch.push_back(owned.back().get());
        }
        std::vector<uint64_t> ids;
        EXPECT_FALSE(store.addEntries(batch, ids));
        ASSERT_EQ(ids.size(), size_t(c.count));
        EXPECT_TRUE(m_log.contains("addEntries: transaction rolled back on store media_items"));

        Inspector db(m_path);
        // The rows from the start of the transaction up to and including the triggering one are
        // missing: for 300 records, 260 - 250 + 1 = 11 are lost and 289 remain.
        EXPECT_EQ(db.value("SELECT count(*) FROM media_items"),
                  std::to_string(c.count - (c.rollbackAt - c.lostFrom + 1)));
        for (int i = 0; i < c.count; ++i) {
            if (i >= c.lostFrom && i <= c.rollbackAt) {
                // Most of these inserts had succeeded and received an id before the rollback. Both
                // the list and the record must lose it again, as the row is gone.
                EXPECT_EQ(ids[i], 18446744073709551615ull) << i;
                EXPECT_EQ(owned[i]->getId(), -1) << i;
            } else {
                ASSERT_NE(ids[i], 18446744073709551615ull) << i;
                EXPECT_EQ(uint64_t(owned[i]->getId()), ids[i]) << i;
                // The row is looked up by its id, since a rollback also takes back the id counter
                // and later records can receive numbers that lost ones held for a while. A stale
                // id would lead to another guid.
                EXPECT_EQ(db.value("SELECT guid FROM media_items WHERE id = " + std::to_string(ids[i])),
                          "g" + std::to_string(i));
            }
        }
    }
}

// Works on one table of five rows throughout; each step relies on the rows and values left by the
// ones before it.
TEST_F(OVStoreTest, UpdatesAndRemovals)
{
    OVItemsStore store("media_items", m_path);
    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    std::vector<OVStoreEntry *> batch;
    for (int i = 0; i < 5; ++i) {
        owned.push_back(fileRecord("g" + std::to_string(i), "/r/" + std::to_string(i)));
        batch.push_back(owned.back().get());
    }
    ASSERT_TRUE(store.addEntries(batch));

    owned[0]->setName("renamed's");
    EXPECT_TRUE(store.updateEntry(owned[0].get()));
    owned[1]->setSize(5);
    owned[2]->setSize(6);
    EXPECT_TRUE(store.updateEntries({owned[1].get(), owned[2].get()}));
    // An empty update has nothing that could fail and counts as a success. An empty removal,
    // further down, is reported as a failure.
    EXPECT_TRUE(store.updateEntries({}));
    OVSyncItemInfo ghost;
    ghost.setId(12345);
    ghost.setName("ghost");
    EXPECT_TRUE(store.updateEntry(&ghost)); // no row matched, still a success
    // A null record is refused, unlike an id that matches no row.
    EXPECT_FALSE(store.updateEntry(nullptr));

    Inspector db(m_path);
    EXPECT_EQ(db.value("SELECT name FROM media_items WHERE id=1"), "renamed's");
    // Rows 2 and 3 have the new sizes and the others keep 100, so the updates reached just the
    // rows they named.
    EXPECT_EQ(db.value("SELECT group_concat(size) FROM media_items"), "100,5,6,100,100");

    // reloadEntry brings the row back into a record, and keeps a record whose row is gone.
    OVSyncItemInfo reloaded;
    // Row 3 was written from owned[2], whose size was changed to 6. Setting the id is enough for
    // the reload to find it.
    reloaded.setId(3);
    EXPECT_TRUE(store.reloadEntry(&reloaded));
    EXPECT_EQ(reloaded.getSize(), 6);

    // The id was never set and is -1, so the removal is refused before any row is looked for.
    OVSyncItemInfo noKey;
    EXPECT_FALSE(store.removeEntry(&noKey));
    EXPECT_TRUE(m_log.contains("removeEntry: cannot remove item -1"));
    EXPECT_TRUE(store.removeEntry(owned[2].get()));
    // The row was removed just above. The reload still reports success, and the record keeps the
    // values it had.
    EXPECT_TRUE(store.reloadEntry(&reloaded));
    EXPECT_EQ(reloaded.getSize(), 6);

    EXPECT_FALSE(store.removeEntries({}));
    // Row 3 is already gone, which makes the whole call report false, but the removal goes on: 2
    // comes after it in the list and is deleted too.
    EXPECT_FALSE(store.removeEntries({1, 3, 2}));
    EXPECT_TRUE(m_log.contains("removeEntries: cannot remove item 3 from store media_items"));
    EXPECT_EQ(db.value("SELECT group_concat(id) FROM media_items"), "4,5");
    EXPECT_TRUE(store.removeAllEntries());
    EXPECT_EQ(db.value("SELECT count(*) FROM media_items"), "0");
    // Emptying the store must not touch its version row, or the next opening would find a database
    // without a version.
    EXPECT_EQ(db.value("SELECT store_version FROM items_store_version"), "5");
}

// The result follows the order of the ids asked for, not that of the table. Ids without a row are
// skipped, and a repeated id gives its record once.
TEST_F(OVStoreTest, GetEntriesInInputOrderAndEachRecordOnce)
{
    OVItemsStore store("media_items", m_path);
    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    std::vector<OVStoreEntry *> batch;
    for (int i = 0; i < 300; ++i) {
        owned.push_back(fileRecord("g" + std::to_string(i), "/r/" + std::to_string(i)));
        batch.push_back(owned.back().get());
    }
    ASSERT_TRUE(store.addEntries(batch));

    std::vector<uint32_t> ids;
    // The counter is unsigned, so the loop has to end by testing for 1 and not for a negative
    // value.
    for (uint32_t id = 300; id >= 1; --id)
        ids.push_back(id);
    ids.push_back(5000); // no such row
    ids.push_back(7);    // repeated
    std::vector<OVStoreEntry *> found;
    // Still a success, although no row has the id 5000.
    ASSERT_TRUE(store.getEntries(ids, found));
    CacheItemsList owner; // frees them
    for (OVStoreEntry *entry : found)
        owner.addItem(entry);
    ASSERT_EQ(found.size(), 300u);
    EXPECT_EQ(found.front()->getInt32Field("id"), 300);
    EXPECT_EQ(found.back()->getInt32Field("id"), 1);
    // Position 100 in a list counting down from 300 is id 200, and ids start at 1 while guids
    // start at "g0", hence "g199".
    EXPECT_EQ(dynamic_cast<OVSyncItemInfo *>(found[100])->getGuid(), "g199");

    std::vector<OVStoreEntry *> none;
    // Asking for nothing succeeds and must not turn into a query for the whole table.
    EXPECT_TRUE(store.getEntries({}, none));
    EXPECT_TRUE(none.empty());
}

TEST_F(OVStoreTest, QueriesOrderFilterAndProject)
{
    OVItemsStore store("media_items", m_path);
    for (int i = 0; i < 4; ++i) {
        // The creation dates fall as the numbers rise, from 1000 down to 997, so sorting by date
        // gives the reverse of the insertion order.
        std::unique_ptr<OVSyncItemInfo> item = fileRecord("g" + std::to_string(i), "/r/" + std::to_string(i), 1000 - i);
        item->setUploadStatus(UploadStatus(i));
        ASSERT_TRUE(store.addEntry(item.get()));
    }
    CacheItemsList ordered;
    ASSERT_TRUE(store.getAllEntries(ordered, "creation_date", false, nullptr));
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered.at(0)->getTextField("guid"), "g3");
    // Entries from the store are of the item type, not just of the base type, so callers can cast
    // them.
    EXPECT_NE(dynamic_cast<OVSyncItemInfo *>(ordered.at(0)), nullptr);

    std::unique_ptr<QueryFilter> filter(store.createQueryFilter());
    auto *conditions = dynamic_cast<ItemsStoreQueryFilter *>(filter.get());
    ASSERT_NE(conditions, nullptr);
    // The upload status set above is read from this column, so the two conditions joined by OR
    // select g0 and g2.
    conditions->setFieldFilter("validation_status", "=", 0);
    conditions->addFieldFilter("validation_status", "=", 2, "OR");
    // The second item is an expression and not a column of the table. It is skipped with a log
    // message, and the other two are still read.
    std::vector<std::string> columns{"guid", "upper(guid)", "validation_status"};
    CacheItemsList projected;
    ASSERT_TRUE(store.getAllEntries(columns, "guid", true, filter.get(), projected));
    ASSERT_EQ(projected.size(), 2u);
    EXPECT_EQ(projected.at(0)->getTextField("guid"), "g2");
    EXPECT_EQ(projected.at(1)->getTextField("guid"), "g0");
    // A column that was not asked for is absent from the record, so a caller can tell it from an
    // empty one.
    EXPECT_FALSE(projected.at(0)->hasField("local_item_path"));
    EXPECT_TRUE(m_log.contains("readEntry: cannot find column upper(guid) in query result"));

    // SQLite rejects this when the statement is prepared, before any row is read, and the call has
    // to report it.
    conditions->setFieldRawFilter("no_such_column", "=", "1");
    CacheItemsList failed;
    EXPECT_FALSE(store.getAllEntries(failed, "", false, filter.get()));
    EXPECT_TRUE(m_log.contains("getAllEntries: error preparing SQL query: no such column: no_such_column"));
}

// A whole table is read in table order and sorted here (SQLite would sort it through a temporary
// file as large as the table): the order must be the one SQLite gives, ties in table order.
TEST_F(OVStoreTest, WholeTableReadsComeInTheOrderSqliteGives)
{
    OVItemsStore store("media_items", m_path);
    // Equal values in several places test the order of ties, and a negative one makes sure that
    // dates are compared as signed numbers.
    const std::vector<int64_t> created{5, 3, 5, -2, 9, 3, 0, 5};
    for (size_t i = 0; i < created.size(); ++i)
        ASSERT_TRUE(store.addEntry(fileRecord("g" + std::to_string(i), "/r/" + std::to_string(i), created[i]).get()));
    Inspector db(m_path);
    // A value the engine never writes, but an older or damaged cache may hold.
    ASSERT_TRUE(db.execute("UPDATE media_items SET creation_date = NULL WHERE guid = 'g6'"));
    // SQLite places NULL before all numbers when ascending and after them when descending. NULL
    // reads as 0 in a record, so sorting by the values read would put these rows in the wrong
    // place.
    ASSERT_TRUE(db.execute("UPDATE media_items SET status = NULL WHERE guid IN ('g1', 'g4')"));

    struct Case
    {
        const char *column;
        bool descending;
    };
    for (const Case &c : {Case{"creation_date", false}, Case{"creation_date", true}, Case{"status", false},
                          Case{"status", true}, Case{"id", true}, Case{"guid", true}}) {
        SCOPED_TRACE(std::string(c.column) + (c.descending ? " DESC" : " ASC"));
        std::vector<std::string> expected;
        // SQLite itself supplies the expected order. Ties go by ascending id even when the column
        // is descending: for creation_date descending, 9 comes first, followed by the three 5s as
        // g0, g2, g7.
        for (const auto &row : db.rows(std::string("SELECT guid FROM media_items ORDER BY ") + c.column
                                       + (c.descending ? " DESC" : " ASC") + ", id ASC"))
            expected.push_back(row.at(0));
        CacheItemsList read;
        // The null filter makes this a read of the whole table.
        ASSERT_TRUE(store.getAllEntries(read, c.column, c.descending, nullptr));
        std::vector<std::string> got;
        for (const OVStoreEntry *entry : read)
            got.push_back(entry->getTextField("guid"));
        EXPECT_EQ(got, expected);
    }
}

// A step that fails after some rows (a busy or damaged database) must not pass for the end of
// the table: the sync would take the rows read so far for the whole cache.
TEST_F(OVStoreTest, QueryFailingMidwayReportsFailureAndHandsOutNothing)
{
    OVItemsStore store("media_items", m_path);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store.addEntry(fileRecord("g" + std::to_string(i), "/r/" + std::to_string(i)).get()));

    // abs() of the smallest integer raises "integer overflow" when the step reaches row 4.
    ItemsStoreQueryFilter filter;
    // The text is put into the WHERE clause unquoted, so a whole expression can be passed. It is
    // true for rows 1, 2, 3 and 5. The smallest integer is written as a subtraction because its
    // positive part alone does not fit into 64 bits.
    filter.setFieldRawFilter("id", ">", "0 AND (CASE WHEN id = 4 THEN abs(-9223372036854775807 - 1) ELSE 1 END)");
    CacheItemsList all;
    EXPECT_FALSE(store.getAllEntries(all, "id", false, &filter));
    // Rows 1 to 3 had been read by then; they must not be handed out beside the failure.
    EXPECT_TRUE(all.empty());
    std::vector<std::string> columns{"guid"};
    CacheItemsList projected;
    // The read of chosen columns has to follow the same rule as the read of whole rows.
    EXPECT_FALSE(store.getAllEntries(columns, "id", false, &filter, projected));
    EXPECT_TRUE(projected.empty());
    EXPECT_TRUE(m_log.contains("getAllEntries: error reading SQL query result on store media_items : integer overflow"));

    // Without the failing row the same query reads everything.
    filter.setFieldRawFilter("id", ">", "0");
    ASSERT_TRUE(store.getAllEntries(all, "id", false, &filter));
    EXPECT_EQ(all.size(), 5u);
}

// Another program, here the sqlite3 tool, holds the database for about two seconds. The insert has
// to wait for it and then succeed.
TEST_F(OVStoreTest, InsertWaitsForAnotherProcessHoldingTheDatabase)
{
    // Opened before the lock is taken, so that the wait measured below belongs to the insert and
    // not to the opening.
    OVItemsStore store("media_items", m_path);
    QProcess holder;
    holder.start("sqlite3", {QString::fromStdString(m_path)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    // "locked" is printed after the insert, when the exclusive lock is certainly held; the sleep
    // then keeps the transaction open before it commits.
    holder.write("BEGIN EXCLUSIVE;\nINSERT INTO media_items (guid) VALUES ('from-cli');\n.print locked\n"
                 ".shell sleep 2\nCOMMIT;\n.quit\n");
    holder.closeWriteChannel();
    QByteArray output;
    QElapsedTimer sinceLocked;
    // The output may arrive in pieces, so it is gathered until the word is complete.
    while (!output.contains("locked")) {
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << "the sqlite3 tool never took its lock";
        output += holder.readAllStandardOutput();
    }
    sinceLocked.start();

    std::unique_ptr<OVSyncItemInfo> item = fileRecord("mine", "/root/mine");
    EXPECT_TRUE(store.addEntry(item.get()));
    // The lock lasts 2000 ms, but the timer starts a little after it was announced. The lower
    // bound leaves 500 ms for that delay and still rules out an insert that did not wait.
    EXPECT_GE(sinceLocked.elapsed(), 1500);
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0);
    // The other program's row comes first, so the insert took place after its commit and neither
    // row was lost.
    EXPECT_EQ(Inspector(m_path).value("SELECT group_concat(guid) FROM media_items"), "from-cli,mine");
}

// Closing one store must not shut down anything that another one still uses.
TEST_F(OVStoreTest, ClosingOneStoreLeavesTheOthersWorking)
{
    auto first = std::make_unique<OVItemsStore>("media_items", m_path);
    OVItemsStore second("incoming_media_items", StoreTest::databasePath("incoming_media_items.db"));
    first.reset();
    std::unique_ptr<OVSyncItemInfo> item = fileRecord("g", "/a");
    EXPECT_TRUE(second.addEntry(item.get()));
    std::unique_ptr<OVStoreEntry> back(second.getEntry(static_cast<unsigned long>(item->getId())));
    EXPECT_NE(back, nullptr);
    // The closed store released its file: another writer can take an exclusive lock at once.
    Inspector other(m_path);
    // With a timeout of 0 a lock left behind fails at once and is not hidden by waiting.
    EXPECT_TRUE(other.execute("PRAGMA busy_timeout=0; BEGIN EXCLUSIVE; COMMIT;"));
}

// Single and batch inserts have to agree on the type and sign of each value, or the same record
// would read back differently depending on how it was written.
TEST_F(OVStoreTest, BatchAndSingleInsertsStoreTheSameValues)
{
    TestStore store(m_path);
    auto record = [](const std::string &name) {
        std::unique_ptr<OVSyncableItem> item(new OVSyncableItem);
        item->setTextField("name", name);
        item->setInt64Field("size", -5);
        item->setInt32Field("flags", -1); // unsigned column: 4294967295
        return item;
    };
    std::unique_ptr<OVSyncableItem> single = record("one's");
    ASSERT_TRUE(store.addEntry(single.get()));
    std::unique_ptr<OVSyncableItem> batched = record("one's");
    // Has just a name. Fields that are not set must be stored as NULL and must not take over the
    // values of the record before it in the batch.
    std::unique_ptr<OVSyncableItem> sparse(new OVSyncableItem);
    sparse->setTextField("name", "only a name");
    std::vector<OVStoreEntry *> batch{batched.get(), sparse.get()};
    ASSERT_TRUE(store.addEntries(batch));

    Inspector db(m_path);
    // typeof shows how SQLite stored the value, so a number written as text would be noticed even
    // though it prints the same.
    EXPECT_EQ(db.rows("SELECT id, name, size, flags, typeof(flags), typeof(size) FROM things ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"1", "one's", "-5", "4294967295", "integer", "integer"},
                                                     {"2", "one's", "-5", "4294967295", "integer", "integer"},
                                                     {"3", "only a name", "NULL", "NULL", "null", "null"}}));
}

// A commit that cannot happen (another connection keeps reading for longer than the busy
// timeout) is rolled back and reported; the records do not keep ids of rows that never were.
TEST_F(OVStoreTest, FailedCommitIsReportedAndRolledBack)
{
    OVItemsStore store("media_items", m_path);
    std::unique_ptr<OVSyncItemInfo> existing = fileRecord("kept", "/root/kept");
    // A row that is already committed: it must survive the failed batch.
    ASSERT_TRUE(store.addEntry(existing.get()));

    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    std::vector<OVStoreEntry *> batch;
    for (int i = 0; i < 3; ++i) {
        owned.push_back(fileRecord("new" + std::to_string(i), "/root/new" + std::to_string(i)));
        batch.push_back(owned.back().get());
    }
    // The commit is where the write-ahead log grows: a file size limit at its present size makes
    // that write fail as on a full disk (a reader no longer blocks a commit in that mode).
    const std::string log = m_path + "-wal";
    struct stat status = {};
    // Fails if there is no log file, in which case the limit below would have nothing to act on.
    ASSERT_EQ(::stat(log.c_str(), &status), 0);
    struct rlimit previous = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error that SQLite can handle.
    const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = previous;
    // Just the soft limit is lowered, so the process is allowed to raise it again afterwards.
    limit.rlim_cur = rlim_t(status.st_size);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::vector<uint64_t> ids;
    // The result is kept and checked later. A failing ASSERT leaves the test at once, and the
    // limit and the signal handling would then stay changed for the tests that follow.
    const bool added = store.addEntries(batch, ids);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, previousSignal);
    EXPECT_FALSE(added);
    // The three inserts had each succeeded and received ids; the failed commit takes all of them
    // back.
    EXPECT_EQ(ids, std::vector<uint64_t>(3, 18446744073709551615ull));
    EXPECT_EQ(owned[0]->getId(), -1);
    EXPECT_TRUE(m_log.contains("addEntries: SQL error commiting changes to DB statement on store media_items"));

    // The connection is usable again, outside any leftover transaction.
    EXPECT_EQ(Inspector(m_path).value("SELECT count(*) FROM media_items"), "1");
    // The same records go in again. This would fail if the connection were still inside the first
    // transaction, and the count of 4 shows that nothing of the first attempt was kept.
    ASSERT_TRUE(store.addEntries(batch));
    EXPECT_EQ(Inspector(m_path).value("SELECT count(*) FROM media_items"), "4");
}

// The engine goes on past a failed write and asks the count afterwards whether its cache was
// written: every write that SQLite refuses is counted, a removal that finds no row is not.
TEST_F(OVStoreTest, FailedWritesAreCounted)
{
    OVItemsStore store("media_items", m_path);
    std::unique_ptr<OVSyncItemInfo> kept = fileRecord("kept", "/r/kept");
    std::unique_ptr<OVSyncItemInfo> other = fileRecord("other", "/r/other");
    ASSERT_TRUE(store.addEntry(kept.get()));
    ASSERT_TRUE(store.addEntry(other.get()));
    Inspector db(m_path);
    // The insert trigger refuses one new guid; the update and delete triggers protect the row
    // "kept". RAISE(ABORT) undoes the statement that met it.
    for (const auto &[event, when] : {std::pair<std::string, std::string>{"INSERT", "NEW.guid = 'refused'"},
                                      {"UPDATE", "OLD.guid = 'kept'"},
                                      {"DELETE", "OLD.guid = 'kept'"}})
        ASSERT_TRUE(db.execute("CREATE TRIGGER refuse_" + event + " BEFORE " + event + " ON media_items WHEN " + when
                               + " BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END"));

    std::unique_ptr<OVSyncItemInfo> refused = fileRecord("refused", "/r/refused");
    // No row has this id, so removing it finds nothing, which is not a refused write.
    OVSyncItemInfo missing;
    missing.setId(999);
    const struct {
        const char *name;
        std::function<bool()> write;
        // Whether the call must raise the counter. This is separate from the returned value: a
        // removal that finds no row returns false and is still not counted.
        bool counted;
    } cases[] = {
        {"addEntry", [&] { return store.addEntry(refused.get()); }, true},
        {"addEntries", [&] { std::vector<OVStoreEntry *> batch{refused.get()}; return store.addEntries(batch); }, true},
        {"updateEntry", [&] { return store.updateEntry(kept.get()); }, true},
        {"updateEntries", [&] { return store.updateEntries({other.get(), kept.get()}); }, true},
        {"removeEntry", [&] { return store.removeEntry(kept.get()); }, true},
        {"removeEntries", [&] { return store.removeEntries({uint32_t(kept->getId())}); }, true},
        {"removeAllEntries", [&] { return store.removeAllEntries(); }, true},
        {"removeEntry of no row", [&] { return store.removeEntry(&missing); }, false},
        {"removeEntries of no row", [&] { return store.removeEntries({999}); }, false},
        {"updateEntry that succeeds", [&] { return store.updateEntry(other.get()); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is static and shared by all stores, so it may hold failures from earlier
        // cases or tests. For that reason the value before and after the call is compared, not a
        // fixed number.
        const uint64_t before = OVStore::failedWriteCount();
        const bool written = c.write();
        EXPECT_EQ(OVStore::failedWriteCount() > before, c.counted);
        // One case in the table returns true: the update that succeeds.
        EXPECT_EQ(written, c.name == std::string("updateEntry that succeeds"));
    }
    EXPECT_TRUE(m_log.contains("refused by test trigger"));
}
