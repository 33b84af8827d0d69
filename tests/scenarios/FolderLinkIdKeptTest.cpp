#include "common/orvium/codec/FolderLink.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVStoreLocalPathDecorator.h"
#include "common/orvium/store/OVSyncableItemFields.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "core/coreUtils/CoreUtils.h"
#include "support/SyncScenario.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDateTime>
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

// The item cache as the tray opens it beside a running engine: its own connections to the
// engine's files, full paths above the stored relative ones.
class TrayCache
{
public:
    explicit TrayCache(const SyncScenario::Device &device)
    {
        using Corvane::OVStoreLocalPathDecorator;
        const std::string path = Corvane::OVSyncableItemFields::local_item_path_field_name;
        m_store = std::make_unique<Corvane::FileSystemStore>(
            std::make_unique<OVStoreLocalPathDecorator>(
                std::make_unique<Corvane::OVFolderItemsStore>("folder_items", databaseOf(device, "folder_items")),
                device.root(), path),
            std::make_unique<OVStoreLocalPathDecorator>(
                std::make_unique<Corvane::OVItemsStore>("media_items", databaseOf(device, "media_items")),
                device.root(), path));
        m_utils = std::make_unique<KVX::CoreUtils>(m_store.get());
    }
    KVX::CoreUtils &utils() { return *m_utils; }

private:
    std::unique_ptr<Corvane::FileSystemStore> m_store;
    std::unique_ptr<KVX::CoreUtils> m_utils;
};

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

// The tray writes a folder's link id while a refresh that writes the folder's record runs, after
// the refresh read the cache, through either of its two writers (the answer to its own request,
// its check of the server's links). The refresh's record comes from the server (the link made the
// folder a link folder there) or from the cache's copy read before (the folder renamed here). The
// link id stays, and the refresh's record lands too.
TEST(FolderLinkIdKept, ALinkIdTheTrayWritesMidRefreshOutlivesTheRefreshsRecordOfTheFolder)
{
    struct Row
    {
        const char *name;
        const char *path; // the refresh's request held back while the tray writes
        const char *action;
        bool byCheck; // the tray's check of the server's links, else the answer to its own request
        bool renamedHere;
    };
    const Row rows[] = {
        {"change feed held, own request", "/sapi/profile/changes", "get", false, false},
        {"folders' fetch held, link check", "/sapi/media/folder", "get", true, false},
        {"quota held after reconciling, own request", "/sapi/media", "get-storage-space", false, false},
        {"quota held after reconciling, link check", "/sapi/media", "get-storage-space", true, false},
        {"renamed here, quota held after reconciling, own request", "/sapi/media", "get-storage-space", false, true},
        {"renamed here, quota held after reconciling, link check", "/sapi/media", "get-storage-space", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        const qint64 docs = scenario.serverMkdir("docs");
        ASSERT_TRUE(scenario.serverWrite("docs/a.txt", "alpha"));
        const qint64 made = QDateTime::currentMSecsSinceEpoch();
        ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
        const std::string db = databaseOf(*a, "folder_items");
        ASSERT_FALSE(db.empty());
        // The engine takes server times one second apart for equal: the link comes later than
        // that, so that the refresh sees the folder changed on the server.
        ASSERT_TRUE(waitFor([&] { return QDateTime::currentMSecsSinceEpoch() >= (made / 1000 + 2) * 1000; }, 10000));
        const auto link = scenario.server().state().saveFolderLink(scenario.user(), docs, std::nullopt, std::nullopt,
                                                                   scenario.server().baseUrl());
        ASSERT_TRUE(link.error.ok());
        const std::string name = row.renamedHere ? "work" : "docs";
        if (row.renamedHere)
            a->rename("docs", name);

        scenario.server().faults().stallNext({{row.path, row.action}, 1, 600});
        std::atomic<bool> written{false};
        std::thread tray([&] {
            QElapsedTimer waited;
            waited.start();
            while (scenario.server().faults().stalledRequests() == 0 && waited.elapsed() < 60000)
                QThread::msleep(5);
            if (scenario.server().faults().stalledRequests() == 1) {
                TrayCache cache(*a);
                if (row.byCheck) {
                    std::vector<Corvane::OVStoreEntry *> entries;
                    written = cache.utils().updateFoldersLinkId(
                        {Corvane::FolderLink("docs", std::to_string(docs), "", {}, {link.id, link.url})}, entries);
                    written = written && entries.size() == 1;
                    for (Corvane::OVStoreEntry *entry : entries)
                        delete entry;
                } else {
                    written = cache.utils().updateFolderLinkId(a->path("docs"), link.id);
                }
            }
            scenario.server().faults().interrupt();
        });
        const int status = scenario.refresh(*a);
        tray.join();
        scenario.server().faults().resume();
        ASSERT_TRUE(written) << a->log();
        ASSERT_TRUE(isSuccess(status)) << a->log();
        StoreTest::Inspector cache(db);
        EXPECT_EQ(cache.value("SELECT link_id FROM folder_items WHERE name = '" + name + "'"), std::to_string(link.id))
            << a->log();
        if (!row.renamedHere) {
            EXPECT_EQ(cache.value("SELECT share_type FROM folder_items WHERE name = 'docs'"),
                      std::to_string(Corvane::OVFolderItemInfo::LINK))
                << a->log();
        }
        EXPECT_EQ(scenario.serverTree().count("/work"), row.renamedHere ? 1u : 0u);
    }
}
