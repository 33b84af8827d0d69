/*
 * Runs four folder actions one change at a time against a real directory tree, a record store and
 * a test server, then checks the returned status, the disk, the cached records and the history.
 * Changes from the server are fetched into the incoming store by serverFolder(), wrapped by
 * fromServer() and handed to propagate(); changes from this side are built with localChange(). The
 * fixture's store, events and server live through a whole test, so loops give each row its own
 * name or guid and clear the history before counting it.
 */
#include "sync/propagation/CreateLocalFolderAction.h"
#include "sync/propagation/UpdateLocalFolderAction.h"
#include "sync/propagation/UpdateRemoteFolderAction.h"
#include "sync/propagation/UploadFolderAction.h"

#include "sync/propagation/PropagationFixture.h"

#include "sync/FsStoreHelper.h"
#include "sync/SharedFolderHelper.h"
#include "support/LogCapture.h"

#include <QDir>

using namespace Corvane;
using namespace Sync;

// Each test begins with the root folder's record in the store, so rootId can serve as a parent and
// counts of folder records include the root.
class FolderActionsTest : public PropagationFixture
{
protected:
    void SetUp() override
    {
        PropagationFixture::SetUp();
        // A fatal assertion in the base SetUp() only returns from that function, so without this
        // check the root folder would be cached on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(cacheRootFolder());
    }

    // Builds a new manager at each call and gives up its ownership, so no two actions share one.
    std::unique_ptr<TestRequestManager> manager() { return std::make_unique<TestRequestManager>(config); }

    // The server's view of a folder fetched into the incoming-changes store, placed at path.
    std::unique_ptr<RemoteSyncItem> serverFolder(qint64 id, const std::string &name, qint64 parent, const std::string &path)
    {
        // The store works with string guids while the tests count in numbers, hence the
        // conversions. The path is set apart from the name and need not end in it, which the tests
        // of refused paths use.
        auto remote = RemoteTestItems::remoteFolder(std::to_string(id), name, std::to_string(parent));
        remote->setPath(path);
        return fetched(std::move(remote));
    }
    // cached stays owned by the test and must outlive the returned change; it is null for a folder
    // that has no record yet.
    std::unique_ptr<ChangeSyncItem> fromServer(ChangeType type, std::unique_ptr<RemoteSyncItem> remote,
                                               const OVSyncableItem *cached)
    {
        // Copied out first, because remote is moved from on the next line and may not be
        // dereferenced after that.
        const std::string parent = remote->getParentGuid();
        auto change = remoteChange(type, Dir, std::move(remote), cached);
        change->setParentGuid(parent);
        return change;
    }

    // Looks the folder up by id, so it is found under whatever name it has now. A trashed folder
    // and an unknown id both give an empty string; otherwise the path starts at the server's root,
    // as in "/after".
    std::string serverPathOf(qint64 id)
    {
        for (const auto &entry : server.state().tree(kUser))
            if (entry.id == id)
                return entry.trashed ? std::string() : entry.path;
        return {};
    }

    // Handed to the upload and remote update actions. As a fixture member it outlives them, since
    // they are locals of the test bodies.
    SharedFolderHelper shares{{}};
};

TEST_F(FolderActionsTest, ServerFolderIsCreatedHere)
{
    LogCapture log;
    CreateLocalFolderAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*fromServer(Created, serverFolder(500, "docs", rootId, at("docs")), nullptr)), Success);

    EXPECT_TRUE(Corvane::FileSystem::dirExists(at("docs")));
    const auto record = store->getFolderItemByGuid("500");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getLocalItemPath(), at("docs"));
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_FALSE(record->getLuid().empty());
    // A change that was applied leaves the incoming store; one still in there would be taken up
    // again.
    EXPECT_TRUE(incoming.store().getItems().getItems().empty());
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_TRUE(events.history()[0].isFolder());
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalAdd);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
}

