/*
 * Runs the four delete actions one at a time against a cache, a folder tree on disk and a test
 * server, and checks that a deletion seen on one side reaches the other only when it may. A test
 * first puts matching state in those places, then upsets one of them, builds a change by hand and
 * passes it to propagate. The remote actions get a request manager of their own; the local ones
 * get the incoming store and the root folder instead. The returned status is checked first, then
 * what is left in the cache, on disk or on the server, and in the recorded events. Tables run
 * their rows in one fixture, so rows need distinct names and guids, and events are cleared where
 * exact counts matter.
 */
#include "sync/propagation/DeleteLocalFileAction.h"
#include "sync/propagation/DeleteLocalFolderAction.h"
#include "sync/propagation/DeleteRemoteFileAction.h"
#include "sync/propagation/DeleteRemoteFolderAction.h"

#include "sync/propagation/PropagationFixture.h"

#include "common/orvium/store/StoreTestSupport.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <optional>

using namespace Corvane;
using namespace Sync;

class DeleteActionsTest : public PropagationFixture
{
protected:
    // Gives the cached file at the path the status a failed or refused upload leaves, and takes
    // its guid away when the server never named it.
    void markFile(const std::string &path, int status, bool withGuid)
    {
        std::unique_ptr<OVSyncItemInfo> record = store->getFileByPath(path);
        // A fatal assertion in a helper returns from the helper only: the test is marked as
        // failed, but the caller goes on with its next line.
        ASSERT_NE(record, nullptr);
        if (!withGuid)
            record->setGuid(std::string());
        // The status comes as a plain int so that callers can pass a number or an enumerator; the
        // cast does not check that the number names a status.
        record->setStatus(EItemInfoStatus(status));
        ASSERT_TRUE(store->updateFile(record.get()));
    }

    // An action takes ownership of its manager, so each action gets a new one, built from the
    // fixture's config.
    std::unique_ptr<TestRequestManager> manager() { return std::make_unique<TestRequestManager>(config); }

    // The ids the trash requests named, in order.
    std::vector<std::string> trashedIds(const std::string &path)
    {
        std::vector<std::string> ids;
        // Refused requests are listed too, which lets a test see where a run stopped. A request
        // without an id would give an empty string here rather than be skipped.
        for (const auto &entry : requestsTo(path, "softdelete"))
            ids.push_back(QUrlQuery(QString::fromStdString(entry.query)).queryItemValue("id").toStdString());
        return ids;
    }
};

TEST_F(DeleteActionsTest, RemoteFileDeleteByServerAnswer)
{
    // One answer of the server and what must follow from it: the status propagate returns, and
    // whether the deletion counts as finished here.
    struct Row
    {
        const char *failCode; // null: the server trashes the file
        OVRequestStatus result;
        bool done;
    };
    const Row rows[] = {
        {nullptr, Success, true},
        {"MED-1022", Success, true}, // in the trash already
        {"MED-1005", Success, true}, // unknown to the server
        {"MED-1034", Success, true},
        {"MED-1007", QuotaExceeded, false},
        {"COM-1011", MissingRequiredParameter, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.failCode ? row.failCode : "none");
        const std::string name = "f" + std::to_string(n++) + ".txt";
        // The server makes the file first because its id becomes the guid of the cache record, and
        // that guid is what the trash request has to name.
        const qint64 id = server.state().createFile(kUser, rootId, name, "abc").id;
        const OVSyncItemInfo cached = cacheFile(at(name), std::to_string(id));
        // The first half proves that the setup really put a file on disk; the second takes it
        // away, so that the disk agrees with the local deletion reported below.
        ASSERT_TRUE(TestFiles::exists(at(name)) && Corvane::FileSystem::unlinkFile(at(name)) == 0);
        if (row.failCode)
            server.faults().failNext({{"/sapi/media", "softdelete"}, 1, 0, row.failCode, "refused"});
        // Drops what the setup and earlier rows recorded. Without this the second row would find
        // two history entries, its own and the first row's, and fail the check for exactly one.
        events.clear("item");
        events.clear("history");

        const auto change = localChange(Deleted, File, at(name), &cached);
        DeleteRemoteFileAction action(*store, events, manager());
        EXPECT_EQ(action.propagate(*change), row.result);

        // The record goes exactly when the deletion is finished; after a refusal such as MED-1007
        // it must still be there.
        EXPECT_EQ(fileCached(cached.getGuid()), !row.done);
        // The injected refusal keeps the test server from trashing the file, even where the client
        // takes the code for success. For MED-1022 the record is gone while the file is still live
        // on this server; only the row without a code ends with it trashed.
        EXPECT_EQ(liveOnServer(id), row.failCode != nullptr);
        if (row.done) {
            // The line starts with the id of the cache record, not with the guid, so it is built
            // from the copy taken before the record was removed.
            EXPECT_EQ(events.lines("item"), std::vector<std::string>{std::to_string(cached.getId()) + " 56 " + name});
            ASSERT_EQ(events.history().size(), 1u);
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteDelete);
            EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
            EXPECT_EQ(events.history()[0].getPath(), at(name));
        } else {
            // An unfinished deletion must not be announced or entered in the history as if it had
            // happened.
            EXPECT_TRUE(events.lines("item").empty());
            EXPECT_TRUE(events.history().empty());
        }
    }
}

