#include "common/orvium/store/StoreTestSupport.h"
#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <string>
#include <thread>

// The tray writes a folder's share link id into the cache while a refresh runs, after the
// refresh read the cache; the refresh then rewrites that folder's record (the server renamed
// it): the link id the tray wrote stays.

namespace {

std::string databaseOf(const SyncScenario::Device &device, const std::string &table)
{
    QDirIterator it(QString::fromStdString(device.configFolder()), {QString::fromStdString(table + ".db")},
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next().toStdString() : std::string();
}

bool logged(SyncScenario &scenario, const std::string &path, qint64 after)
{
    for (const auto &entry : scenario.server().requestLog().entries(after)) {
        if (entry.path == path)
            return true;
    }
    return false;
}

} // namespace

TEST(FolderLinkIdKept, ALinkIdWrittenDuringARefreshOutlivesTheRefreshsWriteOfTheFolder)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("docs/a.txt", "alpha");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
    const std::string db = databaseOf(*a, "folder_items");
    ASSERT_FALSE(db.empty());
    ASSERT_TRUE(scenario.serverRename("docs", "work"));

    const auto entries = scenario.server().requestLog().entries();
    const qint64 start = entries.empty() ? 0 : entries.back().sequence;
    // The change feed is held back; the cache was read before it is asked for.
    scenario.server().faults().stallNext({{"/sapi/profile/changes", "get"}, 1, 3.0});
    std::atomic<bool> written{false};
    std::thread tray([&] {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            if (logged(scenario, "/sapi/profile/role", start) && scenario.server().requestsInFlight() > 0) {
                written = StoreTest::Inspector(db).execute("UPDATE folder_items SET link_id = 77 WHERE name = 'docs'");
                return;
            }
            QThread::msleep(5);
        }
    });
    const int status = scenario.refresh(*a);
    tray.join();
    ASSERT_TRUE(written);
    ASSERT_TRUE(isSuccess(status)) << a->log();
    ASSERT_TRUE(a->exists("work/a.txt"));
    EXPECT_EQ(StoreTest::Inspector(db).value("SELECT link_id FROM folder_items WHERE name = 'work'"), "77")
        << a->log();
}
