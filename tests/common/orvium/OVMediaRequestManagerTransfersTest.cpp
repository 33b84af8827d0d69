/*
 * Runs a request manager against a local test server and checks its file transfers: the two-step
 * upload, resuming by offset, downloads into a spool file, thumbnails, and which addresses may
 * receive the session. Typically a test builds an item through the fixture's helpers, arms a
 * server fault if it needs a bad answer, calls the manager, and compares the status with the
 * server's request log and stored state, the transport events and the log lines. A fault waits for
 * the next matching request, so it is armed just before the call it is meant for. Request log,
 * event recorder and config are shared between the steps of a test and are cleared or renewed
 * where a later check depends on them.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "common/http/HttpConnectionUploadObserver.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/DownloadOVSyncItem.h"
#include "common/event/EventSender.h"
#include "common/orvium/UploadOVSyncItem.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace Corvane;
using testserver::FaultInjector;

namespace {

// The two paths serve both to pick requests out of the server's log and to aim injected faults.
// Metadata, data and the offset query share the upload path and differ by action and method.
const char *const kUploadPath = "/sapi/upload/file";
const char *const kDownloadPath = "/sapi/download/file";

// Each block of 26 characters runs through the alphabet in steps of 7 and starts one letter later
// than the block before: index 0 gives 'a', 1 gives 'h', and 26 gives (182 + 1) % 26 = 1, so 'b'.
// The text repeats after 26 * 26 = 676 characters, so a piece joined at a wrong offset, such as
// 1500 instead of 2000, changes the text and its md5.
std::string patterned(size_t size)
{
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i)
        text += char('a' + (i * 7 + i / 26) % 26);
    return text;
}

// Equality lets a test compare a whole list of events in one check, and the stream operator below
// makes a failed check print them as readable pairs.
struct TransportEventRecord
{
    int64_t size;
    int type;
    bool operator==(const TransportEventRecord &other) const { return size == other.size && type == other.type; }
};

std::ostream &operator<<(std::ostream &out, const TransportEventRecord &event)
{
    return out << "(" << event.size << ", " << event.type << ")";
}

using Events = std::vector<TransportEventRecord>;

// The size and type of each transport event the sender sent, in order.
Events transportEvents(const RecordingEventSender &sender)
{
    Events events;
    for (const NotificationRecorder::Transport &transport : sender.transports())
        events.push_back({transport.size, transport.type});
    return events;
}

// The furthest an upload got, as the transport reported it.
class ProgressRecorder : public HttpConnectionUploadObserver
{
public:
    // Keeps the maximum, so a repeated or lower report does not pull the result back. A result of
    // 0 means that no progress was reported.
    void uploadProgress(int64_t bytesSent) override { most = std::max(most, bytesSent); }
    int64_t most = 0;
};

// Answers every framed request with one canned text, for answers the server never gives.
class CannedTransferManager : public TestRequestManager
{
public:
    using TestRequestManager::TestRequestManager;
    // May be changed between calls; the next request gets the new text. Left empty, it makes a
    // successful answer with no body.
    std::string answer;

    // Replaces the network step: the output gets the canned text and the caller sees HttpOk, so
    // what is tested is how the answer is handled. The input stream is not read, so an upload item
    // keeps its position, and the test server sees no request.
    HttpRequestStatus performRequest(const std::string &, const HttpMethod &, const char *, FileInputStream *,
                                     OutputStream &output, bool, bool) override
    {
        m_connection->close();
        output.write(answer.data(), int64_t(answer.size()));
        return HttpOk;
    }
};

} // namespace

// An account on a server that takes upload data on a port of its own, as the configured upload
// URL says, and a folder for the local files.
class TransfersTest : public RequestManagerFixture
{
protected:
    TransfersTest()
        : RequestManagerFixture(withUploadPort())
    {
    }
    // Static because it runs as an argument to the base class constructor, when no member of this
    // object exists yet.
    static testserver::TestServerOptions withUploadPort()
    {
        testserver::TestServerOptions options;
        options.separateUploadPort = true;
        return options;
    }

    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        // With one port for both, the port checks in the tests could not tell whether a request
        // went to the sync URL or to the upload URL.
        ASSERT_NE(server.uploadPort(), server.port());
        config->setUploadURL(server.uploadUrl());
        // Leaves a validation key in the config. A test that makes the server refuse the key loses
        // it and has to log in again before its next request.
        logIn();
    }

    // Managers made here share the fixture's config, so an upload URL, a validation key or an
    // abort set there after the manager was made still takes effect.
    std::unique_ptr<TestRequestManager> fileManager()
    {
        return std::make_unique<TestRequestManager>("file", "files", std::make_unique<OVItemJsonParser>(), config);
    }

    std::string inFolder(const std::string &name) const { return folder.path().toStdString() + "/" + name; }

    std::string localFile(const std::string &name, const std::string &content)
    {
        const std::string path = inFolder(name);
        TestFiles::write(path, content);
        return path;
    }

    // A file to send from path, as the upload actions describe it; guid empty for a new file.
    std::unique_ptr<UploadOVSyncItem> uploadItem(const std::string &path, const std::string &guid = {})
    {
        // The record is filled from the file on disk, so its size agrees with the stream. The
        // stream is a new one at the start of the file; a test that resumes moves it with
        // setPosition before the upload.
        auto record = std::make_unique<OVSyncItemInfo>();
        // The name is what follows the last '/'. Without a slash, npos + 1 wraps to 0 and the
        // whole path is the name.
        record->setName(path.substr(path.rfind('/') + 1));
        record->setSize(int64_t(TestFiles::read(path).size()));
        record->setParentFolderGuid(std::to_string(rootId));
        record->setCreationDateSecs(1700000000);
        record->setModificationDateSecs(1700000100);
        // A record without a guid is a new file: uploadItemMetaData leaves "id" out of its
        // description, and uploadItemData refuses the item until a guid is set.
        if (!guid.empty())
            record->setGuid(guid);
        return std::make_unique<UploadOVSyncItem>(std::make_unique<FileInputStream>(path), std::move(record));
    }

    // A new file whose metadata the server has taken; its record holds the guid.
    std::unique_ptr<UploadOVSyncItem> announcedUpload(TestRequestManager &manager, const std::string &path)
    {
        auto item = uploadItem(path);
        long serverTime = 0;
        // A failure is reported here but does not stop the test, and the item is returned all the
        // same, then possibly without a guid.
        EXPECT_EQ(manager.uploadItemMetaData(item.get(), &serverTime, false), Success);
        // Drops the metadata request from the log, so that the test counts just the requests it
        // makes itself.
        server.requestLog().clear();
        return item;
    }

    // The server's record of a file, with its download link.
    std::unique_ptr<OVSyncItemInfo> remoteRecord(qint64 id)
    {
        CacheItemsList records;
        auto manager = fileManager();
        EXPECT_EQ(manager->getMediaItemsFromId(records, {std::to_string(id)}), Success);
        server.requestLog().clear();
        // Anything but exactly one record gives an empty one instead of null, so callers can
        // dereference the result without a check.
        if (records.size() != 1)
            return std::make_unique<OVSyncItemInfo>();
        // The list goes away when this function returns, so the caller gets a copy of its own.
        return std::unique_ptr<OVSyncItemInfo>(static_cast<OVSyncItemInfo *>(records.items()[0])->clone());
    }

    // A new file on the server, as its record.
    std::unique_ptr<OVSyncItemInfo> serverFile(const std::string &name, const std::string &content)
    {
        return remoteRecord(server.state().createFile(kUser, rootId, name, content).id);
    }

    // The output stream continues what the spool file already holds, which is how tests set up a
    // partial download: they write the first bytes and then make the item. Tests keep the item in
    // a block of its own, so that its stream is gone before the file is read back. The record is
    // cloned, so one record can serve many items.
    std::unique_ptr<DownloadOVSyncItem> downloadItem(const std::string &spoolPath, const OVSyncItemInfo &record)
    {
        return std::make_unique<DownloadOVSyncItem>(std::make_unique<FileOutputStream>(spoolPath),
                                                    std::unique_ptr<OVSyncItemInfo>(record.clone()));
    }

    // Returns a copy, so an entry taken before a request can be compared with the state after it.
    // An unknown id gives a default entry rather than a failure, and the caller's own checks on
    // its fields have to catch that.
    testserver::ServerState::TreeEntry stored(qint64 id)
    {
        for (const auto &entry : server.state().tree(kUser))
            if (entry.id == id)
                return entry;
        return {};
    }

    // Removes the directory and its files when the test object is destroyed, so tests don't clean
    // up and can reuse file names.
    QTemporaryDir folder;
};

// A new file: its description gets a guid, then its content goes to the upload URL under that
// guid and the answer fills the result record.
TEST_F(TransfersTest, NewFileSentInTwoRequests)
{
    // Large enough for the transport to report progress before the answer.
    const std::string content = patterned(1 << 20);
    const std::string path = localFile("photo.jpg", content);
    auto manager = fileManager();
    auto item = uploadItem(path);
    // Becomes the Content-Type of the data request; the metadata request keeps
    // application/octet-stream.
    item->getItem()->setContentType("image/jpeg");

    long serverTime = 0;
    ASSERT_EQ(manager->uploadItemMetaData(item.get(), &serverTime, false), Success);
    const std::string guid = item->getItem()->getGuid();
    // Stops the test here, since the guid is needed below as a number and std::stoll throws on an
    // empty text.
    ASSERT_FALSE(guid.empty());
    EXPECT_GT(serverTime, 1600000000L);
    const auto metadata = requestsTo(kUploadPath, "save-metadata");
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0].method, "POST");
    EXPECT_EQ(metadata[0].port, server.port());
    // The recorded query does not show the validation key; that the key was sent, as the last
    // parameter, is what validationKeyLast tells.
    EXPECT_EQ(metadata[0].query, "action=save-metadata&responsetime=true&lastupdate=true");
    EXPECT_EQ(header(metadata[0], "Content-Type"), "application/octet-stream");
    EXPECT_TRUE(metadata[0].validationKeyLast);
    // 1 << 20 is 1048576, the size the record took from the file. The same number has to come back
    // in the X-corvane-file-size header of the data request.
    EXPECT_NE(metadata[0].jsonBody.find("\"size\":1048576"), std::string::npos) << metadata[0].jsonBody;
    EXPECT_NE(metadata[0].jsonBody.find("\"creationdate\""), std::string::npos);
    // The record had no guid when it was described. The update further down does send an "id".
    EXPECT_EQ(metadata[0].jsonBody.find("\"id\""), std::string::npos);

    RecordingEventSender sender("file");
    ProgressRecorder observer;
    OVSyncItemInfo answer;
    // Reset so that the check after the upload proves that the data request set the time itself,
    // and does not see the value left by the metadata request.
    serverTime = 0;
    ASSERT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, &observer, &answer), Success);
    EXPECT_GT(serverTime, 1600000000L);
    const auto data = requestsTo(kUploadPath, "save");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].port, server.uploadPort());
    EXPECT_EQ(data[0].query, "action=save&lastupdate=true&acceptasynchronous=true");
    EXPECT_EQ(header(data[0], "X-corvane-id"), guid);
    EXPECT_EQ(header(data[0], "X-corvane-file-size"), "1048576");
    EXPECT_EQ(header(data[0], "Content-Type"), "image/jpeg");
    // The stream stands at 0 and the whole file is sent, so no range is announced. A range appears
    // once the stream starts further on, as in the resume test.
    EXPECT_FALSE(hasHeader(data[0], "Content-Range"));
    EXPECT_EQ(data[0].bodyLength, 1 << 20);
    // An upload announces itself with type 17 and the full size, then reports with type 22 how
    // many bytes it has reached. The tests below rely on this order and on a final 0 of type 22
    // after a failure.
    EXPECT_EQ(transportEvents(sender), (Events{{1 << 20, 17}, {1 << 20, 22}}));
    EXPECT_EQ(sender.transports().front().id, guid);
    EXPECT_EQ(observer.most, 1 << 20);
    EXPECT_FALSE(manager->connection().isCancelable());
    // The observer is a local of this test, so a pointer kept by the connection would dangle once
    // the test ends.
    EXPECT_EQ(manager->connection().getUploadObserver(), nullptr);

    const auto entry = stored(std::stoll(guid));
    EXPECT_EQ(entry.md5, testserver::ServerState::md5Hex(content));
    // The result record has to carry the etag of the content just stored, not one from before the
    // upload.
    EXPECT_EQ(answer.getRemoteItemETag(), entry.etag);

    // A description alone leaves the content as it is; without an upload URL the data goes to
    // the sync URL.
    item->getItem()->setName("renamed.jpg");
    // With true as the last argument the call is an update: the description names the item by its
    // id and leaves out size and creation date.
    ASSERT_EQ(manager->uploadItemMetaData(item.get(), &serverTime, true), Success);
    EXPECT_EQ(item->getItem()->getGuid(), guid);
    const std::string body = requestsTo(kUploadPath, "save-metadata").back().jsonBody;
    EXPECT_EQ(body.find("\"size\""), std::string::npos) << body;
    EXPECT_EQ(body.find("\"creationdate\""), std::string::npos);
    EXPECT_NE(body.find("\"id\":\"" + guid + "\""), std::string::npos);
    // The etag follows the content, so a changed name must leave it equal to the one taken before
    // the update.
    EXPECT_EQ(stored(std::stoll(guid)).etag, entry.etag);
    EXPECT_EQ(server.state().findItem(kUser, "/renamed.jpg"), std::stoll(guid));

    config->setUploadURL("");
    // The first item's stream has been read by the upload above, and a stream with nothing left is
    // refused, so the second upload gets a new item under the same guid.
    auto again = uploadItem(path, guid);
    ASSERT_EQ(manager->uploadItemData(again.get(), &serverTime, sender, nullptr, &answer), Success);
    EXPECT_EQ(requestsTo(kUploadPath, "save").back().port, server.port());
}

// An upload cut off after 2000 bytes goes on from the server's offset, even when the session
// expires in between, and the server ends up with the file byte for byte.
TEST_F(TransfersTest, InterruptedUploadContinuesAtTheServersOffset)
{
    const std::string content = patterned(5000);
    const std::string path = localFile("notes.txt", content);
    auto manager = fileManager();
    auto item = announcedUpload(*manager, path);
    const std::string guid = item->getItem()->getGuid();

    // The server keeps the first 2000 of the 5000 bytes and breaks off, which leaves them as
    // pending content under the guid.
    server.faults().dropNextUploads(2000);
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), NetworkError);
    // The last event takes the progress back to 0, although the server did keep 2000 bytes.
    EXPECT_EQ(transportEvents(sender).back(), (TransportEventRecord{0, 22}));
    ASSERT_EQ(stored(std::stoll(guid)).pendingBytes, 2000);

    // A fresh stream, as the next refresh opens it.
    item = uploadItem(path, guid);
    int64_t offset = 0;
    ASSERT_EQ(manager->getItemResumeInfo(item.get(), &offset), Success);
    // The offset is the index of the last byte the server holds, not a count: 2000 bytes are 0 to
    // 1999. The upload therefore goes on at offset + 1.
    EXPECT_EQ(offset, 1999);
    const auto query = requestsTo(kUploadPath, "save");
    ASSERT_EQ(query.size(), 2u);
    EXPECT_EQ(query[1].method, "GET");
    EXPECT_EQ(query[1].port, server.port());
    EXPECT_EQ(header(query[1], "Content-Range"), "bytes */5000");
    EXPECT_EQ(header(query[1], "X-corvane-id"), guid);
    EXPECT_EQ(header(query[1], "X-corvane-file-size"), "5000");
    EXPECT_EQ(query[1].status, 308);

    // Asserts that a session really was open, since otherwise the 401 and the new login checked
    // below would prove nothing about the retry.
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    server.requestLog().clear();
    // Position 1999 + 1 = 2000 is the first byte the server lacks. The manager takes the start of
    // the range from the stream's position, so this has to happen before the upload.
    ASSERT_EQ(item->getStream()->setPosition(offset + 1), 0);
    sender.clear();
    ASSERT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), Success);
    const auto sent = requestsTo(kUploadPath, "save");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].status, 401);
    // The refused attempt and the one after the login must be identical. If the stream were not
    // put back to 2000 before the second attempt, its range or body would no longer match: 5000 -
    // 2000 = 3000 bytes from 2000 to 4999.
    for (const auto &request : sent) {
        EXPECT_EQ(header(request, "Content-Range"), "bytes 2000-4999/5000");
        EXPECT_EQ(request.bodyLength, 3000);
    }
    EXPECT_EQ(loginCount(), 1u);
    // Two requests, but a single start event. The first report of type 22 is 2000, the bytes
    // already held, so progress goes on from there rather than from 0.
    EXPECT_EQ(transportEvents(sender), (Events{{5000, 17}, {2000, 22}, {5000, 22}}));
    EXPECT_EQ(stored(std::stoll(guid)).md5, testserver::ServerState::md5Hex(content));

    // Asked again, the server holds it all.
    ASSERT_EQ(manager->getItemResumeInfo(item.get(), &offset), Success);
    // For a complete file the offset is the size itself, 5000. That differs from a range ending at
    // the last byte, which gives 4999 in OffsetQueryAnswers, so a caller has to cope with both as
    // "nothing left".
    EXPECT_EQ(offset, 5000);
}

