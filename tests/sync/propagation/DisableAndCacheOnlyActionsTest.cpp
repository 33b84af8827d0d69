#include "sync/FsStoreHelper.h"
#include "sync/propagation/DisableLocalFileAction.h"
#include "sync/propagation/DisableLocalFolderAction.h"
#include "sync/propagation/SelectiveSyncCacheUpdateAction.h"
#include "sync/propagation/UpdateCacheUploadStatusAction.h"

#include "sync/propagation/PropagationFixture.h"

#include "support/LogCapture.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace Corvane;
using namespace Sync;

class DisableAndCacheOnlyActionsTest : public PropagationFixture
{
protected:
    std::unique_ptr<ChangeSyncItem> cacheOnly(std::unique_ptr<ChangeSyncItem> change, int status)
    {
        change->setCacheOnlyUpdate(true);
        change->setItemStatus(EItemInfoStatus(status));
        return change;
    }

    bool incomingHolds(const std::string &guid)
    {
        const RemoteItemList held = incoming.store().getItems();
        for (const RemoteSyncItem *item : held.getItems())
            if (item->getGuid() == guid)
                return true;
        return false;
    }

    // A folder's move made earlier in the refresh: on disk, in its record, and in the records
    // below it.
    void moveFolderWithRecords(const std::string &guid, const std::string &from, const std::string &to)
    {
        ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0);
        auto folder = store->getFolderItemByGuid(guid);
        ASSERT_NE(folder, nullptr);
        folder->setLocalItemPath(to);
        folder->setName(FileSystem::baseName(to));
        ASSERT_TRUE(store->updateFolder(folder.get()));
        ASSERT_TRUE(FsStoreHelper(*store).updateChildrenWithParentPath(from, to));
    }
};

TEST_F(DisableAndCacheOnlyActionsTest, DisabledFileGoesOnlyWhileUnchangedSinceTheScan)
{
    struct Row
    {
        const char *name;
        bool editAfterScan;
        bool removed;
    };
    const Row rows[] = {{"same.jpg", false, true}, {"edited.jpg", true, false}};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OVSyncItemInfo cached = cacheFile(at(std::string("off/") + row.name), "3" + std::to_string(n++));
        cached.setLuid("7__7");
        ASSERT_TRUE(store->updateFile(&cached));
        const auto change = localChange(Disabled, File, cached.getLocalItemPath(), &cached);
        if (row.editAfterScan)
            writeFile(cached.getLocalItemPath(), "typed meanwhile", 1700000500);
        events.clear("history");

        DisableLocalFileAction action(*store, events, root);
        EXPECT_EQ(action.propagate(*change), Success);

        EXPECT_EQ(TestFiles::exists(cached.getLocalItemPath()), !row.removed);
        const auto record = store->getFileItemByGuid(cached.getGuid());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(int(record->getStatus()), row.removed ? 13 : 1);
        EXPECT_EQ(record->getLuid(), row.removed ? "" : "7__7");
        EXPECT_EQ(record->getName(), row.name);
        ASSERT_EQ(events.history().size(), row.removed ? 1u : 0u);
        if (row.removed)
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalDelete);
    }
}

