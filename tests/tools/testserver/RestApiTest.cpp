/*
 * Checks the client-facing HTTP API of the test server: login, changes feed, uploads with resume,
 * ranged downloads, folders, trash, quota, terms, links and thumbnails. Tests prepare data
 * directly through server.state() or server.faults(), act through SapiTestClient, and compare the
 * answers with the server's own tree. The fixture starts a server for each test and logs "alice"
 * in. The feed counts in whole seconds, so tests that compare two feeds call waitForNextSecond
 * before the first one and pass its request time on with fromOf. Many refusals come as HTTP 200
 * with an error code in the body, so tests check both.
 */
#include "SapiTestClient.h"

#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

using testserver::TestServer;

namespace {

// Collects one list of one source, for example "file" and "N". Qt returns empty values for missing
// keys, so a source that is left out gives an empty set. Duplicates collapse and the order is
// lost.
std::set<qint64> idsIn(const QJsonObject &feed, const char *source, const char *list)
{
    std::set<qint64> ids;
    for (const QJsonValue &value : feed.value("data").toObject().value(source).toObject().value(list).toArray()) {
        EXPECT_TRUE(value.isDouble()) << "change-feed ids are JSON numbers";
        ids.insert(qint64(value.toDouble()));
    }
    return ids;
}

// Turns a feed's request time into the "from" of the next request, dropping the milliseconds:
// 1765000000123 becomes 20251206T054640Z.
std::string fromOf(const QJsonObject &feed)
{
    const qint64 requestTime = qint64(feed.value("requesttime").toDouble());
    return QDateTime::fromMSecsSinceEpoch(requestTime, Qt::UTC).toString("yyyyMMdd'T'HHmmss'Z'").toStdString();
}

// The feed works in whole seconds; waiting for the next one keeps earlier changes out of the next "from".
void waitForNextSecond(TestServer &server)
{
    // Integer division gives the whole second: at 5300 ms this is 5, and the loop ends once the
    // server's clock reaches 6000 ms.
    const qint64 second = server.state().now() / 1000;
    // Bounds the wait by a clock of its own, so a server clock that stands still cannot hang the
    // test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (server.state().now() / 1000 <= second && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Gives repeatable bytes for a size and a seed, so content need not be kept to be compared. With
// seed 1 the first two bytes are 7 and 138.
std::string patterned(size_t size, unsigned seed = 1)
{
    std::string bytes(size, '\0');
    // The i / 251 term shifts the pattern as it goes on, so it does not simply repeat after 256
    // bytes and data put at a wrong offset is noticed. Seeds that differ by 256 give the same
    // bytes, since 7 * 256 vanishes in the mask.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 7 + i / 251) & 0xFF);
    return bytes;
}

// Finds the live item at a path, or null. The pointer leads into the given vector, so callers keep
// the tree in a local variable for as long as they use the entry.
const testserver::ServerState::TreeEntry *entryAt(const std::vector<testserver::ServerState::TreeEntry> &tree, const std::string &path)
{
    for (const auto &entry : tree)
        if (entry.path == path && !entry.trashed)
            return &entry;
    return nullptr;
}

// One server, one account and one logged-in session for each test. root is the id of alice's root
// folder, under which the tests create their items.
class RestApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The password holds a space and an ampersand, so login works only if the form body is
        // encoded and decoded correctly.
        root = server.addAccount("alice", "s3cret & more");
        ASSERT_NE(root, 0);
        client = std::make_unique<SapiTestClient>(server.baseUrl());
        ASSERT_TRUE(client->login("alice", "s3cret & more"));
    }

    TestServer server;
    qint64 root = 0;
    std::unique_ptr<SapiTestClient> client;
};

// Covers the right password, three wrong combinations and a second session for the same account.
TEST_F(RestApiTest, LoginAcceptsThePasswordAndRefusesOthers)
{
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]+$").match(QString::fromStdString(client->validationKey())).hasMatch())
        << "the client appends the key to URLs without encoding it";

    SapiTestClient other(server.baseUrl());
    auto answer = other.loginRequest("alice", "s3cret & more");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    const QJsonObject body = SapiTestClient::json(answer);
    // The login asks for the response time, and it must come as a number.
    EXPECT_TRUE(body.value("responsetime").isDouble());
    EXPECT_FALSE(body.value("data").toObject().value("jsessionid").toString().isEmpty());

    struct Case {
        const char *user;
        const char *password;
    };
    // A wrong password, the mere beginning of the right one, and the right one with an unknown
    // user all give the same 401.
    for (const Case &refused : {Case{"alice", "wrong"}, Case{"alice", "s3cret"}, Case{"bob", "s3cret & more"}}) {
        auto result = other.loginRequest(refused.user, refused.password);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401) << refused.user << " / " << refused.password;
    }

    // A second login opens a second session; the first stays usable (engine and tray share an account).
    ASSERT_TRUE(other.login("alice", "s3cret & more"));
    // The ids must differ, and the first session is then used again to show that the second login
    // did not replace it.
    EXPECT_NE(other.sessionId(), client->sessionId());
    auto first = client->get("/sapi/media?action=get-storage-space&softdeleted=true");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
}

// Tries both payload forms that the header can carry, a bare token and a JSON document holding the
// token, then follows the session to its logout.
TEST_F(RestApiTest, OAuthLoginTakesTheTokenFromTheAuthorizationHeader)
{
    testserver::ServerState::AccountSpec spec;
    spec.user = "olga";
    spec.oauthToken = "opaque-token-1";
    ASSERT_TRUE(server.state().createAccount(spec).ok());
    // Sends the payload in base64 after the word "oauth". The request body stays empty, so the
    // header is all the server can go by.
    auto login = [&](const std::string &payload) {
        const std::string header = "oauth " + QByteArray::fromStdString(payload).toBase64().toStdString();
        return client->http().Post("/sapi/login?action=login&responsetime=true", httplib::Headers{{"Authorization", header}},
                                   "", "application/x-www-form-urlencoded; charset=UTF-8");
    };
    auto opaque = login("opaque-token-1");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->status, 200);
    // The same token, this time inside a document with refresh data around it; the server has to
    // pick "accesstoken" out of it.
    auto document = login(R"({"data":{"accesstoken":"opaque-token-1","lastrefreshdate":0,"expiresin":"3600","refreshtoken":"r","platform":"mac"}})");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->status, 200);
    EXPECT_EQ(login("another-token")->status, 401);

    // The session from the first login is moved to a client of its own, because the fixture's
    // client is still logged in as alice.
    SapiTestClient oauth(server.baseUrl());
    const QJsonObject data = SapiTestClient::json(opaque).value("data").toObject();
    oauth.setSession(data.value("jsessionid").toString().toStdString(), data.value("validationkey").toString().toStdString());
    auto logout = oauth.http().Post("/sapi/login/oauth?action=logout&platform=mac&keytype=accesstoken&key=opaque-token-1",
                                    oauth.framedHeaders(), "", "application/x-www-form-urlencoded; charset=UTF-8");
    ASSERT_TRUE(logout);
    EXPECT_EQ(logout->status, 200);
    // Uses the session that was just logged out. A 401 shows that it was really closed, not merely
    // that the logout was answered.
    EXPECT_EQ(oauth.get("/sapi/profile?action=get")->status, 401) << "the session ends with the logout";
}

