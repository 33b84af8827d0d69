#include "sync/propagation/DownloadFileAction.h"
#include "sync/propagation/DownloadBatch.h"

#include "sync/propagation/PropagationFixture.h"

#include "common/orvium/AnswerTable.h"

#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/utils/FileSystemOS.h"
#include "sync/ChangeItemUtils.h"
#include "sync/QuotaHandler.h"
#include "sync/SyncUtils.h"
#include "support/LogCapture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
#include <thread>

using namespace Corvane;
using namespace Sync;

namespace {
const char *const kDownloadPath = "/sapi/download/file";

// Sees every fsync of this process with the path of what is flushed, while a test sets it.
std::function<void(const std::string &)> g_flushWatcher;
} // namespace

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (g_flushWatcher) {
        char target[PATH_MAX];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (length > 0)
            g_flushWatcher(std::string(target, size_t(length)));
    }
    return real(fd);
}

class DownloadFileActionTest : public PropagationFixture
{
protected:
    void SetUp() override
    {
        PropagationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(cacheRootFolder());
        // The free space is measured on the root folder's disk.
        config->setRootFolderPath(root);
        quota = std::make_unique<QuotaHandler>(*config);
        spool = outside("spool");
    }

    std::unique_ptr<TestRequestManager> manager()
    {
        return std::make_unique<TestRequestManager>("file", "files", std::make_unique<OVItemJsonParser>(), config);
    }
    std::unique_ptr<DownloadFileAction> action()
    {
        return std::make_unique<DownloadFileAction>(*store, spool, events, *quota, incoming.store(), manager(), root);
    }