// The record is marked before the server is asked, so that one outliving the deletion (its
// removal failed) is never taken for a file that comes to its path later.
TEST_F(DeleteActionsTest, RemoteFileDeleteMarksTheRecordFirst)
{
    // Each row breaks the sequence of mark, request and removal at one point, or nowhere, and
    // gives the state that must be left on the server and in the cache.
    struct Row
    {
        const char *name;
        const char *failingWrite; // the cache statement a trigger refuses, or null
        const char *failCode;     // the server's refusal, or null
        int httpStatus;           // an answer that leaves the outcome unknown, or 0
        OVRequestStatus result;
        bool trashed;
        // An empty optional means that no record may be left, which is a different expectation
        // from any status.
        std::optional<EItemInfoStatus> status; // the record's status after, none when removed
    };
    // Taken in order: a failed removal leaves the mark behind, a failed mark stops the action
    // before the server is touched, a clear refusal ends with the record back in sync, and an
    // unknown outcome keeps the mark.
    const Row rows[] = {
        {"in sync", nullptr, nullptr, 0, Success, true, std::nullopt},
        {"record not removed", "DELETE", nullptr, 0, Success, true, ItemDeletionSent},
        {"mark not written", "UPDATE", nullptr, 0, GenericError, false, ItemInSync},
        {"server refuses", nullptr, "MED-1007", 0, QuotaExceeded, false, ItemInSync},
        // The server may have deleted it all the same.
        {"server unavailable", nullptr, nullptr, 503, ServiceUnavailable, false, ItemDeletionSent},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "m" + std::to_string(n++) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, name, "abc").id;
        const OVSyncItemInfo cached = cacheFile(at(name), std::to_string(id));
        // Gives the record a known starting status, so that ItemInSync at the end means either
        // never marked or put back.
        markFile(at(name), ItemInSync, true);
        ASSERT_TRUE(TestFiles::exists(at(name)) && Corvane::FileSystem::unlinkFile(at(name)) == 0);
        StoreTest::Inspector database(StoreTest::databasePath("media_items.db"));
        if (row.failingWrite) {
            // The trigger makes SQLite abort the named kind of statement. It is created after
            // markFile, which itself updates the record and would be refused in the UPDATE row.
            // With DELETE the mark can still be written and only the removal fails.
            ASSERT_TRUE(database.execute(std::string("CREATE TRIGGER refuse BEFORE ") + row.failingWrite
                                         + " ON media_items BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        }
        if (row.failCode)
            server.faults().failNext({{"/sapi/media", "softdelete"}, 1, 0, row.failCode, "refused"});
        if (row.httpStatus)
            server.faults().failNext({{"/sapi/media", "softdelete"}, 1, row.httpStatus});

        DeleteRemoteFileAction action(*store, events, manager());
        EXPECT_EQ(action.propagate(*localChange(Deleted, File, at(name), &cached)), row.result);
        // A trigger stays in the database until it is dropped. The one on UPDATE would make
        // markFile fail in the next row, and a second one could not be created under the same
        // name. IF EXISTS covers the rows that made none.
        ASSERT_TRUE(database.execute("DROP TRIGGER IF EXISTS refuse"));

        EXPECT_EQ(liveOnServer(id), !row.trashed);
        const std::unique_ptr<OVSyncItemInfo> record = store->getFileItemByGuid(cached.getGuid());
        // Fatal, because the next check reads the optional: once this holds, a record that was
        // found has an expected status to compare with.
        ASSERT_EQ(record != nullptr, row.status.has_value());
        if (record)
            EXPECT_EQ(record->getStatus(), *row.status);
    }
}

TEST_F(DeleteActionsTest, RemoteDeleteWithoutGuidOnlyForgetsTheRecord)
{
    // The empty guid stands for an item the server has not named, so there is no id a trash
    // request could carry.
    OVSyncItemInfo file = cacheFile(at("local-only.txt"), "");
    OVFolderItemInfo folder = cacheFolder(at("local-only"), "");
    DeleteRemoteFileAction fileAction(*store, events, manager());
    DeleteRemoteFolderAction folderAction(*store, events, manager());
    // The change names a path other than the record's, gone.txt against local-only.txt. The record
    // must therefore be found through the cached item, not through the path of the change.
    EXPECT_EQ(fileAction.propagate(*localChange(Deleted, File, at("gone.txt"), &file)), Success);
    EXPECT_EQ(folderAction.propagate(*localChange(Deleted, Dir, at("gone"), &folder)), Success);
    EXPECT_EQ(store->getFileByPath(at("local-only.txt")), nullptr);
    EXPECT_EQ(store->getFolderByPath(at("local-only")), nullptr);
    EXPECT_TRUE(trashedIds("/sapi/media").empty());
    EXPECT_TRUE(trashedIds("/sapi/media/folder").empty());
    EXPECT_TRUE(events.history().empty());
}

// The action is handed A alone and has to find B and C through the parent guids in the cache.
TEST_F(DeleteActionsTest, RemoteFolderTreeIsTrashedFromTheLeaves)
{
    const qint64 a = server.state().createFolder(kUser, rootId, "A").id;
    const qint64 b = server.state().createFolder(kUser, a, "B").id;
    const qint64 c = server.state().createFolder(kUser, b, "C").id;
    // The last argument keeps the folder off the disk, as fits a folder that was deleted here.
    const OVFolderItemInfo cachedA = cacheFolder(at("A"), std::to_string(a), std::to_string(rootId), false);
    cacheFolder(at("A/B"), std::to_string(b), std::to_string(a), false);
    cacheFolder(at("A/B/C"), std::to_string(c), std::to_string(b), false);

    DeleteRemoteFolderAction action(*store, events, manager());
    EXPECT_EQ(action.propagate(*localChange(Deleted, Dir, at("A"), &cachedA)), Success);

    // Deepest first: C, then B, then A. The order matters, because a run that stops halfway then
    // leaves the upper folders in place above whatever was not trashed.
    EXPECT_EQ(trashedIds("/sapi/media/folder"),
              (std::vector<std::string>{std::to_string(c), std::to_string(b), std::to_string(a)}));
    EXPECT_FALSE(liveOnServer(a));
    EXPECT_FALSE(folderCached(cachedA.getGuid()));
    // The records below are the driver's to drop.
    EXPECT_TRUE(folderCached(std::to_string(b)));
    // Three requests were sent, but the user deleted one folder, so the history has one entry and
    // it names A.
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_TRUE(events.history()[0].isFolder());
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteDelete);
    EXPECT_EQ(events.history()[0].getPath(), at("A"));
}

TEST_F(DeleteActionsTest, RemoteFolderDeleteStopsAtTheFirstRefusal)
{
    const qint64 a = server.state().createFolder(kUser, rootId, "A").id;
    const qint64 b = server.state().createFolder(kUser, a, "B").id;
    const OVFolderItemInfo cachedA = cacheFolder(at("A"), std::to_string(a), std::to_string(rootId), false);
    cacheFolder(at("A/B"), std::to_string(b), std::to_string(a), false);
    // The refusal meets the first request sent, and as the leaves go first that is the one for B.
    server.faults().failNext({{"/sapi/media/folder", "softdelete"}, 1, 0, "MED-1007", "quota"});

    DeleteRemoteFolderAction action(*store, events, manager());
    EXPECT_EQ(action.propagate(*localChange(Deleted, Dir, at("A"), &cachedA)), QuotaExceeded);
    // B was asked for and refused, and A's id is absent: the action gave up before it reached the
    // folder it was called for.
    EXPECT_EQ(trashedIds("/sapi/media/folder"), std::vector<std::string>{std::to_string(b)});
    EXPECT_TRUE(liveOnServer(a));
    EXPECT_TRUE(folderCached(cachedA.getGuid()));
    EXPECT_TRUE(events.history().empty());
}

TEST_F(DeleteActionsTest, RemoteFolderAnswersThatCountAsDeleted)
{
    // An error the client does not know (a server fault) leaves the folder on the server: taken
    // for a deletion, the record would go and the folder would never come back to this device.
    const struct
    {
        const char *code;
        OVRequestStatus status;
    } rows[] = {{"FOL-1004", Success}, {"MED-1022", Success}, {"MED-1005", Success}, {"SVR-1000", InvalidResponse}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        // The code is part of the folder name, which keeps the rows apart on the server and in the
        // cache.
        const qint64 id = server.state().createFolder(kUser, rootId, std::string("F") + row.code).id;
        const OVFolderItemInfo cached = cacheFolder(at(std::string("F") + row.code), std::to_string(id), {}, false);
        server.faults().failNext({{"/sapi/media/folder", "softdelete"}, 1, 0, row.code, "x"});
        DeleteRemoteFolderAction action(*store, events, manager());
        EXPECT_EQ(action.propagate(*localChange(Deleted, Dir, cached.getLocalItemPath(), &cached)), row.status);
        // The record has to follow the returned status: gone for the three codes that count as
        // deleted, kept for SVR-1000.
        EXPECT_EQ(folderCached(cached.getGuid()), row.status != Success);
    }
}

TEST_F(DeleteActionsTest, CachedFoldersThatContainEachOtherAreAskedForOnce)
{
    // Parent links the server should never have sent: X in Y and Y in X.
    const qint64 x = server.state().createFolder(kUser, rootId, "X").id;
    // On the server X and Y are plain siblings; the loop exists only in the parent guids cached
    // below.
    const qint64 y = server.state().createFolder(kUser, rootId, "Y").id;
    const OVFolderItemInfo cachedX = cacheFolder(at("X"), std::to_string(x), std::to_string(y), false);
    cacheFolder(at("Y"), std::to_string(y), std::to_string(x), false);

    DeleteRemoteFolderAction action(*store, events, manager());
    EXPECT_EQ(action.propagate(*localChange(Deleted, Dir, at("X"), &cachedX)), Success);
    // From X the walk finds Y, and below Y it finds X again, which must not be entered twice. Y is
    // then sent as the lower one and X last. Without that stop the walk would go round without
    // end.
    EXPECT_EQ(trashedIds("/sapi/media/folder"), (std::vector<std::string>{std::to_string(y), std::to_string(x)}));
}

TEST_F(DeleteActionsTest, LocalFileDeleteOnlyWhileTheFileIsWhatTheLastSyncLeft)
{
    // What happened to the file, or to its record, between the last sync and the server's
    // deletion.
    enum class Disk { Unchanged, Edited, Touched, Gone, Link, UploadPending };
    struct Row
    {
        const char *name;
        Disk disk;
        bool removed;
    };
    const Row rows[] = {
        {"unchanged.txt", Disk::Unchanged, true},
        {"edited.txt", Disk::Edited, false},   // other size
        {"touched.txt", Disk::Touched, false}, // same size, saved again
        {"gone.txt", Disk::Gone, false},
        {"link.txt", Disk::Link, false},
        {"pending.txt", Disk::UploadPending, false}, // as the last sync left it, but never sent whole
    };
    const std::string target = outside("target.txt");
    writeFile(target, "abc");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = at(row.name);
        // The guid is made from the enum value, 90 for Unchanged up to 95 for UploadPending, so no
        // two rows share one.
        OVSyncItemInfo cached = cacheFile(path, std::string("9") + std::to_string(int(row.disk)));
        switch (row.disk) {
        case Disk::Unchanged: break;
        case Disk::Edited: writeFile(path, "abc and more", 1700000000); break;
        // Three bytes replace three bytes, so a comparison of sizes alone would take this file for
        // the old one and delete it.
        case Disk::Touched: writeFile(path, "xyz", 1700000100); break;
        case Disk::Gone: Corvane::FileSystem::unlinkFile(path); break;
        case Disk::Link:
            Corvane::FileSystem::unlinkFile(path);
            // The target holds the same text as the cached file, so whoever looks through the link
            // sees matching content. The link itself must still be recognised and left alone.
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
            break;
        case Disk::UploadPending:
            // Changes both the copy handed to the action and the stored record, so the two agree
            // that the upload was not finished.
            cached.setStatus(ItemUploading);
            ASSERT_TRUE(store->updateFile(&cached));
            break;
        }
        auto remote = fetched(deletedOnServer(cached, File));
        ASSERT_NE(remote, nullptr);
        events.clear("item");
        events.clear("history");

        LogCapture log;
        DeleteLocalFileAction action(*store, events, incoming.store(), root);
        // Keeping the file is not a failure of the refresh: Success is expected in all rows, and a
        // kept file shows in the log instead.
        EXPECT_EQ(action.propagate(*remoteChange(Deleted, File, std::move(remote), &cached)), Success);

        // The Gone row needs its own condition: the action removed nothing there, yet no file
        // exists.
        EXPECT_EQ(TestFiles::exists(path), !row.removed && row.disk != Disk::Gone);
        // The record goes either way: a file kept comes back as new and is sent up again.
        EXPECT_FALSE(fileCached(cached.getGuid()));
        // The incoming entry is used up only when the file was removed; otherwise it is still
        // there afterwards.
        EXPECT_EQ(RemoteTestItems::contentOf(incoming.store().getItems()).empty(), row.removed);
        if (row.removed) {
            EXPECT_EQ(events.lines("item"), std::vector<std::string>{std::to_string(cached.getId()) + " 53 " + row.name});
            ASSERT_EQ(events.history().size(), 1u);
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalDelete);
        } else {
            EXPECT_TRUE(events.lines("item").empty());
            EXPECT_TRUE(events.history().empty());
            EXPECT_TRUE(log.contains(el::Level::Error, ": error removing local item "));
            // Empties the store by hand, since an entry left by this row would fail a later row
            // that expects none.
            ASSERT_TRUE(incoming.store().removeAll());
        }
    }
    // Deleting or writing through the link would have shown here, in the file outside the tree.
    EXPECT_EQ(TestFiles::read(target), "abc");
}

