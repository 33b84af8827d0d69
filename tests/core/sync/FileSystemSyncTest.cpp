#include "common/client/ClientConfig.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/utils/FileSystem.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/sync/FileSystemSync.h"
#include "core/sync/RefreshManager.h"
#include "core/sync/SourcePluginManager.h"
#include "sync/AccountRootFixture.h"
#include "sync/IncomingItemsStore.h"
#include "sync/RemoteScanner.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/SyncScenario.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>


#include <memory>
#include <string>
#include <vector>

using Status = Corvane::SyncStatusEvent::Status;

namespace {

// What the refresh posted that tells its course: "status N" and "start SOURCE", in order.
std::vector<std::string> statuses(const NotificationRecorder &posted)
{
    return posted.linesOf({"status", "start"});
}

using Tree = SyncScenario::Tree;

// One logged-in account on the test server with a root folder of its own; each refresh runs as
// the engine runs it: a core factory, its file-system sync, one refresh manager.
class FileSystemSyncTest : public AccountRootFixture
{
protected:
    void SetUp() override
    {
        AccountRootFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(config->setUpUser(kUser));
        config->setLoggedInFlag(true);
        ASSERT_TRUE(config->setRootFolderPath(root));
        ASSERT_TRUE(config->setPictureExtensions({"jpg", "png"}));
        ASSERT_TRUE(config->setVideoExtensions({"mp4"}));
        ASSERT_TRUE(config->setAudioExtensions({"mp3"}));
            }

    Status refresh()
    {
        KVX::CoreFactory factory(*config);
        std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = factory.getFileSystemSync();
        EXPECT_NE(sync, nullptr);
        RefreshManager manager(*config, std::make_unique<NotificationRecorder>(posted), std::move(sync));
        return manager.refresh();
    }

    Tree localTree() const { return SyncScenario::treeOf(root); }
    Tree serverTree()
    {
        // A file left without its content is in no tree; none may be left.
        for (const auto &entry : server.state().tree(kUser))
            EXPECT_FALSE(!entry.folder && !entry.trashed && entry.md5.empty()) << entry.path << " has no content";
        return SyncScenario::serverTreeOf(server, kUser);
    }
    qint64 serverFolder(qint64 parent, const std::string &name)
    {
        const auto result = server.state().createFolder(kUser, parent, name);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.id;
    }
    qint64 serverFile(qint64 parent, const std::string &name, const std::string &content)
    {
        const auto result = server.state().createFile(kUser, parent, name, content);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.id;
    }