// Content sent from a place the server does not hold is refused and leaves the server's copy
// as it was; the upload still completes from the right place.
TEST_F(TransfersTest, ContentFromTheWrongOffsetLeavesTheServerCopyIntact)
{
    const std::string content = patterned(5000);
    const std::string path = localFile("notes.txt", content);
    auto manager = fileManager();
    auto item = announcedUpload(*manager, path);
    const qint64 id = std::stoll(item->getItem()->getGuid());
    server.faults().dropNextUploads(2000);
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    // The status is not checked here, because the pending count below already shows whether the
    // upload broke off as needed.
    manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer);
    ASSERT_EQ(stored(id).pendingBytes, 2000);

    // With 2000 bytes held, 1500 would overlap them by 500 and 2500 would leave a gap of 500. Both
    // are refused, and the pending count must stay 2000 after each.
    for (int64_t wrong : {1500, 2500}) {
        auto resumed = uploadItem(path, item->getItem()->getGuid());
        ASSERT_EQ(resumed->getStream()->setPosition(wrong), 0);
        EXPECT_EQ(manager->uploadItemData(resumed.get(), &serverTime, sender, nullptr, &answer), InvalidContentRange);
        EXPECT_EQ(stored(id).pendingBytes, 2000);
    }
    // Each attempt uses a new item, as the refused ones have moved their streams. Position 2000
    // fits the held bytes exactly and completes the file.
    auto resumed = uploadItem(path, item->getItem()->getGuid());
    ASSERT_EQ(resumed->getStream()->setPosition(2000), 0);
    ASSERT_EQ(manager->uploadItemData(resumed.get(), &serverTime, sender, nullptr, &answer), Success);
    EXPECT_EQ(stored(id).md5, testserver::ServerState::md5Hex(content));
}