TEST_F(DeleteActionsTest, LocalFileLeftOutHereOnlyLosesItsRecord)
{
    // The server's file never came here, its name too long to be made: its deletion removes
    // nothing, fails at nothing, and is done with.
    const std::string path = at(std::string(300, 'n') + ".txt");
    // The record is filled in by hand because no such file can be put on disk: the name has 304
    // characters, and common file systems stop at 255 bytes.
    OVSyncItemInfo cached;
    cached.setGuid("95");
    cached.setName(Corvane::FileSystem::baseName(path));
    cached.setLocalItemPath(path);
    cached.setSize(3);
    cached.setModificationDateSecs(1700000000);
    cached.setStatus(ItemInvalidName);
    ASSERT_TRUE(store->addFile(&cached));
    auto remote = fetched(deletedOnServer(cached, File));
    ASSERT_NE(remote, nullptr);

    LogCapture log;
    DeleteLocalFileAction action(*store, events, incoming.store(), root);
    EXPECT_EQ(action.propagate(*remoteChange(Deleted, File, std::move(remote), &cached)), Success);

    EXPECT_FALSE(fileCached(cached.getGuid()));
    // Differs from the Gone row of the test above, where the file is missing as well: there the
    // incoming entry stays and an error is logged, here the entry goes and the log has no such
    // error.
    EXPECT_TRUE(RemoteTestItems::contentOf(incoming.store().getItems()).empty());
    EXPECT_TRUE(events.lines("item").empty());
    EXPECT_TRUE(events.history().empty());
    EXPECT_FALSE(log.contains(el::Level::Error, ": error removing local item "));
}