    NotificationRecorder posted;
};

TEST_F(FileSystemSyncTest, RefreshesBringBothSidesToTheSameTreeWithoutLosingAnything)
{
    // This device: files at the top, a nested folder, and an empty folder.
    writeFile(at("notes.txt"), "local notes", 1700000000);
    writeFile(at("Docs/report.txt"), "the report, first draft", 1700000000);
    writeFile(at("Docs/Deep/photo.jpg"), std::string(70000, 'p'), 1700000000);
    writeFile(at("Docs/drop.txt"), "to be deleted here", 1700000000);
    ASSERT_TRUE(Corvane::FileSystem::createFolder(at("Empty")));
    // Another device: its own folder and files, and one file in a folder both sides have.
    const qint64 fromPhone = serverFolder(rootId, "FromPhone");
    serverFile(fromPhone, "song.mp3", std::string(50000, 's'));
    const qint64 shared = serverFile(fromPhone, "shared.txt", "written on the phone");
    const qint64 docsOnServer = serverFolder(rootId, "Docs");
    serverFile(docsOnServer, "remote.txt", "remote in docs");

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(statuses(posted),
              (std::vector<std::string>{"status 15", "start FileSystem", "status 17", "status 16"}));

    const Tree afterFirst = localTree();
    EXPECT_EQ(afterFirst, serverTree());
    for (const std::string path : {"/notes.txt", "/Docs/report.txt", "/Docs/Deep/photo.jpg", "/Docs/drop.txt",
                                   "/Empty", "/FromPhone/song.mp3", "/FromPhone/shared.txt", "/Docs/remote.txt"})
        EXPECT_EQ(afterFirst.count(path), 1u) << path;
    EXPECT_EQ(TestFiles::read(at("FromPhone/shared.txt")), "written on the phone");
    EXPECT_NE(config->getLastFsSyncTime(), 0);

    // A local edit, an edit on the other device and a local delete.
    writeFile(at("Docs/report.txt"), "the report, second draft and longer", 1700003600);
    ASSERT_TRUE(server.state().modifyFile(kUser, shared, "the phone wrote more here").ok());
    ASSERT_EQ(::unlink(at("Docs/drop.txt").c_str()), 0);
    posted.clear();

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(statuses(posted), (std::vector<std::string>{"status 0", "start FileSystem", "status 17", "status 1"}));

    const Tree afterSecond = localTree();
    EXPECT_EQ(afterSecond, serverTree());
    EXPECT_EQ(afterSecond.count("/Docs/drop.txt"), 0u);
    EXPECT_EQ(TestFiles::read(at("Docs/report.txt")), "the report, second draft and longer");
    EXPECT_EQ(TestFiles::read(at("FromPhone/shared.txt")), "the phone wrote more here");
    for (const std::string path : {"/notes.txt", "/Docs/Deep/photo.jpg", "/Empty", "/FromPhone/song.mp3",
                                   "/Docs/remote.txt"})
        EXPECT_EQ(afterSecond.count(path), 1u) << path;

    // Nothing changed anywhere: nothing moves, and propagation still runs on the empty list.
    posted.clear();
    server.requestLog().clear();
    LogCapture log;
    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(statuses(posted), (std::vector<std::string>{"status 0", "start FileSystem", "status 17", "status 1"}));
    EXPECT_TRUE(log.contains(el::Level::Info, "No items to sync"));
    EXPECT_EQ(localTree(), afterSecond);
    EXPECT_EQ(serverTree(), afterSecond);
    for (const auto &entry : requests()) {
        EXPECT_EQ(entry.path.rfind("/sapi/upload", 0), std::string::npos) << entry.path;
        EXPECT_EQ(entry.path.rfind("/sapi/download", 0), std::string::npos) << entry.path;
        EXPECT_NE(entry.action, "softdelete") << entry.path;
        EXPECT_NE(entry.action, "save") << entry.path;
    }
}

// Runs the sync alone, as the refresh would, and tells what reached the server.
TEST_F(FileSystemSyncTest, StopsBeforeAnyServerRequestWithoutRootGuidOrWhenCancelled)
{
    writeFile(at("kept.txt"), "stays local", 1700000000);
    struct Case
    {
        const char *name;
        int64_t lastSyncTime;
        bool abort;
        Corvane::OVSyncStatus expected;
    };
    for (const Case &c : {Case{"later sync, root not cached", 1700000000, false, Corvane::OVSyncStatus::RootFolderCacheError},
                          Case{"first sync, cancelled", 0, true, Corvane::OVSyncStatus::Cancelled}}) {
        SCOPED_TRACE(c.name);
        config->setLastFsSyncTime(c.lastSyncTime);
        if (c.abort)
            config->setToAbort();
        KVX::CoreFactory factory(*config);
        std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = factory.getFileSystemSync();
        ASSERT_NE(sync, nullptr);
        EXPECT_EQ(sync->isFirstSync(), c.lastSyncTime == 0);
        sync->setNotificationManager(std::make_shared<NotificationRecorder>(posted));
        server.requestLog().clear();

        EXPECT_EQ(sync->sync(config->getRootFolderPath()), c.expected);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(config->getLastFsSyncTime(), c.lastSyncTime);
        EXPECT_EQ(serverTree(), Tree());
        EXPECT_EQ(TestFiles::read(at("kept.txt")), "stays local");
    }
}

// A root folder that is another folder than the one synced (a drive not mounted, a move or a
// restore gone wrong), empty or with a file saved into it since, is not read as the user deleting
// everything: the refresh ends as for a missing root folder and asks nothing of the server. The
// folder synced, emptied by the user, syncs as ever: a deletion.
TEST_F(FileSystemSyncTest, RootFolderNotTheOneSyncedEndsAsUnavailableAndDeletesNothing)
{
    writeFile(at("notes.txt"), "local notes", 1700000000);
    writeFile(at("Docs/report.txt"), "the report", 1700000000);
    const qint64 docs = serverFolder(rootId, "Docs");
    serverFile(docs, "remote.txt", "remote in docs");
    ASSERT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    const Tree synced = serverTree();
    ASSERT_EQ(localTree(), synced);

    const QString folder = QString::fromStdString(root);
    ASSERT_TRUE(QDir().rename(folder, folder + ".synced"));
    for (const bool savedInto : {false, true}) {
        SCOPED_TRACE(savedInto ? "a file saved into the folder made again" : "the folder made again, empty");
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        if (savedInto)
            writeFile(at("new.txt"), "saved since", 1700000100);
        posted.clear();
        server.requestLog().clear();
        EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::RootFolderUnavailable);
        EXPECT_EQ(statuses(posted), (std::vector<std::string>{"status 0", "start FileSystem", "status 12"}));
        EXPECT_EQ(serverTree(), synced);
        for (const auto &entry : requests())
            EXPECT_NE(entry.action, "softdelete") << entry.path;
        if (savedInto)
            EXPECT_EQ(TestFiles::read(at("new.txt")), "saved since");
    }

