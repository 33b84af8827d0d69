#include "sync/propagation/UpdateRemoteFileAction.h"
#include "sync/propagation/UploadBatch.h"
#include "sync/propagation/UploadFileAction.h"

#include "sync/propagation/PropagationFixture.h"

#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/utils/PathUtils.h"
#include "sync/QuotaHandler.h"
#include "support/LogCapture.h"

#include <unistd.h>

#include <thread>

using namespace Corvane;
using namespace Sync;

namespace {
const char *const kUploadPath = "/sapi/upload/file";
} // namespace

class UploadFileActionsTest : public PropagationFixture
{
protected:
    void SetUp() override
    {
        PropagationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(cacheRootFolder());
        config->setQuota(int64_t(1) << 30);
        config->setIsUnlimitedQuota(false);
        config->setGroupUsedSpace(0);
        quota = std::make_unique<QuotaHandler>(*config);
    }

    std::unique_ptr<OVMediaRequestManager> manager()
    {
        return std::make_unique<TestRequestManager>("file", "files", std::make_unique<OVItemJsonParser>(), config);
    }
    std::unique_ptr<UploadFileAction> uploadAction(bool disable = false)
    {
        return std::make_unique<UploadFileAction>(*store, events, *quota, manager(), disable, root);
    }
    std::unique_ptr<UpdateRemoteFileAction> updateAction()
    {
        return std::make_unique<UpdateRemoteFileAction>(*store, events, *quota, manager(), false, root);
    }

    testserver::ServerState::TreeEntry onServer(const std::string &serverPath)
    {
        for (const auto &entry : server.state().tree(kUser))
            if (entry.path == serverPath && !entry.trashed)
                return entry;
        return {};
    }
    testserver::ServerState::TreeEntry onServer(qint64 id)
    {
        for (const auto &entry : server.state().tree(kUser))
            if (entry.id == id)
                return entry;
        return {};
    }
    std::unique_ptr<OVSyncItemInfo> cachedAt(const std::string &path)
    {
        for (OVStoreEntry *entry : store->getAllFiles())
            if (auto *file = dynamic_cast<OVSyncItemInfo *>(entry); file && file->getLocalItemPath() == path)
                return std::unique_ptr<OVSyncItemInfo>(file->clone());
        return nullptr;
    }
    // A local modification of a cached file, as the scan reports it now.
    std::unique_ptr<ChangeSyncItem> modifiedHere(const std::string &path, const OVSyncableItem &cached)
    {
        auto change = localChange(Modified, File, path, &cached);
        change->setParentGuid(std::to_string(rootId));
        return change;
    }

    std::unique_ptr<QuotaHandler> quota;
};