// A file holds the wanted path, so the folder is made under another name and the file keeps its
// content. The result tells of the move, yet the history counts it as a success under the path
// really used.
TEST_F(FolderActionsTest, ServerFolderWhosePlaceIsTakenGetsAConflictName)
{
    writeFile(at("docs"), "a file of the user's");
    CreateLocalFolderAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*fromServer(Created, serverFolder(500, "docs", rootId, at("docs")), nullptr)),
              DownloadedFolderWasMoved);

    EXPECT_EQ(TestFiles::read(at("docs")), "a file of the user's");
    const auto record = store->getFolderItemByGuid("500");
    ASSERT_NE(record, nullptr);
    // 12 marks the folder that landed under another name; one created at its own path gets 1.
    EXPECT_EQ(int(record->getStatus()), 12);
    EXPECT_NE(record->getLocalItemPath(), at("docs"));
    EXPECT_TRUE(Corvane::FileSystem::dirExists(record->getLocalItemPath()));
    // The record takes its name from the new place on disk, so it no longer matches the server's
    // "docs".
    EXPECT_EQ(record->getName(), Corvane::FileSystem::baseName(record->getLocalItemPath()));
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
    EXPECT_EQ(events.history()[0].getPath(), record->getLocalItemPath());
}

TEST_F(FolderActionsTest, ReDownloadReplacesTheCachedRecord)
{
    // The last argument, false, caches the record without making the folder on disk, so the
    // directory found at the end can only come from the action.
    const OVFolderItemInfo cached = cacheFolder(at("again"), "501", std::to_string(rootId), false);
    CreateLocalFolderAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*fromServer(ReDownload, serverFolder(501, "again", rootId, at("again")), &cached)), Success);
    const auto record = store->getFolderItemByGuid("501");
    ASSERT_NE(record, nullptr);
    // The same row id and a total of two records, the root and this one, show that the record was
    // replaced in place and not added a second time.
    EXPECT_EQ(record->getId(), cached.getId());
    EXPECT_EQ(store->getAllFolders().items().size(), 2u);
    EXPECT_TRUE(Corvane::FileSystem::dirExists(at("again")));
}

TEST_F(FolderActionsTest, ServerFoldersOutsideTheTreeAreNeverCreated)
{
    Corvane::FileSystem::createFolder(outside("elsewhere"));
    // By its text at("link/inside") lies below the root, so comparing path prefixes would let it
    // through; only looking at the link on disk shows that it leads outside.
    ASSERT_EQ(symlink(outside("elsewhere").c_str(), at("link").c_str()), 0);
    const std::vector<std::string> paths = {outside("beside"), at("../up"), at("link/inside")};
    int n = 0;
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        CreateLocalFolderAction create(*store, events, incoming.store(), root);
        // n++ gives the three folders the guids 510, 511 and 512, so no attempt meets an item left
        // by the one before.
        EXPECT_EQ(create.propagate(*fromServer(Created, serverFolder(510 + n++, "x", rootId, path), nullptr)), GenericError);
    }
    // A rename onto such a path leaves the folder where it is.
    const OVFolderItemInfo cached = cacheFolder(at("mine"), "520", std::to_string(rootId));
    UpdateLocalFolderAction update(*store, events, incoming.store(), root);
    EXPECT_EQ(update.propagate(*fromServer(Modified, serverFolder(520, "inside", rootId, at("link/inside")), &cached)),
              GenericError);
    EXPECT_TRUE(Corvane::FileSystem::dirExists(at("mine")));
    EXPECT_FALSE(TestFiles::exists(outside("beside")));
    EXPECT_FALSE(TestFiles::exists(outside("up")));
    EXPECT_FALSE(TestFiles::exists(outside("elsewhere/inside")));
    EXPECT_EQ(store->getFolderItemByGuid("520")->getLocalItemPath(), at("mine"));
    EXPECT_TRUE(events.history().empty());
}