// Sends a log without a session cookie or key; the user id is taken from the Basic authorization,
// which here has an empty password.
TEST_F(RestApiTest, ClientLogIsStoredWithTheBasicUserId)
{
    const std::string zip = "PK\x03\x04 not really a zip";
    auto result = client->http().Post("/client-log",
                                      httplib::Headers{{"Authorization", "Basic " + QByteArray("alice:").toBase64().toStdString()},
                                                       {"X-corvane-file-size", std::to_string(zip.size())}},
                                      zip, "application/zip");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    const auto logs = server.state().clientLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].userId, "alice");
    // The bytes must be stored as sent. The content is no real archive, so this also shows that it
    // is not checked.
    EXPECT_EQ(*logs[0].data, zip);
}

TEST_F(RestApiTest, ExpiredSessionGives401AndStaleKeyGivesSec1003)
{
    const std::string quotaPath = "/sapi/media?action=get-storage-space&softdeleted=true";
    // The key is made stale before the session is expired, since the key error is expected from a
    // session that is still alive.
    server.state().invalidateValidationKeys("alice");
    auto staleKey = client->get(quotaPath);
    ASSERT_TRUE(staleKey);
    // A stale key is reported in the body with HTTP 200. That differs from an expired session,
    // which is an HTTP 401.
    EXPECT_EQ(staleKey->status, 200);
    EXPECT_EQ(SapiTestClient::errorCode(staleKey), "SEC-1003");

    server.state().expireSessions("alice");
    auto expired = client->get(quotaPath);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 401);

    // No cookie at all (what the client sends after it cleared its key) is a 401 too.
    client->setSession("", "");
    auto anonymous = client->get(quotaPath);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);

    // Logging in again on the same client brings a new session id and key, and requests work once
    // more.
    ASSERT_TRUE(client->login("alice", "s3cret & more"));
    auto again = client->get(quotaPath);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

// With no earlier feed to build on, live items must come as new and trashed ones as trashed,
// whatever was done to them before.
TEST_F(RestApiTest, FirstChangeFeedListsTheRootAndEveryLiveItemAsNew)
{
    auto &state = server.state();
    const qint64 docs = state.createFolder("alice", root, "docs").id;
    const qint64 gone = state.createFolder("alice", root, "gone").id;
    const qint64 file = state.createFile("alice", docs, "a.txt", "alpha").id;
    // The last argument puts the file into the "picture" source, so it must be missing from "file"
    // in the feed below.
    const qint64 picture = state.createFile("alice", root, "p.jpg", "jpeg", 0, "picture").id;
    const qint64 trashedFile = state.createFile("alice", gone, "old.txt", "old").id;
    // Trashes the folder only; its file old.txt has to follow and show up under "S" as well.
    ASSERT_TRUE(state.trashItem("alice", gone).ok());

    const QJsonObject feed = client->changes();
    EXPECT_TRUE(feed.value("requesttime").isDouble());
    EXPECT_TRUE(feed.value("responsetime").isDouble());
    // The root folder counts as new too, which is how a client that starts from nothing gets to
    // know it.
    EXPECT_EQ(idsIn(feed, "folder", "N"), (std::set<qint64>{root, docs}));
    EXPECT_EQ(idsIn(feed, "file", "N"), (std::set<qint64>{file}));
    EXPECT_EQ(idsIn(feed, "picture", "N"), (std::set<qint64>{picture}));
    EXPECT_TRUE(idsIn(feed, "file", "U").empty());
    EXPECT_EQ(idsIn(feed, "folder", "S"), (std::set<qint64>{gone}));
    EXPECT_EQ(idsIn(feed, "file", "S"), (std::set<qint64>{trashedFile}));
    EXPECT_FALSE(feed.value("data").toObject().contains("video")) << "sources without changes are left out";

    // Only the sources asked for.
    const QJsonObject foldersOnly = client->changes("19700101T000000Z", "folder");
    EXPECT_EQ(foldersOnly.value("data").toObject().keys(), QStringList{"folder"});
}

