/*
 * Checks how a list of local and server changes is carried out when folders are moved, refused a
 * move, deleted or replaced. The tests put items in the cache and on disk, and on the server where
 * a real id or content is needed, then build a ChangeItemList by hand and pass it to the manager.
 * Afterwards they compare disk, cache, server state and events. Refused moves and the kept folder
 * go through a single pass that leaves the list with the test, while the other tests hand the
 * whole list over to propagateChanges. Ids needed by later checks are read beforehand, because
 * propagation removes or rewrites the records.
 */
#include "sync/propagation/PropagationManager.h"

#include "sync/propagation/PropagateActionFactory.h"
#include "sync/propagation/PropagationFixture.h"

#include "sync/QuotaHandler.h"
#include "sync/SharedFolderHelper.h"
#include "sync/SyncFactory.h"

#include "common/utils/FileSystemOS.h"

using namespace Corvane;
using namespace Sync;

// The driver with the real actions on a real root folder, item cache and test server.
class PropagationWithActionsTest : public PropagationFixture
{
protected:
    // Builds the objects from the bottom up: quota and syncFactory are dereferenced for the
    // factory, and the factory for the manager, so this order cannot change.
    void SetUp() override
    {
        PropagationFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(config->setRootFolderPath(root));
        ASSERT_NO_FATAL_FAILURE(cacheRootFolder());
        quota = std::make_unique<QuotaHandler>(*config);
        syncFactory = std::make_unique<SyncFactory>(std::vector<OVSyncSourceInfo>{}, OVSyncSourceInfo(), *config);
        factory = std::make_unique<PropagateActionFactory>(*store, outside("spool"), events, *quota, *syncFactory,
                                                           shares, incoming.store(), root);
        manager = std::make_unique<PropagationManager>(*factory, events, *store, *config);
    }

    // A folder on the server and in the cache with one file below it, then renamed here.
    struct MovedFolder
    {
        OVFolderItemInfo folder;
        OVSyncItemInfo file;
    };
    // Leaves the state of a folder renamed on this computer: the disk has "after" while both cache
    // records still say "before". The folder is made on the server first because its cached guid
    // must be the id the server gave. The file's guid 5501 exists in the cache alone. The braces
    // evaluate left to right, so the folder is cached before the file in it.
    MovedFolder moveCachedFolder()
    {
        const qint64 id = server.state().createFolder(kUser, rootId, "before").id;
        MovedFolder moved{cacheFolder(at("before"), std::to_string(id), std::to_string(rootId)),
                          cacheFile(at("before/a.txt"), "5501")};
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_EQ(rename(at("before").c_str(), at("after").c_str()), 0);
        return moved;
    }

    // Members are destroyed in reverse order, so the manager goes before the factory it was built
    // from, and the factory before the quota handler, sync factory and share helper it was given.
    SharedFolderHelper shares{{}};
    std::unique_ptr<QuotaHandler> quota;
    std::unique_ptr<SyncFactory> syncFactory;
    std::unique_ptr<PropagateActionFactory> factory;
    std::unique_ptr<PropagationManager> manager;
};

// When the server refuses the move with the folder limit code, the local rename is undone and
// nothing is reported as an error. The cache still names the old path, so afterwards disk and
// cache agree again.
TEST_F(PropagationWithActionsTest, MoveRefusedForTheFolderLimitIsPutBackHere)
{
    const MovedFolder moved = moveCachedFolder();
    server.faults().failNext({{"/sapi/media/folder", "save"}, 1, 0, "FOL-1035", "too many"});
    // Edited after the rename, so the check of before/a.txt shows that putting the folder back
    // carries the user's current content and not an older copy.
    writeFile(at("after/a.txt"), "edited");
    ChangeItemList list;
    list.addItem(localChange(Modified, Dir, at("after"), &moved.folder));
    list.addItem(localChange(Modified, File, at("after/a.txt"), &moved.file));
    // The list is passed on without std::move below, so this pointer can still be read after the
    // call.
    ChangeSyncItem *child = list.getItemsByPath(at("after/a.txt")).at(0);

    std::vector<ErrorItem> errors;
    EXPECT_EQ(manager->propagateFolderUpdates(list, errors), Success);

    EXPECT_TRUE(errors.empty());
    // The change names after/a.txt, a path that no longer exists once the folder is back at
    // "before". It must count as visited, or a later pass would look for the file there.
    EXPECT_TRUE(child->isVisited());
    EXPECT_FALSE(TestFiles::exists(at("after")));
    EXPECT_EQ(TestFiles::read(at("before/a.txt")), "edited");
    EXPECT_EQ(store->getFolderItemByGuid(moved.folder.getGuid())->getLocalItemPath(), at("before"));
}