    // The server's record of the file, fetched into the incoming-changes store and placed at
    // path, as a change of the given type.
    std::unique_ptr<ChangeSyncItem> fromServer(ChangeType type, qint64 id, const std::string &path,
                                               const OVSyncableItem *cached)
    {
        CacheItemsList records;
        EXPECT_EQ(manager()->getMediaItemsFromId(records, {std::to_string(id)}), Success);
        EXPECT_EQ(records.size(), 1u);
        if (records.size() != 1)
            return nullptr;
        auto remote = std::make_unique<RemoteSyncItem>(
            File, std::unique_ptr<OVSyncableItem>(static_cast<OVSyncItemInfo *>(records.items()[0])->clone()));
        remote->setPath(path);
        auto change = remoteChange(type, File, fetched(std::move(remote)), cached);
        change->setParentGuid(std::to_string(rootId));
        server.requestLog().clear();
        return change;
    }
    std::string serverETag(qint64 id)
    {
        CacheItemsList records;
        EXPECT_EQ(manager()->getMediaItemsFromId(records, {std::to_string(id)}), Success);
        return records.size() == 1 ? static_cast<OVSyncItemInfo *>(records.items()[0])->getRemoteItemETag() : "";
    }
    std::string spoolFile(qint64 id, const std::string &extension) const
    {
        return spool + "/" + std::to_string(id) + extension;
    }
    // A file the last sync left at the top of the root folder.
    OVSyncItemInfo cachedInRoot(const std::string &name, const std::string &guid, const std::string &content)
    {
        OVSyncItemInfo record = cacheFile(at(name), guid, content);
        record.setParentFolderGuid(std::to_string(rootId));
        EXPECT_TRUE(store->updateFile(&record));
        return record;
    }
    bool incomingEmpty() { return incoming.store().getItems().getItems().empty(); }
    // Each change propagated by an action of its own, as the transfer loop does, sharing one
    // batch (or each alone); returns the paths the batch could not place.
    std::vector<std::string> propagateInTurn(const std::vector<const ChangeSyncItem *> &changes, bool together = true)
    {
        std::unique_ptr<DownloadBatch> batch;
        for (const ChangeSyncItem *change : changes) {
            const auto one = action();
            if (together) {
                if (!batch)
                    batch = one->newBatch();
                one->setBatch(batch.get());
            }
            EXPECT_EQ(one->propagate(*change), Success);
        }
        if (!batch)
            return {};
        batch->finish();
        return batch->takeFailures();
    }
    std::vector<std::string> namesInRoot() const
    {
        std::vector<std::string> names;
        FileSystem::readDir(root, names);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::unique_ptr<QuotaHandler> quota;
    std::string spool;
};

// A new server file lands at its path through the spool folder; the cache records it in sync
// and its incoming entry goes.
TEST_F(DownloadFileActionTest, NewFileArrives)
{
    const std::string content = patterned(5000);
    const qint64 id = server.state().createFile(kUser, rootId, "photo.jpg", content).id;
    EXPECT_EQ(action()->propagate(*fromServer(Created, id, at("photo.jpg"), nullptr)), Success);

    EXPECT_TRUE(TestFiles::read(at("photo.jpg")) == content);
    EXPECT_FALSE(FileSystem::exists(spoolFile(id, ".jpg")));
    const auto record = store->getFileItemByGuid(std::to_string(id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(record->getLocalItemPath(), at("photo.jpg"));
    EXPECT_EQ(record->getChecksum(), FileSystem::getFileChecksum(at("photo.jpg")));
    EXPECT_TRUE(incomingEmpty());
    const std::string guid = std::to_string(id);
    EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 82 photo.jpg", guid + " 83 photo.jpg"}));
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalAdd);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
}

// A user's file already at the path stays; the server's file takes a conflict name.
TEST_F(DownloadFileActionTest, NewFileWhosePlaceIsTakenGetsAConflictName)
{
    writeFile(at("notes.txt"), "the user's own");
    const qint64 id = server.state().createFile(kUser, rootId, "notes.txt", "the server's").id;
    EXPECT_EQ(action()->propagate(*fromServer(Created, id, at("notes.txt"), nullptr)), Success);

    EXPECT_EQ(TestFiles::read(at("notes.txt")), "the user's own");
    const auto record = store->getFileItemByGuid(std::to_string(id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 12);
    EXPECT_NE(record->getLocalItemPath(), at("notes.txt"));
    EXPECT_EQ(TestFiles::read(record->getLocalItemPath()), "the server's");
    EXPECT_EQ(namesInRoot().size(), 2u);
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getPath(), at("notes.txt"));
}

// The clash name a download would take is held by a record of the cache (a server item not on
// disk here yet): the download takes a further name, as the other device holding that item does.
TEST_F(DownloadFileActionTest, NewFileWhosePlaceIsTakenAvoidsAClashNameTheCacheHolds)
{
    writeFile(at("notes.txt"), "the user's own");
    const qint64 id = server.state().createFile(kUser, rootId, "notes.txt", "the server's").id;
    const std::unique_ptr<ChangeSyncItem> change = fromServer(Created, id, at("notes.txt"), nullptr);
    const std::string clashName =
        SyncUtils::generateNameForConflictItem("notes.txt", at("notes.txt"), change->getRemoteItem()->getModificationTime());
    cacheFile(clashName, "9999", "another item");
    FileSystem::unlinkFile(clashName);
    EXPECT_EQ(action()->propagate(*change), Success);

    const auto record = store->getFileItemByGuid(std::to_string(id));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->getLocalItemPath(), clashName);
    EXPECT_NE(record->getLocalItemPath(), at("notes.txt"));
    EXPECT_EQ(TestFiles::read(record->getLocalItemPath()), "the server's");
    EXPECT_FALSE(FileSystem::exists(clashName));
}

// Deep down, where the path is taken here and not even one character of the name with a clash
// stamp fits the system's path limit: the server's file is left out and told as a path too
// long, the user's file stays, no spool file is left, and the incoming entry waits for the path
// to be freed or shortened. The refresh is no failure for it.
TEST_F(DownloadFileActionTest, FileWithoutRoomForAClashNameIsLeftOutAndTold)
{
    // A folder whose path leaves 20 bytes for a name: "x.txt" fits, with a stamp it does not.
    std::string deep = root;
    while (deep.size() + 1 + 250 + 1 + 20 < FileSystemOS::longestPath())
        deep += "/" + std::string(250, 'd');
    deep += "/" + std::string(FileSystemOS::longestPath() - 20 - 1 - deep.size() - 1, 'e');
    ASSERT_EQ(deep.size() + 1 + 20, FileSystemOS::longestPath());
    ASSERT_TRUE(FileSystem::createFolder(deep));
    const std::string path = deep + "/x.txt";

    enum Kind { New, Renamed, RenamedAndEdited };
    const struct
    {
        const char *what;
        Kind kind;
    } rows[] = {
        {"a new server file", New},
        {"a file renamed on the server", Renamed},
        {"a file renamed and edited on the server", RenamedAndEdited},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        writeFile(path, "the user's own");
        const std::string from = std::string("old-") + std::to_string(int(row.kind)) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, row.kind == New ? "x.txt" : from, "abc").id;
        const std::string guid = std::to_string(id);
        std::unique_ptr<ChangeSyncItem> change;
        OVSyncItemInfo cached;
        if (row.kind == New) {
            change = fromServer(Created, id, path, nullptr);
        } else {
            cached = cachedInRoot(from, guid, "abc");
            cached.setRemoteItemETag(serverETag(id));
            ASSERT_TRUE(store->updateFile(&cached));
            ASSERT_TRUE(server.state().renameItem(kUser, id, "x.txt").ok());
            if (row.kind == RenamedAndEdited)
                ASSERT_TRUE(server.state().modifyFile(kUser, id, "edited on the server").ok());
            change = fromServer(Modified, id, path, &cached);
        }
        ASSERT_NE(change, nullptr);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_EQ(TestFiles::read(path), "the user's own");
        const std::vector<ExcludedItemInfo> told = events.takeItemsLeftOut();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told.front().reason, PathTooLong);
        EXPECT_EQ(told.front().itemName, "x.txt");
        EXPECT_FALSE(incomingEmpty());
        std::vector<std::string> spooled;
        FileSystem::readDir(spool, spooled);
        EXPECT_TRUE(spooled.empty()) << spooled.front();
        const auto record = store->getFileItemByGuid(guid);
        if (row.kind == New) {
            EXPECT_EQ(record, nullptr);
        } else {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getLocalItemPath(), at(from));
            EXPECT_EQ(TestFiles::read(at(from)), "abc");
        }
        incoming.store().removeItem(*change->getRemoteItem());
    }
}