// Each row renames one folder from the server's side, starting from a different cached status or
// with the folder gone from disk. The folder's own record must end at status 1 every time; what
// differs is whether the child's record is kept or set to 17, to be fetched again.
TEST_F(FolderActionsTest, ServerRenameMovesTheFolderAndTheCachedPathsBelowIt)
{
    struct Row
    {
        const char *name;
        int cachedStatus;
        bool sourceOnDisk;
        int childStatusAfter;
    };
    const Row rows[] = {
        {"plain", 1, true, 1},
        {"was-invalid", 18, true, 17}, // its children are fetched again
        {"vanished", 1, false, 1},     // created at the new place all the same
        // Left this side under a name hidden here, made anew: what it holds is fetched again,
        // a download that fails included.
        {"was-hidden", 15, false, 17},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string oldPath = at(std::string("old-") + row.name);
        const std::string newPath = at(std::string("new-") + row.name);
        // The second row, for example, has folder guid 531 and child guid 5311, so the rows'
        // records stay apart in the shared store.
        const std::string guid = std::to_string(530 + n++);
        OVFolderItemInfo cached = cacheFolder(oldPath, guid, std::to_string(rootId), row.sourceOnDisk);
        cached.setStatus(EItemInfoStatus(row.cachedStatus));
        // setStatus() changed only the test's copy; the store needs the same status, so that the
        // action sees one state whether it reads the change or the store.
        ASSERT_TRUE(store->updateFolder(&cached));
        OVSyncItemInfo child = cacheFile(oldPath + "/a.txt", guid + "1");
        // Has to come after cacheFile(), which puts a.txt on disk and with it the folder that this
        // row wants gone.
        if (!row.sourceOnDisk)
            ASSERT_TRUE(Corvane::FileSystem::removeDirRecursively(oldPath));
        // Drops what earlier rows recorded, or the check for exactly one history line would fail
        // from the second row on.
        events.clear("history");

        UpdateLocalFolderAction action(*store, events, incoming.store(), root);
        EXPECT_EQ(action.propagate(*fromServer(Modified, serverFolder(std::stoll(guid), std::string("new-") + row.name,
                                                                      rootId, newPath),
                                               &cached)),
                  Success);

        EXPECT_TRUE(Corvane::FileSystem::dirExists(newPath));
        EXPECT_FALSE(TestFiles::exists(oldPath));
        // When the source was gone only the folder itself is made. The child's record still moves
        // to the new path, though no file stands there.
        EXPECT_EQ(TestFiles::exists(newPath + "/a.txt"), row.sourceOnDisk);
        const auto record = store->getFolderItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getId(), cached.getId());
        EXPECT_EQ(record->getLocalItemPath(), newPath);
        EXPECT_EQ(int(record->getStatus()), 1);
        const auto childRecord = store->getFileItemByGuid(guid + "1");
        ASSERT_NE(childRecord, nullptr);
        EXPECT_EQ(childRecord->getLocalItemPath(), newPath + "/a.txt");
        EXPECT_EQ(int(childRecord->getStatus()), row.childStatusAfter);
        ASSERT_EQ(events.history().size(), 1u);
        EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalUpdate);
    }
}

