/*
 * These tests check that item paths below a root folder are held in the SQLite cache in a short
 * form beginning with "./", while callers keep passing and receiving full paths. The first test
 * covers the pure text conversion in both directions; the others wrap a real item store in the
 * decorator and compare what it hands out with what a separate connection reads straight from the
 * table. The last three write a cache of full paths with an undecorated store, close it, and then
 * open it decorated, because the conversion of old rows takes place while the decorator is being
 * built. They cover a migration that completes, one killed before its commit and one that cannot
 * get the write lock.
 */
#include "common/orvium/store/OVStoreLocalPathDecorator.h"

#include "StoreTestSupport.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/ItemsStoreQueryFilter.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/orvium/store/RelativeItemLocalPathConverter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <set>

using namespace Corvane;

namespace {

// Serves both as the column that is converted and as the field name used in lookups, filters and
// projections, so a conversion that missed one of these uses would show up.
const char kPathField[] = "local_item_path";
// Has no trailing "/"; tests append one where they want the form that the configuration gives.
const std::string kRoot = "/Users/u/Cloud";

// The id is left unset so that a test can see the insert fill it in. The status matches the
// "status = 1" condition used in the filter test, so records made here are never dropped by that
// condition.
std::unique_ptr<OVSyncItemInfo> fileRecord(const std::string &guid, const std::string &path)
{
    auto file = std::make_unique<OVSyncItemInfo>();
    file->setGuid(guid);
    file->setName(guid);
    file->setLocalItemPath(path);
    file->setStatus(ItemInSync);
    return file;
}

// The decorator takes ownership of the inner store. Opening the database and migrating old rows
// are both over when this returns, which is why tests can ask isMigrated() at once. The root is
// passed on unchanged, with or without a trailing "/".
std::unique_ptr<OVStoreLocalPathDecorator> decoratedMediaStore(const std::string &path, const std::string &root)
{
    return std::make_unique<OVStoreLocalPathDecorator>(std::make_unique<OVItemsStore>("media_items", path), root,
                                                       kPathField);
}

// Reads through its own connection, past the decorator, so the result is the text really in the
// table. A set drops order and merges equal paths; tests that need the number of rows ask SQL for
// a count instead.
std::set<std::string> storedPaths(const std::string &db, const std::string &table)
{
    std::set<std::string> paths;
    for (const auto &row : StoreTest::Inspector(db).rows("SELECT local_item_path FROM " + table))
        paths.insert(row.at(0));
    return paths;
}

} // namespace