// The folder the change names is gone (moved since): the file cannot take its place, and that is
// no success; its incoming entry stays for the next refresh.
TEST_F(DownloadFileActionTest, NewFileThatCannotTakeItsPlaceIsNoSuccess)
{
    const qint64 id = server.state().createFile(kUser, rootId, "photo.jpg", patterned(3000)).id;
    EXPECT_NE(action()->propagate(*fromServer(Created, id, at("moved-away/photo.jpg"), nullptr)), Success);

    EXPECT_FALSE(FileSystem::exists(at("moved-away")));
    EXPECT_EQ(store->getFileItemByGuid(std::to_string(id)), nullptr);
    EXPECT_FALSE(incomingEmpty());
}

// The record of an empty server file left out here holds the path, with nothing on disk: the
// new file takes the place and the record goes, instead of a second record at that path which
// would once take the new file for the empty one's new version.
TEST_F(DownloadFileActionTest, NewFileTakesThePlaceOfAServerFileLeftOutHere)
{
    OVSyncItemInfo leftOut = cachedInRoot("p.txt", "999", "");
    leftOut.setStatus(ItemExcluded);
    ASSERT_TRUE(store->updateFile(&leftOut));
    ASSERT_EQ(FileSystem::unlinkFile(at("p.txt")), 0);
    const qint64 id = server.state().createFile(kUser, rootId, "p.txt", "the server's").id;
    EXPECT_EQ(action()->propagate(*fromServer(Created, id, at("p.txt"), nullptr)), Success);

    EXPECT_EQ(TestFiles::read(at("p.txt")), "the server's");
    const auto holder = store->getFileByPath(at("p.txt"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->getGuid(), std::to_string(id));
    EXPECT_FALSE(fileCached("999"));
}

// An empty file here, which is never sent, gives way to the server's file of its name. One written
// a moment ago may be a save under way: the server's file waits for a later refresh, which finds
// it given way or holding the user's content, instead of taking a clash name that would reach
// every device. Another item's file, emptied here, keeps its place.
TEST_F(DownloadFileActionTest, NewFileTakesThePlaceOfAnEmptyFileNobodyIsWriting)
{
    enum Outcome { Replaced, Waits, ClashName };
    struct Case
    {
        const char *name;
        bool justWritten;
        bool anotherItems;
        Outcome outcome;
    };
    const Case cases[] = {
        {"empty.txt", false, false, Replaced},
        {"busy.txt", true, false, Waits},
        {"held.txt", false, true, ClashName},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        if (row.anotherItems)
            cachedInRoot(name, "999", "abc");
        writeFile(at(name), "", row.justWritten ? int64_t(std::time(nullptr)) : 1700000300);
        const size_t namesBefore = namesInRoot().size();
        const qint64 id = server.state().createFile(kUser, rootId, name, "the server's").id;
        const auto change = fromServer(Created, id, at(name), nullptr);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(action()->propagate(*change), Success);

        const auto record = store->getFileItemByGuid(std::to_string(id));
        EXPECT_EQ(TestFiles::read(at(name)), row.outcome == Replaced ? "the server's" : "");
        if (row.outcome == Waits) {
            EXPECT_EQ(record, nullptr);
            EXPECT_EQ(namesInRoot().size(), namesBefore);
            EXPECT_FALSE(incomingEmpty());
            std::vector<std::string> spooled;
            FileSystem::readDir(spool, spooled);
            EXPECT_TRUE(spooled.empty()) << spooled.front();
            incoming.store().removeItem(*change->getRemoteItem());
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(TestFiles::read(record->getLocalItemPath()), "the server's");
        EXPECT_EQ(record->getLocalItemPath() == at(name), row.outcome == Replaced);
        EXPECT_EQ(namesInRoot().size(), namesBefore + (row.outcome == ClashName ? 1u : 0u));
    }
}

// An empty file dated ahead gives way when the destination is chosen; the clock reaches its time
// before the batch places the download: the same file, untouched, still gives way. Dated some
// seconds ahead, it is still ahead when the destination is chosen on a loaded machine.
TEST_F(DownloadFileActionTest, EmptyFileDatedAheadStillGivesWayWhenTheClockReachesItsTime)
{
    const int64_t ahead = int64_t(std::time(nullptr)) + 3;
    writeFile(at("ahead.txt"), "", ahead);
    const qint64 id = server.state().createFile(kUser, rootId, "ahead.txt", "the server's").id;
    g_flushWatcher = [&](const std::string &) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (int64_t(std::time(nullptr)) < ahead && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    const auto status = action()->propagate(*fromServer(Created, id, at("ahead.txt"), nullptr));
    g_flushWatcher = nullptr;
    EXPECT_EQ(status, Success);
    EXPECT_EQ(TestFiles::read(at("ahead.txt")), "the server's");
    EXPECT_EQ(namesInRoot().size(), 1u);
}

// Two new server files at one path downloaded in one batch: the second meets the first in place
// and recorded, so both arrive in this refresh, the second under a name of its own.
TEST_F(DownloadFileActionTest, TwoNewFilesAtOnePathInOneBatchBothArrive)
{
    const qint64 first = server.state().createFile(kUser, rootId, "same.txt", "the first").id;
    const qint64 second = server.state().createFile(kUser, rootId, "same.txt", "the second").id;
    const auto firstChange = fromServer(Created, first, at("same.txt"), nullptr);
    const auto secondChange = fromServer(Created, second, at("same.txt"), nullptr);
    ASSERT_TRUE(firstChange && secondChange);
    EXPECT_EQ(propagateInTurn({firstChange.get(), secondChange.get()}), std::vector<std::string>());
    EXPECT_EQ(TestFiles::read(at("same.txt")), "the first");
    const auto record = store->getFileItemByGuid(std::to_string(second));
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->getLocalItemPath(), at("same.txt"));
    EXPECT_EQ(TestFiles::read(record->getLocalItemPath()), "the second");
    EXPECT_EQ(namesInRoot().size(), 2u);
}

// Two server files at one path: a synchronised file here that the server got after the new one
// yields the path to it, named to be sent under a name of its own; an earlier one, or one edited
// here since, keeps it and the new file takes a conflict name.
TEST_F(DownloadFileActionTest, SynchronisedFileAtThePathYieldsOnlyWhenTheServerGotItLater)
{
    struct Row
    {
        const char *name;
        bool heldLater;
        bool editedHere;
        bool yields;
    };
    const Row rows[] = {
        {"later", true, false, true},
        {"earlier", false, false, false},
        {"later-but-edited", true, true, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string(row.name) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, name, "the server's").id;
        auto change = fromServer(Created, id, at(name), nullptr);
        ASSERT_NE(change, nullptr);
        const int64_t serverTime = change->getRemoteStoreItem()->getServerLastUpdate();
        OVSyncItemInfo held = cachedInRoot(name, "9" + std::to_string(n++), "held here");
        held.setServerLastUpdate(row.heldLater ? serverTime + 5 : serverTime - 5);
        ASSERT_TRUE(store->updateFile(&held));
        if (row.editedHere)
            writeFile(at(name), "held and edited", 1700000300);

        EXPECT_EQ(action()->propagate(*change), Success);

        const auto arrived = store->getFileItemByGuid(std::to_string(id));
        const auto stayed = store->getFileItemByGuid(held.getGuid());
        ASSERT_TRUE(arrived && stayed);
        const auto &atPath = row.yields ? arrived : stayed;
        const auto &aside = row.yields ? stayed : arrived;
        EXPECT_EQ(atPath->getLocalItemPath(), at(name));
        EXPECT_EQ(int(atPath->getStatus()), 1);
        EXPECT_NE(aside->getLocalItemPath(), at(name));
        EXPECT_EQ(int(aside->getStatus()), 12);
        EXPECT_EQ(aside->getName(), FileSystem::baseName(aside->getLocalItemPath()));
        EXPECT_EQ(TestFiles::read(arrived->getLocalItemPath()), "the server's");
        EXPECT_EQ(TestFiles::read(stayed->getLocalItemPath()), row.editedHere ? "held and edited" : "held here");
    }
}

// A file that yields its path is moved under a conflict name; a new server file waiting in the
// same batch under that very name (another device's copy, named from the same name and time)
// keeps it, and the yielding file takes the next free one: every file arrives in this refresh.
TEST_F(DownloadFileActionTest, FileYieldingItsPathAvoidsTheNameOfAFileWaitingInTheBatch)
{
    OVSyncItemInfo held = cachedInRoot("doc.txt", "901", "held here");
    const std::string asideName = FileSystem::baseName(
        SyncUtils::generateNameForConflictItem("doc.txt", at("doc.txt"), held.getModificationDateSecs()));
    const qint64 copy = server.state().createFile(kUser, rootId, asideName, "the other device's copy").id;
    const qint64 first = server.state().createFile(kUser, rootId, "doc.txt", "the server's").id;
    const auto copyChange = fromServer(Created, copy, at(asideName), nullptr);
    const auto firstChange = fromServer(Created, first, at("doc.txt"), nullptr);
    ASSERT_TRUE(copyChange && firstChange);
    held.setServerLastUpdate(firstChange->getRemoteStoreItem()->getServerLastUpdate() + 5);
    ASSERT_TRUE(store->updateFile(&held));
    EXPECT_EQ(propagateInTurn({copyChange.get(), firstChange.get()}), std::vector<std::string>());
    EXPECT_EQ(TestFiles::read(at("doc.txt")), "the server's");
    EXPECT_EQ(TestFiles::read(at(asideName)), "the other device's copy");
    const auto stayed = store->getFileItemByGuid(held.getGuid());
    ASSERT_NE(stayed, nullptr);
    EXPECT_NE(stayed->getLocalItemPath(), at("doc.txt"));
    EXPECT_NE(stayed->getLocalItemPath(), at(asideName));
    EXPECT_EQ(TestFiles::read(stayed->getLocalItemPath()), "held here");
    EXPECT_EQ(namesInRoot().size(), 3u);
}

// New content replaces a file the last sync left as it was; a file the user edited after the
// scan is kept and the change waits for the next refresh.
TEST_F(DownloadFileActionTest, NewVersionReplacesOnlyAnUnchangedFile)
{
    // An emptied file is never sent, so only the server's version can end its wait; one emptied
    // a moment ago may be a save under way.
    struct Case
    {
        const char *name;
        const char *localContent; // nullptr: left as the last sync left it
        int64_t modified;
        bool replaced;
    };
    const int64_t now = int64_t(std::time(nullptr));
    const Case cases[] = {
        {"same.txt", nullptr, 0, true},
        {"edited.txt", "the user's edit", 1700000300, false},
        {"emptied.txt", "", 1700000300, true},
        {"emptied-now.txt", "", now, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const qint64 id = server.state().createFile(kUser, rootId, name, "abc").id;
        const std::string guid = std::to_string(id);
        const OVSyncItemInfo cached = cachedInRoot(name, guid, "abc");
        const std::string content = patterned(4000);
        ASSERT_TRUE(server.state().modifyFile(kUser, id, content).ok());
        const auto change = fromServer(Modified, id, at(name), &cached);
        if (row.localContent)
            writeFile(at(name), row.localContent, row.modified);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_FALSE(FileSystem::exists(spoolFile(id, ".txt")));
        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getId(), cached.getId());
        if (!row.replaced) {
            EXPECT_EQ(TestFiles::read(at(name)), row.localContent);
            EXPECT_EQ(record->getRemoteItemETag(), cached.getRemoteItemETag());
            EXPECT_EQ(record->getSize(), 3);
            EXPECT_FALSE(incomingEmpty());
        } else {
            EXPECT_TRUE(TestFiles::read(at(name)) == content);
            EXPECT_EQ(record->getRemoteItemETag(), change->getRemoteFileStoreItem()->getRemoteItemETag());
            EXPECT_EQ(record->getSize(), 4000);
            EXPECT_TRUE(incomingEmpty());
            ASSERT_EQ(events.history().size(), 1u);
            EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteUpdate);
        }
        events.clear("history");
        incoming.store().removeItem(*change->getRemoteItem());
    }
}

// A spool file left by an interrupted attempt is continued from where it ends, by a later
// action as by a later run of the engine.
TEST_F(DownloadFileActionTest, SpoolFileIsContinued)
{
    const std::string content = patterned(5000);
    const qint64 id = server.state().createFile(kUser, rootId, "big.bin", content).id;
    const auto change = fromServer(Created, id, at("big.bin"), nullptr);
    server.faults().dropNextDownloads(1000);
    EXPECT_NE(action()->propagate(*change), Success);
    ASSERT_EQ(TestFiles::read(spoolFile(id, ".bin")), content.substr(0, 1000));
    server.requestLog().clear();

    EXPECT_EQ(action()->propagate(*change), Success);
    const auto gets = requestsTo(kDownloadPath, "get");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(header(gets[0], "Range"), "bytes=1000-4999");
    EXPECT_TRUE(TestFiles::read(at("big.bin")) == content);
    std::vector<std::string> left;
    FileSystem::readDir(spool, left);
    EXPECT_TRUE(left.empty());
}

// A spool file that cannot be continued is removed, so the next attempt starts from nothing;
// nothing half-made ever lands in the folder.
TEST_F(DownloadFileActionTest, UnusableSpoolFileStartsAgain)
{
    const std::string content = patterned(5000);
    {
        SCOPED_TRACE("whole body sent for a range");
        const qint64 id = server.state().createFile(kUser, rootId, "whole.bin", content).id;
        const auto change = fromServer(Created, id, at("whole.bin"), nullptr);
        server.faults().dropNextDownloads(1000);
        EXPECT_NE(action()->propagate(*change), Success);
        server.faults().answerFullInsteadOfPartial(1);

        EXPECT_EQ(action()->propagate(*change), InvalidContentRange);
        EXPECT_FALSE(FileSystem::exists(spoolFile(id, ".bin")));
        EXPECT_FALSE(FileSystem::exists(at("whole.bin")));
        EXPECT_EQ(store->getFileItemByGuid(std::to_string(id)), nullptr);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_TRUE(TestFiles::read(at("whole.bin")) == content);
    }
    {
        // Bytes of no known version, longer than the item or not: never continued, never placed.
        SCOPED_TRACE("spool of an unknown version");
        for (const size_t bytes : {size_t(6000), size_t(5000), size_t(1000)}) {
            const std::string name = "unknown" + std::to_string(bytes) + ".bin";
            const qint64 id = server.state().createFile(kUser, rootId, name, content).id;
            const auto change = fromServer(Created, id, at(name), nullptr);
            ASSERT_TRUE(FileSystem::createFolder(spool));
            TestFiles::write(spoolFile(id, ".bin"), std::string(bytes, 'x'));

            EXPECT_EQ(action()->propagate(*change), Success);
            const auto gets = requestsTo(kDownloadPath, "get");
            ASSERT_EQ(gets.size(), 1u);
            EXPECT_EQ(header(gets[0], "Range"), "");
            EXPECT_TRUE(TestFiles::read(at(name)) == content);
        }
    }
}

// A rename on the server with unchanged content renames here without a transfer; a file edited
// here since the last sync is not moved under the server's name as if in sync; a file gone from
// here is fetched again under the new name.
TEST_F(DownloadFileActionTest, ServerRenameIsAppliedByRenaming)
{
    enum Local { Unchanged, Edited, Gone };
    struct Case
    {
        const char *name;
        Local local;
        std::string from;
        std::string to;
    };
    const Case cases[] = {
        {"unchanged", Unchanged, "old.txt", "new.txt"},
        {"edited here", Edited, "draft.txt", "final.txt"},
        {"gone from here", Gone, "lost.txt", "found.txt"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const qint64 id = server.state().createFile(kUser, rootId, row.from, "abc").id;
        const std::string guid = std::to_string(id);
        OVSyncItemInfo cached = cachedInRoot(row.from, guid, "abc");
        ASSERT_TRUE(server.state().renameItem(kUser, id, row.to).ok());
        auto change = fromServer(Modified, id, at(row.to), &cached);
        cached.setRemoteItemETag(change->getRemoteFileStoreItem()->getRemoteItemETag());
        ASSERT_TRUE(store->updateFile(&cached));
        change = fromServer(Modified, id, at(row.to), &cached);
        if (row.local == Edited)
            writeFile(at(row.from), "edited", 1700000400);
        if (row.local == Gone)
            ASSERT_EQ(FileSystem::unlinkFile(at(row.from)), 0);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_EQ(requestsTo(kDownloadPath, "get").size(), row.local == Unchanged ? 0u : 1u);
        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        if (row.local == Edited) {
            // The edit stays, a file of its own for the next scan; the server's version comes.
            EXPECT_EQ(TestFiles::read(at(row.from)), "edited");
            EXPECT_EQ(TestFiles::read(at(row.to)), "abc");
            EXPECT_EQ(record->getLocalItemPath(), at(row.to));
            EXPECT_TRUE(incomingEmpty());
        } else {
            EXPECT_FALSE(FileSystem::exists(at(row.from)));
            EXPECT_EQ(TestFiles::read(at(row.to)), "abc");
            EXPECT_EQ(record->getLocalItemPath(), at(row.to));
            EXPECT_EQ(record->getName(), row.to);
            EXPECT_TRUE(incomingEmpty());
        }
        incoming.store().removeItem(*change->getRemoteItem());
    }
}

// A server change of bookkeeping only (same content, name and folder) fetches and moves nothing,
// and the record takes the server's time, so the item is not met as changed again.
TEST_F(DownloadFileActionTest, BookkeepingOnlyChangeIsRecorded)
{
    const qint64 id = server.state().createFile(kUser, rootId, "same.txt", "abc").id;
    const std::string guid = std::to_string(id);
    OVSyncItemInfo cached = cachedInRoot("same.txt", guid, "abc");
    auto change = fromServer(Modified, id, at("same.txt"), &cached);
    const int64_t serverTime = change->getRemoteFileStoreItem()->getServerLastUpdate();
    ASSERT_GT(serverTime, 10);
    cached.setRemoteItemETag(change->getRemoteFileStoreItem()->getRemoteItemETag());
    cached.setServerLastUpdate(serverTime - 10);
    ASSERT_TRUE(store->updateFile(&cached));
    change = fromServer(Modified, id, at("same.txt"), &cached);

    EXPECT_EQ(action()->propagate(*change), Success);
    EXPECT_TRUE(requestsTo(kDownloadPath, "get").empty());
    EXPECT_EQ(TestFiles::read(at("same.txt")), "abc");
    const auto record = store->getFileItemByGuid(guid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getServerLastUpdate(), serverTime);
    EXPECT_TRUE(incomingEmpty());
}

// The record the remote scan fetched carries the download link: the data is asked for at once,
// and the item is looked up again only when the server refuses the link.
TEST_F(DownloadFileActionTest, DownloadUsesTheFetchedLinkAndLooksUpOnlyARefusedOne)
{
    struct Case
    {
        const char *name;
        ChangeType type;
        bool expired;
        size_t lookUps;
        size_t gets;
    };
    const Case cases[] = {
        {"new.txt", Created, false, 0, 1},
        {"new-expired.txt", Created, true, 1, 2},
        {"changed.txt", Modified, false, 0, 1},
        {"changed-expired.txt", Modified, true, 1, 2},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        const std::string content = patterned(3000);
        qint64 id = 0;
        std::unique_ptr<ChangeSyncItem> change;
        OVSyncItemInfo cached;
        if (row.type == Created) {
            id = server.state().createFile(kUser, rootId, name, content).id;
            change = fromServer(Created, id, at(name), nullptr);
        } else {
            id = server.state().createFile(kUser, rootId, name, "old").id;
            cached = cachedInRoot(name, std::to_string(id), "old");
            ASSERT_TRUE(server.state().modifyFile(kUser, id, content).ok());
            change = fromServer(Modified, id, at(name), &cached);
        }
        if (row.expired)
            server.state().expireDownloadUrls(kUser);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_EQ(requestsTo("/sapi/media", "get").size(), row.lookUps);
        EXPECT_EQ(requestsTo(kDownloadPath, "get").size(), row.gets);
        EXPECT_TRUE(TestFiles::read(at(name)) == content);
        const auto record = store->getFileItemByGuid(std::to_string(id));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getSize(), 3000);
        EXPECT_TRUE(incomingEmpty());
    }
}

// A new file whose link answers "not found" is looked up and tried once more; not found twice,
// it is gone from the server: nothing lands here and its incoming entry goes.
TEST_F(DownloadFileActionTest, NewFileNotFoundIsTriedOnceMore)
{
    for (const int failures : {1, 2}) {
        SCOPED_TRACE(failures);
        LogCapture log;
        const std::string name = "file" + std::to_string(failures) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, name, "content").id;
        const auto change = fromServer(Created, id, at(name), nullptr);
        events.clear("history");
        auto rule = failure(kDownloadPath, "get", 404);
        rule.count = failures;
        server.faults().failNext(rule);

        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_EQ(requestsTo(kDownloadPath, "get").size(), 2u);
        const auto infos = log.messages(el::Level::Info);
        EXPECT_EQ(std::count_if(infos.begin(), infos.end(),
                                [](const std::string &line) { return line.find("Download url expired") == 0; }),
                  1);
        EXPECT_TRUE(incomingEmpty());
        ASSERT_EQ(events.history().size(), 1u);
        if (failures == 1) {
            EXPECT_EQ(TestFiles::read(at(name)), "content");
            EXPECT_NE(store->getFileItemByGuid(std::to_string(id)), nullptr);
            EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);
        } else {
            EXPECT_FALSE(FileSystem::exists(at(name)));
            EXPECT_EQ(store->getFileItemByGuid(std::to_string(id)), nullptr);
            EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::NotOnServer);
        }
    }
}