// What the offset query makes of the server's answers. A range that does not plainly say how
// many leading bytes the server holds must never become a place to continue from.
TEST_F(TransfersTest, OffsetQueryAnswers)
{
    LogCapture log;
    const std::string path = localFile("a.bin", patterned(5000));
    auto manager = fileManager();
    auto item = uploadItem(path, "4242");
    // Each row is one answer of the server with the status and offset it must lead to. An accepted
    // range gives its last index, so "bytes=0-4095" gives 4095. A range that can't be read gives
    // InvalidContentRange and 0. UnknownMediaException with -1 means that the upload has to start
    // over: for example "bytes=0-5000" claims 5001 bytes of a 5000 byte file.
    const struct {
        const char *name;
        int httpStatus;
        const char *code;
        const char *range; // null: no "Range" header
        OVRequestStatus expected;
        int64_t offset;
    } rows[] = {
        {"partial", 308, "", "bytes=0-4095", Success, 4095},
        {"all but the last byte", 308, "", "bytes=0-4998", Success, 4998},
        {"every byte", 308, "", "bytes=0-4999", Success, 4999},
        {"no range", 308, "", nullptr, InvalidContentRange, 0},
        {"no dash", 308, "", "bytes 4095", InvalidContentRange, 0},
        {"nothing after the dash", 308, "", "bytes=0-", InvalidContentRange, 0},
        {"no number after the dash", 308, "", "bytes=0-abc", InvalidContentRange, 0},
        {"number and more", 308, "", "bytes=0-12x", InvalidContentRange, 0},
        {"range not from the start", 308, "", "bytes=100-4095", InvalidContentRange, 0},
        {"more than the file", 308, "", "bytes=0-5000", UnknownMediaException, -1},
        {"unknown item", 200, "MED-1005", nullptr, UnknownMediaException, -1},
        {"invalid item", 200, "MED-1000", nullptr, UnknownMediaException, -1},
        {"other code", 200, "COM-1011", nullptr, UnknownMediaException, -1},
        {"maintenance", 503, "", nullptr, ServiceUnavailable, 0},
    };
    for (const auto &row : rows) {
        server.faults().failNext(failure(kUploadPath, "save", row.httpStatus, row.code));
        // The extra header is matched to the same path and action as the failure above, so both
        // shape the same answer.
        if (row.range) {
            FaultInjector::HeaderRule rule;
            rule.match.path = kUploadPath;
            rule.match.action = "save";
            rule.name = "Range";
            rule.value = row.range;
            server.faults().addHeaderToNext(rule);
        }
        // 77 is not expected in any row, so the check also proves that the call wrote the offset,
        // in the error cases too.
        int64_t offset = 77;
        EXPECT_EQ(manager->getItemResumeInfo(item.get(), &offset), row.expected) << row.name;
        EXPECT_EQ(offset, row.offset) << row.name;
    }
    EXPECT_TRUE(log.contains(el::Level::Info, "Item offset set to: 4095"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getUploadItemOffset: error parsing HTTP range headers"));
    EXPECT_TRUE(log.contains(
        el::Level::Error, "getUploadItemOffset: Resume is not possible due to invalid server item: MED-1005. Start from scratch"));
    EXPECT_TRUE(log.contains(
        el::Level::Error, "getUploadItemOffset: Resume is not possible due to unexpected error: COM-1011. Start from scratch"));
    // None of the answers above, the error codes included, may cost the account its key.
    EXPECT_FALSE(config->getValidationKey().empty());

    // A refused key is forgotten.
    server.faults().failNext(failure(kUploadPath, "save", 200, "SEC-1003"));
    int64_t offset = 0;
    // The status is the same as for an unknown item, so the emptied key is the one sign here that
    // the session was refused. The upload requests return InvalidValidationKey for this code.
    EXPECT_EQ(manager->getItemResumeInfo(item.get(), &offset), UnknownMediaException);
    EXPECT_TRUE(config->getValidationKey().empty());
}

// Server error codes of both upload requests, and a failed transfer.
TEST_F(TransfersTest, UploadErrorCodes)
{
    LogCapture log;
    const std::string path = localFile("a.bin", patterned(3000));
    auto manager = fileManager();
    // The two requests translate a code separately, so one code can give two statuses: MED-1050 is
    // InvalidResponse for the metadata but MediaUnsupported for the data, and COM-1008 is specific
    // for the metadata only. A code neither of them knows, such as PIC-1003, ends as
    // InvalidResponse in both.
    const struct {
        const char *code;
        OVRequestStatus metadata;
        OVRequestStatus data;
    } rows[] = {
        {"SEC-1000", SecurityException, SecurityException},
        {"SEC-1002", SessionAlreadyOpen, SessionAlreadyOpen},
        {"MED-1000", UnknownMediaException, UnknownMediaException},
        {"MED-1006", InvalidContentRange, InvalidContentRange},
        {"COM-1014", InvalidLUID, InvalidLUID},
        {"MED-1007", QuotaExceeded, QuotaExceeded},
        {"COM-1005", NotSupported, NotSupported},
        {"COM-1008", InvalidDataTypeOrFormat, InvalidResponse},
        {"MED-1005", ErrorRetrievingMediaItem, ErrorRetrievingMediaItem},
        {"MED-1029", FolderAccessDenied, FolderAccessDenied},
        {"MED-1017", NotValidatedContent, InvalidResponse},
        {"MED-1050", InvalidResponse, MediaUnsupported},
        {"MED-1051", InvalidResponse, ConversionFailed},
        {"PIC-1003", InvalidResponse, InvalidResponse},
    };
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    for (const auto &row : rows) {
        auto item = uploadItem(path);
        // These errors come with HTTP status 200, so the manager has to find them in the body of
        // the answer.
        server.faults().failNext(failure(kUploadPath, "save-metadata", 200, row.code));
        EXPECT_EQ(manager->uploadItemMetaData(item.get(), &serverTime, false), row.metadata) << row.code;
        // A refused description must not leave a guid behind, or the item would look like one the
        // server has taken.
        EXPECT_TRUE(item->getItem()->getGuid().empty());

        // Set by hand, because the metadata request failed and uploadItemData refuses an item
        // without a guid before it sends anything.
        item->getItem()->setGuid("4242");
        server.faults().failNext(failure(kUploadPath, "save", 200, row.code));
        EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), row.data) << row.code;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "uploadItemMetaData: sapi error MED-1017 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "uploadItemData: error MED-1050 : Injected failure"));
    // Of the codes seen so far, SEC-1000 and SEC-1002 included, none clears the key. SEC-1003,
    // tested next, does.
    EXPECT_FALSE(config->getValidationKey().empty());

    for (const char *action : {"save-metadata", "save"}) {
        // Inside the loop, because the first pass ends with the key cleared and the second needs a
        // new one.
        logIn();
        auto item = uploadItem(path, "4242");
        server.faults().failNext(failure(kUploadPath, action, 200, "SEC-1003"));
        const OVRequestStatus status = std::string(action) == "save"
                                           ? manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer)
                                           : manager->uploadItemMetaData(item.get(), &serverTime, false);
        EXPECT_EQ(status, InvalidValidationKey) << action;
        EXPECT_TRUE(config->getValidationKey().empty()) << action;
    }

    // A transfer that fails: the progress display goes back to 0.
    logIn();
    auto item = uploadItem(path, "4242");
    // A 206 is an answer like a 200: its body is read.
    server.faults().failNext(failure(kUploadPath, "save", 206, "MED-1050"));
    EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), MediaUnsupported);
    // A new item again, since the request before has used the stream, and a cleared recorder, so
    // that the event list below holds this transfer alone.
    item = uploadItem(path, "4242");
    sender.clear();
    server.faults().failNext(failure(kUploadPath, "save", 503));
    EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), ServiceUnavailable);
    EXPECT_EQ(transportEvents(sender), (Events{{3000, 17}, {0, 22}}));
    EXPECT_TRUE(log.contains(el::Level::Error, "uploadItemData: error sending upload request"));
    server.faults().failNext(failure(kUploadPath, "save-metadata", 402));
    // The item whose data failed can still be described: this request uses the record and not the
    // stream.
    EXPECT_EQ(manager->uploadItemMetaData(item.get(), &serverTime, false), PaymentRequired);
}