// Makes one change of each kind between two feeds and expects each item in exactly the list that
// fits.
TEST_F(RestApiTest, AnotherDeviceCreateRenameAndTrashShowAsNewUpdatedAndTrashed)
{
    auto &state = server.state();
    const qint64 folder = state.createFolder("alice", root, "docs").id;
    const qint64 inFolder = state.createFile("alice", folder, "in.txt", "inside").id;
    const qint64 renamed = state.createFile("alice", root, "a.txt", "alpha").id;
    const qint64 modified = state.createFile("alice", root, "b.txt", "beta").id;
    const qint64 untouched = state.createFile("alice", root, "c.txt", "gamma").id;
    // Moves the clock past the second in which the items were created. Otherwise the "from" of the
    // next request would still cover them and they would be listed as new again.
    waitForNextSecond(server);
    const QJsonObject first = client->changes();
    // Kept from before the rename, to compare its etag and date later.
    const QJsonObject before = client->filesById(QJsonArray{renamed})[0].toObject();

    const qint64 created = state.createFile("alice", root, "new.txt", "fresh").id;
    ASSERT_TRUE(state.renameItem("alice", renamed, "renamed.txt").ok());
    ASSERT_TRUE(state.modifyFile("alice", modified, "beta, second version").ok());
    // The file inside is not trashed by name; the feed must list it because its folder went.
    ASSERT_TRUE(state.trashItem("alice", folder).ok());

    const QJsonObject next = client->changes(fromOf(first));
    EXPECT_EQ(idsIn(next, "file", "N"), (std::set<qint64>{created}));
    EXPECT_EQ(idsIn(next, "file", "U"), (std::set<qint64>{renamed, modified}));
    EXPECT_EQ(idsIn(next, "folder", "S"), (std::set<qint64>{folder}));
    EXPECT_EQ(idsIn(next, "file", "S"), (std::set<qint64>{inFolder}));
    EXPECT_TRUE(idsIn(next, "folder", "U").empty());
    // An item that nobody changed must be missing from the second feed, or a client would look at
    // the whole account each time.
    EXPECT_FALSE(idsIn(next, "file", "N").count(untouched) || idsIn(next, "file", "U").count(untouched));

    // A rename keeps the ETag (the client renames without downloading); new content replaces it.
    const QJsonArray after = client->filesById(QJsonArray{renamed, modified});
    // The answer follows the order of the ids asked for: the renamed file first, the modified one
    // second.
    ASSERT_EQ(after.size(), 2);
    const QJsonObject renamedItem = after[0].toObject();
    EXPECT_EQ(renamedItem.value("name").toString(), "renamed.txt");
    EXPECT_EQ(renamedItem.value("etag"), before.value("etag"));
    EXPECT_GE(renamedItem.value("date").toDouble(), before.value("date").toDouble());
    // A file's etag is the md5 of its content, so new content always shows as a new etag here.
    EXPECT_EQ(after[1].toObject().value("etag").toString().toStdString(), SapiTestClient::md5("beta, second version"));
}

// Uploads in two steps, metadata first and content second, then compares the file in the upload
// answer, the item request, the server's tree and the feed.
TEST_F(RestApiTest, UploadedFileHasTheRightContentAndOneDateAndEtagEverywhere)
{
    const qint64 folder = server.state().createFolder("alice", root, "docs").id;
    waitForNextSecond(server);
    const QJsonObject first = client->changes();
    const std::string content = patterned(10000);

    // The name is given as UTF-8 bytes, with two of them for each accented letter, to show that it
    // survives upload, storage and listing.
    const QJsonObject metadata = client->uploadMetadata(QJsonObject{{"name", QString::fromUtf8("r\xC3\xA9sum\xC3\xA9.txt")},
                                                                    {"contenttype", "text/plain"},
                                                                    {"size", qint64(content.size())},
                                                                    {"creationdate", "20240102T030405"},
                                                                    {"modificationdate", "20240203T040506"},
                                                                    {"folderid", folder}});
    const std::string id = metadata.value("id").toString().toStdString();
    ASSERT_FALSE(id.empty()) << QJsonDocument(metadata).toJson().constData();
    // A number here, though the id in the same answer is a string.
    EXPECT_TRUE(metadata.value("lastupdate").isDouble());
    EXPECT_TRUE(client->filesById(QJsonArray{QString::fromStdString(id)}).isEmpty())
        << "a file without content is not visible yet";

    auto answer = client->uploadData(id, content);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    const QJsonObject upload = SapiTestClient::json(answer);
    EXPECT_EQ(upload.value("id").toString().toStdString(), id);
    EXPECT_EQ(upload.value("status").toString(), "U");
    const QJsonArray items = upload.value("metadata").toObject().value("files").toArray();
    ASSERT_EQ(items.size(), 1);
    const QJsonObject item = items[0].toObject();
    EXPECT_EQ(item.value("id").toString().toStdString(), id);
    EXPECT_EQ(item.value("folder").toDouble(), double(folder));
    EXPECT_EQ(item.value("name").toString(), QString::fromUtf8("r\xC3\xA9sum\xC3\xA9.txt"));
    EXPECT_EQ(item.value("size").toDouble(), double(content.size()));
    // The date of the item and "lastupdate" of the upload must be the same moment; a client that
    // stored one would otherwise see a change in the other.
    EXPECT_EQ(item.value("date").toDouble(), upload.value("lastupdate").toDouble());
    EXPECT_EQ(item.value("etag").toString(), upload.value("etag").toString());
    EXPECT_TRUE(item.value("url").toString().startsWith(QString::fromStdString(server.baseUrl() + "/")));

    const QJsonArray fetched = client->filesById(QJsonArray{QString::fromStdString(id)});
    ASSERT_EQ(fetched.size(), 1);
    // Compares the whole object, so a field that appears in just one of the two answers fails the
    // test as well.
    EXPECT_EQ(fetched[0].toObject(), item) << "the item reads the same by id as in the upload answer";

    const auto tree = server.state().tree("alice");
    const auto *stored = entryAt(tree, "/docs/r\xC3\xA9sum\xC3\xA9.txt");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->md5, SapiTestClient::md5(content));

    const QJsonObject next = client->changes(fromOf(first));
    // The metadata was sent in the same period, yet the file must be listed once, as new and not
    // as updated.
    EXPECT_EQ(idsIn(next, "file", "N"), (std::set<qint64>{std::stoll(id)}));

    // A metadata-only update renames without touching content or ETag.
    const QJsonObject renamed = client->uploadMetadata(QJsonObject{{"id", QString::fromStdString(id)},
                                                                   {"name", "cv.txt"},
                                                                   {"modificationdate", "20240203T040506"},
                                                                   {"folderid", folder}});
    // The id in the metadata makes this an update: the answer has to name the same file, not a new
    // one.
    EXPECT_EQ(renamed.value("id").toString().toStdString(), id);
    const QJsonObject after = client->filesById(QJsonArray{QString::fromStdString(id)})[0].toObject();
    EXPECT_EQ(after.value("name").toString(), "cv.txt");
    EXPECT_EQ(after.value("etag").toString(), item.value("etag").toString());
    // The rename moves the date on even though content and etag stay the same.
    EXPECT_EQ(after.value("date").toDouble(), renamed.value("lastupdate").toDouble());
}