// Same refusal as above, but the old path is taken again. The folder then stays at "after", so
// neither the new file nor the moved one is lost.
TEST_F(PropagationWithActionsTest, MovePutBackNeverReplacesWhatAppearedAtTheOldPlace)
{
    const MovedFolder moved = moveCachedFolder();
    // Brings "before" back into being as a different folder, which blocks the way for the move
    // back.
    writeFile(at("before/new.txt"), "new");
    server.faults().failNext({{"/sapi/media/folder", "save"}, 1, 0, "FOL-1035", "too many"});
    ChangeItemList list;
    list.addItem(localChange(Modified, Dir, at("after"), &moved.folder));

    std::vector<ErrorItem> errors;
    EXPECT_EQ(manager->propagateFolderUpdates(list, errors), Success);
    EXPECT_EQ(TestFiles::read(at("before/new.txt")), "new");
    EXPECT_EQ(TestFiles::read(at("after/a.txt")), "abc");
}

// Any other refusal, here FOL-1024, does not undo the rename. The error goes to the caller, the
// cached folder and its file are marked for download at their old paths, and the renamed copy
// stays on disk.
TEST_F(PropagationWithActionsTest, MoveRefusedOtherwiseMarksTheOldPlaceForDownload)
{
    const MovedFolder moved = moveCachedFolder();
    server.faults().failNext({{"/sapi/media/folder", "save"}, 1, 0, "FOL-1024", "shared"});
    writeFile(at("after/b.txt"), "new");
    ChangeItemList list;
    list.addItem(localChange(Modified, Dir, at("after"), &moved.folder));
    // The file is new, so there is no cached item to pass. It shows what happens to a change below
    // a folder whose move failed.
    list.addItem(localChange(Created, File, at("after/b.txt"), nullptr));
    ChangeSyncItem *child = list.getItemsByPath(at("after/b.txt")).at(0);

    std::vector<ErrorItem> errors;
    // The pass itself succeeds; the refusal is reported only through the errors list.
    EXPECT_EQ(manager->propagateFolderUpdates(list, errors), Success);

    // Fatal because the next lines index errors[0], which would be undefined on an empty vector.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].guid, moved.folder.getGuid());
    EXPECT_EQ(errors[0].path, at("after"));
    EXPECT_NE(errors[0].status, Success);
    // The server has no folder at this new place, so the new file's change is closed together with
    // the refused move and not tried on its own.
    EXPECT_TRUE(child->isVisited());
    const auto folder = store->getFolderItemByGuid(moved.folder.getGuid());
    EXPECT_EQ(folder->getStatus(), ItemToDownload);
    EXPECT_EQ(folder->getLocalItemPath(), at("before"));
    const auto file = store->getFileItemByGuid("5501");
    EXPECT_EQ(file->getStatus(), ItemToDownload);
    EXPECT_EQ(file->getLocalItemPath(), at("before/a.txt"));
    // Marking the records for download must not cost the user the local files.
    EXPECT_TRUE(TestFiles::exists(at("after/a.txt")));
}