// Runs one table of paths through both directions of the conversion, for several spellings of the
// same root, and then covers the roots that need special treatment: "/" and the empty text.
TEST(RelativeItemLocalPathConverter, StoredAndFullForms)
{
    struct Case
    {
        std::string full;
        std::string stored;
        // Differs from the full form in one case: the root with a trailing "/" is stored as "./",
        // which reads back as the root without the slash. The round trip is therefore exact except
        // for that slash.
        std::string readBack;
    };
    // A path counts as below the root when the root is followed by "/" or by nothing.
    // "/Users/u/Cloud//x" loses the root and gains ".", giving ".//x" with both slashes kept,
    // while in "/Users/u/CloudX/c" the root is followed by "X", so the path stays whole. Paths
    // that are empty or already relative pass through unchanged.
    const Case cases[] = {
        {kRoot + "/Docs/a.txt", "./Docs/a.txt", kRoot + "/Docs/a.txt"},
        {kRoot + "/Docs/", "./Docs/", kRoot + "/Docs/"},
        {kRoot + "//x", ".//x", kRoot + "//x"},
        {kRoot + "/", "./", kRoot},
        {kRoot, "./", kRoot},
        // A sibling that shares the root's name as a prefix is not below it.
        {"/Users/u/CloudX/c", "/Users/u/CloudX/c", "/Users/u/CloudX/c"},
        {"/Volumes/Other/d", "/Volumes/Other/d", "/Volumes/Other/d"},
        {"/Users/u", "/Users/u", "/Users/u"},
        {"", "", ""},
        {"../x", "../x", "../x"},
        {"a/./b", "a/./b", "a/./b"},
    };
    // The configuration gives the root with one trailing "/", sometimes with none or more.
    for (const std::string &root : {kRoot + "/", kRoot, kRoot + "//"}) {
        // The expected values are the same for each spelling, so the number of trailing slashes on
        // the root must not reach the stored text. Otherwise a changed setting would make existing
        // rows impossible to find.
        const RelativeItemLocalPathConverter converter(root);
        for (const Case &c : cases) {
            EXPECT_EQ(converter.convertToRelativePath(c.full), c.stored) << root << " " << c.full;
            EXPECT_EQ(converter.convertToFullPath(c.stored), c.readBack) << root << " " << c.stored;
            // The static forms take the root with each call and have to agree with the converter
            // object built from that root.
            EXPECT_EQ(RelativeItemLocalPathConverter::convertToRelativePath(root, c.full), c.stored);
            EXPECT_EQ(RelativeItemLocalPathConverter::convertToFullPath(root, c.stored), c.readBack);
        }
        // Only a leading "./" is replaced.
        EXPECT_EQ(converter.convertToFullPath("x/./y"), "x/./y");
        EXPECT_EQ(converter.convertToFullPath("/abs/./y"), "/abs/./y");
    }

    // The file-system root as root folder, and no root at all (paths are then kept).
    EXPECT_EQ(RelativeItemLocalPathConverter::convertToRelativePath("/", "/a/b"), "./a/b");
    // Here the root is itself a slash. Simply joining it with "/a/b" would give "//a/b", and
    // removing its slash would leave nothing for "./" to read back as.
    EXPECT_EQ(RelativeItemLocalPathConverter::convertToFullPath("/", "./a/b"), "/a/b");
    EXPECT_EQ(RelativeItemLocalPathConverter::convertToFullPath("/", "./"), "/");
    EXPECT_EQ(RelativeItemLocalPathConverter::convertToRelativePath("", "/a/b"), "/a/b");
    // Without a root there is nothing to put in place of the ".", so even a stored form is
    // returned as it is.
    EXPECT_EQ(RelativeItemLocalPathConverter::convertToFullPath("", "./a/b"), "./a/b");

    // The whole run of trailing characters goes, not just one of them. A text made of nothing else
    // is kept, so a root of "/" cannot turn into an empty one.
    std::string text = "/a/b//";
    removeLastOf(text, "/");
    EXPECT_EQ(text, "/a/b");
    text = "///";
    removeLastOf(text, "/");
    EXPECT_EQ(text, "///");
}