// Cuts an upload after 3000 of 10000 bytes, asks how much arrived, sends the rest and checks the
// joined content.
TEST_F(RestApiTest, DroppedUploadResumesFromTheBytesTheServerHolds)
{
    const std::string content = patterned(10000, 3);
    const QJsonObject metadata = client->uploadMetadata(
        QJsonObject{{"name", "big.bin"}, {"size", qint64(content.size())}, {"creationdate", "20240102T030405"},
                    {"modificationdate", "20240102T030405"}, {"folderid", root}});
    const std::string id = metadata.value("id").toString().toStdString();
    ASSERT_FALSE(id.empty());

    // Makes the server take 3000 bytes of the next upload and then close the connection.
    server.faults().dropNextUploads(3000);
    auto dropped = client->uploadData(id, content);
    // Accepts a missing result, another status, an error code or an empty body. What must not
    // happen is a complete, successful answer.
    EXPECT_FALSE(dropped && dropped->status == 200 && !SapiTestClient::json(dropped).contains("error") &&
                 !dropped->body.empty())
        << "the connection closes without an answer";

    // A new client with the same session stands for a client that reconnects; nothing of the
    // broken connection is reused.
    SapiTestClient resumer(server.baseUrl());
    resumer.setSession(client->sessionId(), client->validationKey());
    auto offset = resumer.uploadOffset(id, content.size());
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->status, 308);
    // The end of the range is inclusive: 0-2999 means that 3000 bytes are held, so the upload goes
    // on at offset 3000.
    EXPECT_EQ(offset->get_header_value("Range"), "bytes=0-2999");

    auto resumed = resumer.uploadData(id, content, 3000);
    ASSERT_TRUE(resumed);
    ASSERT_EQ(resumed->status, 200);
    EXPECT_EQ(SapiTestClient::json(resumed).value("id").toString().toStdString(), id);
    const auto tree = server.state().tree("alice");
    const auto *stored = entryAt(tree, "/big.bin");
    ASSERT_NE(stored, nullptr);
    // The md5 covers all 10000 bytes, so it fails if the second part was put at a wrong place or
    // written twice.
    EXPECT_EQ(stored->md5, SapiTestClient::md5(content));
    // -1 means that no upload is open for this file any more; while one is, the value is the
    // number of bytes held.
    EXPECT_EQ(stored->pendingBytes, -1);

    // Everything held: the offset query says so with an empty object.
    auto complete = resumer.uploadOffset(id, content.size());
    ASSERT_TRUE(complete);
    EXPECT_EQ(complete->status, 200);
    EXPECT_EQ(complete->body, "{}");
}

// Holds 1000 bytes of an upload and tries to go on from other offsets. Each attempt must be
// refused without changing what is held.
TEST_F(RestApiTest, ResumeAtAnotherOffsetIsRefusedAndNothingIsStored)
{
    const std::string content = patterned(8192, 5);
    const std::string id = client
                               ->uploadMetadata(QJsonObject{{"name", "x.bin"},
                                                            {"size", qint64(content.size())},
                                                            {"creationdate", "20240102T030405"},
                                                            {"modificationdate", "20240102T030405"},
                                                            {"folderid", root}})
                               .value("id")
                               .toString()
                               .toStdString();
    ASSERT_FALSE(id.empty());
    auto held = client->uploadOffset(id, content.size());
    ASSERT_TRUE(held);
    // Metadata alone does not count as an upload in progress. A 308 without a range would not tell
    // the client where to go on.
    EXPECT_EQ(SapiTestClient::errorCode(held), "MED-1005") << "nothing held: start from scratch, no bare 308";

    server.faults().dropNextUploads(1000);
    client->uploadData(id, content);
    SapiTestClient resumer(server.baseUrl());
    resumer.setSession(client->sessionId(), client->validationKey());

    // One byte too early, one byte too late and far behind the 1000 held bytes. The first would
    // overlap, the other two would leave a gap.
    for (size_t start : {size_t(999), size_t(1001), size_t(4000)}) {
        auto refused = resumer.uploadData(id, content, start);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 200) << start;
        EXPECT_EQ(SapiTestClient::errorCode(refused), "MED-1006") << start;
        const auto tree = server.state().tree("alice");
        const auto *stored = entryAt(tree, "/x.bin");
        ASSERT_NE(stored, nullptr);
        // Checked after each refusal, so that one attempt cannot spoil the starting point of the
        // next.
        EXPECT_EQ(stored->pendingBytes, 1000) << start;
        EXPECT_TRUE(stored->md5.empty()) << "no content committed";
        auto offset = resumer.uploadOffset(id, content.size());
        ASSERT_TRUE(offset);
        EXPECT_EQ(offset->get_header_value("Range"), "bytes=0-999") << start;
    }
    auto unknown = resumer.uploadOffset("999999", content.size());
    EXPECT_EQ(SapiTestClient::errorCode(unknown), "MED-1005");
    // The upload was announced with 8192 bytes; asking with 8193 is refused with a code of its
    // own, not treated as a resume.
    auto otherSize = resumer.uploadOffset(id, content.size() + 1);
    EXPECT_EQ(SapiTestClient::errorCode(otherSize), "MED-1000");
}