TEST_F(DeleteActionsTest, LocalDeletesNeverReachOutsideTheTree)
{
    // Records the server could have steered: a path beside the root folder, one climbing out
    // with "..", one through a link to a folder outside, and the root folder itself.
    const std::string beside = outside("beside.txt");
    writeFile(beside, "abc");
    Corvane::FileSystem::createFolder(outside("elsewhere"));
    writeFile(outside("elsewhere/inner.txt"), "abc");
    // The link lies inside the root folder, so a path through it looks as if it belonged to the
    // tree when only its text is compared.
    ASSERT_EQ(symlink(outside("elsewhere").c_str(), at("link").c_str()), 0);

    const std::vector<std::string> filePaths = {beside, at("../beside.txt"), at("link/inner.txt")};
    int n = 0;
    for (const std::string &path : filePaths) {
        SCOPED_TRACE(path);
        OVSyncItemInfo record;
        record.setGuid("7" + std::to_string(n++));
        record.setLocalItemPath(path);
        // Matches the three bytes of "abc", so a difference in size cannot be what spares the
        // file.
        record.setSize(3);
        record.setModificationDateSecs(1700000000);
        ASSERT_TRUE(store->addFile(&record));
        DeleteLocalFileAction action(*store, events, incoming.store(), root);
        EXPECT_EQ(action.propagate(*remoteDeletion(record, File)), Success);
    }
    // The counter runs on from the files, which took 70 to 72, so the folders get 83 to 86.
    // Removing either of the last two paths would take the whole synced tree along.
    const std::vector<std::string> folderPaths = {outside("elsewhere"), at("link"), root, at("..")};
    for (const std::string &path : folderPaths) {
        SCOPED_TRACE(path);
        OVFolderItemInfo record;
        record.setGuid("8" + std::to_string(n++));
        record.setLocalItemPath(path);
        ASSERT_TRUE(store->addFolder(&record));
        DeleteLocalFolderAction action(*store, events, incoming.store(), root);
        EXPECT_EQ(action.propagate(*remoteDeletion(record, Dir)), Success);
    }
    EXPECT_EQ(TestFiles::read(beside), "abc");
    EXPECT_EQ(TestFiles::read(outside("elsewhere/inner.txt")), "abc");
    // The link itself has to survive too, not only the folder it points to.
    EXPECT_TRUE(TestFiles::exists(at("link")));
    EXPECT_TRUE(Corvane::FileSystem::dirExists(root));
    EXPECT_TRUE(events.history().empty());
}