// Items that cannot be sent are refused before anything goes to the server.
TEST_F(TransfersTest, UnusableUploadItemsStayLocal)
{
    LogCapture log;
    const std::string path = localFile("a.bin", patterned(3000));
    localFile("empty.bin", "");
    auto manager = fileManager();
    // Built from the config alone, without the names and the parser that fileManager passes.
    TestRequestManager noSource(config);
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    int64_t offset = 0;

    using Check = std::function<OVRequestStatus(UploadOVSyncItem *)>;
    // Wrapping each call in the same function type lets one table drive all the requests, with the
    // arguments they don't share bound here.
    const Check metadata = [&](UploadOVSyncItem *item) { return manager->uploadItemMetaData(item, &serverTime, false); };
    const Check data = [&](UploadOVSyncItem *item) {
        return manager->uploadItemData(item, &serverTime, sender, nullptr, &answer);
    };
    const Check resume = [&](UploadOVSyncItem *item) { return manager->getItemResumeInfo(item, &offset); };
    const Check dataWithoutAnswer = [&](UploadOVSyncItem *item) {
        return manager->uploadItemData(item, &serverTime, sender, nullptr, nullptr);
    };
    // Runs all three requests and returns their status if they agree. If they differ it returns
    // InvalidResponse, which is not the InternalError the row expects, so a disagreement fails the
    // row.
    const Check withoutSource = [&](UploadOVSyncItem *item) {
        OVRequestStatus statuses[] = {noSource.uploadItemMetaData(item, &serverTime, false),
                                      noSource.uploadItemData(item, &serverTime, sender, nullptr, &answer),
                                      noSource.getItemResumeInfo(item, &offset)};
        for (OVRequestStatus status : statuses)
            if (status != statuses[0])
                return InvalidResponse;
        return statuses[0];
    };

    const std::string dir = folder.path().toStdString();
    // The items are made by functions, so each row gets a fresh one with its stream at the start.
    // The declared type also lets a lambda that returns nullptr stand beside those that return
    // items.
    const std::function<std::unique_ptr<UploadOVSyncItem>()> none = [] { return nullptr; };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> noRecord = [&] {
        return std::make_unique<UploadOVSyncItem>(std::make_unique<FileInputStream>(path), nullptr);
    };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> noGuid = [&] { return uploadItem(path); };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> noStream = [&] {
        // The record is copied out of a temporary upload item, which lives until the end of this
        // statement.
        auto record = std::make_unique<OVSyncItemInfo>(*uploadItem(path, "4242")->getItem());
        return std::make_unique<UploadOVSyncItem>(nullptr, std::move(record));
    };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> emptyFile = [&] {
        return uploadItem(dir + "/empty.bin", "4242");
    };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> atTheEnd = [&] {
        auto item = uploadItem(path, "4242");
        // The file has 3000 bytes, so position 3000 is valid for the stream but leaves 0 bytes to
        // send.
        item->getStream()->setPosition(3000);
        return item;
    };
    const std::function<std::unique_ptr<UploadOVSyncItem>()> noName = [&] {
        auto item = uploadItem(path);
        item->getItem()->setName("");
        return item;
    };
    // Has nothing wrong with it, so the rows that use it fail for the missing answer record or the
    // manager without a source, and not for the item.
    const std::function<std::unique_ptr<UploadOVSyncItem>()> good = [&] { return uploadItem(path, "4242"); };

    // Each row breaks one thing, and the expected line tells which check refused the item, since
    // most rows share the status InvalidParam.
    const struct {
        const char *name;
        Check call;
        std::function<std::unique_ptr<UploadOVSyncItem>()> item;
        OVRequestStatus expected;
        const char *line;
    } rows[] = {
        {"metadata of nothing", metadata, none, InvalidParam, "uploadItemMetaData: invalid upload sapi item"},
        {"metadata without record", metadata, noRecord, InvalidParam,
         "uploadItemMetaData: invalid upload sapi item (no item info set)"},
        {"metadata without name", metadata, noName, InvalidParam,
         "uploadItemMetaData: error formatting item meta data as json object"},
        {"data of nothing", data, none, InvalidParam, "uploadItemData: invalid sync item"},
        {"data without record", data, noRecord, InvalidParam, "uploadItemData: no item info found in sync item"},
        {"data without guid", data, noGuid, InvalidParam, "uploadItemData: no guid found in item info"},
        {"data without stream", data, noStream, InvalidParam, "uploadItemData: invalid output stream in sync item"},
        {"data of an empty file", data, emptyFile, InvalidParam,
         "uploadItemData: invalid sync item stream (zero size stream attached)"},
        {"data from the end", data, atTheEnd, InvalidParam, "uploadItemData: stream position 3000 leaves nothing"},
        {"data without answer record", dataWithoutAnswer, good, InvalidParam,
         "uploadItemData: no item info for the server's answer"},
        {"resume of nothing", resume, none, InvalidParam, "getItemResumeInfo: invalid sync item"},
        {"resume without stream", resume, noStream, InvalidParam, "getItemResumeInfo: invalid output stream"},
        {"resume of an empty file", resume, emptyFile, InvalidParam, "getItemResumeInfo: invalid sync item stream"},
        {"resume without guid", resume, noGuid, InvalidParam, "getItemResumeInfo: no guid found in item info"},
        {"manager without source", withoutSource, good, InternalError, nullptr},
    };
    for (const auto &row : rows) {
        // Without this, a line logged by an earlier row could satisfy the check of a later one.
        log.clear();
        // Holds the item for the duration of the call, which gets a bare pointer. For the rows
        // without an item that pointer is null.
        auto item = row.item();
        EXPECT_EQ(row.call(item.get()), row.expected) << row.name;
        if (row.line)
            EXPECT_TRUE(log.contains(el::Level::Error, row.line)) << row.name;
    }
    EXPECT_TRUE(requests().empty());
    // No start event either: an item is checked completely before its transfer is announced, so a
    // refused item never shows up as progress.
    EXPECT_TRUE(transportEvents(sender).empty());
}