// Deletions of a folder, its subfolder and its file arrive in one list, parent first. All three
// must leave the cache, and the file must still be reported on its own even though it lies inside
// a deleted folder.
TEST_F(PropagationWithActionsTest, ServerDeletedFolderTakesItsChildrenWithIt)
{
    const OVFolderItemInfo folder = cacheFolder(at("gone"), "5100", std::to_string(rootId));
    const OVFolderItemInfo sub = cacheFolder(at("gone/sub"), "5101", "5100");
    const OVSyncItemInfo file = cacheFile(at("gone/a.txt"), "5102");
    ChangeItemList list;
    list.addItem(remoteDeletion(folder, Dir));
    list.addItem(remoteDeletion(sub, Dir));
    list.addItem(remoteDeletion(file, File));
    // Read before the call because the record is gone afterwards. Item events name the file by
    // this cache id, while history events use the guid: with an id of 7 the expected line is "7 53
    // a.txt".
    const std::string fileId = std::to_string(store->getFileItemByGuid("5102")->getId());
    events.clear("history");

    EXPECT_EQ(manager->propagateChanges(std::move(list)), Success);

    EXPECT_FALSE(TestFiles::exists(at("gone")));
    EXPECT_FALSE(folderCached("5100"));
    EXPECT_FALSE(folderCached("5101"));
    EXPECT_FALSE(fileCached("5102"));
    const std::vector<std::string> itemEvents = events.lines("item");
    EXPECT_NE(std::find(itemEvents.begin(), itemEvents.end(), fileId + " 53 a.txt"), itemEvents.end());
    // History may hold events for the two folders as well, so the loop looks for one matching
    // entry and does not count them.
    bool fileReported = false;
    for (const HistoryEvent &event : events.history())
        fileReported |= event.getGuid() == "5102" && event.getOperation() == HistoryEvent::LocalDelete
                        && event.getResult() == HistoryEvent::Succeeded;
    EXPECT_TRUE(fileReported);
}

// A folder deleted on the server cannot go here while it holds a file that was never uploaded, so
// it is created on the server again. The item events are checked by comparing two searches: "7 53
// old.txt" gives the same position twice, a line without " 53 " gives npos twice, and "7 53
// new.txt" gives a position and npos, which fails.
TEST_F(PropagationWithActionsTest, ServerDeletedFolderKeptForWhatItHoldsIsCreatedThereAgain)
{
    // Created and then trashed, so the cached guid belongs to an item the server knows but no
    // longer holds live.
    const qint64 trashedId = server.state().createFolder(kUser, rootId, "kept").id;
    ASSERT_TRUE(server.state().trashItem(kUser, trashedId).ok());
    const std::string trashedGuid = std::to_string(trashedId);
    const OVFolderItemInfo folder = cacheFolder(at("kept"), trashedGuid, std::to_string(rootId));
    const OVSyncItemInfo old = cacheFile(at("kept/old.txt"), "5201");
    // Not put in the cache, so this file exists only on this computer; it is the reason the folder
    // must stay.
    writeFile(at("kept/new.txt"), "only here");
    // Kept to show later that the same cache record lives on and only its guid changes.
    const uint32_t folderId = uint32_t(store->getFolderItemByGuid(trashedGuid)->getId());
    ChangeItemList list;
    list.addItem(remoteDeletion(folder, Dir));
    list.addItem(remoteDeletion(old, File));
    // As the change builder names the parent of a new file: by the guid the cache knows.
    auto created = localChange(Created, File, at("kept/new.txt"), nullptr);
    created->setParentGuid(trashedGuid);
    list.addItem(std::move(created));
    ChangeSyncItem *upload = list.getItemsByPath(at("kept/new.txt")).at(0);
    events.clear("history");

    std::vector<ErrorItem> errors;
    // Runs the deletion pass alone, so the upload change can be examined before anything is sent.
    EXPECT_EQ(manager->propagateDeletes(list, errors), Success);
    EXPECT_TRUE(errors.empty());

    // The folder keeps its record under a guid of its own, live on the server; the new file
    // is left for the uploads, into that folder. The file the server deleted and nobody
    // changed is gone here too.
    const auto record = store->getFolderByPath(at("kept"));
    // Looked up by path, since the new guid is not known in advance.
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(uint32_t(record->getId()), folderId);
    EXPECT_NE(record->getGuid(), trashedGuid);
    EXPECT_TRUE(liveOnServer(std::stoll(record->getGuid())));
    EXPECT_FALSE(upload->isVisited());
    // The waiting upload was built with the old guid. Without this update it would be sent into
    // the trashed folder.
    EXPECT_EQ(upload->getParentGuid(), record->getGuid());
    EXPECT_EQ(TestFiles::read(at("kept/new.txt")), "only here");
    EXPECT_FALSE(TestFiles::exists(at("kept/old.txt")));
    EXPECT_FALSE(fileCached("5201"));
    // Only what was deleted is reported deleted.
    for (const std::string &event : events.lines("item"))
        EXPECT_EQ(event.find(" 53 "), event.find(" 53 old.txt")) << event;
    // Only LocalDelete events are held to the old file's guid, so other operations, such as those
    // for the folder made again, may appear freely.
    for (const HistoryEvent &event : events.history()) {
        if (event.getOperation() == HistoryEvent::LocalDelete)
            EXPECT_EQ(event.getGuid(), "5201");
    }
}