TEST_F(DisableAndCacheOnlyActionsTest, DisabledFolderGoesOnlyWhenNothingOfTheUsersIsLeft)
{
    enum class Content { SystemFilesOnly, EmptySubfolder, OrdinaryFile, LinkToOutside };
    struct Row
    {
        const char *name;
        Content content;
        bool removed;
    };
    const Row rows[] = {
        {"system", Content::SystemFilesOnly, true},
        {"subfolder", Content::EmptySubfolder, false},
        {"file", Content::OrdinaryFile, false},
        {"link", Content::LinkToOutside, false},
    };
    writeFile(outside("elsewhere/keep.txt"), "keep");
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = at(row.name);
        OVFolderItemInfo cached = cacheFolder(folder, "4" + std::to_string(n++), {}, row.content != Content::LinkToOutside);
        cached.setAccess(OVFolderItemInfo::READ_ONLY);
        cached.setShareType(OVFolderItemInfo::SHARE);
        ASSERT_TRUE(store->updateFolder(&cached));
        switch (row.content) {
        case Content::SystemFilesOnly:
            writeFile(folder + "/.DS_Store", "x");
            writeFile(folder + "/.syncmetadata", "x");
            break;
        case Content::EmptySubfolder: Corvane::FileSystem::createFolder(folder + "/empty"); break;
        case Content::OrdinaryFile: writeFile(folder + "/photo.jpg", "x"); break;
        case Content::LinkToOutside: ASSERT_EQ(symlink(outside("elsewhere").c_str(), folder.c_str()), 0); break;
        }
        events.clear("history");
        LogCapture log;

        DisableLocalFolderAction action(*store, events, root);
        EXPECT_EQ(action.propagate(*localChange(Disabled, Dir, folder, &cached)), Success);

        EXPECT_EQ(TestFiles::exists(folder), !row.removed);
        const auto record = store->getFolderItemByGuid(cached.getGuid());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(int(record->getStatus()), row.removed ? 13 : 1);
        // Disabling keeps what the cache knows of the share.
        EXPECT_EQ(record->getAccess(), OVFolderItemInfo::READ_ONLY);
        EXPECT_EQ(record->getShareType(), OVFolderItemInfo::SHARE);
        EXPECT_EQ(events.history().size(), row.removed ? 1u : 0u);
        if (row.content == Content::OrdinaryFile)
            EXPECT_TRUE(log.contains(el::Level::Warning, "Not empty disabled folder "));
    }
    EXPECT_EQ(TestFiles::read(outside("elsewhere/keep.txt")), "keep");
}

TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyChangesWriteTheStatusTheyCarry)
{
    // A server file new below a folder switched off: recorded as disabled, nothing fetched.
    auto created = fetched(RemoteTestItems::remoteFile("601", "new.jpg", "600"));
    created->setPath(at("off/new.jpg"));
    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Created, File, std::move(created), nullptr), 13)), Success);
    auto record = store->getFileItemByGuid("601");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 13);
    EXPECT_EQ(record->getLocalItemPath(), at("off/new.jpg"));
    EXPECT_FALSE(TestFiles::exists(at("off/new.jpg")));
    EXPECT_TRUE(incoming.store().getItems().getItems().empty());

    // A local change in a read-only share: the record only.
    writeFile(at("ro/mine.txt"), "mine");
    EXPECT_EQ(action.propagate(*cacheOnly(localChange(Created, File, at("ro/mine.txt"), nullptr), 15)), Success);
    record = store->getFileByPath(at("ro/mine.txt"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 15);
    EXPECT_TRUE(requests().empty());

    // A deletion, even one seen here: the record goes by id and nothing is sent.
    const OVSyncItemInfo gone = cacheFile(at("gone.txt"), "602");
    EXPECT_EQ(action.propagate(*cacheOnly(localChange(Deleted, File, at("nothing-here"), &gone), 0)), Success);
    EXPECT_FALSE(fileCached("602"));
    EXPECT_TRUE(TestFiles::exists(at("gone.txt")));
    EXPECT_TRUE(requests().empty());
}

TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyFolderMoveMovesTheFolderBeforeTheCache)
{
    struct Row
    {
        const char *name;
        bool onDisk;
        bool destinationTaken;
        bool moved;
    };
    const Row rows[] = {
        {"present", true, false, true},
        {"absent", false, false, true},
        {"blocked", true, true, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string oldPath = at(std::string("old/") + row.name);
        const std::string newPath = at(std::string("new/deeper/") + row.name);
        const std::string guid = "7" + std::to_string(n++);
        const OVFolderItemInfo cached = cacheFolder(oldPath, guid, {}, row.onDisk);
        const OVSyncItemInfo child = row.onDisk ? cacheFile(oldPath + "/a.txt", guid + "1")
                                                : OVSyncItemInfo(cacheFile(outside("x/a.txt"), guid + "1"));
        if (!row.onDisk) {
            OVSyncItemInfo moved(child);
            moved.setLocalItemPath(oldPath + "/a.txt");
            ASSERT_TRUE(store->updateFile(&moved));
        }
        if (row.destinationTaken)
            writeFile(newPath, "a file where the folder should go");
        auto remote = fetched(RemoteTestItems::remoteFolder(guid, row.name, "1"));
        remote->setPath(newPath);

        SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
        EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, Dir, std::move(remote), &cached), 13)), Success);

        const auto folderRecord = store->getFolderItemByGuid(guid);
        const auto childRecord = store->getFileItemByGuid(guid + "1");
        ASSERT_TRUE(folderRecord && childRecord);
        EXPECT_EQ(folderRecord->getLocalItemPath(), row.moved ? newPath : oldPath);
        EXPECT_EQ(childRecord->getLocalItemPath(), (row.moved ? newPath : oldPath) + "/a.txt");
        if (row.onDisk)
            EXPECT_TRUE(TestFiles::exists((row.moved ? newPath : oldPath) + "/a.txt"));
        // Without a folder on disk the children take the status with the new place.
        EXPECT_EQ(int(childRecord->getStatus()), row.onDisk ? 1 : 13);
        // A move that did not happen stays due: the next refresh meets it again.
        EXPECT_EQ(incomingHolds(guid), !row.moved);
    }
}

// A synced folder the server moved where it cannot be placed here (status 18) leaves this side
// with its records, but only once nothing below it differs from what the server has.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyFolderMoveLeftOutHereRemovesTheFolderOnlyWhileAllIsOnTheServer)
{
    enum class Below { AsSynced, EditedHere, NewHere };
    struct Row
    {
        const char *name;
        Below below;
        bool leaves;
    };
    const Row rows[] = {{"synced", Below::AsSynced, true}, {"edited", Below::EditedHere, false},
                        {"added", Below::NewHere, false}};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string oldPath = at(std::string("here/") + row.name);
        const std::string newPath = at(std::string("long/") + row.name);
        const std::string guid = "9" + std::to_string(n++);
        const OVFolderItemInfo cached = cacheFolder(oldPath, guid);
        cacheFile(oldPath + "/a.txt", guid + "1");
        if (row.below == Below::EditedHere)
            writeFile(oldPath + "/a.txt", "edited here", 1700000300);
        if (row.below == Below::NewHere)
            writeFile(oldPath + "/new.txt", "made here", 1700000300);
        auto remote = fetched(RemoteTestItems::remoteFolder(guid, row.name, "1"));
        remote->setPath(newPath);
        const auto change = cacheOnly(remoteChange(Modified, Dir, std::move(remote), &cached), 18);
        ASSERT_TRUE(SelectiveSyncCacheUpdateAction::leavesHere(*change));

        SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
        EXPECT_EQ(action.propagate(*change), Success);

        const auto folderRecord = store->getFolderItemByGuid(guid);
        const auto childRecord = store->getFileItemByGuid(guid + "1");
        ASSERT_TRUE(folderRecord && childRecord);
        EXPECT_EQ(folderRecord->getLocalItemPath(), row.leaves ? newPath : oldPath);
        EXPECT_EQ(childRecord->getLocalItemPath(), (row.leaves ? newPath : oldPath) + "/a.txt");
        EXPECT_EQ(int(childRecord->getStatus()), row.leaves ? 18 : 1);
        EXPECT_EQ(TestFiles::exists(oldPath + "/a.txt"), !row.leaves);
        if (row.below == Below::NewHere)
            EXPECT_TRUE(TestFiles::exists(oldPath + "/new.txt"));
        // One that stays is met again by the next refresh.
        EXPECT_EQ(incomingHolds(guid), !row.leaves);
    }
}

TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileChangeRemovesTheOldCopyUnlessEdited)
{
    struct Row
    {
        const char *name;
        bool edited;
        // The record an upload cut off left: it names the file here, which the server never got.
        bool uploadCutOff;
        bool renamedOnServer;
        bool kept;
    };
    const Row rows[] = {
        {"unchanged", false, false, true, false},
        {"edited", true, false, true, true},
        {"upload cut off, renamed on the server", false, true, true, true},
        {"upload cut off, in place on the server", false, true, false, true},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string guid = std::to_string(800 + n++);
        OVSyncItemInfo cached = cacheFile(at(std::string("off/") + guid + ".txt"), guid);
        if (row.edited)
            writeFile(cached.getLocalItemPath(), "edited here", 1700000200);
        if (row.uploadCutOff) {
            cached.setStatus(ItemUploading);
            ASSERT_TRUE(store->updateFile(&cached));
        }
        const std::string name = row.renamedOnServer ? guid + "-renamed.txt" : guid + ".txt";
        auto remote = fetched(RemoteTestItems::remoteFile(guid, name, "1"));
        remote->setPath(at("off/" + name));

        SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
        EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(remote), &cached), 13)), Success);

        EXPECT_EQ(TestFiles::exists(cached.getLocalItemPath()), row.kept);
        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(int(record->getStatus()), 13);
        EXPECT_EQ(record->getId(), cached.getId());
    }
}

// A server file left out here (empty, say) whose path a file sent from here this refresh took:
// no second record at that path, which the cache would hide until the other one goes and then
// take the file there for this server file's new version.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileGetsNoRecordWhereAnotherItemIsRecorded)
{
    const OVSyncItemInfo sent = cacheFile(at("p.txt"), "1002", "sent from here");
    auto remote = fetched(RemoteTestItems::remoteFile("1001", "p.txt", "1"));
    remote->setPath(at("p.txt"));

    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Created, File, std::move(remote), nullptr), 15)), Success);

    EXPECT_FALSE(fileCached("1001"));
    const auto holder = store->getFileByPath(at("p.txt"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getGuid(), "1002");
    EXPECT_EQ(holder->getId(), sent.getId());
    EXPECT_EQ(TestFiles::read(at("p.txt")), "sent from here");
    EXPECT_FALSE(incomingHolds("1001"));
}

// A server change left out here of a file whose rename here was sent earlier in the refresh: the
// record the upload wrote stays, instead of being moved back to the old name with the server's
// state from before the upload.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileChangeKeepsTheRecordThisRefreshRewrote)
{
    const OVSyncItemInfo seen = cacheFile(at("old.txt"), "1003", "edited here");
    OVSyncItemInfo sent(seen);
    sent.setLocalItemPath(at("new.txt"));
    sent.setName("new.txt");
    sent.setRemoteItemETag("after-upload");
    ASSERT_TRUE(store->updateFile(&sent));
    ASSERT_EQ(::rename(at("old.txt").c_str(), at("new.txt").c_str()), 0);
    auto remote = fetched(RemoteTestItems::remoteFile("1003", "old.txt", "1"));
    remote->setPath(at("old.txt"));

    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(remote), &seen), 15)), Success);

    const auto record = store->getFileItemByGuid("1003");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getLocalItemPath(), at("new.txt"));
    EXPECT_EQ(int(record->getStatus()), int(seen.getStatus()));
    EXPECT_EQ(record->getRemoteItemETag(), "after-upload");
    EXPECT_EQ(TestFiles::read(at("new.txt")), "edited here");
    EXPECT_FALSE(incomingHolds("1003"));
}

// A server file moved where this side leaves it out, whose folder a move earlier in this refresh
// (the server's of the folder, or one made here) took along with the file's record and copy: the
// record follows the server's change, and the copy goes unless edited, instead of the record
// staying as if this refresh had rewritten it, which kept the file at a place the server never had.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileChangeFollowsTheServerAfterAFolderCarriedItsRecord)
{
    struct Row
    {
        const char *name;
        bool edited;
    };
    const Row rows[] = {{"unchanged", false}, {"edited", true}};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string guid = std::to_string(830 + n++);
        const std::string from = at("F" + guid);
        const std::string to = at("G" + guid);
        const std::string folderGuid = "9" + guid;
        cacheFolder(from, folderGuid);
        OVSyncItemInfo seen = cacheFile(from + "/x.txt", guid);
        seen.setParentFolderGuid(folderGuid);
        ASSERT_TRUE(store->updateFile(&seen));
        ASSERT_NO_FATAL_FAILURE(moveFolderWithRecords(folderGuid, from, to));
        if (row.edited)
            writeFile(to + "/x.txt", "edited here", 1700000200);
        auto remote = fetched(RemoteTestItems::remoteFile(guid, "x.txt", "1"));
        remote->setPath(at(".H" + guid + "/x.txt"));

        SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
        EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(remote), &seen), 15)), Success);

        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getLocalItemPath(), at(".H" + guid + "/x.txt"));
        EXPECT_EQ(int(record->getStatus()), 15);
        EXPECT_EQ(TestFiles::exists(to + "/x.txt"), row.edited);
        EXPECT_FALSE(incomingHolds(guid));
    }
}