// Answers naming another item than the one sent are refused; so is a new file's description
// that comes back without a guid, which could never get its content.
TEST_F(TransfersTest, AnswersForAnotherItemAreRefused)
{
    LogCapture log;
    const std::string path = localFile("a.bin", patterned(3000));
    auto manager = fileManager();
    auto item = announcedUpload(*manager, path);
    // The server reads "0<id>" as its item <id> and answers with "<id>".
    item->getItem()->setGuid("0" + item->getItem()->getGuid());
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), InvalidResponse);
    // The server accepted the request, so the refusal comes from the comparison of ids on this
    // side. It compares text, for which "0<id>" and "<id>" are different although they are the
    // same number.
    EXPECT_EQ(requestsTo(kUploadPath, "save").at(0).status, 200);
    EXPECT_TRUE(log.contains(el::Level::Error, "uploadItemData: add item error: item id mismatch!"));

    CannedTransferManager canned("file", "files", std::make_unique<OVItemJsonParser>(), config);
    // Valid JSON with a time and a status but no "id". For a new file this is an error, for an
    // update it is enough.
    canned.answer = R"({"lastupdate":1700000000000,"status":"U"})";
    auto fresh = uploadItem(path);
    EXPECT_EQ(canned.uploadItemMetaData(fresh.get(), &serverTime, false), InvalidResponse);
    EXPECT_TRUE(fresh->getItem()->getGuid().empty());
    // An update keeps the guid it has.
    auto known = uploadItem(path, "4242");
    // The same answer as for the new file, but the record already has a guid and must come out of
    // the call unchanged.
    EXPECT_EQ(canned.uploadItemMetaData(known.get(), &serverTime, true), Success);
    EXPECT_EQ(known->getItem()->getGuid(), "4242");
    // The two bad bodies are told apart by their log lines: an empty one is reported as empty, and
    // text that is not JSON as a parse error.
    canned.answer = "";
    EXPECT_EQ(canned.uploadItemMetaData(known.get(), &serverTime, true), InvalidResponse);
    EXPECT_TRUE(log.contains(el::Level::Error, "Invalid empty response for sapi item metadata upload"));
    canned.answer = "<html>";
    EXPECT_EQ(canned.uploadItemData(known.get(), &serverTime, sender, nullptr, &answer), InvalidResponse);
    EXPECT_TRUE(log.contains(el::Level::Error, "uploadItemData: error parsing sapi return message"));
}