    // The folder synced back in its place, then emptied by the user: a deletion.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().rename(folder + ".synced", folder));
    ASSERT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    ASSERT_EQ(serverTree(), synced);
    ASSERT_EQ(::unlink(at("notes.txt").c_str()), 0);
    ASSERT_TRUE(QDir(QString::fromStdString(at("Docs"))).removeRecursively());
    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(serverTree().count("/notes.txt"), 0u);
    EXPECT_EQ(serverTree().count("/Docs/report.txt"), 0u);
}

TEST_F(FileSystemSyncTest, UnreachableServerEndsInNetworkErrorAndKeepsTheFirstSyncPending)
{
    writeFile(at("kept.txt"), "stays local", 1700000000);
    server.stop();

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::NetworkError);
    EXPECT_EQ(statuses(posted), (std::vector<std::string>{"status 15", "start FileSystem", "status 9"}));
    EXPECT_EQ(config->getLastFsSyncTime(), 0);
    EXPECT_EQ(TestFiles::read(at("kept.txt")), "stays local");
}

TEST_F(FileSystemSyncTest, WatchFoldersServeOneFirstSyncAndCleanupEmptiesBothStores)
{
    writeFile(at("Old/a.txt"), "moved in by the upgrade", 1700000000);
    ASSERT_TRUE(config->setWatchFolders(R"([["Old","Old"]])"));

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(config->getWatchFolders(), "");
    EXPECT_EQ(localTree(), serverTree());

    KVX::CoreFactory factory(*config);
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync = factory.getFileSystemSync();
    ASSERT_NE(sync, nullptr);
    EXPECT_FALSE(sync->isFirstSync());
    std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
    ASSERT_FALSE(manager->getFileSystemStore()->getAllFolders().empty());
    // Something left in the incoming-changes store, as an interrupted run leaves it.
    const auto remote = server.state().createFile(kUser, rootId, "late.txt", "late");
    ASSERT_TRUE(remote.ok());
    config->setLastFsSyncTime(1);
    Sync::IncomingItemsStore incoming(*manager->getIcomingFileSystemStore());
    {
        KVX::CoreFactory scanFactory(*config);
        Sync::RemoteItemList items;
        time_t serverTime = 0;
        ASSERT_EQ(scanFactory.getRemoteScanner()->scan(1, items, serverTime), Corvane::Success);
        ASSERT_TRUE(incoming.updateItems(items));
    }
    ASSERT_FALSE(incoming.getItems().empty());

    sync->cleanup();
    EXPECT_TRUE(manager->getFileSystemStore()->getAllFolders().empty());
    EXPECT_TRUE(manager->getFileSystemStore()->getAllFiles().empty());
    EXPECT_TRUE(incoming.getItems().empty());
}

// A first sync cut off after it kept the server's items in the incoming-changes store: what the
// server deleted since does not come back from the kept entries.
TEST_F(FileSystemSyncTest, FirstSyncMadeAgainTakesTheServersDeletionsOfWhatTheCutOneKept)
{
    const qint64 docs = serverFolder(rootId, "docs");
    serverFile(docs, "a.txt", "in a folder deleted later");
    serverFile(rootId, "b.txt", "stays");
    {
        KVX::CoreFactory factory(*config);
        Sync::IncomingItemsStore incoming(*factory.getSourcePluginManager()->getIcomingFileSystemStore());
        Sync::RemoteItemList items;
        time_t serverTime = 0;
        ASSERT_EQ(factory.getRemoteScanner()->scan(0, items, serverTime), Corvane::Success);
        ASSERT_TRUE(incoming.updateItems(items));
        ASSERT_FALSE(incoming.getItems().empty());
    }
    ASSERT_TRUE(server.state().trashItem(kUser, docs).ok());

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    EXPECT_EQ(localTree(), serverTree());
    EXPECT_EQ(localTree().count("/docs"), 0u);
}