// The server has a new folder with the name of one it deleted. The cached record takes over the
// new guid and keeps its id, while the old folder's file is removed.
TEST_F(PropagationWithActionsTest, FolderReplacedOnTheServerByOneOfItsNameBecomesTheNewOne)
{
    const OVFolderItemInfo folder = cacheFolder(at("same"), "5300", std::to_string(rootId));
    const OVSyncItemInfo old = cacheFile(at("same/old.txt"), "5301");
    const uint32_t folderId = uint32_t(store->getFolderItemByGuid("5300")->getId());
    auto replacement = RemoteTestItems::remoteFolder("5310", "same", std::to_string(rootId));
    replacement->setPath(at("same"));
    ChangeItemList list;
    // Listed ahead of the deletions on purpose: taken strictly in list order, the new folder would
    // find its name still in use.
    list.addItem(remoteChange(Created, Dir, fetched(std::move(replacement)), nullptr));
    list.addItem(remoteDeletion(folder, Dir));
    list.addItem(remoteDeletion(old, File));

    EXPECT_EQ(manager->propagateChanges(std::move(list)), Success);

    // One folder, not the new one beside the old under a conflict name.
    std::vector<std::string> names;
    ASSERT_TRUE(Corvane::FileSystemOS::listFolder(root, names));
    // Compares the whole listing of the root, so a second folder under any name would fail the
    // check.
    EXPECT_EQ(names, std::vector<std::string>{"same"});
    const auto record = store->getFolderByPath(at("same"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getGuid(), "5310");
    EXPECT_EQ(uint32_t(record->getId()), folderId);
    EXPECT_FALSE(folderCached("5300"));
    EXPECT_FALSE(TestFiles::exists(at("same/old.txt")));
    EXPECT_FALSE(fileCached("5301"));
    // The fetched folder must not stay behind in the incoming store once it has been applied.
    EXPECT_TRUE(incoming.store().getItems().empty());
}

// The server deleted a folder and moved another onto its name: the deletion goes first and the
// moved folder takes the name. Not while the server moved a folder out of the deleted one that
// has still to leave it: the deletion would take it with it. A file moved out of the deleted
// one is fetched again.
TEST_F(PropagationWithActionsTest, FolderTheServerMovesOntoAFolderItDeletedTakesItsNameWithoutWhatLeavesIt)
{
    // Gives the tag the server holds at the moment, so that the remote items built below describe
    // its real content. The final return spells out std::string because both returns of the lambda
    // must have the same type.
    const auto etagOf = [&](const std::string &guid) {
        for (const auto &entry : server.state().tree(kUser))
            if (std::to_string(entry.id) == guid)
                return entry.etag;
        return std::string();
    };
    // Each row changes one thing: nothing but deletions below the deleted folder, a subfolder
    // moved out of it, an edit to a file inside the moved folder, or a file moved out of the
    // deleted one.
    enum Case { OnlyItsDeletions, SubfolderLeaves, MovedFileEdited, FileLeaves };
    for (const Case row : {OnlyItsDeletions, SubfolderLeaves, MovedFileEdited, FileLeaves}) {
        SCOPED_TRACE(row);
        // The rows share one root, cache and server, and nothing is reset between them. The row
        // number keeps them apart: row 1 uses gone1 and src1 with guids 5610 to 5613.
        const std::string n = std::to_string(int(row));
        const std::string gone = at("gone" + n);
        const std::string rootGuid = std::to_string(rootId);
        const OVFolderItemInfo deleted = cacheFolder(gone, "56" + n + "0", rootGuid);
        const OVSyncItemInfo deletedFile = cacheFile(gone + "/a.txt", "56" + n + "1");
        const OVFolderItemInfo sub = cacheFolder(gone + "/sub", "56" + n + "2", deleted.getGuid());
        const OVSyncItemInfo subFile = cacheFile(gone + "/sub/c.txt", "56" + n + "3", "stays");
        // The server already has the moved folder under its new name while the cache below still
        // has it at src. The deleted folder is only in the cache, so the names do not clash on the
        // server.
        const qint64 movedId = server.state().createFolder(kUser, rootId, "gone" + n).id;
        const std::string movedGuid = std::to_string(movedId);
        const OVFolderItemInfo moved = cacheFolder(at("src" + n), movedGuid, rootGuid);
        // The content differs on purpose: "new" on the server, "moved" on disk. The checks can
        // thus tell a file carried along with its folder from one that was downloaded.
        const std::string movedFileGuid = std::to_string(server.state().createFile(kUser, movedId, "b.txt", "new").id);
        const OVSyncItemInfo movedFile = cacheFile(at("src" + n + "/b.txt"), movedFileGuid, "moved");

        ChangeItemList list;
        list.addItem(remoteDeletion(deleted, Dir));
        list.addItem(remoteDeletion(deletedFile, File));
        auto movedRemote = fetched(RemoteTestItems::remoteFolder(movedGuid, "gone" + n, rootGuid));
        movedRemote->setPath(gone);
        list.addItem(remoteChange(Modified, Dir, std::move(movedRemote), &moved));
        // Here the subfolder gets a move to the root in place of a deletion. Its file c.txt has no
        // change of its own and has to travel with it.
        if (row == SubfolderLeaves) {
            auto subRemote = fetched(RemoteTestItems::remoteFolder(sub.getGuid(), "sub" + n, rootGuid));
            subRemote->setPath(at("sub" + n));
            list.addItem(remoteChange(Modified, Dir, std::move(subRemote), &sub));
        } else {
            list.addItem(remoteDeletion(sub, Dir));
            list.addItem(remoteDeletion(subFile, File));
        }
        // The edited file is cached below src while its remote path is already below the new name,
        // so its change has to work together with the move of its folder.
        if (row == MovedFileEdited) {
            auto edited = fetched(RemoteTestItems::remoteFile(movedFileGuid, "b.txt", movedGuid, 200, etagOf(movedFileGuid)));
            edited->setPath(gone + "/b.txt");
            list.addItem(remoteChange(Modified, File, std::move(edited), &movedFile));
        }
        std::string leftGuid;
        if (row == FileLeaves) {
            // Created for real on the server, under its new name in the root, because its content
            // has to be fetched from there.
            leftGuid = std::to_string(server.state().createFile(kUser, rootId, "out" + n + ".txt", "abc").id);
            const OVSyncItemInfo left = cacheFile(gone + "/m.txt", leftGuid);
            auto leftRemote =
                fetched(RemoteTestItems::remoteFile(leftGuid, "out" + n + ".txt", rootGuid, 200, etagOf(leftGuid)));
            leftRemote->setPath(at("out" + n + ".txt"));
            list.addItem(remoteChange(Modified, File, std::move(leftRemote), &left));
        }

        EXPECT_EQ(manager->propagateChanges(std::move(list)), Success);

        // Common to every row: even where the moved folder could not take the name, the deleted
        // folder's record goes and nothing stays at src.
        EXPECT_FALSE(folderCached(deleted.getGuid()));
        EXPECT_FALSE(fileCached(deletedFile.getGuid()));
        EXPECT_FALSE(TestFiles::exists(at("src" + n)));
        switch (row) {
        case OnlyItsDeletions: {
            EXPECT_EQ(TestFiles::read(gone + "/b.txt"), "moved");
            EXPECT_FALSE(TestFiles::exists(gone + "/a.txt"));
            EXPECT_FALSE(TestFiles::exists(gone + "/sub"));
            const auto record = store->getFolderItemByGuid(movedGuid);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getLocalItemPath(), gone);
            // The file had no change in the list, so its record can only have followed the move of
            // its folder.
            EXPECT_EQ(store->getFileItemByGuid(movedFileGuid)->getLocalItemPath(), gone + "/b.txt");
            break;
        }
        case SubfolderLeaves: {
            EXPECT_EQ(TestFiles::read(at("sub" + n + "/c.txt")), "stays");
            const auto record = store->getFileItemByGuid(subFile.getGuid());
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getLocalItemPath(), at("sub" + n + "/c.txt"));
            // The moved folder took a clash name, and the server has it too: the deleted folder
            // holding the name is not a folder leaving it.
            const auto folder = store->getFolderItemByGuid(movedGuid);
            ASSERT_NE(folder, nullptr);
            // Cutting off the root leaves the leading slash, the form in which the server tree
            // gives its paths, so the two can be compared below.
            const std::string name = folder->getLocalItemPath().substr(root.size());
            // rfind with position 0 tests for a prefix: "/gone1-" followed by anything gives 0,
            // while plain "/gone1" gives npos and fails.
            EXPECT_EQ(name.rfind("/gone" + n + "-", 0), 0u) << name;
            for (const auto &entry : server.state().tree(kUser))
                if (entry.id == movedId)
                    EXPECT_EQ(entry.path, name);
            break;
        }
        case MovedFileEdited: {
            // The server's edit lands in the moved folder, its record with it.
            EXPECT_EQ(TestFiles::read(gone + "/b.txt"), "new");
            const auto record = store->getFileItemByGuid(movedFileGuid);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getLocalItemPath(), gone + "/b.txt");
            break;
        }
        case FileLeaves: {
            const auto record = store->getFolderItemByGuid(movedGuid);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getLocalItemPath(), gone);
            const auto file = store->getFileItemByGuid(movedFileGuid);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->getLocalItemPath(), gone + "/b.txt");
            EXPECT_EQ(TestFiles::read(gone + "/b.txt"), "moved");
            EXPECT_EQ(TestFiles::read(at("out" + n + ".txt")), "abc");
            const auto left = store->getFileItemByGuid(leftGuid);
            ASSERT_NE(left, nullptr);
            EXPECT_EQ(left->getLocalItemPath(), at("out" + n + ".txt"));
            break;
        }
        }
        // No clash name: the moved folder has the deleted one's name (but for the folder the
        // server moves out, whose turn comes later).
        if (row == SubfolderLeaves)
            continue;
        // The root still holds the folders of earlier rows, including the clash name from row 1.
        // Searching for this row's number alone, such as "gone2-", keeps those from failing it.
        std::vector<std::string> names;
        ASSERT_TRUE(Corvane::FileSystemOS::listFolder(root, names));
        for (const std::string &name : names)
            EXPECT_NE(name.rfind("gone" + n + "-", 0), 0u) << name;
    }
}