// A new file: its description, then its content; the cache records it in sync under the
// server's id, and the tray hears of the transfer.
TEST_F(UploadFileActionsTest, NewFileIsSentAndRecordedInSync)
{
    const std::string content = patterned(3000);
    writeFile(at("notes.txt"), content);
    EXPECT_EQ(uploadAction()->propagate(*localChange(Created, File, at("notes.txt"), nullptr)), Success);

    const auto entry = onServer("/notes.txt");
    ASSERT_NE(entry.id, 0);
    EXPECT_EQ(entry.md5, testserver::ServerState::md5Hex(content));
    const auto record = store->getFileItemByGuid(std::to_string(entry.id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(record->getLocalItemPath(), at("notes.txt"));
    EXPECT_EQ(record->getRemoteItemETag(), entry.etag);
    EXPECT_EQ(record->getSize(), 3000);
    EXPECT_EQ(record->getModificationDateSecs(), 1700000000);
    const std::string guid = std::to_string(entry.id);
    EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 80 notes.txt", guid + " 81 notes.txt"}));
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteAdd);
    EXPECT_EQ(config->getGroupUsedSpace(), 3000u);
}

// In a batch, a confirmed upload stays pending in the cache (as it was before its content went
// out) until the batch is recorded; then it is in sync with the file's digest, and only then
// does the tray hear that it ended. A large file's digest is taken while its content goes out.
TEST_F(UploadFileActionsTest, BatchRecordsConfirmedUploadsInSyncWithTheirDigest)
{
    struct Case
    {
        const char *name;
        int size;
    };
    for (const Case &c : {Case{"small", 3000}, Case{"large", 5 * 1024 * 1024 + 17}}) {
        SCOPED_TRACE(c.name);
        events.clear();
        const std::string name = std::string(c.name) + ".bin";
        const std::string content = patterned(size_t(c.size));
        writeFile(at(name), content);
        UploadBatch batch(*store);
        auto action = uploadAction();
        action->setBatch(&batch);
        EXPECT_EQ(action->propagate(*localChange(Created, File, at(name), nullptr)), Success);
        action.reset();

        const auto entry = onServer("/" + name);
        ASSERT_NE(entry.id, 0);
        const std::string guid = std::to_string(entry.id);
        EXPECT_EQ(int(store->getFileItemByGuid(guid)->getStatus()), 4);
        EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 80 " + name}));
        EXPECT_EQ(batch.pending(), 1u);

        batch.finish();
        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(int(record->getStatus()), 1);
        EXPECT_EQ(record->getChecksum(), testserver::ServerState::md5Hex(content));
        EXPECT_EQ(record->getRemoteItemETag(), entry.etag);
        EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 80 " + name, guid + " 81 " + name}));
        ASSERT_EQ(events.history().size(), 1u);
        EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteAdd);
    }
}

// Refusals come before any request: no parent on the server, no room in the cloud.
TEST_F(UploadFileActionsTest, RefusedBeforeAnyRequest)
{
    struct Case
    {
        const char *name;
        std::string relative;
        int64_t quotaBytes;
        OVRequestStatus expected;
        const char *line;
    };
    const Case cases[] = {
        {"no parent guid", "uncached/a.txt", int64_t(1) << 30, InvalidParam, "cannot be uploaded because parent GUID not set"},
        {"over quota", "big.txt", 100, QuotaExceeded, "because it does not fit in the cloud"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        config->setQuota(row.quotaBytes);
        config->setGroupUsedSpace(50);
        writeFile(at(row.relative), patterned(200));
        EXPECT_EQ(uploadAction()->propagate(*localChange(Created, File, at(row.relative), nullptr)), row.expected);
        EXPECT_TRUE(log.contains(el::Level::Error, row.line));
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(cachedAt(at(row.relative)), nullptr);
        EXPECT_TRUE(events.lines("item").empty());
    }
}

// A file in a folder selective sync keeps off this computer: sent, then removed here once the
// server accepted it, its record marked disabled.
TEST_F(UploadFileActionsTest, DisabledFileLeavesOnceAccepted)
{
    ASSERT_TRUE(server.state().setDefaultUploadStatus(kUser, "U"));
    writeFile(at("off.txt"), "content");
    EXPECT_EQ(uploadAction(true)->propagate(*localChange(CreatedDisabled, File, at("off.txt"), nullptr)), Success);
    const auto entry = onServer("/off.txt");
    ASSERT_NE(entry.id, 0);
    EXPECT_FALSE(FileSystem::exists(at("off.txt")));
    const auto record = store->getFileItemByGuid(std::to_string(entry.id));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 13);
    EXPECT_TRUE(record->getLuid().empty());
    ASSERT_EQ(events.history().size(), 2u);
    EXPECT_EQ(events.history()[1].getOperation(), HistoryEvent::LocalDelete);
}