// A whole download goes without a range; a partial spool file is continued with one, also when
// the session expired meanwhile; a complete one asks nothing.
TEST_F(TransfersTest, DownloadWholeOrContinued)
{
    const std::string content = patterned(5000);
    const qint64 id = server.state().createFile(kUser, rootId, "big.bin", content).id;
    const auto record = remoteRecord(id);
    // Without a link the download would end as Expired before any request, and all later checks
    // would fail for that reason.
    ASSERT_FALSE(record->getRemoteItemUrl().empty());
    auto manager = fileManager();
    const std::string spool = inFolder(std::to_string(id) + ".bin");

    RecordingEventSender sender("file");
    {
        auto item = downloadItem(spool, *record);
        ASSERT_EQ(manager->downloadItem(item.get(), sender), Success);
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
    EXPECT_TRUE(TestFiles::read(spool) == content);
    auto gets = requestsTo(kDownloadPath, "get");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_FALSE(hasHeader(gets[0], "Range"));
    EXPECT_TRUE(hasHeader(gets[0], "Cookie"));
    // A download is authenticated by the session cookie; the validation key stays out of the
    // address.
    EXPECT_FALSE(gets[0].hasValidationKey);
    // Downloads use type 19 for the start, with the item's full size, and type 20 for the bytes
    // reached.
    EXPECT_EQ(transportEvents(sender), (Events{{5000, 19}, {5000, 20}}));
    EXPECT_EQ(sender.transports().front().id, std::to_string(id));

    // 1000 of 5000 bytes are present, so the missing range is 1000 to 4999, the end being
    // inclusive. The session is also expired, so the range has to survive the login and the second
    // attempt.
    TestFiles::write(spool, content.substr(0, 1000));
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    server.requestLog().clear();
    sender.clear();
    {
        auto item = downloadItem(spool, *record);
        ASSERT_EQ(manager->downloadItem(item.get(), sender), Success);
    }
    // Equal content also shows that nothing from the body of the 401 answer was appended to the
    // spool file.
    EXPECT_TRUE(TestFiles::read(spool) == content) << "the partial file was not continued";
    gets = requestsTo(kDownloadPath, "get");
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].status, 401);
    EXPECT_EQ(gets[1].status, 206);
    EXPECT_EQ(header(gets[1], "Range"), "bytes=1000-4999");
    // As with a resumed upload, the start is announced once and progress begins at the 1000 bytes
    // already there.
    EXPECT_EQ(transportEvents(sender), (Events{{5000, 19}, {1000, 20}, {5000, 20}}));
    EXPECT_FALSE(manager->connection().isCancelable());

    server.requestLog().clear();
    sender.clear();
    {
        auto item = downloadItem(spool, *record);
        EXPECT_EQ(manager->downloadItem(item.get(), sender), Success);
    }
    EXPECT_TRUE(requests().empty());
    // With 5000 of 5000 bytes present the call succeeds without even a start event, so a listener
    // must not wait for one.
    EXPECT_TRUE(transportEvents(sender).empty());
    EXPECT_TRUE(TestFiles::read(spool) == content);
}

// The session goes to the account's own server only: the sync URL's scheme, host and port, and
// the upload endpoint that server named.
TEST_F(TransfersTest, OnlyTheAccountsOwnServerGetsTheSession)
{
    const std::string port = std::to_string(server.port());
    const struct
    {
        std::string url;
        bool carries;
    } cases[] = {
        {server.baseUrl() + "/sapi/download/file?action=get&id=1", true},
        {"HTTP://127.0.0.1:" + port + "/sapi/media", true},
        {server.uploadUrl() + "/sapi/upload/file?action=save", true},
        {"https://127.0.0.1:" + port + "/sapi/media", false},
        {"http://localhost:" + port + "/sapi/media", false},
        {"http://127.0.0.1:" + std::to_string(server.port() + 1000) + "/sapi/media", false},
        {"http://127.0.0.1/sapi/media", false},
        {"http://127.0.0.1:" + port + "@files.example.com/sapi/media", false},
        {"http://files.example.com/?u=http://127.0.0.1:" + port, false},
        {"/sapi/media", false},
        {"", false},
    };
    const auto manager = fileManager();
    for (const auto &c : cases)
        EXPECT_EQ(manager->mayCarrySession(c.url), c.carries) << c.url;
}

// With an https sync URL, nothing goes over plain http with the session: an upload endpoint or
// a download link the server names with "http" is never used with the cookie or the key.
TEST_F(TransfersTest, HttpsServersEndpointsOverPlainHttpGetNoSession)
{
    const std::string content = patterned(3000);
    const auto record = serverFile("photo.jpg", content);
    const std::string path = localFile("up.jpg", content);
    auto manager = fileManager();
    auto item = uploadItem(path);
    long serverTime = 0;
    // Has to happen while the sync URL is still plain http, since the item needs its guid for the
    // upload below to get as far as choosing an address.
    ASSERT_EQ(manager->uploadItemMetaData(item.get(), &serverTime, false), Success);
    // These two asserts hold the premise of the test: if the link or the upload URL were not plain
    // http, the checks below would pass without testing anything.
    ASSERT_EQ(record->getRemoteItemUrl().compare(0, 7, "http://"), 0);
    ASSERT_EQ(config->getUploadURL().compare(0, 7, "http://"), 0);

    // The same server, as an https one would name its plain-http endpoints (TLS to this test
    // server fails, which is all right: nothing may reach it in clear).
    config->setSyncURL("https://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(manager->mayCarrySession(config->getUploadURL() + "/sapi/upload/file?action=save"));
    EXPECT_FALSE(manager->mayCarrySession(record->getRemoteItemUrl()));
    server.requestLog().clear();
    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    // The check asks for any status but Success, as the exact one depends on where the attempt
    // fails. What counts is what the server's log shows afterwards.
    EXPECT_NE(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), Success);
    {
        auto download = downloadItem(inFolder("down.bin"), *record);
        EXPECT_NE(manager->downloadItem(download.get(), sender), Success);
    }
    // Looks at whatever did arrive, on any path, and not just at the transfers.
    for (const auto &entry : server.requestLog().entries()) {
        EXPECT_FALSE(hasHeader(entry, "Cookie")) << entry.path;
        EXPECT_FALSE(entry.hasValidationKey) << entry.path;
    }
    EXPECT_TRUE(requestsTo(kDownloadPath, "get").empty());
    EXPECT_TRUE(requestsTo(kUploadPath, "save").empty());
}