// The content of a download reaches the disk while still in the spool folder, and the entry of
// its new name right after the rename: both before the cache records the file as in sync. Files
// downloaded together are all flushed, then placed, then their folder is flushed once, and only
// then does the cache call any of them in sync.
TEST_F(DownloadFileActionTest, DownloadReachesTheDiskBeforeTheCacheCallsItInSync)
{
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "one batch" : "each alone");
        const std::string prefix = together ? "together-" : "alone-";
        struct Download
        {
            std::string name;
            std::string content;
            std::string guid;
            std::string etag;
            std::string spool;
            std::unique_ptr<ChangeSyncItem> change;
            OVSyncItemInfo cached;
        };
        std::vector<Download> downloads(2);
        for (size_t i = 0; i < downloads.size(); ++i) {
            Download &d = downloads[i];
            const bool known = i == 1;
            d.name = prefix + (known ? "known.bin" : "new.bin");
            d.content = patterned(6000 + int(i));
            const qint64 id = server.state().createFile(kUser, rootId, d.name, "abc").id;
            d.guid = std::to_string(id);
            d.spool = spoolFile(id, ".bin");
            if (known)
                d.cached = cachedInRoot(d.name, d.guid, "abc");
            ASSERT_TRUE(server.state().modifyFile(kUser, id, d.content).ok());
            d.change = fromServer(known ? Modified : Created, id, at(d.name), known ? &d.cached : nullptr);
            ASSERT_NE(d.change, nullptr);
            d.etag = d.change->getRemoteFileStoreItem()->getRemoteItemETag();
        }

        // At each flush of a spool file or of the root folder: which files had their place then,
        // and which the cache called in sync.
        std::vector<std::string> flushes;
        g_flushWatcher = [&](const std::string &path) {
            std::string line;
            for (const Download &d : downloads) {
                if (path == d.spool)
                    line = d.name;
            }
            if (line.empty() && path != root)
                return;
            if (line.empty())
                line = "root";
            for (const Download &d : downloads) {
                const auto record = store->getFileItemByGuid(d.guid);
                line += " " + d.name + (TestFiles::read(at(d.name)) == d.content ? " placed" : " not placed");
                if (record && record->getRemoteItemETag() == d.etag)
                    line += " in sync";
            }
            flushes.push_back(line);
        };
        EXPECT_EQ(propagateInTurn({downloads[0].change.get(), downloads[1].change.get()}, together),
                  std::vector<std::string>());
        g_flushWatcher = nullptr;

        const std::string n = downloads[0].name;
        const std::string k = downloads[1].name;
        const std::string neither = " " + n + " not placed " + k + " not placed";
        const std::string both = " " + n + " placed in sync " + k + " placed in sync";
        std::vector<std::string> expected;
        if (together) {
            expected = {n + neither, k + neither, "root " + n + " placed " + k + " placed"};
        } else {
            expected = {n + neither, "root " + n + " placed " + k + " not placed",
                        k + " " + n + " placed in sync " + k + " not placed",
                        "root " + n + " placed in sync " + k + " placed"};
        }
        EXPECT_EQ(flushes, expected);
        for (const Download &d : downloads) {
            EXPECT_TRUE(TestFiles::read(at(d.name)) == d.content) << d.name;
            const auto record = store->getFileItemByGuid(d.guid);
            EXPECT_TRUE(record && record->getRemoteItemETag() == d.etag) << d.name;
        }
    }
}