// Takes one decorated store through inserts, lookups, updates and each kind of read. After the
// writes it looks at both sides: the caller's record must still hold the full path, and the table
// must hold the short one.
TEST(OVStoreLocalPathDecorator, KeepsRelativePathsWhileCallersSeeFullOnes)
{
    const std::string db = StoreTest::databasePath("media_items.db");
    auto store = decoratedMediaStore(db, kRoot + "/");

    auto file = fileRecord("g1", kRoot + "/Docs/a.txt");
    ASSERT_TRUE(store->addEntry(file.get()));
    // The insert needs the short form in the row, but the record belongs to the caller, so its
    // path has to be the full one again afterwards. The new row id still has to reach that same
    // record.
    EXPECT_EQ(file->getLocalItemPath(), kRoot + "/Docs/a.txt");
    EXPECT_GT(file->getId(), 0);

    // The store works with plain pointers; the second vector keeps the records alive, and they are
    // used again for the updates and reads below.
    std::vector<OVStoreEntry *> batch;
    std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
    owned.push_back(fileRecord("g2", kRoot + "/Docs/b.txt"));
    owned.push_back(fileRecord("g3", kRoot + "/Other/c.txt"));
    // Lies outside the root, so it has no short form and is stored as a full path beside the
    // relative ones.
    owned.push_back(fileRecord("g4", "/Volumes/Other/d"));
    for (auto &record : owned)
        batch.push_back(record.get());
    ASSERT_TRUE(store->addEntries(batch));
    EXPECT_EQ(owned[0]->getLocalItemPath(), kRoot + "/Docs/b.txt");
    EXPECT_GT(owned[0]->getId(), 0);

    EXPECT_EQ(storedPaths(db, "media_items"),
              (std::set<std::string>{"./Docs/a.txt", "./Docs/b.txt", "./Other/c.txt", "/Volumes/Other/d"}));

    // Lookups by path take the full path; lookups by another field are left alone.
    std::unique_ptr<OVStoreEntry> found(store->getEntry(kPathField, kRoot + "/Docs/b.txt"));
    // The lookup hands over a new entry that the caller must free, hence the unique_ptr around
    // each result.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTextField(kPathField), kRoot + "/Docs/b.txt");
    found.reset(store->getEntry(OVSyncableItemFields::guid_field_name, "g4"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTextField(kPathField), "/Volumes/Other/d");
    // The cast selects the overload that looks up by row id instead of by field. No path is passed
    // in here, but the one coming out must still be converted.
    found.reset(store->getEntry(static_cast<unsigned long>(file->getId())));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTextField(kPathField), kRoot + "/Docs/a.txt");

    // An update writes the stored form and leaves the caller's record as it was.
    file->setLocalItemPath(kRoot + "/Moved/a.txt");
    ASSERT_TRUE(store->updateEntry(file.get()));
    EXPECT_EQ(file->getLocalItemPath(), kRoot + "/Moved/a.txt");
    owned[1]->setLocalItemPath(kRoot + "/Moved/c.txt");
    ASSERT_TRUE(store->updateEntries({owned[1].get()}));
    EXPECT_EQ(owned[1]->getLocalItemPath(), kRoot + "/Moved/c.txt");
    // Proves that the update converted the path too; an update passing the record straight through
    // would leave a full path that later lookups for "./Moved/a.txt" could not find.
    EXPECT_EQ(StoreTest::Inspector(db).value("SELECT local_item_path FROM media_items WHERE guid='g1'"),
              "./Moved/a.txt");
    EXPECT_EQ(StoreTest::Inspector(db).value("SELECT local_item_path FROM media_items WHERE guid='g3'"),
              "./Moved/c.txt");

    // Reads of every kind hand out full paths.
    CacheItemsList all;
    // The empty sort column and the null filter ask for the whole table in no particular order, so
    // the results are compared as sets.
    ASSERT_TRUE(store->getAllEntries(all, "", false, nullptr));
    std::set<std::string> paths;
    for (const OVStoreEntry *entry : all)
        paths.insert(entry->getTextField(kPathField));
    EXPECT_EQ(paths, (std::set<std::string>{kRoot + "/Moved/a.txt", kRoot + "/Docs/b.txt", kRoot + "/Moved/c.txt",
                                            "/Volumes/Other/d"}));
    // With the path as the sole column, the result holds neither id nor guid, so the conversion
    // cannot depend on a complete record.
    std::vector<std::string> columns = {kPathField};
    CacheItemsList some;
    ASSERT_TRUE(store->getAllEntries(columns, "", false, nullptr, some));
    std::set<std::string> projected;
    for (const OVStoreEntry *entry : some)
        projected.insert(entry->getTextField(kPathField));
    EXPECT_EQ(projected, paths);
    std::set<std::string> visited;
    // Each entry arrives in a unique_ptr and is freed when the callback returns, so the path is
    // copied out here.
    ASSERT_TRUE(store->visitEntries(nullptr, [&visited](std::unique_ptr<OVStoreEntry> entry) {
        visited.insert(entry->getTextField(kPathField));
    }));
    EXPECT_EQ(visited, paths);
    std::vector<OVStoreEntry *> byId;
    ASSERT_TRUE(store->getEntries({uint32_t(owned[0]->getId())}, byId));
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId[0]->getTextField(kPathField), kRoot + "/Docs/b.txt");
    // Entries from getEntries belong to the caller, and this vector of plain pointers does not
    // free them.
    delete byId[0];

    OVSyncItemInfo reloaded;
    reloaded.setId(owned[2]->getId());
    // A value that must disappear: it proves that the path comes from the row found by id and is
    // not simply left over in the record.
    reloaded.setLocalItemPath(kRoot + "/stale");
    ASSERT_TRUE(store->reloadEntry(&reloaded));
    EXPECT_EQ(reloaded.getLocalItemPath(), "/Volumes/Other/d");
}