// A changed file sends its content again; a file whose content is the cached one sends its
// description alone.
TEST_F(UploadFileActionsTest, UpdateSendsContentOnlyWhenItChanged)
{
    const qint64 id = server.state().createFile(kUser, rootId, "doc.txt", "old").id;
    const std::string guid = std::to_string(id);
    OVSyncItemInfo cached = cacheFile(at("doc.txt"), guid, "old");
    cached.setChecksum(FileSystem::getFileChecksum(at("doc.txt")));
    cached.setParentFolderGuid(std::to_string(rootId));
    ASSERT_TRUE(store->updateFile(&cached));

    // Same content, touched: a description alone; the content's tag stays.
    writeFile(at("doc.txt"), "old", 1700000500);
    EXPECT_EQ(updateAction()->propagate(*modifiedHere(at("doc.txt"), cached)), Success);
    EXPECT_TRUE(requestsTo(kUploadPath, "save").empty());
    EXPECT_EQ(requestsTo(kUploadPath, "save-metadata").size(), 1u);
    EXPECT_TRUE(events.lines("item").empty());
    auto record = store->getFileItemByGuid(guid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(record->getRemoteItemETag(), cached.getRemoteItemETag());
    ASSERT_EQ(events.history().size(), 1u);
    EXPECT_EQ(events.history()[0].getOperation(), HistoryEvent::RemoteUpdate);

    // New content: sent whole.
    const std::string content = patterned(4000);
    writeFile(at("doc.txt"), content, 1700000900);
    EXPECT_EQ(updateAction()->propagate(*modifiedHere(at("doc.txt"), *record)), Success);
    EXPECT_EQ(onServer(id).md5, testserver::ServerState::md5Hex(content));
    record = store->getFileItemByGuid(guid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(record->getSize(), 4000);
    EXPECT_EQ(record->getModificationDateSecs(), 1700000900);
    EXPECT_EQ(record->getRemoteItemETag(), onServer(id).etag);
    EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 80 doc.txt", guid + " 81 doc.txt"}));
}

// An edit whose server item is refused as unknown. Trashed there, the file goes up as a new
// item at once. Still held there, nothing is sent twice: the record stays and the refresh
// hears of it. Refused with the content, the edit has not been sent: the refresh hears of it, and
// the file, its record dropped, goes up as a new one next time.
TEST_F(UploadFileActionsTest, EditOfAnItemGoneFromTheServerIsNotReportedAsSent)
{
    struct Row
    {
        const char *name;
        bool trashed;         // trashed on the server, else a refusal injected for a live item
        const char *refused;  // the request refused
        OVRequestStatus result;
        bool sameItem;        // the record still names the old item
    };
    const Row rows[] = {
        {"trashed", true, "save-metadata", Success, false},
        {"held but refused", false, "save-metadata", GenericError, true},
        {"content refused", false, "save", ErrorRetrievingMediaItem, false},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = "gone" + std::to_string(n++) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, name, "old").id;
        OVSyncItemInfo cached = cacheFile(at(name), std::to_string(id), "old");
        cached.setChecksum(FileSystem::getFileChecksum(at(name)));
        cached.setParentFolderGuid(std::to_string(rootId));
        ASSERT_TRUE(store->updateFile(&cached));
        writeFile(at(name), "edited here", 1700000900);
        if (row.trashed)
            ASSERT_TRUE(server.state().trashFile(kUser, id).code.empty());
        else
            server.faults().failNext({{kUploadPath, row.refused}, 1, 0, "MED-1005", "unknown item"});

        EXPECT_EQ(updateAction()->propagate(*modifiedHere(at(name), cached)), row.result);
        EXPECT_EQ(TestFiles::read(at(name)), "edited here");
        if (row.sameItem) {
            const auto record = cachedAt(at(name));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->getGuid(), std::to_string(id));
            EXPECT_EQ(onServer(id).md5, testserver::ServerState::md5Hex("old"));
            continue;
        }
        if (row.result != Success) {
            EXPECT_EQ(cachedAt(at(name)), nullptr);
            EXPECT_EQ(uploadAction()->propagate(*localChange(Created, File, at(name), nullptr)), Success);
        }
        const auto record = cachedAt(at(name));
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record->getGuid(), std::to_string(id));
        EXPECT_EQ(onServer(std::stoll(record->getGuid())).md5, testserver::ServerState::md5Hex("edited here"));
        EXPECT_EQ(onServer(std::stoll(record->getGuid())).path, "/" + name);
    }
}