// A server change left out here of a file whose folder's folder moved earlier in this refresh
// (the server renamed both, the lower one under a name hidden here): the record went along, still
// in its own folder under its own name. The server's change is recorded, and the copy here goes
// from where the move took it, instead of the record being kept as one this refresh rewrote and
// the server's edit never coming down.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileChangeFollowsAFolderMovedFurtherUpThisRefresh)
{
    cacheFolder(at("p"), "1100");
    cacheFolder(at("p/q"), "1101", "1100");
    OVSyncItemInfo seen = cacheFile(at("p/q/a.txt"), "1102");
    seen.setParentFolderGuid("1101");
    ASSERT_TRUE(store->updateFile(&seen));
    // The move of p, made earlier in this refresh, with the records below it.
    ASSERT_NO_FATAL_FAILURE(moveFolderWithRecords("1100", at("p"), at("P")));
    auto remote = fetched(RemoteTestItems::remoteFile("1102", "a.txt", "2"));
    remote->setPath(at("P/.q/a.txt"));

    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(remote), &seen), 15)), Success);

    const auto record = store->getFileItemByGuid("1102");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getLocalItemPath(), at("P/.q/a.txt"));
    EXPECT_EQ(int(record->getStatus()), 15);
    EXPECT_EQ(record->getId(), seen.getId());
    EXPECT_FALSE(TestFiles::exists(at("P/q/a.txt")));
    EXPECT_FALSE(incomingHolds("1102"));
}