// A server change of a folder whose folder above moved earlier in this refresh, taking the folder
// here and its record to the server's path: it is taken as standing there, instead of being
// renamed aside under a clash name beside its own place.
TEST_F(FolderActionsTest, ServerFolderWhoseRecordAMoveAboveTookThereStaysThere)
{
    OVFolderItemInfo above = cacheFolder(at("p"), "560", std::to_string(rootId));
    // This copy goes on saying p/q after the store's record has moved to P/q, so the change
    // reaches the action with an outdated path.
    const OVFolderItemInfo cached = cacheFolder(at("p/q"), "561", "560");
    cacheFile(at("p/q/a.txt"), "562");
    // The move of p, made earlier in this refresh, with the records below it.
    ASSERT_EQ(::rename(at("p").c_str(), at("P").c_str()), 0);
    above.setLocalItemPath(at("P"));
    above.setName("P");
    ASSERT_TRUE(store->updateFolder(&above));
    // updateFolder() above wrote p's own record only. This shifts the ones below it, p/q to P/q
    // and p/q/a.txt to P/q/a.txt.
    ASSERT_TRUE(FsStoreHelper(*store).updateChildrenWithParentPath(at("p"), at("P")));

    UpdateLocalFolderAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*fromServer(Modified, serverFolder(561, "q", 560, at("P/q")), &cached)), Success);

    EXPECT_EQ(TestFiles::read(at("P/q/a.txt")), "abc");
    // Lists hidden entries too, so a folder set aside under any clash name would show up as a
    // second entry beside q.
    EXPECT_EQ(QDir(QString::fromStdString(at("P"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"q"});
    const auto record = store->getFolderItemByGuid("561");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getId(), cached.getId());
    EXPECT_EQ(record->getLocalItemPath(), at("P/q"));
    const auto child = store->getFileItemByGuid("562");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getLocalItemPath(), at("P/q/a.txt"));
}

// Still to come (17), or deleted here while the server changed it (1): made anew either way, the
// server's change winning over the deletion, instead of a refresh ending in an error.
TEST_F(FolderActionsTest, ServerChangeOfAFolderMissingHere)
{
    for (int cachedStatus : {17, 1}) {
        SCOPED_TRACE(cachedStatus);
        // Gives guids 557 and 541, so the two rounds share neither record nor path.
        const std::string guid = std::to_string(540 + cachedStatus);
        const std::string path = at("missing" + guid);
        OVFolderItemInfo cached = cacheFolder(path, guid, std::to_string(rootId), false);
        cached.setStatus(EItemInfoStatus(cachedStatus));
        ASSERT_TRUE(store->updateFolder(&cached));
        UpdateLocalFolderAction action(*store, events, incoming.store(), root);
        // Not a move: same name, path and parent.
        EXPECT_EQ(action.propagate(*fromServer(Modified, serverFolder(std::stoll(guid), "missing" + guid, rootId, path),
                                               &cached)),
                  Success);
        EXPECT_TRUE(Corvane::FileSystem::dirExists(path));
    }
}

// Reaching a folder limit still leaves a record, with status 8 and no guid, and a history line. A
// general refusal leaves neither. The switched-off row is created on the server like the plain
// one, but its record gets status 13.
TEST_F(FolderActionsTest, LocalFolderIsCreatedOnTheServer)
{
    struct Row
    {
        const char *name;
        const char *failCode;
        bool disable;
        OVRequestStatus result;
        int cachedStatus; // -1: no record
        int historyResult; // 0: no history line
    };
    const Row rows[] = {
        {"plain", nullptr, false, Success, 1, 1},
        {"switched-off", nullptr, true, Success, 13, 1},
        {"too-many", "FOL-1035", false, FolderMaxCountReached, 8, 21},
        {"too-deep", "FOL-1015", false, FolderMaxNestingDepthReached, 8, 22},
        {"refused", "FOL-1000", false, FolderSaveError, -1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Corvane::FileSystem::createFolder(at(row.name));
        if (row.failCode)
            server.faults().failNext({{"/sapi/media/folder", "save"}, 1, 0, row.failCode, "no"});
        events.clear("history");

        UploadFolderAction action(*store, events, shares, manager(), row.disable);
        EXPECT_EQ(action.propagate(*localChange(Created, Dir, at(row.name), nullptr)), row.result);

        // findItem() gives 0 when nothing stands at that path, and the later checks use this as
        // the sign that the folder never reached the server.
        const qint64 id = server.state().findItem(kUser, std::string("/") + row.name);
        EXPECT_EQ(id != 0, row.result == Success);
        // Looked up by path, because the record of a refused folder has an empty guid and could
        // not be found by it.
        const auto record = store->getFolderByPath(at(row.name));
        ASSERT_EQ(record != nullptr, row.cachedStatus != -1);
        if (record) {
            EXPECT_EQ(int(record->getStatus()), row.cachedStatus);
            EXPECT_EQ(record->getGuid(), id ? std::to_string(id) : std::string());
            EXPECT_EQ(record->getParentFolderGuid(), std::to_string(rootId));
            if (id)
                EXPECT_GT(record->getServerLastUpdate(), 1000000000);
        }
        ASSERT_EQ(events.history().size(), row.historyResult ? 1u : 0u);
        if (row.historyResult) {
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteAdd);
            EXPECT_EQ(int(events.history()[0].getResult()), row.historyResult);
        }
    }
}