TEST_F(DeleteActionsTest, LocalFolderDeleteKeepsAFolderWithAnythingNewOrChanged)
{
    // What makes the folder differ from a fully synchronised one: something on disk in some cases,
    // only the state of a record in others.
    enum class Extra { Nothing, NewFile, EditedFile, LinkOut, HiddenUserFile, UploadPending, UploadRefused, NeverSent };
    struct Row
    {
        const char *name;
        Extra extra;
        bool removed;
    };
    const Row rows[] = {
        {"clean", Extra::Nothing, true},
        {"new", Extra::NewFile, false},
        {"edited", Extra::EditedFile, false},
        {"link", Extra::LinkOut, false},
        {"hidden", Extra::HiddenUserFile, false},
        // Unchanged since the last sync, but the server never had the content.
        {"pending", Extra::UploadPending, false},
        {"refused", Extra::UploadRefused, false},
        {"unsent", Extra::NeverSent, false},
    };
    writeFile(outside("keep/precious.txt"), "precious");
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = at(row.name);
        // Each row uses four guids from the running counter: 50 to 53 for the first, 54 to 57 for
        // the second.
        const OVFolderItemInfo cached = cacheFolder(folder, "5" + std::to_string(n++));
        cacheFolder(folder + "/sub", "5" + std::to_string(n++), cached.getGuid());
        cacheFile(folder + "/a.txt", "5" + std::to_string(n++));
        cacheFile(folder + "/sub/b.txt", "5" + std::to_string(n++));
        // Never synchronised, and going with their folder all the same.
        writeFile(folder + "/.syncmetadata", "[General]");
        writeFile(folder + "/sub/.DS_Store", "x");
        switch (row.extra) {
        case Extra::Nothing: break;
        // Placed one level down, so looking at the top folder alone would miss it.
        case Extra::NewFile: writeFile(folder + "/sub/new.txt", "mine"); break;
        case Extra::EditedFile: writeFile(folder + "/sub/b.txt", "abcd"); break;
        case Extra::LinkOut: ASSERT_EQ(symlink(outside("keep").c_str(), (folder + "/sub/out").c_str()), 0); break;
        // Hidden like the two files written above, but the user's own, so a leading dot alone must
        // not be enough to let a file go.
        case Extra::HiddenUserFile: writeFile(folder + "/.notes", "mine"); break;
        // In this case and the next two the file on disk is left as it was. Only its record tells
        // that the content is not on the server, so comparing the disk with the cache would not be
        // enough.
        case Extra::UploadPending: markFile(folder + "/sub/b.txt", 4, true); break;
        case Extra::UploadRefused: markFile(folder + "/sub/b.txt", 9, false); break;
        case Extra::NeverSent: markFile(folder + "/sub/b.txt", 15, false); break;
        }
        events.clear("history");

        DeleteLocalFolderAction action(*store, events, incoming.store(), root);
        EXPECT_EQ(action.propagate(*remoteDeletion(cached, Dir)), Success);

        EXPECT_EQ(TestFiles::exists(folder), !row.removed);
        // A kept folder must not be partly emptied, so the whole tree has to be judged before the
        // first file is removed.
        if (!row.removed)
            EXPECT_TRUE(TestFiles::exists(folder + "/sub/b.txt"));
        // A folder kept keeps its record, for the driver to put it back on the server.
        EXPECT_EQ(folderCached(cached.getGuid()), !row.removed);
        ASSERT_EQ(events.history().size(), row.removed ? 1u : 0u);
        if (row.removed) {
            EXPECT_TRUE(events.history()[0].isFolder());
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalDelete);
            EXPECT_EQ(events.history()[0].getPath(), folder);
        }
    }
    // Following the link in the LinkOut row would have deleted this file, which lies outside the
    // root folder.
    EXPECT_EQ(TestFiles::read(outside("keep/precious.txt")), "precious");
}
