#include "common/orvium/store/StoreTestSupport.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDirIterator>

#include <string>

// A cache holding two records at one path, or two records of one server item (written by an
// older version, or by a writer that went wrong): the refreshes that meet it delete nothing
// because of it, on the server or here, and the device ends as the server is.

namespace {

std::string databaseOf(const SyncScenario::Device &device, const std::string &table)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {QString::fromStdString(table + ".db")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

const char *const kFileColumns = "luid, guid, name, size, creation_date, modification_date, content_type, status, "
                                 "server_last_update, parent_guid, local_item_path";

struct Case
{
    const char *name;
    const char *table;
    // Run on the table once the device is in sync.
    const char *sql;
};

class CacheOneRecordPerPath : public ::testing::TestWithParam<Case>
{
};

TEST_P(CacheOneRecordPerPath, DuplicateRecordsDeleteNothing)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("b.txt", "bravo");
    a->write("c.txt", "charlie");
    a->write("docs/a.txt", "alpha");
    a->write("work/w.txt", "whiskey");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
    ASSERT_TRUE(scenario.converged());

    const std::string db = databaseOf(*a, GetParam().table);
    ASSERT_FALSE(db.empty());
    std::string sql = GetParam().sql;
    for (std::size_t at; (at = sql.find("$COLUMNS")) != std::string::npos;)
        sql.replace(at, 8, kFileColumns);
    ASSERT_TRUE(StoreTest::Inspector(db).execute(sql)) << sql;

    // The user's own deletion is the only one: the record that stood beside its file's record
    // must not follow it, nor be read as deleted itself.
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    a->remove("b.txt");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    ASSERT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();

    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(SyncScenario::describe(server), SyncScenario::describe(a->tree())) << a->log();
    const std::pair<const char *, const char *> kept[] = {
        {"/c.txt", "charlie"}, {"/docs/a.txt", "alpha"}, {"/work/w.txt", "whiskey"}};
    for (const auto &[path, content] : kept) {
        const auto found = server.find(path);
        ASSERT_NE(found, server.end()) << path << " is gone from the server\n" << SyncScenario::describe(server)
                                       << a->log();
        EXPECT_EQ(found->second.md5, SyncScenario::md5(content)) << path;
    }
    EXPECT_FALSE(server.count("/b.txt"));
}

const Case cases[] = {
    // A server file recorded a second time under the path of a file the user deletes: two
    // records at one path, and two of one item.
    {"AFileRecordedTwiceOnceUnderADeletedFile", "media_items",
     "INSERT INTO media_items ($COLUMNS) SELECT luid, guid, name, size, creation_date, modification_date, "
     "content_type, status, server_last_update, parent_guid, (SELECT local_item_path FROM media_items WHERE name = "
     "'b.txt') FROM media_items WHERE name = 'c.txt'"},
    // One server folder recorded a second time at a path where nothing is.
    {"AFolderRecordedTwice", "folder_items",
     "INSERT INTO folder_items (luid, guid, name, status, server_last_update, parent_guid, type, local_item_path) "
     "SELECT luid, guid, name, status, server_last_update, parent_guid, type, './elsewhere' FROM folder_items "
     "WHERE name = 'work'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CacheOneRecordPerPath, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