// A file fetched again from its cache record leaves the pending server changes of other items
// alone, whatever their row in the incoming-changes store.
TEST_F(DownloadFileActionTest, ReDownloadKeepsOtherItemsIncomingChanges)
{
    const qint64 otherId = server.state().createFile(kUser, rootId, "other.txt", "other").id;
    const auto pending = fromServer(Created, otherId, at("other.txt"), nullptr);
    const qint64 id = server.state().createFile(kUser, rootId, "again.txt", "abc").id;
    OVSyncItemInfo cached = cachedInRoot("again.txt", std::to_string(id), "abc");
    cached.setRemoteItemETag(serverETag(id));
    ASSERT_TRUE(store->updateFile(&cached));
    ASSERT_EQ(cached.getId(), pending->getRemoteItem()->getCacheId());
    ASSERT_EQ(FileSystem::unlinkFile(at("again.txt")), 0);

    const auto redownload = ChangeItemUtils::createRedownloadItem(*cacheItem(cached, File));
    EXPECT_EQ(action()->propagate(*redownload), Success);
    EXPECT_EQ(TestFiles::read(at("again.txt")), "abc");
    // Fetched again, the file was here before: the tray announces no new item for it.
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::LocalUpdate);
    EXPECT_EQ(events.history()[0].getResult(), HistoryEvent::Succeeded);

    const RemoteItemList left = incoming.store().getItems();
    ASSERT_EQ(left.getItems().size(), 1u);
    EXPECT_EQ(left.getItems()[0]->getGuid(), std::to_string(otherId));
}