// A download link that leads to another server gets the download without the session cookie.
TEST_F(TransfersTest, DownloadLinkElsewhereGetsNoSessionCookie)
{
    testserver::TestServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    const std::string content = patterned(3000);
    const auto record = serverFile("photo.jpg", content);
    const std::string link = record->getRemoteItemUrl();
    // The cut below assumes that the link starts with the base URL; otherwise it would give a
    // meaningless path.
    ASSERT_EQ(link.compare(0, server.baseUrl().size(), server.baseUrl()), 0) << link;
    const std::string pathAndQuery = link.substr(server.baseUrl().size());
    auto manager = fileManager();
    RecordingEventSender sender("file");

    // Both addresses keep the path and query of the real link and change the host or the port. The
    // first still reaches the same server, which shows that the decision rests on the address as
    // written and not on where it leads.
    const struct
    {
        const char *what;
        std::string url;
        testserver::TestServer *receiver;
    } cases[] = {
        {"another name of the same host", "http://localhost:" + std::to_string(server.port()) + pathAndQuery, &server},
        {"another port", elsewhere.baseUrl() + pathAndQuery, &elsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.requestLog().clear();
        elsewhere.requestLog().clear();
        // The change is made on a copy, because the original link is needed again at the end of
        // the test.
        std::unique_ptr<OVSyncItemInfo> moved(record->clone());
        moved->setRemoteItemUrl(c.url);
        {
            auto item = downloadItem(inFolder("elsewhere.bin"), *moved);
            // The status is ignored: this test is about what the request carries, and the receiver
            // may well refuse it.
            manager->downloadItem(item.get(), sender);
        }
        int downloads = 0;
        for (const auto &entry : c.receiver->requestLog().entries()) {
            if (entry.path != kDownloadPath)
                continue;
            ++downloads;
            EXPECT_FALSE(hasHeader(entry, "Cookie"));
        }
        // If no download arrived, the loop above would have checked nothing and the test would
        // pass for no reason.
        EXPECT_GT(downloads, 0);
    }

    // The server's own link still carries it.
    server.requestLog().clear();
    {
        auto item = downloadItem(inFolder("own.bin"), *record);
        ASSERT_EQ(manager->downloadItem(item.get(), sender), Success);
    }
    const auto gets = requestsTo(kDownloadPath, "get");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_TRUE(hasHeader(gets[0], "Cookie"));
    EXPECT_TRUE(TestFiles::read(inFolder("own.bin")) == content);
}

// A spool file is only ever reported complete when it holds exactly the item's bytes.
TEST_F(TransfersTest, DownloadThatIsNotTheItemIsNeverComplete)
{
    LogCapture log;
    const std::string content = patterned(5000);
    const auto record = serverFile("big.bin", content);
    auto manager = fileManager();
    const std::string spool = inFolder("spool.bin");
    RecordingEventSender sender("file");

    // The whole file in answer to a range: appended, it is not a continuation.
    server.faults().answerFullInsteadOfPartial(1);
    TestFiles::write(spool, content.substr(0, 1000));
    {
        auto item = downloadItem(spool, *record);
        EXPECT_EQ(manager->downloadItem(item.get(), sender), InvalidContentRange);
    }
    EXPECT_EQ(requestsTo(kDownloadPath, "get").back().status, 200);
    EXPECT_EQ(transportEvents(sender).back(), (TransportEventRecord{0, 20}));
    EXPECT_TRUE(log.contains(el::Level::Error, "the partial item can't be continued"));

    // The server sends 5000 bytes each time while the record claims another size. With 6000 the
    // answer ends 1000 bytes early and is InvalidResponse; with 4000 it runs 1000 bytes over and
    // is InvalidContentRange. In both cases the final event is 0.
    const struct {
        const char *name;
        int64_t recordSize;
        OVRequestStatus expected;
        size_t bytesLeft;
    } rows[] = {
        {"answer shorter than the item", 6000, InvalidResponse, 5000},
        {"answer longer than the item", 4000, InvalidContentRange, 5000},
    };
    for (const auto &row : rows) {
        // An empty spool file makes each row a whole download without a range, so that the claimed
        // size is the one thing that is wrong.
        TestFiles::write(spool, "");
        sender.clear();
        std::unique_ptr<OVSyncItemInfo> claimed(record->clone());
        claimed->setSize(row.recordSize);
        {
            auto item = downloadItem(spool, *claimed);
            EXPECT_EQ(manager->downloadItem(item.get(), sender), row.expected) << row.name;
        }
        EXPECT_EQ(transportEvents(sender).back(), (TransportEventRecord{0, 20})) << row.name;
        // The bytes stay: a short answer is continued next time.
        EXPECT_EQ(TestFiles::read(spool).size(), row.bytesLeft) << row.name;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "downloadItem: the answer ended after 5000 of 6000 bytes"));
}