// A path whose record is kept only until the server has the deletion of its item: a file that
// comes there waits, sending nothing, so that it never takes the path from that record.
TEST_F(UploadFileActionsTest, FileWaitsWhileItsPathHoldsADeletionOnItsWay)
{
    const qint64 id = server.state().createFile(kUser, rootId, "back.doc", "deleted").id;
    OVSyncItemInfo marked = cacheFile(at("back.doc"), std::to_string(id), "deleted");
    marked.setStatus(ItemDeletionSent);
    ASSERT_TRUE(store->updateFile(&marked));
    writeFile(at("back.doc"), "new here");
    server.requestLog().clear();

    EXPECT_EQ(uploadAction()->propagate(*localChange(Created, File, at("back.doc"), nullptr)), GenericError);
    EXPECT_TRUE(requestsTo(kUploadPath, "save-metadata").empty());
    const auto record = cachedAt(at("back.doc"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getGuid(), std::to_string(id));
    EXPECT_EQ(record->getStatus(), ItemDeletionSent);
}

// An upload cut off midway stays pending; the next refresh continues from what the server holds.
TEST_F(UploadFileActionsTest, DroppedUploadIsContinuedNextTime)
{
    const std::string content = patterned(5000);
    writeFile(at("big.bin"), content);
    server.faults().dropNextUploads(2000);
    EXPECT_EQ(uploadAction()->propagate(*localChange(Created, File, at("big.bin"), nullptr)), NetworkError);
    auto record = cachedAt(at("big.bin"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 4);
    const std::string guid = record->getGuid();
    ASSERT_FALSE(guid.empty());
    EXPECT_EQ(onServer(std::stoll(guid)).pendingBytes, 2000);

    server.requestLog().clear();
    events.clear("item");
    EXPECT_EQ(updateAction()->propagate(*modifiedHere(at("big.bin"), *record)), Success);
    EXPECT_TRUE(requestsTo(kUploadPath, "save-metadata").empty());
    const auto sent = requestsTo(kUploadPath, "save");
    ASSERT_EQ(sent.size(), 2u); // the offset query, then the rest
    EXPECT_EQ(header(sent[1], "Content-Range"), "bytes 2000-4999/5000");
    EXPECT_EQ(sent[1].bodyLength, 3000);
    EXPECT_EQ(onServer(std::stoll(guid)).md5, testserver::ServerState::md5Hex(content));
    record = store->getFileItemByGuid(guid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 1);
    EXPECT_EQ(events.lines("item"), (std::vector<std::string>{guid + " 80 big.bin", guid + " 81 big.bin"}));
}

// A file rewritten while its content was on the way is never recorded as in sync: the record
// stays pending with the time the upload started from, so the next refresh sends it again.
TEST_F(UploadFileActionsTest, FileRewrittenDuringUploadIsNotRecordedInSync)
{
    writeFile(at("live.txt"), patterned(3000));
    // The answer is held back while the user saves the file.
    server.faults().stallNext({{kUploadPath, "save"}, 1, 1.5});
    std::thread editor([this] {
        if (waitFor([this] { return server.faults().stalledRequests() > 0; }))
            writeFile(at("live.txt"), "rewritten by the user", 1700000777);
    });
    const OVRequestStatus status = uploadAction()->propagate(*localChange(Created, File, at("live.txt"), nullptr));
    editor.join();
    EXPECT_EQ(status, Success);
    const auto record = cachedAt(at("live.txt"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(int(record->getStatus()), 4);
    EXPECT_EQ(record->getModificationDateSecs(), 1700000000);
    EXPECT_EQ(TestFiles::read(at("live.txt")), "rewritten by the user");
    // What the upload made on the server is known as this side's own.
    const auto held = onServer(std::stoll(record->getGuid()));
    EXPECT_NE(record->getServerLastUpdate(), 0);
    EXPECT_FALSE(record->getRemoteItemETag().empty());
    EXPECT_EQ(record->getRemoteItemETag(), held.etag);
    // Not in sync at the refresh's end, it is told so.
    const std::vector<ExcludedItemInfo> told = events.takeItemsLeftOut();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().reason, StillBeingWritten);
    EXPECT_EQ(told.front().itemName, "live.txt");
}

// An upload left pending whose item the server holds whole at the file's size: the file is in
// sync only when the server's content is this content. Another version of the same size
// (another device's) is no proof of anything: both versions are kept, the local one under a
// conflict name, the server's to be fetched to the path.
TEST_F(UploadFileActionsTest, FullyHeldUploadIsTakenOnlyForTheSameContent)
{
    struct Case
    {
        const char *name;
        std::string onServer;
        bool inSync;
    };
    const Case cases[] = {
        {"the same content", "written here", true},
        {"another content of the size", "WRITTEN HERE", false},
    };
    int n = 0;
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        const std::string name = "pending" + std::to_string(n++) + ".txt";
        const qint64 id = server.state().createFile(kUser, rootId, name, row.onServer).id;
        const std::string guid = std::to_string(id);
        OVSyncItemInfo cached = cacheFile(at(name), guid, "written here");
        cached.setParentFolderGuid(std::to_string(rootId));
        cached.setStatus(ItemUploading);
        ASSERT_TRUE(store->updateFile(&cached));
        server.requestLog().clear();

        EXPECT_EQ(updateAction()->propagate(*modifiedHere(at(name), cached)), Success);

        EXPECT_TRUE(requestsTo(kUploadPath, "save-metadata").empty());
        EXPECT_EQ(onServer(id).md5, testserver::ServerState::md5Hex(row.onServer));
        const auto record = store->getFileItemByGuid(guid);
        ASSERT_NE(record, nullptr);
        if (row.inSync) {
            EXPECT_EQ(int(record->getStatus()), 1);
            EXPECT_EQ(record->getRemoteItemETag(), onServer(id).etag);
            EXPECT_EQ(TestFiles::read(at(name)), "written here");
            continue;
        }
        // Fetched again to its path at the next refresh; the local version waits beside it.
        EXPECT_EQ(int(record->getStatus()), 17);
        EXPECT_EQ(record->getLocalItemPath(), at(name));
        EXPECT_FALSE(FileSystem::exists(at(name)));
        const std::string copy = "pending1" + PathUtils::generateConflictTimePrefix(1700000000) + ".txt";
        EXPECT_EQ(TestFiles::read(at(copy)), "written here");
    }
}

// Two empty checksums (a record without one, a file that cannot be read) say nothing about the
// content: such a change is never sent as a description alone.
TEST_F(UploadFileActionsTest, EmptyChecksumsNeverMakeADescriptionOnlyUpdate)
{
    struct Case
    {
        const char *name;
        std::string cachedChecksum;
        bool readable;
        bool changed;
    };
    const std::string digest = testserver::ServerState::md5Hex("abc");
    const Case cases[] = {
        {"the cached digest", digest, true, false},
        {"no digest in the cache", "", true, true},
        {"no digest on either side", "", false, true},
        {"a file that cannot be read", digest, false, true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        OVSyncItemInfo cached = cacheFile(at("same.txt"), "77", "abc");
        cached.setChecksum(row.cachedChecksum);
        auto change = modifiedHere(at("same.txt"), cached);
        // Gone since the scan: its digest cannot be read.
        if (!row.readable)
            ASSERT_EQ(::unlink(at("same.txt").c_str()), 0);
        EXPECT_EQ(updateAction()->isContentChanged(*change), row.changed);
        store->removeFile(store->getFileItemByGuid("77").get());
    }
}