// A filter holds a path as text inside a condition, so it has to be converted before the query
// runs. The test covers exact, pattern and negated comparisons through both getAllEntries and
// visitEntries.
TEST(OVStoreLocalPathDecorator, QueryFiltersByPathAndPrefixUseTheStoredForm)
{
    const std::string db = StoreTest::databasePath("media_items.db");
    auto store = decoratedMediaStore(db, kRoot);
    for (const auto &[guid, path] : std::vector<std::pair<std::string, std::string>>{
             {"a", kRoot + "/Docs/a.txt"}, {"b", kRoot + "/Docs/sub/b.txt"}, {"c", kRoot + "/Other/c.txt"}}) {
        auto file = fileRecord(guid, path);
        ASSERT_TRUE(store->addEntry(file.get()));
    }

    const struct
    {
        const char *op;
        // Given as a caller would write it, with the full path. For LIKE, "/Users/u/Cloud/Docs/%"
        // has to reach the table as "./Docs/%", with the wildcard intact.
        std::string value;
        std::set<std::string> expected;
    } cases[] = {
        {"=", kRoot + "/Docs/a.txt", {kRoot + "/Docs/a.txt"}},
        {"LIKE", kRoot + "/Docs/%", {kRoot + "/Docs/a.txt", kRoot + "/Docs/sub/b.txt"}},
        {"GLOB", kRoot + "/Other/*", {kRoot + "/Other/c.txt"}},
        {"!=", kRoot + "/Docs/a.txt", {kRoot + "/Docs/sub/b.txt", kRoot + "/Other/c.txt"}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<QueryFilter> filter(store->createQueryFilter());
        // The decorator must hand out the inner store's kind of filter, since the conditions are
        // set through that type.
        auto *items = dynamic_cast<ItemsStoreQueryFilter *>(filter.get());
        ASSERT_NE(items, nullptr);
        items->setFieldFilter(kPathField, c.op, c.value);
        // All three records fulfil this condition, so the results depend on the path alone. It is
        // there to show that a condition on another column survives the conversion of its
        // neighbour.
        items->addFieldFilter(OVSyncableItemFields::status_field_name, "=", 1, "AND");
        CacheItemsList found;
        ASSERT_TRUE(store->getAllEntries(found, "", false, filter.get())) << c.op;
        std::set<std::string> paths;
        for (const OVStoreEntry *entry : found)
            paths.insert(entry->getTextField(kPathField));
        EXPECT_EQ(paths, c.expected) << c.op << " " << c.value;
        std::set<std::string> visited;
        ASSERT_TRUE(store->visitEntries(filter.get(), [&visited](std::unique_ptr<OVStoreEntry> entry) {
            visited.insert(entry->getTextField(kPathField));
        })) << c.op;
        EXPECT_EQ(visited, c.expected) << c.op << " " << c.value;
        // The caller's filter is given back as it came.
        EXPECT_NE(items->formatWhereClause().find(c.value), std::string::npos) << items->formatWhereClause();
    }

    // A filter made by the caller itself is converted too.
    ItemsStoreQueryFilter own;
    // Matches one of the two files below Docs, since "./Docs/sub/%" excludes "./Docs/a.txt".
    own.setFieldFilter(kPathField, "LIKE", kRoot + "/Docs/sub/%");
    std::vector<std::string> columns = {OVSyncableItemFields::guid_field_name, kPathField};
    CacheItemsList found;
    ASSERT_TRUE(store->getAllEntries(columns, "", false, &own, found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(0)->getTextField(kPathField), kRoot + "/Docs/sub/b.txt");
}

// Builds a cache of full paths, opens it through decorators, and then reads the tables directly.
// The last part changes one row behind the store's back to learn whether a further opening
// converts again.
TEST(OVStoreLocalPathDecorator, CacheWithFullPathsIsMigratedOnceAtOpening)
{
    const std::string media = StoreTest::databasePath("media_items.db");
    const std::string folders = StoreTest::databasePath("folder_items.db");
    // The space here and the quotes in the folder name below check that such characters survive
    // both the rewriting and the later lookups.
    const std::string root = "/home/u/Cloud Drive";
    const int kFiles = 2000;
    {
        // Written as today's caches are: full paths, through the stores themselves.
        FileSystemStore old(std::make_unique<OVFolderItemsStore>("folder_items", folders),
                            std::make_unique<OVItemsStore>("media_items", media));
        // The root folder has a row of its own. Its path equals the root exactly, so it has to
        // become "./" and still be found by the plain root path.
        OVFolderItemInfo rootFolder;
        rootFolder.setGuid("root");
        rootFolder.setLocalItemPath(root);
        ASSERT_TRUE(old.addFolder(&rootFolder));
        OVFolderItemInfo docs;
        docs.setGuid("docs");
        docs.setLocalItemPath(root + "/Docs 'quoted'");
        ASSERT_TRUE(old.addFolder(&docs));
        std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
        std::vector<OVStoreEntry *> files;
        for (int i = 0; i < kFiles; ++i) {
            owned.push_back(fileRecord("f" + std::to_string(i), root + "/Docs 'quoted'/f" + std::to_string(i)));
            files.push_back(owned.back().get());
        }
        // Two rows that the migration must leave alone: one path outside the root and one empty
        // path.
        owned.push_back(fileRecord("outside", "/elsewhere/x"));
        files.push_back(owned.back().get());
        owned.push_back(fileRecord("nopath", ""));
        files.push_back(owned.back().get());
        ASSERT_TRUE(old.addFiles(files));
    }

    // Created after the old cache was written, so what it captures comes from the openings below.
    LogCapture log;
    {
        // The configuration's root comes with a trailing "/".
        FileSystemStore store(
            std::make_unique<OVStoreLocalPathDecorator>(std::make_unique<OVFolderItemsStore>("folder_items", folders),
                                                        root + "/", kPathField),
            std::make_unique<OVStoreLocalPathDecorator>(std::make_unique<OVItemsStore>("media_items", media),
                                                        root + "/", kPathField));
        ASSERT_FALSE(store.hasError());
        // Every item is found by its full path, and reads give full paths.
        for (int i = 0; i < kFiles; i += 97) {
            // A step of 97 samples 21 files spread over the table, from f0 to f1940, which would
            // reveal a migration that stopped partway.
            const std::string path = root + "/Docs 'quoted'/f" + std::to_string(i);
            const auto file = store.getFileByPath(path);
            ASSERT_TRUE(file) << path;
            EXPECT_EQ(file->getGuid(), "f" + std::to_string(i));
        }
        ASSERT_TRUE(store.getFileByPath("/elsewhere/x"));
        ASSERT_TRUE(store.getFolderByPath(root));
        EXPECT_EQ(store.getFolderGuid(root + "/Docs 'quoted'"), "docs");
        // The two extra rows are the outside file and the one without a path; the migration must
        // not drop rows that it cannot shorten.
        EXPECT_EQ(store.getAllFiles().size(), size_t(kFiles + 2));
    }
    // A path that cannot be made relative is no reason to fail the migration, but it is reported
    // in the log.
    EXPECT_TRUE(log.contains(el::Level::Warning, "outside the root folder"));

    StoreTest::Inspector mediaDb(media);
    // The count covers all the converted files, including those not sampled above. Inside the SQL
    // literal each quote of the folder name is doubled.
    EXPECT_EQ(mediaDb.value("SELECT count(*) FROM media_items WHERE local_item_path LIKE './Docs ''quoted''/f%'"),
              std::to_string(kFiles));
    EXPECT_EQ(mediaDb.value("SELECT local_item_path FROM media_items WHERE guid='outside'"), "/elsewhere/x");
    EXPECT_EQ(mediaDb.value("SELECT local_item_path FROM media_items WHERE guid='nopath'"), "");
    EXPECT_EQ(storedPaths(folders, "folder_items"), (std::set<std::string>{"./", "./Docs 'quoted'"}));

    // What was migrated is recognised: a full path put in afterwards (which only a foreign writer
    // could do) is not touched by the next opening, so the table is not read through again.
    ASSERT_TRUE(mediaDb.execute("UPDATE media_items SET local_item_path='" + root + "/late' WHERE guid='f1'"));
    {
        // This opening gives the root without the trailing "/", unlike the one that migrated, and
        // the table must still be recognised as done.
        auto store = decoratedMediaStore(media, root);
        EXPECT_TRUE(store->isMigrated());
    }
    EXPECT_EQ(mediaDb.value("SELECT local_item_path FROM media_items WHERE guid='f1'"), root + "/late");
}

// The rewriting has to be all or nothing: a table with both forms and no record of how far it got
// could not be told apart from a finished one. A child process is killed in the middle, and the
// parent then examines and reopens the database.
TEST(OVStoreLocalPathDecorator, AMigrationKilledHalfwayLeavesTheOldFormAndTheNextOpeningFinishesIt)
{
    const std::string media = StoreTest::databasePath("media_items.db");
    const std::string root = "/r";
    const int kFiles = 3000;
    {
        // The block closes this store before the death test starts a child process, since an
        // SQLite connection must not be carried across a fork.
        OVItemsStore old("media_items", media);
        std::vector<std::unique_ptr<OVSyncItemInfo>> owned;
        std::vector<OVStoreEntry *> files;
        for (int i = 0; i < kFiles; ++i) {
            owned.push_back(fileRecord("f" + std::to_string(i), root + "/f" + std::to_string(i)));
            files.push_back(owned.back().get());
        }
        ASSERT_TRUE(old.addEntries(files));
    }

    // The process dies after half of the rows were rewritten, before the commit.
    EXPECT_EXIT(
        {
            OVItemsStore store("media_items", media);
            int seen = 0;
            store.rewriteTextColumnOnce("relative_local_item_path", kPathField,
                                        [&](const std::string &value, std::string &rewritten) {
                                            // The signal comes at row 1500 of 3000. SIGKILL cannot
                                            // be caught, so no destructor or rollback runs and the
                                            // open transaction is simply abandoned. If the signal
                                            // were never raised, exit(0) would end the child
                                            // normally and the expected death would be missing.
                                            if (++seen == kFiles / 2)
                                                std::raise(SIGKILL);
                                            rewritten = RelativeItemLocalPathConverter::convertToRelativePath(
                                                root, value);
                                            return true;
                                        });
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    {
        StoreTest::Inspector db(media);
        EXPECT_EQ(db.value("SELECT count(*) FROM media_items WHERE local_item_path LIKE './%'"), "0");
        // The table that records finished migrations must be absent as well. It belongs to the
        // same transaction as the rows; if it outlived them, the next opening would skip the work.
        EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_master WHERE name='store_migrations'"), "0");
    }

    auto store = decoratedMediaStore(media, root);
    EXPECT_TRUE(store->isMigrated());
    StoreTest::Inspector db(media);
    EXPECT_EQ(db.value("SELECT count(*) FROM media_items WHERE local_item_path LIKE './f%'"),
              std::to_string(kFiles));
    // "/r/f1234" is looked up as "./f1234", so finding it shows that the repeated migration and
    // the lookups agree.
    std::unique_ptr<OVStoreEntry> found(store->getEntry(kPathField, "/r/f1234"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTextField(OVSyncableItemFields::guid_field_name), "f1234");
}

// A migration that cannot get the write lock must not make the cache unusable. The store then has
// to go on with full paths, in its lookups as well as its results, until a later opening succeeds.
TEST(OVStoreLocalPathDecorator, WhileTheMigrationCannotRunFullPathsAreStillFound)
{
    const std::string media = StoreTest::databasePath("media_items.db");
    {
        OVItemsStore old("media_items", media);
        auto file = fileRecord("g", kRoot + "/a.txt");
        ASSERT_TRUE(old.addEntry(file.get()));
    }
    // Another program holds the write lock for longer than the store waits.
    StoreTest::Inspector other(media);
    // BEGIN IMMEDIATE takes the write lock while still letting others read, so the store can open
    // the database but cannot rewrite it.
    ASSERT_TRUE(other.execute("BEGIN IMMEDIATE"));
    auto store = decoratedMediaStore(media, kRoot);
    EXPECT_FALSE(store->isMigrated());
    // Released before the lookups, yet the open store stays unmigrated: it has to search for the
    // full text, since "./a.txt" is not in the table.
    ASSERT_TRUE(other.execute("ROLLBACK"));

    std::unique_ptr<OVStoreEntry> found(store->getEntry(kPathField, kRoot + "/a.txt"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTextField(kPathField), kRoot + "/a.txt");
    // Still the full path, so neither the released lock nor the read above started a late
    // migration.
    EXPECT_EQ(StoreTest::Inspector(media).value("SELECT local_item_path FROM media_items"), kRoot + "/a.txt");

    // The next opening migrates it.
    store.reset();
    // The earlier store was closed first, so this is a true second opening, now with no lock in
    // its way.
    store = decoratedMediaStore(media, kRoot);
    EXPECT_TRUE(store->isMigrated());
    EXPECT_EQ(StoreTest::Inspector(media).value("SELECT local_item_path FROM media_items"), "./a.txt");
}