// Goes through one download link's life: ranges, a dropped connection, an ignored range, a missing
// cookie, expiry, renewal and finally the trash.
TEST_F(RestApiTest, RangedDownloadReturnsExactlyTheBytesAsked)
{
    const std::string content = patterned(10000, 9);
    const std::string id = client->uploadNewFile(root, "d.bin", content);
    ASSERT_FALSE(id.empty());
    const std::string url = client->filesById(QJsonArray{QString::fromStdString(id)})[0].toObject()
                                .value("url").toString().toStdString();
    // The item holds a full link, but httplib::Client already knows the host and wants just the
    // path and query.
    const std::string path = url.substr(server.baseUrl().size());
    httplib::Client http(server.baseUrl());
    // Downloads are sent with the session cookie alone; the validation key is not added to the
    // link.
    const httplib::Headers cookie{{"Cookie", "JSESSIONID=" + client->sessionId()}};

    struct Case {
        const char *range;
        size_t first;
        size_t last;
    };
    // The first three ranges lie inside the 10000 bytes. The fourth has an open end and runs to
    // byte 9999, and the fifth asks past the end and is cut back to 9999.
    for (const Case &c : {Case{"bytes=0-0", 0, 0}, Case{"bytes=10-19", 10, 19}, Case{"bytes=4000-9999", 4000, 9999},
                          Case{"bytes=9000-", 9000, 9999}, Case{"bytes=9990-99999", 9990, 9999}}) {
        httplib::Headers headers = cookie;
        headers.emplace("Range", c.range);
        auto result = http.Get(path, headers);
        ASSERT_TRUE(result) << c.range;
        EXPECT_EQ(result->status, 206) << c.range;
        // Both ends count, hence the + 1: for 10-19 that is 19 - 10 + 1 = 10 bytes.
        EXPECT_EQ(result->body, content.substr(c.first, c.last - c.first + 1)) << c.range;
        EXPECT_EQ(result->get_header_value("Content-Range"),
                  "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/10000");
    }
    auto whole = http.Get(path, cookie);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, content);

    // A dropped download ends after the given bytes of the body, the connection closed.
    server.faults().dropNextDownloads(3000);
    std::string received;
    // The receiver collects data as it arrives. The result of a broken request is empty, so the
    // bytes before the break could not be read from it.
    auto dropped = http.Get(path, cookie, [&](const char *data, size_t length) {
        received.append(data, length);
        return true;
    });
    EXPECT_FALSE(dropped);
    EXPECT_EQ(received, content.substr(0, 3000));

    // The last byte has index 9999, so a range from 10000 on has nothing to return.
    httplib::Headers beyond = cookie;
    beyond.emplace("Range", "bytes=10000-10999");
    auto unsatisfiable = http.Get(path, beyond);
    ASSERT_TRUE(unsatisfiable);
    EXPECT_EQ(unsatisfiable->status, 200) << "never 416: the client would end its refresh";
    EXPECT_EQ(unsatisfiable->body, content);

    // For one request the server ignores the range and sends everything with 200. A client has to
    // tell this from a 206, or it would append the whole file to its part.
    server.faults().answerFullInsteadOfPartial(1);
    httplib::Headers ranged = cookie;
    ranged.emplace("Range", "bytes=10-19");
    auto full = http.Get(path, ranged);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status, 200);
    EXPECT_EQ(full->body, content);

    auto noCookie = http.Get(path);
    ASSERT_TRUE(noCookie);
    EXPECT_EQ(noCookie->status, 401);

    // Expired links give 403, unlike the 401 for a missing session: the cure is to ask for the
    // item again, not to log in again.
    server.state().expireDownloadUrls("alice");
    auto expired = http.Get(path, cookie);
    ASSERT_TRUE(expired);
    EXPECT_EQ(expired->status, 403);
    const std::string fresh = client->filesById(QJsonArray{QString::fromStdString(id)})[0].toObject()
                                  .value("url").toString().toStdString();
    // The item must carry a new link now, and the next request shows that it works with the old
    // cookie.
    EXPECT_NE(fresh, url);
    auto again = http.Get(fresh.substr(server.baseUrl().size()), cookie);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->body, content);

    // The link itself is still fresh, so the 404 comes from the trashed file.
    ASSERT_TRUE(server.state().trashItem("alice", std::stoll(id)).ok());
    auto gone = http.Get(fresh.substr(server.baseUrl().size()), cookie);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
}

// One request does all three jobs: without an id it creates a folder, with one it renames or moves
// it.
TEST_F(RestApiTest, FolderSaveCreatesRenamesAndMoves)
{
    auto save = [&](const QJsonObject &data) {
        return SapiTestClient::json(client->postJson("/sapi/media/folder?action=save", QJsonObject{{"data", data}}));
    };
    const QJsonObject created = save(QJsonObject{{"name", "photos"}, {"parentid", root}, {"magic", false},
                                                 {"creationdate", "20240102T030405"},
                                                 {"modificationdate", "20240102T030405"}});
    // Save answers with the id as a string, while folder records list it as a number, so both
    // forms are read in this test.
    ASSERT_TRUE(created.value("id").isString());
    const qint64 photos = created.value("id").toString().toLongLong();
    const QJsonObject other = save(QJsonObject{{"name", "archive"}, {"parentid", root}, {"magic", false}});
    const qint64 archive = other.value("id").toString().toLongLong();

    QJsonObject folder = client->foldersById(QJsonArray{photos})[0].toObject();
    EXPECT_EQ(folder.value("id").toDouble(), double(photos));
    EXPECT_EQ(folder.value("name").toString(), "photos");
    EXPECT_EQ(folder.value("parentid").toDouble(), double(root));
    EXPECT_EQ(folder.value("magic").toBool(), false);
    EXPECT_EQ(folder.value("date").toDouble(), created.value("lastupdate").toDouble());

    // Changes name and parent in a single request. From here on "photos" lies inside "archive",
    // which the refusals below depend on.
    const QJsonObject moved = save(QJsonObject{{"id", photos}, {"name", "pictures"}, {"parentid", archive}, {"magic", false}});
    EXPECT_EQ(moved.value("id").toString().toLongLong(), photos);
    folder = client->foldersById(QJsonArray{photos})[0].toObject();
    EXPECT_EQ(folder.value("name").toString(), "pictures");
    EXPECT_EQ(folder.value("parentid").toDouble(), double(archive));
    EXPECT_EQ(folder.value("date").toDouble(), moved.value("lastupdate").toDouble());

    const QJsonObject renamedInPlace = save(QJsonObject{{"id", photos}, {"name", "pics"}, {"magic", false}});
    EXPECT_EQ(renamedInPlace.value("id").toString().toLongLong(), photos);
    folder = client->foldersById(QJsonArray{photos})[0].toObject();
    EXPECT_EQ(folder.value("name").toString(), "pics");
    EXPECT_EQ(folder.value("parentid").toDouble(), double(archive)) << "no \"parentid\": the folder stays put";

    const QJsonObject rootFolder = SapiTestClient::json(client->get("/sapi/media/folder/root?action=get"))
                                       .value("data").toObject().value("folders").toArray()[0].toObject();
    EXPECT_EQ(rootFolder.value("id").toDouble(), double(root));
    EXPECT_TRUE(rootFolder.value("magic").toBool());
    // The root has no parent, so a client can recognise it by "magic" and the missing key.
    EXPECT_FALSE(rootFolder.contains("parentid"));

    struct Refusal {
        QJsonObject data;
        const char *code;
    };
    // The cases are an unknown parent, a folder moved into its own child ("archive" holds photos
    // by now), an unknown id, an attempt to create a magic folder, and two names that are not
    // allowed. Each has to give its own code.
    for (const Refusal &refusal : {
             Refusal{QJsonObject{{"name", "x"}, {"parentid", 424242}}, "FOL-1002"},
             Refusal{QJsonObject{{"id", archive}, {"name", "archive"}, {"parentid", photos}}, "FOL-1010"},
             Refusal{QJsonObject{{"id", 424242}, {"name", "x"}, {"parentid", root}}, "FOL-1004"},
             Refusal{QJsonObject{{"name", "x"}, {"magic", true}}, "FOL-1009"},
             Refusal{QJsonObject{{"name", ".."}, {"parentid", root}}, "FOL-1000"},
             Refusal{QJsonObject{{"name", "a/b"}, {"parentid", root}}, "FOL-1000"},
         }) {
        const QJsonObject answer = save(refusal.data);
        EXPECT_EQ(answer.value("error").toObject().value("code").toString().toStdString(), refusal.code)
            << QJsonDocument(refusal.data).toJson().constData();
    }
}