TEST_F(FolderActionsTest, FolderWithoutAKnownParentIsNotSent)
{
    // The parent "unknown" exists on disk but has no record, so there is no parent guid to send.
    Corvane::FileSystem::createFolder(at("unknown/child"));
    UploadFolderAction upload(*store, events, shares, manager(), false);
    EXPECT_EQ(upload.propagate(*localChange(Created, Dir, at("unknown/child"), nullptr)), InvalidParam);
    // The root folder itself has no parent; it may be created, never moved.
    OVFolderItemInfo magic(*store->getFolderByPath(root));
    // Only this copy loses its parent; the record in the store stays as it was.
    magic.setParentFolderGuid("");
    UpdateRemoteFolderAction update(*store, events, shares, manager(), false);
    EXPECT_EQ(update.propagate(*localChange(Modified, Dir, root, &magic)), InvalidParam);
    // Must stay ahead of the third action, which does send a save. It shows that both InvalidParam
    // results were reached without asking the server.
    EXPECT_TRUE(requestsTo("/sapi/media/folder", "save").empty());
    UploadFolderAction create(*store, events, shares, manager(), false);
    // The account has its root folder already.
    EXPECT_EQ(create.propagate(*localChange(Created, Dir, root, &magic)), FolderDuplicateMagicError);
    // The single request belongs to this last action, so the duplicate error is the server's
    // answer and not a check made beforehand.
    EXPECT_EQ(requestsTo("/sapi/media/folder", "save").size(), 1u);
}

TEST_F(FolderActionsTest, LocalRenameReachesTheServerAndTheCachedPaths)
{
    const qint64 id = server.state().createFolder(kUser, rootId, "before").id;
    OVFolderItemInfo cached = cacheFolder(at("before"), std::to_string(id), std::to_string(rootId));
    // A value the rename has nothing to do with; finding 77 again at the end shows that rewriting
    // the record does not drop such fields.
    cached.setLinkId(77);
    ASSERT_TRUE(store->updateFolder(&cached));
    cacheFile(at("before/a.txt"), "5501");
    // The user's rename has already happened on disk. The action has to pass it on to the server
    // and bring the records after it, including the child's path.
    ASSERT_EQ(rename(at("before").c_str(), at("after").c_str()), 0);

    UpdateRemoteFolderAction action(*store, events, shares, manager(), false);
    EXPECT_EQ(action.propagate(*localChange(Modified, Dir, at("after"), &cached)), Success);

    EXPECT_EQ(serverPathOf(id), "/after");
    const auto record = store->getFolderItemByGuid(std::to_string(id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getLocalItemPath(), at("after"));
    EXPECT_EQ(record->getName(), "after");
    EXPECT_EQ(record->getLinkId(), 77);
    EXPECT_EQ(store->getFileItemByGuid("5501")->getLocalItemPath(), at("after/a.txt"));
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalUpdate);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
}

