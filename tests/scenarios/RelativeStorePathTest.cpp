#include "common/orvium/store/StoreTestSupport.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include <map>
#include <set>
#include <sys/stat.h>

namespace {

const char *const kItemTables[] = {"folder_items", "media_items", "incoming_folder_items", "incoming_media_items"};

// The database of a device's cache table, found below its configuration folder.
std::string databaseOf(const SyncScenario::Device &device, const std::string &table)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {QString::fromStdString(table + ".db")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

// Every non-empty local path a table holds.
std::set<std::string> storedPaths(const SyncScenario::Device &device, const std::string &table)
{
    std::set<std::string> paths;
    const std::string db = databaseOf(device, table);
    EXPECT_FALSE(db.empty()) << table;
    for (const auto &row : StoreTest::Inspector(db).rows("SELECT local_item_path FROM " + table)) {
        if (!row.at(0).empty() && row.at(0) != "NULL")
            paths.insert(row.at(0));
    }
    return paths;
}

// The inode of every file below the root: a file downloaded again is written anew and renamed
// into place, which gives it another one.
std::map<std::string, ino_t> inodes(const SyncScenario::Device &device)
{
    std::map<std::string, ino_t> result;
    QDirIterator it(QString::fromStdString(device.root()), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0)
            result[path] = info.st_ino;
    }
    return result;
}

// Requests that move content or change the server's tree.
std::vector<std::string> transfersSince(SyncScenario &scenario, qint64 sequence)
{
    std::vector<std::string> found;
    for (const testserver::RequestLogEntry &entry : scenario.server().requestLog().entries(sequence)) {
        const bool upload = entry.path.rfind("/sapi/upload/", 0) == 0;
        const bool download = entry.path == "/sapi/download/file";
        const bool change = entry.action == "save" || entry.action == "softdelete";
        if (upload || download || change)
            found.push_back(entry.method + " " + entry.path + " " + entry.action);
    }
    return found;
}

qint64 lastSequence(SyncScenario &scenario)
{
    const auto entries = scenario.server().requestLog().entries();
    return entries.empty() ? 0 : entries.back().sequence;
}

} // namespace

// A device's caches keep every local path relative to its root folder, and a second device
// syncs from the same account with its own root.
TEST(RelativeStorePathTest, DeviceCachesHoldPathsRelativeToTheRoot)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("Docs/a.txt", "from A");
    a->write("Docs/sub/b.txt", "deeper");
    scenario.serverMkdir("Server");
    scenario.serverWrite("Server/s.txt", "from elsewhere");
    ASSERT_TRUE(scenario.settle());

    const std::set<std::string> folders = storedPaths(*a, "folder_items");
    const std::set<std::string> files = storedPaths(*a, "media_items");
    for (const std::string &path : {"./Docs", "./Docs/sub", "./Server"})
        EXPECT_EQ(folders.count(path), 1u) << path << " not in " << ::testing::PrintToString(folders);
    for (const std::string &path : {"./Docs/a.txt", "./Docs/sub/b.txt", "./Server/s.txt"})
        EXPECT_EQ(files.count(path), 1u) << path << " not in " << ::testing::PrintToString(files);
    for (const char *table : kItemTables) {
        for (const std::string &path : storedPaths(*a, table))
            EXPECT_EQ(path.rfind("./", 0), 0u) << table << ": " << path;
    }

    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(b);
    b->write("Docs/from-b.txt", "from B");
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(b->read("Docs/sub/b.txt"), "deeper");
    EXPECT_EQ(a->read("Docs/from-b.txt"), "from B");
    EXPECT_EQ(storedPaths(*b, "media_items").count("./Docs/from-b.txt"), 1u);
    EXPECT_TRUE(scenario.converged());
}

// A cache written with full paths, as earlier versions wrote it, is converted by the next refresh,
// which finds every item in it: nothing is uploaded, downloaded or changed on the server again.
TEST(RelativeStorePathTest, CacheWithFullPathsIsMigratedWithoutTransfers)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("Docs/a.txt", "from A");
    a->write("Docs/sub/b.txt", "deeper");
    a->write("Name with 'quote'/c.txt", "quoted");
    scenario.serverMkdir("Server");
    scenario.serverWrite("Server/s.txt", "from elsewhere");
    ASSERT_TRUE(scenario.settle());
    ASSERT_TRUE(scenario.converged());

    // Back to the form of earlier versions: full paths and no mark of a migration.
    for (const char *table : kItemTables) {
        StoreTest::Inspector db(databaseOf(*a, table));
        char *sql = sqlite3_mprintf("UPDATE %s SET local_item_path = CASE WHEN local_item_path = './' THEN '%q' "
                                    "ELSE '%q/' || substr(local_item_path, 3) END WHERE local_item_path LIKE './%%'",
                                    table, a->root().c_str(), a->root().c_str());
        ASSERT_TRUE(db.execute(sql)) << table;
        sqlite3_free(sql);
        ASSERT_TRUE(db.execute("DROP TABLE IF EXISTS store_migrations"));
    }
    const std::set<std::string> oldFiles = storedPaths(*a, "media_items");
    ASSERT_EQ(oldFiles.count(a->root() + "/Docs/a.txt"), 1u) << ::testing::PrintToString(oldFiles);
    ASSERT_EQ(oldFiles.count(a->root() + "/Name with 'quote'/c.txt"), 1u);

    const std::map<std::string, ino_t> before = inodes(*a);
    const qint64 mark = lastSequence(scenario);
    const int status = scenario.refresh(*a);
    EXPECT_TRUE(isSuccess(status)) << status << "\n" << a->log();

    EXPECT_EQ(transfersSince(scenario, mark), std::vector<std::string>());
    EXPECT_EQ(inodes(*a), before);
    EXPECT_TRUE(scenario.converged());
    const std::set<std::string> files = storedPaths(*a, "media_items");
    EXPECT_EQ(files, (std::set<std::string>{"./Docs/a.txt", "./Docs/sub/b.txt", "./Name with 'quote'/c.txt",
                                            "./Server/s.txt"}));
    for (const char *table : kItemTables) {
        for (const std::string &path : storedPaths(*a, table))
            EXPECT_EQ(path.rfind("./", 0), 0u) << table << ": " << path;
    }

    // And the device goes on syncing both ways from the converted cache.
    a->write("Docs/a.txt", "edited after the migration");
    scenario.serverWrite("Server/t.txt", "new on the server");
    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(scenario.serverRead("Docs/a.txt"), "edited after the migration");
    EXPECT_EQ(a->read("Server/t.txt"), "new on the server");
    EXPECT_TRUE(scenario.converged());
}