// Downloads that cannot start or that fail.
TEST_F(TransfersTest, DownloadFailures)
{
    LogCapture log;
    const std::string content = patterned(5000);
    const auto record = serverFile("big.bin", content);
    auto manager = fileManager();
    const std::string spool = inFolder("spool.bin");
    std::unique_ptr<OVSyncItemInfo> withoutLink(record->clone());
    withoutLink->setRemoteItemUrl("");
    std::unique_ptr<OVSyncItemInfo> zeroSize(record->clone());
    zeroSize->setSize(0);

    using Make = std::function<std::unique_ptr<DownloadOVSyncItem>()>;
    const Make normal = [&] { return downloadItem(spool, *record); };
    // The field requested tells whether the failure is found before or after asking the server.
    // Before it, there is neither a request nor an event; after it, the last event takes the
    // progress back to 0. A record without a link gives Expired, the same status as a link the
    // server no longer accepts, so a caller can treat both alike.
    const struct {
        const char *name;
        std::function<void()> prepare;
        Make item;
        OVRequestStatus expected;
        bool requested;
    } rows[] = {
        {"nothing", [] {}, [] { return nullptr; }, InvalidParam, false},
        {"no record",
         [] {},
         [&] { return std::make_unique<DownloadOVSyncItem>(std::make_unique<FileOutputStream>(spool), nullptr); },
         InvalidParam, false},
        {"no link", [] {}, [&] { return downloadItem(spool, *withoutLink); }, Expired, false},
        {"no stream",
         [] {},
         [&] {
             return std::make_unique<DownloadOVSyncItem>(nullptr, std::unique_ptr<OVSyncItemInfo>(record->clone()));
         },
         InvalidParam, false},
        {"partial file of an empty item", [&] { TestFiles::write(spool, "abc"); },
         [&] { return downloadItem(spool, *zeroSize); }, InvalidParam, false},
        {"partial file longer than the item", [&] { TestFiles::write(spool, content + "x"); }, normal,
         InvalidContentRange, false},
        {"link expired", [&] { server.state().expireDownloadUrls(kUser); }, normal, Expired, true},
        {"item gone", [&] { server.faults().failNext(failure(kDownloadPath, "get", 404)); }, normal, NotFound, true},
        {"maintenance", [&] { server.faults().failNext(failure(kDownloadPath, "get", 503)); }, normal,
         ServiceUnavailable, true},
    };
    for (const auto &row : rows) {
        // The order matters: the spool file is emptied, the row may then fill it, and the content
        // is noted before the item opens its stream on it.
        TestFiles::write(spool, "");
        row.prepare();
        const std::string before = TestFiles::read(spool);
        server.requestLog().clear();
        RecordingEventSender sender("file");
        {
            auto item = row.item();
            EXPECT_EQ(manager->downloadItem(item.get(), sender), row.expected) << row.name;
        }
        EXPECT_EQ(requests().empty(), !row.requested) << row.name;
        if (row.requested)
            EXPECT_EQ(transportEvents(sender).back(), (TransportEventRecord{0, 20})) << row.name;
        else
            EXPECT_TRUE(transportEvents(sender).empty()) << row.name;
        // An error body never reaches the spool file.
        EXPECT_EQ(TestFiles::read(spool), before) << row.name;
    }
    EXPECT_TRUE(log.contains(el::Level::Warning, "No download url found in item info"));
    EXPECT_TRUE(log.contains(el::Level::Error,
                             "downloadItem: partial item downloaded is bigger (5001 bytes) than the final item size (5000 bytes)"));
    // The number in this line is not the server's HTTP code. Thumbnails shows the same: an answer
    // of 503 is logged there as 12.
    EXPECT_TRUE(log.contains(el::Level::Error, "downloadItem: error downloading item (http status = 10)"));
}

// With the refresh cancelled, transfers stop as cancelled, without an error line.
TEST_F(TransfersTest, CancelledTransfers)
{
    LogCapture log;
    // 4 MiB, so that the download can't be finished before the abort is noticed; the last check of
    // the test needs a spool file shorter than this.
    const std::string content = patterned(4 * 1024 * 1024);
    const std::string path = localFile("large.bin", content);
    const auto record = serverFile("large.bin", content);
    auto manager = fileManager();
    auto item = announcedUpload(*manager, path);
    // Set after the server file has been looked up and the upload announced, because those
    // requests still have to succeed. The abort lies in the shared config, so it stops the upload
    // and the download alike.
    config->setToAbort();

    RecordingEventSender sender("file");
    OVSyncItemInfo answer;
    long serverTime = 0;
    EXPECT_EQ(manager->uploadItemData(item.get(), &serverTime, sender, nullptr, &answer), OperationCanceled);
    EXPECT_EQ(transportEvents(sender).back(), (TransportEventRecord{0, 22}));
    // A cancelled transfer is reported by its status and the final 0 event. An error line would
    // make the user's own choice look like a fault.
    EXPECT_FALSE(log.contains(el::Level::Error, "uploadItemData: error sending upload request"));
    EXPECT_FALSE(manager->connection().isCancelable());

    const std::string spool = inFolder("spool.bin");
    {
        auto download = downloadItem(spool, *record);
        EXPECT_EQ(manager->downloadItem(download.get(), sender), OperationCanceled);
    }
    EXPECT_TRUE(log.contains(el::Level::Info, "downloadItem: downloading item canceled by the user (http status = 1)"));
    EXPECT_FALSE(log.contains(el::Level::Error, "downloadItem: error downloading item"));
    // Some bytes may have arrived before the stop, so the file is only required to be incomplete.
    EXPECT_LT(TestFiles::read(spool).size(), content.size());
}

// Thumbnails: authenticated, never retried after a relogin, a missing one is no fault.
TEST_F(TransfersTest, Thumbnails)
{
    LogCapture log;
    const qint64 picture = server.state().createFile(kUser, rootId, "p.jpg", "jpeg", 0, "picture").id;
    const qint64 text = server.state().createFile(kUser, rootId, "t.txt", "text").id;
    auto manager = fileManager();
    const std::string path = inFolder("thumb.png");
    {
        // The stream lives in this block so that it is gone before the file is read.
        FileOutputStream stream(path);
        ASSERT_EQ(manager->downloadThumbail(std::to_string(picture), &stream), Success);
    }
    // Checks that the file begins with the PNG signature. The hex escape ends at 'P', which is not
    // a hex digit, and rfind with position 0 can match at the very start only.
    EXPECT_EQ(TestFiles::read(path).rfind("\x89PNG", 0), 0u);
    const auto sent = requestsTo("/sapi/download/thumbnail", "get");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].query, "action=get&fdoid=" + std::to_string(picture) + "&type=s");
    EXPECT_TRUE(sent[0].validationKeyLast);

    const std::string missing = inFolder("none.png");
    {
        FileOutputStream stream(missing);
        EXPECT_EQ(manager->downloadThumbail(std::to_string(text), &stream), NotFound);
    }
    // The body of the error answer must not end up in the file, where it would pass for a picture.
    EXPECT_TRUE(TestFiles::read(missing).empty());
    // Checked before the 503 below, which does log a warning; a file without a thumbnail must not.
    EXPECT_TRUE(log.messages(el::Level::Warning).empty());

    FileOutputStream stream(missing);
    // An empty id and a missing stream are both refused as InvalidParam.
    EXPECT_EQ(manager->downloadThumbail("", &stream), InvalidParam);
    EXPECT_EQ(manager->downloadThumbail("1", nullptr), InvalidParam);

    server.faults().failNext(failure("/sapi/download/thumbnail", "get", 503));
    EXPECT_EQ(manager->downloadThumbail(std::to_string(picture), &stream), ServiceUnavailable);
    EXPECT_TRUE(log.contains(el::Level::Warning, "Error downloading thumbnail (http status = 12)"));

    ASSERT_GT(server.state().expireSessions(kUser), 0);
    server.requestLog().clear();
    FileOutputStream again(path);
    // Uploads and downloads log in again after a 401 and repeat the request. A thumbnail gives up
    // with AccessDenied after a single request and leaves the login to others.
    EXPECT_EQ(manager->downloadThumbail(std::to_string(picture), &again), AccessDenied);
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_EQ(loginCount(), 0u);
}
