/*
 * Runs ValidationStatusHandler::update with a cache on real database files and a test server, then
 * reads the outcome back from the cached records, the history events, the server's request log and
 * the captured log lines. SetUp logs in, opens the store and builds the handler on it; a test then
 * seeds its records and calls update. A file's guid is its server id written as text, which is
 * what ties a server verdict to a cached record. The last test leaves that path out and checks
 * directly how an upload status becomes a history event.
 */
#include "sync/validation/ValidationStatusHandler.h"

#include "common/orvium/RequestManagerFixture.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "common/utils/Obfuscator.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane;

// The item cache on real database files, the request manager against the test server.
class ValidationStatusHandlerTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        // The base part goes first because logIn and the config used below are inherited from it.
        RequestManagerFixture::SetUp();
        logIn();
        store = std::make_unique<FileSystemStore>(
            std::make_unique<OVFolderItemsStore>("folder_items", StoreTest::databasePath("folder_items.db")),
            std::make_unique<OVItemsStore>("media_items", StoreTest::databasePath("media_items.db")));
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test runs
        // with a broken store or a null handler.
        ASSERT_FALSE(store->hasError());
        handler = std::make_unique<ValidationStatusHandler>(*store, std::make_unique<TestRequestManager>(config));
    }

    // A file on the server with the given verdict, and its record in the cache.
    std::string uploaded(const std::string &name, const char *serverLetter, int cachedUploadStatus,
                         int failures = 0)
    {
        // The id given by the server becomes the guid of the cached record, so a request for that
        // guid finds this file.
        const qint64 id = server.state().createFile(kUser, rootId, name, "content").id;
        EXPECT_NE(id, 0);
        EXPECT_TRUE(server.state().setItemUploadStatus(kUser, id, serverLetter));
        return cached(std::to_string(id), name, cachedUploadStatus, failures);
    }
    std::string cached(const std::string &guid, const std::string &name, int uploadStatus, int failures = 0)
    {
        // The path is built from the name, so tests can predict the path of a history event. The
        // record starts as ItemInSync, which the tests compare as 1; a different status after
        // update is the handler's work.
        OVSyncItemInfo file;
        file.setGuid(guid);
        file.setName(name);
        file.setLocalItemPath("/home/u/Cloud/" + name);
        file.setParentFolderGuid(std::to_string(rootId));
        file.setStatus(ItemInSync);
        file.setUploadStatus(UploadStatus(uploadStatus));
        file.setNumUploadFailures(failures);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(store->addFile(&file));
        return guid;
    }
    std::unique_ptr<OVSyncItemInfo> reread(const std::string &guid) { return store->getFileItemByGuid(guid); }

    // The ids the validation requests asked for, in order.
    std::vector<std::vector<std::string>> askedIds()
    {
        // One inner list per request, so the outer size is the number of requests sent. A request
        // without ids still adds an empty list.
        std::vector<std::vector<std::string>> asked;
        for (const auto &entry : requestsTo("/sapi/media", "get-validation-status")) {
            std::vector<std::string> ids;
            const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(entry.jsonBody)).object();
            // The ids are read from data.ids[].id. Qt turns missing keys into empty values, and
            // toString gives an empty string for a number, so ids sent as JSON numbers would fail
            // the comparisons.
            for (const QJsonValue &value : body.value("data").toObject().value("ids").toArray())
                ids.push_back(value.toObject().value("id").toString().toStdString());
            asked.push_back(ids);
        }
        return asked;
    }

    // Declared before the handler so that it is destroyed after it; the handler was built on this
    // store.
    std::unique_ptr<FileSystemStore> store;
    std::unique_ptr<ValidationStatusHandler> handler;
};

TEST_F(ValidationStatusHandlerTest, NothingAwaitingMeansNoRequest)
{
    // Upload status 1 is a finished check, so this record doesn't count as awaiting one.
    cached("7", "done.jpg", 1);
    EXPECT_FALSE(handler->hasItemsToCheck());
    // A leftover event goes in to show that update empties the list even when it has nothing to
    // ask.
    std::vector<HistoryEvent> events{HistoryEvent("1", "/x", HistoryEvent::Validated)};
    EXPECT_EQ(handler->update(events), Success);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(askedIds().empty());
}