// A file fetched again from its cache record after the server's content changed waits for that
// change: the bytes a cut attempt left of the recorded version are never joined to the new
// one's, and the change, when it comes, brings the new content whole.
TEST_F(DownloadFileActionTest, ReDownloadOfAnOutdatedRecordWaitsForTheServersChange)
{
    const std::string old = patterned(5000);
    for (const size_t size : {size_t(300), size_t(9000)}) {
        SCOPED_TRACE(size);
        const std::string name = "edited" + std::to_string(size) + ".bin";
        const qint64 id = server.state().createFile(kUser, rootId, name, old).id;
        OVSyncItemInfo cached = cachedInRoot(name, std::to_string(id), old);
        cached.setRemoteItemETag(serverETag(id));
        ASSERT_TRUE(store->updateFile(&cached));
        ASSERT_EQ(FileSystem::unlinkFile(at(name)), 0);
        const auto redownload = ChangeItemUtils::createRedownloadItem(*cacheItem(cached, File));
        server.faults().dropNextDownloads(1000);
        EXPECT_NE(action()->propagate(*redownload), Success);
        ASSERT_EQ(TestFiles::read(spoolFile(id, ".bin")), old.substr(0, 1000));

        const std::string now(size, 'n');
        ASSERT_TRUE(server.state().modifyFile(kUser, id, now).ok());
        server.requestLog().clear();
        EXPECT_EQ(action()->propagate(*redownload), Success);
        EXPECT_FALSE(FileSystem::exists(at(name)));
        EXPECT_TRUE(requestsTo(kDownloadPath, "get").empty());

        const auto change = fromServer(Modified, id, at(name), &cached);
        EXPECT_EQ(action()->propagate(*change), Success);
        EXPECT_TRUE(TestFiles::read(at(name)) == now);
        const auto record = store->getFileItemByGuid(std::to_string(id));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getRemoteItemETag(), change->getRemoteFileStoreItem()->getRemoteItemETag());
        EXPECT_EQ(record->getSize(), int64_t(size));
    }
}