// Trashes the top folder through the API and expects everything below it, two levels deep, to
// follow.
TEST_F(RestApiTest, TrashOfAFolderTrashesItsSubtree)
{
    auto &state = server.state();
    const qint64 top = state.createFolder("alice", root, "top").id;
    const qint64 sub = state.createFolder("alice", top, "sub").id;
    const qint64 file = state.createFile("alice", sub, "f.txt", "x").id;
    waitForNextSecond(server);
    const QJsonObject first = client->changes();

    auto trash = client->post("/sapi/media/folder?action=softdelete&id=" + std::to_string(top), "",
                              "application/x-www-form-urlencoded; charset=UTF-8");
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->status, 200);
    EXPECT_FALSE(SapiTestClient::json(trash).contains("error"));

    const QJsonObject next = client->changes(fromOf(first));
    EXPECT_EQ(idsIn(next, "folder", "S"), (std::set<qint64>{top, sub}));
    EXPECT_EQ(idsIn(next, "file", "S"), (std::set<qint64>{file}));
    // Trashed items are no longer returned by id; the feed is where a client learns about them.
    EXPECT_TRUE(client->foldersById(QJsonArray{top, sub}).isEmpty());
    EXPECT_TRUE(client->filesById(QJsonArray{file}).isEmpty());

    struct Case {
        std::string path;
        const char *code;
    };
    // The first two repeat the trashing of items that are already in the trash. The last two try
    // the root folder, once as a file, where its id is unknown, and once as a folder, where it may
    // not be trashed.
    for (const Case &c : {Case{"/sapi/media/folder?action=softdelete&id=" + std::to_string(top), "MED-1022"},
                          Case{"/sapi/media?action=softdelete&id=" + std::to_string(file), "MED-1022"},
                          Case{"/sapi/media?action=softdelete&id=" + std::to_string(root), "MED-1005"},
                          Case{"/sapi/media/folder?action=softdelete&id=" + std::to_string(root), "FOL-1004"}}) {
        auto result = client->post(c.path, "", "application/x-www-form-urlencoded; charset=UTF-8");
        EXPECT_EQ(SapiTestClient::errorCode(result), c.code) << c.path;
    }
}

// Sends one id more than is allowed, 301 folders and 1001 files. The whole request is refused, not
// cut down to the limit.
TEST_F(RestApiTest, ItemRequestsKeepToThePagingLimits)
{
    QJsonArray folders;
    // The list starts with the root's own id; the ids after it belong to no folder of this
    // account.
    for (int i = 0; i < 301; ++i)
        folders.append(root + i);
    auto tooMany = client->postJson("/sapi/media/folder?action=get", QJsonObject{{"data", QJsonObject{{"ids", folders}}}});
    EXPECT_EQ(SapiTestClient::errorCode(tooMany), "COM-1008");
    // Brings the list to exactly 300, which must pass. The removed id is the last one, so the root
    // stays in and is the single folder found.
    folders.removeLast();
    EXPECT_EQ(client->foldersById(folders).size(), 1) << "unknown ids are left out";

    QJsonArray files;
    for (int i = 0; i < 1001; ++i)
        files.append(i + 1);
    auto tooManyFiles = client->postJson("/sapi/media?action=get", QJsonObject{{"data", QJsonObject{{"ids", files}}}});
    EXPECT_EQ(SapiTestClient::errorCode(tooManyFiles), "COM-1008");
}

TEST_F(RestApiTest, QuotaGrowsAfterAnUploadAndRefusesWhatDoesNotFit)
{
    const std::string quotaPath = "/sapi/media?action=get-storage-space&softdeleted=true";
    const QJsonObject before = SapiTestClient::json(client->get(quotaPath)).value("data").toObject();
    EXPECT_EQ(before.value("nolimit"), QJsonValue(false));
    EXPECT_TRUE(before.value("quota").isDouble());
    ASSERT_FALSE(client->uploadNewFile(root, "q.bin", patterned(4096)).empty());
    const QJsonObject after = SapiTestClient::json(client->get(quotaPath)).value("data").toObject();
    // Measured as a difference, so the test does not depend on what the account used before.
    EXPECT_EQ(after.value("used").toDouble(), before.value("used").toDouble() + 4096);
    EXPECT_EQ(after.value("individual").toObject().value("used").toDouble(), after.value("used").toDouble());

    // At least 4096 bytes are in use and 1000 more would make 5096, over the 5000 allowed. The
    // refusal comes with the metadata, before any content is sent. Values given as nullopt are
    // left alone.
    server.state().setQuota("alice", 5000, std::nullopt, std::nullopt);
    const QJsonObject refused = client->uploadMetadata(QJsonObject{
        {"name", "r.bin"}, {"size", 1000}, {"creationdate", "20240102T030405"},
        {"modificationdate", "20240102T030405"}, {"folderid", root}});
    EXPECT_EQ(refused.value("error").toObject().value("code").toString(), "MED-1007");

    server.state().setQuota("alice", std::nullopt, true, std::nullopt);
    const QJsonObject unlimited = SapiTestClient::json(client->get(quotaPath)).value("data").toObject();
    EXPECT_EQ(unlimited.value("nolimit"), QJsonValue(true));
    // Without a limit there is no number to report, so the key must be missing and not 0.
    EXPECT_FALSE(unlimited.contains("quota"));
}