TEST(WatchFolderTextTest, ReadsPairsAndSkipsBadEntries)
{
    using Sync::WatchFolder;
    const std::vector<std::pair<std::string, std::vector<WatchFolder>>> table = {
        {"", {}},
        {"{}", {}},
        {"not json", {}},
        {R"([["Server","Local"]])", {{"Server", "Local"}}},
        {R"([["a"],["b","c","d"],["e",""],["f","g"],"h",["q\"uote","back\\slash"]])",
         {{"f", "g"}, {"q\"uote", "back\\slash"}}},
    };
    for (const auto &row : table)
        EXPECT_EQ(Sync::FileSystemSync::deserializeWatchFolders(row.first), row.second) << row.first;
}

// A folder moved here and, differently, on the other device: settled before reconcile, with the
// remote changes rebuilt from what the incoming-changes store holds, not fetched once more.
TEST_F(FileSystemSyncTest, FolderMovedToTwoPlacesKeepsItsContentInBoth)
{
    writeFile(at("Moving/inside.txt"), "content that must survive", 1700000000);
    ASSERT_TRUE(Corvane::FileSystem::createFolder(at("HereTarget")));
    ASSERT_TRUE(Corvane::FileSystem::createFolder(at("ThereTarget")));
    ASSERT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
    ASSERT_EQ(localTree(), serverTree());

    ASSERT_EQ(::rename(at("Moving").c_str(), at("HereTarget/Moving").c_str()), 0);
    const qint64 moving = server.state().findItem(kUser, "/Moving");
    const qint64 thereTarget = server.state().findItem(kUser, "/ThereTarget");
    ASSERT_NE(moving, 0);
    ASSERT_NE(thereTarget, 0);
    ASSERT_TRUE(server.state().moveItem(kUser, moving, thereTarget).ok());
    server.requestLog().clear();

    EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);

    const Tree tree = localTree();
    EXPECT_EQ(tree, serverTree());
    // The server's move wins the folder; the local one is kept as a new folder, so no content is lost.
    for (const std::string path : {"/HereTarget/Moving/inside.txt", "/ThereTarget/Moving/inside.txt"}) {
        ASSERT_EQ(tree.count(path), 1u) << path << " " << ::testing::PrintToString(tree);
        EXPECT_EQ(tree.at(path).md5, SyncScenario::md5("content that must survive")) << path;
    }
    EXPECT_EQ(tree.count("/Moving"), 0u);
    int feedRequests = 0;
    for (const auto &entry : requests())
        if (entry.path == "/sapi/profile/changes")
            ++feedRequests;
    EXPECT_EQ(feedRequests, 1);
}

// A server failure ends the refresh with its mapped status; the next refresh completes the work.
TEST_F(FileSystemSyncTest, ServerFailureEndsWithItsStatusAndTheNextRefreshCatchesUp)
{
    struct Case
    {
        const char *name;
        const char *path;
        const char *action;
        int httpStatus;
        Status expected;
    };
    const Case cases[] = {
        {"changes feed forbidden", "/sapi/profile/changes", "get", 403, Corvane::SyncStatusEvent::Forbidden},
        {"upload refused by the server", "/sapi/upload/*", "save-metadata", 500, Corvane::SyncStatusEvent::GenericError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.action) + "-" + std::to_string(c.httpStatus) + ".txt";
        writeFile(at(name), "local content of " + name, 1700000000);
        const qint64 remoteFolder = serverFolder(rootId, std::string("Remote-") + c.action);
        serverFile(remoteFolder, "r.txt", std::string("server content for ") + c.name);
        testserver::FaultInjector::FailRule rule;
        rule.match = {c.path, c.action};
        rule.httpStatus = c.httpStatus;
        rule.count = 1000;
        server.faults().failNext(rule);
        posted.clear();

        EXPECT_EQ(refresh(), c.expected);
        EXPECT_EQ(statuses(posted).back(), "status " + std::to_string(int(c.expected)));
        EXPECT_EQ(TestFiles::read(at(name)), "local content of " + name);

        server.faults().clear();
        EXPECT_EQ(refresh(), Corvane::SyncStatusEvent::Success);
        EXPECT_EQ(localTree(), serverTree());
        EXPECT_EQ(localTree().count("/" + name), 1u);
    }
}

} // namespace