TEST_F(ValidationStatusHandlerTest, EachVerdictReachesTheCacheAndTheHistory)
{
    // The verdict letter and the cached values go in; the values expected in the cache and the
    // history come out. Status 1 is in sync and 9 is local only. For example, F with 3 earlier
    // failures gives 4 failures and status 4, while F with 4 gives 5 failures and status 9.
    struct Row
    {
        const char *name;
        const char *serverLetter;
        int cachedUploadStatus;
        int failuresBefore;
        int uploadStatusAfter;
        int statusAfter;
        int failuresAfter;
        int eventResult; // 0: no event
    };
    const Row rows[] = {
        {"uploaded.jpg", "U", 0, 0, 1, 1, 0, 1},
        {"still-scanning.jpg", "V", 0, 0, 0, 1, 0, 0},
        {"copyrighted.jpg", "C", 0, 0, 2, 9, 0, 18},
        {"illicit.jpg", "I", 5, 0, 3, 9, 0, 6},
        {"infected.jpg", "X", 0, 0, 4, 9, 0, 5},
        // A failed upload counts once more; the fifth failure gives the file up as local only.
        {"failed-first.jpg", "F", 0, 0, 6, 4, 1, 4},
        {"failed-again.jpg", "F", 5, 3, 6, 4, 4, 4},
        {"failed-fifth.jpg", "F", 5, 4, 6, 9, 5, 4},
        {"not-validated.jpg", "A", 0, 0, 5, 1, 0, 4},
    };
    // Keyed by guid because the guids are known only after the upload; the pointers stay valid as
    // long as rows does.
    std::map<std::string, const Row *> byGuid;
    for (const Row &row : rows)
        byGuid[uploaded(row.name, row.serverLetter, row.cachedUploadStatus, row.failuresBefore)] = &row;
    // This guid is cached but was never created on the server, so the response has no entry for
    // it.
    const std::string gone = cached("424242", "gone.jpg", 0);
    ASSERT_TRUE(handler->hasItemsToCheck());

    LogCapture log;
    std::vector<HistoryEvent> events;
    ASSERT_EQ(handler->update(events), Success);

    // All records travel in a single request: nine rows plus the unknown file make ten ids. The
    // fatal check guards the index on the next line.
    ASSERT_EQ(askedIds().size(), 1u);
    EXPECT_EQ(askedIds()[0].size(), byGuid.size() + 1);
    std::map<std::string, HistoryEvent> eventByGuid;
    for (const HistoryEvent &event : events) {
        EXPECT_EQ(event.getOperation(), HistoryEvent::Validated);
        // emplace refuses a guid it already holds, so a second event for the same file fails here.
        EXPECT_TRUE(eventByGuid.emplace(event.getGuid(), event).second) << event.getGuid();
    }
    for (const auto &entry : byGuid) {
        const Row &row = *entry.second;
        const auto file = reread(entry.first);
        ASSERT_NE(file, nullptr) << row.name;
        EXPECT_EQ(file->getUploadStatus(), row.uploadStatusAfter) << row.name;
        EXPECT_EQ(file->getStatus(), row.statusAfter) << row.name;
        EXPECT_EQ(file->getNumUploadFailures(), row.failuresAfter) << row.name;
        const auto event = eventByGuid.find(entry.first);
        // Without the continue, the lines below would demand an event for a file that must not
        // have one.
        if (row.eventResult == 0) {
            EXPECT_EQ(event, eventByGuid.end()) << row.name;
            continue;
        }
        // Fatal, since the iterator is dereferenced next.
        ASSERT_NE(event, eventByGuid.end()) << row.name;
        EXPECT_EQ(event->second.getResult(), row.eventResult) << row.name;
        EXPECT_EQ(event->second.getPath(), "/home/u/Cloud/" + std::string(row.name));
    }
    // Nine rows less the one still scanning.
    EXPECT_EQ(events.size(), 8u);

    // A file the server does not know any more is local only, without an event.
    EXPECT_EQ(reread(gone)->getStatus(), 9);
    EXPECT_EQ(eventByGuid.count(gone), 0u);
    EXPECT_TRUE(log.contains(el::Level::Error, "Item with guid 424242 not present in validation response, set it as "
                                               "local only"));
    EXPECT_TRUE(log.contains(el::Level::Info, " has been marked as copyrighted content by server"));
    // The A verdict is stored as upload status 5 and logged as an error, yet the file stays in
    // sync.
    EXPECT_TRUE(log.contains(el::Level::Error, " with validation status 5"));

    // What still awaits the server's check is asked again next time, and only that.
    ASSERT_TRUE(handler->hasItemsToCheck());
    // Clears the first round's request, so askedIds shows the second round alone.
    server.requestLog().clear();
    ASSERT_EQ(handler->update(events), Success);
    // The eight events of the first round are gone, and verdicts equal to the cached ones add
    // none: the unvalidated file went from 0 to 5 before, but is 5 on both sides now.
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(askedIds().size(), 1u);
    EXPECT_EQ(askedIds()[0].size(), 3u); // scanning, not validated, and the local-only file still awaiting
}