// Withdraws the terms, shows what is blocked and what is not, then accepts them as a client would
// and looks for the change in the feed.
TEST_F(RestApiTest, TermsNotAcceptedAnswers405WithPro1137UntilAccepted)
{
    server.state().setTermsAccepted("alice", false);
    auto refused = client->get("/sapi/profile/role?action=get");
    ASSERT_TRUE(refused);
    // The refusal has its own HTTP status and an error code in the body, and both are checked.
    EXPECT_EQ(refused->status, 405);
    EXPECT_EQ(SapiTestClient::errorCode(refused), "PRO-1137");
    // The profile stays readable: it tells the login that the terms are still to be accepted.
    const QJsonObject before = SapiTestClient::json(client->get("/sapi/profile?action=get"));
    const QJsonValue flag =
        before.value("data").toObject().value("user").toObject().value("generic").toObject().value("acceptedtermsandconditions");
    EXPECT_EQ(flag, QJsonValue(false));

    auto accept = client->post("/sapi/profile/terms?action=accept", "", "application/json");
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->status, 200);
    auto profile = SapiTestClient::json(client->get("/sapi/profile?action=get"));
    EXPECT_TRUE(profile.value("data").toObject().value("user").toObject().value("generic").toObject()
                    .value("acceptedtermsandconditions").toBool());
    const QJsonObject feed = client->changes("19700101T000000Z", "folder,profile");
    // Accepting the terms counts as a profile change, so the feed tells other clients to read the
    // profile again.
    EXPECT_EQ(feed.value("data").toObject().value("changes").toArray(), (QJsonArray{QJsonObject{{"type", "profile"}}}));
}

// Walks through the smaller endpoints and checks the type of the values as well as their presence,
// since a string in place of a number would break a reader.
TEST_F(RestApiTest, AccountAndLinkEndpointsAnswerTheShapesTheClientReads)
{
    auto data = [&](const httplib::Result &result) { return SapiTestClient::json(result).value("data").toObject(); };

    // Asked without a session, and the answer's fields stand at the top level instead of under
    // "data".
    const QJsonObject info = SapiTestClient::json(client->http().Get("/sapi/system/information?action=get"));
    EXPECT_FALSE(info.value("sapiversion").toString().isEmpty());
    EXPECT_TRUE(info.value("mediainfo").toObject().value("supportedtypes").toObject().value("picture").toArray().contains("jpg"));

    const QJsonObject generic = data(client->get("/sapi/profile?action=get")).value("user").toObject().value("generic").toObject();
    EXPECT_EQ(generic.value("userid").toString(), "alice");
    EXPECT_EQ(generic.value("emails").toArray()[0].toObject().value("principal"), QJsonValue(true));
    EXPECT_FALSE(data(client->get("/sapi/profile/role?action=get")).value("roles").toArray().isEmpty());
    const QJsonObject subscription = data(client->get("/sapi/subscription?action=get")).value("subscription").toObject();
    EXPECT_TRUE(subscription.value("plan").isString() && subscription.value("status").isString());
    EXPECT_TRUE(data(client->get("/sapi/subscription/plan?action=get")).value("plans").toArray()[0].toObject()
                    .value("maxlicenses").isDouble());
    EXPECT_EQ(data(client->get("/sapi/profile/fields?action=list")).value("profile").toObject().value("fields")
                  .toArray()[0].toObject().value("name").toString(), "email");

    // E-mail: the same address as another account is refused with PRO-1107.
    server.addAccount("bob", "pw");
    auto taken = client->postJson("/sapi/profile/email?action=save",
                                  QJsonObject{{"data", QJsonObject{{"email", QJsonObject{{"address", "bob@example.com"}}}}}});
    EXPECT_EQ(SapiTestClient::errorCode(taken), "PRO-1107");
    auto saved = client->postJson("/sapi/profile/email?action=save",
                                  QJsonObject{{"data", QJsonObject{{"email", QJsonObject{{"address", "a@example.org"}}}}}});
    // The body must hold something even when there is nothing to say; an empty one would not parse
    // as JSON.
    EXPECT_FALSE(saved->body.empty());
    EXPECT_FALSE(SapiTestClient::json(saved).contains("error"));
    auto validate = client->post("/sapi/profile/email?action=validate", "", "application/json");
    EXPECT_FALSE(validate->body.empty());

    // Validation status and item links for a stored file.
    const std::string id = client->uploadNewFile(root, "v.jpg", "jpeg bytes", "picture");
    ASSERT_FALSE(id.empty());
    // Asks for two files, one of them unknown. Unknown ids are left out, so one status comes back.
    const QJsonArray statuses = data(client->postJson("/sapi/media?action=get-validation-status",
                                                      QJsonObject{{"data", QJsonObject{{"ids", QJsonArray{
                                                          QJsonObject{{"id", QString::fromStdString(id)},
                                                                      {"folder_id", QString::number(root)}},
                                                          QJsonObject{{"id", "777777"}, {"folder_id", "1"}}}}}}}))
                                    .value("ids").toArray();
    ASSERT_EQ(statuses.size(), 1);
    // The id was sent as a string and comes back as a number.
    EXPECT_EQ(statuses[0].toObject().value("id"), QJsonValue(std::stoll(id)));
    EXPECT_EQ(statuses[0].toObject().value("status").toString(), "U");
    const QJsonObject set = SapiTestClient::json(client->postJson(
        "/sapi/media/set?action=save", QJsonObject{{"data", QJsonObject{{"set", QJsonObject{{"items", QJsonArray{QString::fromStdString(id)}}}}}}}));
    EXPECT_TRUE(set.value("success").toBool());
    EXPECT_FALSE(set.value("url").toString().isEmpty());
    auto thumbnail = client->get("/sapi/download/thumbnail?action=get&fdoid=" + id + "&type=s");
    EXPECT_EQ(thumbnail->status, 200);
    // The uploaded bytes are no image, but a picture still gets a PNG. Position 0 holds a byte
    // that is not a letter, so the name is read from position 1.
    EXPECT_EQ(thumbnail->body.substr(1, 3), "PNG");
    // The first eight bytes are the PNG signature. With them the stored content is taken for an
    // image and returned unchanged, although the rest is not one.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of an image";
    const std::string image = client->uploadNewFile(root, "real.png", png, "picture");
    auto own = client->get("/sapi/download/thumbnail?action=get&fdoid=" + image + "&type=s");
    EXPECT_EQ(own->status, 200);
    EXPECT_EQ(own->body, png) << "an image is its own thumbnail";
    // The id is that of the root folder, which has no thumbnail, so this is a 404 and not a
    // substitute picture.
    auto noThumbnail = client->get("/sapi/download/thumbnail?action=get&fdoid=" + std::to_string(root) + "&type=s");
    EXPECT_EQ(noThumbnail->status, 404);

    // Folder links: create, read by folder and by link id, delete.
    const qint64 shared = server.state().createFolder("alice", root, "shared").id;
    const QJsonObject link = data(client->postJson("/sapi/link/folder?action=save",
                                                   QJsonObject{{"data", QJsonObject{{"folderid", shared}, {"expires", 30}}}}));
    EXPECT_TRUE(link.value("success").toBool());
    ASSERT_TRUE(link.value("id").isDouble());
    const qint64 linkId = qint64(link.value("id").toDouble());
    // The same link is looked up by the folder's id and by its own, and both ways have to give the
    // same entry.
    for (const char *key : {"folderids", "ids"}) {
        const QJsonArray links = data(client->postJson("/sapi/link?action=get",
                                                       QJsonObject{{"data", QJsonObject{{key, QJsonArray{std::string(key) == "ids" ? linkId : shared}}}}}))
                                     .value("links").toArray();
        ASSERT_EQ(links.size(), 1) << key;
        const QJsonObject entry = links[0].toObject();
        EXPECT_EQ(entry.value("id").toDouble(), double(linkId));
        EXPECT_EQ(entry.value("folderid").toDouble(), double(shared));
        EXPECT_EQ(entry.value("foldername").toString(), "shared");
        // Tells whether the link has a password, as a plain true or false; none was set when it
        // was saved.
        EXPECT_EQ(entry.value("password"), QJsonValue(false));
        EXPECT_EQ(entry.value("url").toString(), link.value("url").toString());
    }
    // Saving a link turns the folder's type to "link", and deleting it below turns it back to
    // "plain".
    EXPECT_EQ(client->foldersById(QJsonArray{shared})[0].toObject().value("type").toString(), "link");
    const QJsonObject deleted = data(client->postJson("/sapi/link?action=delete",
                                                      QJsonObject{{"data", QJsonObject{{"folderids", QJsonArray{shared}}}}}));
    EXPECT_EQ(deleted.value("deletedcount").toDouble(), 1);
    EXPECT_EQ(client->foldersById(QJsonArray{shared})[0].toObject().value("type").toString(), "plain");
}