TEST_F(FolderActionsTest, LocalRenameRefusedByTheFolderLimitKeepsTheCache)
{
    const qint64 id = server.state().createFolder(kUser, rootId, "before").id;
    const OVFolderItemInfo cached = cacheFolder(at("before"), std::to_string(id), std::to_string(rootId));
    ASSERT_EQ(rename(at("before").c_str(), at("after").c_str()), 0);
    // Set after createFolder(), so that the refusal meets the action's own save request.
    server.faults().failNext({{"/sapi/media/folder", "save"}, 1, 0, "FOL-1035", "too many"});

    UpdateRemoteFolderAction action(*store, events, shares, manager(), false);
    EXPECT_EQ(action.propagate(*localChange(Modified, Dir, at("after"), &cached)), FolderMaxCountReached);
    EXPECT_EQ(serverPathOf(id), "/before");
    // The disk says "after" while the record keeps "before", so the rename can still be seen as a
    // difference between the two.
    EXPECT_EQ(store->getFolderItemByGuid(std::to_string(id))->getLocalItemPath(), at("before"));
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::FolderMaxCountReached);
}

TEST_F(FolderActionsTest, ServerRenameThatCannotBeDoneNowChangesNothing)
{
    // The new parent is not there yet: the rename fails while the folder is still in place.
    const OVFolderItemInfo cached = cacheFolder(at("here"), "560", std::to_string(rootId));
    cacheFile(at("here/a.txt"), "5601");
    LogCapture log;
    UpdateLocalFolderAction action(*store, events, incoming.store(), root);
    // Success here does not mean the folder was moved: the refresh may go on, and the delay shows
    // only in the log and in the change left in the incoming store.
    EXPECT_EQ(action.propagate(*fromServer(Modified, serverFolder(560, "here", 561, at("not-yet/here")), &cached)), Success);
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot move folder, try next time"));
    EXPECT_TRUE(TestFiles::exists(at("here/a.txt")));
    EXPECT_EQ(store->getFolderItemByGuid("560")->getLocalItemPath(), at("here"));
    EXPECT_EQ(store->getFileItemByGuid("5601")->getLocalItemPath(), at("here/a.txt"));
    // The change comes back at the next refresh.
    EXPECT_EQ(incoming.store().getItems().getItems().size(), 1u);
    EXPECT_TRUE(events.history().empty());
}

// A link made in the folder's place since the scan (the reconcile reports a link it sees there as
// left out): the server's move is not made through it and nothing is written where it leads, the
// refresh goes on without an error, and the change waits for the next refresh, which tells it.
TEST_F(FolderActionsTest, ServerRenameOfAFolderWhosePlaceALinkTookWaitsForTheNextRefresh)
{
    const OVFolderItemInfo cached = cacheFolder(at("mine"), "570", std::to_string(rootId));
    // Clears the path so that symlink() can take it; the record still describes a real folder
    // there.
    ASSERT_TRUE(Corvane::FileSystem::removeDirRecursively(at("mine")));
    Corvane::FileSystem::createFolder(outside("elsewhere"));
    ASSERT_EQ(symlink(outside("elsewhere").c_str(), at("mine").c_str()), 0);
    LogCapture log;
    UpdateLocalFolderAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*fromServer(Modified, serverFolder(570, "renamed", rootId, at("renamed")), &cached)),
              Success);

    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(log.messages(el::Level::Error).empty()) << log.messages(el::Level::Error).front();
    EXPECT_TRUE(log.contains(el::Level::Warning, "a link stands in the folder's place"));
    // Reads the entry itself and not what it points to, which shows that the link was neither
    // moved nor replaced by a folder.
    EXPECT_EQ(LocalTreeGuard::readEntry(at("mine")).kind, LocalTreeGuard::Entry::Link);
    EXPECT_FALSE(TestFiles::exists(at("renamed")));
    EXPECT_TRUE(Corvane::FileSystem::dirExists(outside("elsewhere")));
    EXPECT_EQ(store->getFolderItemByGuid("570")->getLocalItemPath(), at("mine"));
    EXPECT_EQ(incoming.store().getItems().getItems().size(), 1u);
    EXPECT_TRUE(events.history().empty());
}