TEST_F(ValidationStatusHandlerTest, TwoRecordsOfOneFileAreAskedForOnce)
{
    const std::string guid = uploaded("twice.jpg", "U", 0);
    // The second record shares the guid but has its own name, path and upload status, 5 instead of
    // 0; both values await a check.
    cached(guid, "twice-copy.jpg", 5);
    std::vector<HistoryEvent> events;
    ASSERT_EQ(handler->update(events), Success);
    ASSERT_EQ(askedIds().size(), 1u);
    EXPECT_EQ(askedIds()[0], std::vector<std::string>{guid});
    // One answer serves both records: each gets its own event and leaves the awaiting state.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_FALSE(handler->hasItemsToCheck());
}

TEST_F(ValidationStatusHandlerTest, AFailedRequestWritesNothing)
{
    const std::string guid = uploaded("a.jpg", "U", 0);
    // The HTTP status is 200, so the failure shows only in the response's error code, which must
    // come out of update as FolderNotFound.
    testserver::FaultInjector::FailRule rule;
    rule.match.path = "/sapi/media";
    rule.match.action = "get-validation-status";
    rule.httpStatus = 200;
    rule.code = "MED-1030";
    server.faults().failNext(rule);

    LogCapture log;
    std::vector<HistoryEvent> events;
    EXPECT_EQ(handler->update(events), FolderNotFound);
    EXPECT_TRUE(events.empty());
    // The server holds a U verdict for this file, so a 1 here would mean that the cache was
    // written despite the error.
    EXPECT_EQ(reread(guid)->getUploadStatus(), 0);
    EXPECT_EQ(reread(guid)->getStatus(), 1);
    EXPECT_TRUE(log.contains(el::Level::Error, "update: error performing items validation checks (FolderNotFound)"));

    // A server that cannot be reached at all changes nothing either.
    server.stop();
    EXPECT_EQ(handler->update(events), NetworkError);
    EXPECT_EQ(reread(guid)->getUploadStatus(), 0);
}

// Calls the conversion directly on records that are never stored. Statuses 5 and -1 both give
// Failed with the number in an error line, whereas 6 gives Failed with its own text at info level.
TEST_F(ValidationStatusHandlerTest, HistoryEventOfAnUploadStatus)
{
    struct Row
    {
        int uploadStatus;
        HistoryEvent::Result result;
        el::Level level;
        const char *text;
    };
    const Row rows[] = {
        {0, HistoryEvent::Scanning, el::Level::Info, " is being scanned for virus by server"},
        {1, HistoryEvent::Succeeded, el::Level::Info, " successfully uploaded"},
        {4, HistoryEvent::Infected, el::Level::Info, " has been found positive by server AV scan"},
        {6, HistoryEvent::Failed, el::Level::Info, " failed to upload, try again"},
        {5, HistoryEvent::Failed, el::Level::Error, " with validation status 5"},
        {-1, HistoryEvent::Failed, el::Level::Error, " with validation status -1"},
    };
    for (const Row &row : rows) {
        OVSyncItemInfo file;
        file.setGuid("31");
        file.setLocalItemPath("/home/u/Cloud/p.jpg");
        file.setUploadStatus(UploadStatus(row.uploadStatus));
        // Created inside the loop, so each row has a capture of its own.
        LogCapture log;
        const HistoryEvent event = handler->createValidationHistoryEvent(file);
        EXPECT_EQ(event.getGuid(), "31");
        EXPECT_EQ(event.getPath(), "/home/u/Cloud/p.jpg");
        EXPECT_EQ(event.getOperation(), HistoryEvent::Validated);
        EXPECT_EQ(event.getResult(), row.result) << row.uploadStatus;
        EXPECT_TRUE(log.contains(row.level, "Item " + Obfuscator::filePath("/home/u/Cloud/p.jpg") + " with guid 31"
                                                + row.text))
            << row.uploadStatus;
    }
}