// Uploads from 8 threads with 125 files each, 1000 in all, through one shared session, then checks
// that each stored file has the content meant for its name.
TEST_F(RestApiTest, ThousandUploadsFromEightThreadsCompleteWithoutError)
{
    constexpr int threads = 8;
    constexpr int perThread = 125;
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is copied because the loop goes on changing it. The rest is taken by reference, which
        // holds because the threads are joined before these variables go out of scope.
        workers.emplace_back([&, t] {
            // Each thread has a client of its own, so the requests really run side by side and
            // only the session is shared.
            SapiTestClient worker(server.baseUrl());
            worker.setSession(client->sessionId(), client->validationKey());
            for (int i = 0; i < perThread; ++i) {
                const std::string name = "f" + std::to_string(t) + "_" + std::to_string(i) + ".bin";
                // The seed follows from thread and file number: t = 2 and i = 3 give 253. The
                // failure count is atomic, since the workers run at the same time.
                if (worker.uploadNewFile(root, name, patterned(4096, unsigned(t * perThread + i))).empty())
                    ++failures;
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);

    const auto tree = server.state().tree("alice");
    int files = 0;
    for (const auto &entry : tree) {
        if (entry.folder)
            continue;
        ++files;
        int t = 0;
        int i = 0;
        // Reads both numbers back out of the name, "/f2_3.bin" giving 2 and 3, to work out the
        // seed and so the expected content.
        ASSERT_EQ(sscanf(entry.path.c_str(), "/f%d_%d.bin", &t, &i), 2) << entry.path;
        EXPECT_EQ(entry.md5, SapiTestClient::md5(patterned(4096, unsigned(t * perThread + i)))) << entry.path;
    }
    // Catches lost files, which the loop above would not notice as it visits only those that
    // exist.
    EXPECT_EQ(files, threads * perThread);
}

} // namespace

// Shows that a header rule waits for a request that fits and then applies as often as its count
// says. The same logins serve to check how the log keeps form bodies.
TEST_F(RestApiTest, HeaderRulesReachTheNextMatchingAnswersAndFormBodiesAreLogged)
{
    testserver::FaultInjector::HeaderRule rule;
    // Both path and action have to fit, so the system information request below neither gets the
    // header nor uses up the rule.
    rule.match = {"/sapi/login", "login"};
    rule.count = 1;
    rule.name = "Authorization";
    rule.value = "oauth e30=";
    server.faults().addHeaderToNext(rule);

    auto other = client->http().Get("/sapi/system/information");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->has_header("Authorization")) << "only matching requests get the header";
    auto first = client->loginRequest("alice", "s3cret & more");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("Authorization"), "oauth e30=");
    auto second = client->loginRequest("alice", "s3cret & more");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->has_header("Authorization")) << "the rule was used up";

    const auto entries = server.requestLog().entries();
    ASSERT_FALSE(entries.empty());
    // The second login is the latest entry. The body is logged as it was sent, still encoded, with
    // %20 for each space and %26 for the ampersand.
    EXPECT_EQ(entries.back().formBody, "login=alice&password=s3cret%20%26%20more");
    // Form bodies and JSON bodies are kept in separate fields, so this one must stay empty for a
    // login.
    EXPECT_TRUE(entries.back().jsonBody.empty());
}