// The server renames a folder that a link stands in for here and edits a file in it: the folder's
// move, earlier in this refresh, took the file's record along where nothing is here, dropping the
// tag of the copy that was. The record takes the server's edit, to be fetched, instead of being
// kept as one this refresh rewrote and asking for a version the server no longer has.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyServerFileChangeFollowsItsFolderMovedWhereNothingIsHere)
{
    cacheFolder(at("p"), "1200");
    OVSyncItemInfo seen = cacheFile(at("p/a.txt"), "1201");
    seen.setParentFolderGuid("1200");
    seen.setLocalItemETag("tag-of-the-copy-here");
    ASSERT_TRUE(store->updateFile(&seen));
    ASSERT_EQ(::unlink(at("p/a.txt").c_str()), 0);
    ASSERT_EQ(::rmdir(at("p").c_str()), 0);
    ASSERT_EQ(::symlink(outside("elsewhere").c_str(), at("p").c_str()), 0);
    // The server's rename of p, held by the link, with the records below it.
    auto moved = store->getFolderItemByGuid("1200");
    ASSERT_NE(moved, nullptr);
    moved->setLocalItemPath(at("work"));
    moved->setName("work");
    moved->setStatus(ItemToDownload);
    ASSERT_TRUE(store->updateFolder(moved.get()));
    ASSERT_TRUE(FsStoreHelper(*store).updateChildrenNotHere(at("p"), at("work"), ItemToDownload));
    auto remote = fetched(RemoteTestItems::remoteFile("1201", "a.txt", "1200", 200, "edited-on-the-server"));
    remote->setPath(at("work/a.txt"));

    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_EQ(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(remote), &seen), ItemToDownload)),
              Success);

    const auto record = store->getFileItemByGuid("1201");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getLocalItemPath(), at("work/a.txt"));
    EXPECT_EQ(record->getRemoteItemETag(), "edited-on-the-server");
    EXPECT_EQ(int(record->getStatus()), int(ItemToDownload));
    EXPECT_EQ(record->getId(), seen.getId());
    EXPECT_FALSE(incomingHolds("1201"));
    struct stat link {};
    ASSERT_EQ(::lstat(at("p").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}

TEST_F(DisableAndCacheOnlyActionsTest, UploadStatusReachesTheCacheAndTheHistory)
{
    struct Row
    {
        int serverUploadStatus;
        HistoryEvent::Result result;
    };
    const Row rows[] = {{1, HistoryEvent::Succeeded}, {0, HistoryEvent::Scanning}};
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.serverUploadStatus);
        const std::string guid = "90" + std::to_string(n++);
        OVSyncItemInfo cached = cacheFile(at(guid + ".jpg"), guid);
        cached.setUploadStatus(UploadStatus(5));
        ASSERT_TRUE(store->updateFile(&cached));
        auto remote = RemoteTestItems::remoteFile(guid, guid + ".jpg", "1", 4242, cached.getRemoteItemETag());
        remote->getFileStoreItem()->setUploadStatus(UploadStatus(row.serverUploadStatus));
        remote->getFileStoreItem()->setRemoteItemUrl("http://127.0.0.1/d/" + guid);
        remote->setPath(cached.getLocalItemPath());
        events.clear("history");

        UpdateCacheUploadStatusAction action(*store, events, incoming.store());
        EXPECT_EQ(action.propagate(*remoteChange(Modified, File, fetched(std::move(remote)), &cached)), Success);

        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(int(record->getUploadStatus()), row.serverUploadStatus);
        EXPECT_EQ(record->getServerLastUpdate(), 4242);
        EXPECT_EQ(record->getRemoteItemUrl(), "http://127.0.0.1/d/" + guid);
        EXPECT_EQ(record->getSize(), 3);
        EXPECT_TRUE(incoming.store().getItems().getItems().empty());
        ASSERT_EQ(events.history().size(), 1u);
        EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteAdd);
        EXPECT_EQ(events.history()[0].getResult(), row.result);
    }
}

// A cache-only change the cache cannot record (the disk full, say) keeps its incoming entry, so
// the next refresh meets it again, and ends the refresh with an error.
TEST_F(DisableAndCacheOnlyActionsTest, CacheOnlyChangeTheCacheCannotRecordStaysDue)
{
    const std::string refuse = "CREATE TRIGGER refuse_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'full'); END;";
    StoreTest::Inspector folders(StoreTest::databasePath("folder_items.db"));
    StoreTest::Inspector files(StoreTest::databasePath("media_items.db"));
    ASSERT_TRUE(folders.execute(QString::fromStdString(refuse).arg("folder_items").toStdString()));
    ASSERT_TRUE(files.execute(QString::fromStdString(refuse).arg("media_items").toStdString()));

    const OVFolderItemInfo folder = cacheFolder(at("old/off"), "901", {}, false);
    auto movedFolder = fetched(RemoteTestItems::remoteFolder("901", "off", "1"));
    movedFolder->setPath(at("new/off"));
    const OVSyncItemInfo file = cacheFile(at("old/f.txt"), "902");
    auto renamedFile = fetched(RemoteTestItems::remoteFile("902", "g.txt", "1"));
    renamedFile->setPath(at("old/g.txt"));

    SelectiveSyncCacheUpdateAction action(*store, incoming.store(), root);
    EXPECT_NE(action.propagate(*cacheOnly(remoteChange(Modified, Dir, std::move(movedFolder), &folder), 13)), Success);
    EXPECT_NE(action.propagate(*cacheOnly(remoteChange(Modified, File, std::move(renamedFile), &file), 13)), Success);
    EXPECT_TRUE(incomingHolds("901"));
    EXPECT_TRUE(incomingHolds("902"));
    // The old copy stays with the record that names it.
    EXPECT_TRUE(TestFiles::exists(at("old/f.txt")));
}
