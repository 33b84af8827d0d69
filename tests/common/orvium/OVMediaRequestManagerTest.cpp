#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/codec/OVFolderJsonParser.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <thread>

using namespace Corvane;
using testserver::FaultInjector;

namespace {

const char *const kChangesPath = "/sapi/profile/changes";

// Asks the feed which sources have changes, for tests that look only at the status and the requests.
OVRequestStatus sourcesWithChanges(OVMediaRequestManager &manager, const std::vector<std::string> &sources = {"folder"},
                                   const std::string &from = "")
{
    int64_t requestTime = 0;
    std::vector<std::string> withChanges;
    return manager.getSourcesWithPendingChanges(sources, from, requestTime, withChanges);
}

} // namespace

class RequestManagerTest : public RequestManagerFixture
{
};

// The feed is asked with the exact query; its answer becomes the id lists per source.
TEST_F(RequestManagerTest, ChangeFeedQueryAndIdsPerSource)
{
    logIn();
    const qint64 folder = server.state().createFolder(kUser, rootId, "docs").id;
    const qint64 file = server.state().createFile(kUser, folder, "a.txt", "hello").id;
    ASSERT_NE(file, 0);

    TestRequestManager manager(config);
    int64_t requestTime = -1;
    OVMediaRequestManager::IdsBySource added, updated, deleted;
    ASSERT_EQ(manager.getPendingChanges({"file", "folder"}, "", requestTime, added, updated, deleted), Success);

    const auto feed = requestsTo(kChangesPath, "get");
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0].method, "GET");
    EXPECT_EQ(feed[0].query,
              "action=get&from=19700101T000000Z&type=file,folder&responsetime=true&sortby=creationdate"
              "&sortorder=descending");
    EXPECT_TRUE(feed[0].hasValidationKey);
    EXPECT_TRUE(feed[0].validationKeyLast);
    EXPECT_EQ(header(feed[0], "Cookie"), "JSESSIONID=" + config->getSessionId());

    EXPECT_GT(requestTime, 0);
    EXPECT_EQ(added["file"], std::vector<std::string>{std::to_string(file)});
    std::vector<std::string> folders = added["folder"];
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{std::to_string(rootId), std::to_string(folder)}));
    EXPECT_TRUE(updated.empty());
    EXPECT_TRUE(deleted.empty());

    // From a later time only what changed since; a trashed item is listed as deleted.
    ASSERT_TRUE(server.state().trashItem(kUser, file).ok());
    ASSERT_EQ(manager.getPendingChanges({"picture", "file", "folder"}, "20000101T000000Z", requestTime, added,
                                        updated, deleted),
              Success);
    EXPECT_EQ(requestsTo(kChangesPath, "get").back().query,
              "action=get&from=20000101T000000Z&type=picture,file,folder&responsetime=true&sortby=creationdate"
              "&sortorder=descending");
    EXPECT_EQ(deleted["file"], std::vector<std::string>{std::to_string(file)});
    EXPECT_EQ(added.count("file"), 0u);
}

TEST_F(RequestManagerTest, ChangeFeedWholeAndBySource)
{
    logIn();
    const qint64 file = server.state().createFile(kUser, rootId, "clip.mov", "movie", 0, "video").id;
    TestRequestManager manager(config);

    int64_t requestTime = 0;
    std::vector<std::string> withChanges;
    ASSERT_EQ(manager.getSourcesWithPendingChanges({"picture", "video", "folder"}, "", requestTime, withChanges),
              Success);
    EXPECT_EQ(withChanges, (std::vector<std::string>{"video", "folder"}));

    long serverTime = 0;
    GetChangesResponse changes;
    ASSERT_EQ(manager.getChanges({"picture", "video", "audio", "file", "folder"}, "", &serverTime, changes), Success);
    EXPECT_GT(serverTime, 0);
    EXPECT_EQ(changes.fileChanges.newIds, std::vector<std::string>{std::to_string(file)});

    // Refused before any request.
    server.requestLog().clear();
    EXPECT_EQ(manager.getChanges({}, "", &serverTime, changes), InvalidParam);
    EXPECT_EQ(manager.getSourcesWithPendingChanges({}, "", requestTime, withChanges), InvalidParam);
    EXPECT_TRUE(requests().empty());
}

TEST_F(RequestManagerTest, ChangeFeedErrors)
{
    LogCapture log;
    logIn();
    TestRequestManager manager(config);
    long serverTime = 0;
    GetChangesResponse changes;
    int64_t requestTime = 0;
    OVMediaRequestManager::IdsBySource added, updated, deleted;

    // An error envelope: the whole feed gives GenericError whatever the code, the id lists the
    // codec's reading of a missing member.
    server.faults().failNext(failure(kChangesPath, "get", 200, "SEC-1000"));
    EXPECT_EQ(manager.getChanges({"file"}, "", &serverTime, changes), GenericError);
    EXPECT_TRUE(log.contains(el::Level::Error, "getChanges: sapi error SEC-1000 : Injected failure"));

    server.faults().failNext(failure(kChangesPath, "get", 503));
    EXPECT_EQ(manager.getPendingChanges({"file"}, "", requestTime, added, updated, deleted), ServiceUnavailable);
    server.faults().failNext(failure(kChangesPath, "get", 404));
    EXPECT_EQ(manager.getPendingChanges({"file"}, "", requestTime, added, updated, deleted), NotFound);
    EXPECT_TRUE(log.contains(el::Level::Error, "performGetChanges: HTTP request failed with status code 13"));
}

// Items by id: one POST with the exact body, all ids together, read into records.
TEST_F(RequestManagerTest, ItemsByIdIntoRecords)
{
    logIn();
    const qint64 folder = server.state().createFolder(kUser, rootId, "docs").id;
    const qint64 file = server.state().createFile(kUser, folder, "a.txt", "hello").id;
    TestRequestManager manager(config);

    CacheItemsList files;
    ASSERT_EQ(manager.getMediaItemsFromId(files, {std::to_string(file), "999999"}), Success);
    auto posts = requestsTo("/sapi/media", "get");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(header(posts[0], "Content-Type"), "application/json");
    EXPECT_EQ(posts[0].jsonBody, R"({"data":{"ids":[)" + std::to_string(file)
                                     + R"(,999999],"fields":["name","url","creationdate","modificationdate","size","etag","folderid"]}})");
    ASSERT_EQ(files.size(), 1u);
    auto *record = dynamic_cast<OVSyncItemInfo *>(files.items()[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getName(), "a.txt");
    EXPECT_EQ(record->getSize(), 5);
    EXPECT_EQ(record->getParentFolderGuid(), std::to_string(folder));
    EXPECT_FALSE(record->getRemoteItemUrl().empty());

    TestRequestManager folders("folder", "folders", std::make_unique<OVFolderJsonParser>(), config);
    CacheItemsList folderRecords;
    ASSERT_EQ(folders.getFolderItemsFromId(folderRecords, {std::to_string(folder)}), Success);
    EXPECT_EQ(requestsTo("/sapi/media/folder", "get").size(), 1u);
    ASSERT_EQ(folderRecords.size(), 1u);
    auto *folderRecord = dynamic_cast<OVFolderItemInfo *>(folderRecords.items()[0]);
    ASSERT_NE(folderRecord, nullptr);
    EXPECT_EQ(folderRecord->getName(), "docs");

    // The largest page a caller sends still goes as one request.
    std::vector<std::string> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(std::to_string(100000 + i));
    many.back() = std::to_string(file);
    CacheItemsList page;
    server.requestLog().clear();
    ASSERT_EQ(manager.getMediaItemsFromId(page, many), Success);
    EXPECT_EQ(requestsTo("/sapi/media", "get").size(), 1u);
    EXPECT_EQ(page.size(), 1u);

    server.requestLog().clear();
    EXPECT_EQ(manager.getMediaItemsFromId(page, {}), InvalidParam);
    EXPECT_TRUE(requests().empty());
}

TEST_F(RequestManagerTest, ItemsByIdServerErrors)
{
    LogCapture log;
    logIn();
    TestRequestManager manager(config);
    const struct {
        const char *code;
        OVRequestStatus expected;
    } rows[] = {
        {"MED-1021", VirusContent},
        {"COM-1005", NotSupported},
        {"MED-1022", InvalidResponse},
    };
    for (const auto &row : rows) {
        server.faults().failNext(failure("/sapi/media", "get", 200, row.code));
        CacheItemsList items;
        EXPECT_EQ(manager.getMediaItemsFromId(items, {"1"}), row.expected) << row.code;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "getItemsFromId: sapi error MED-1021 : Injected failure"));
}

// An expired session costs one login and one repeat of the request.
TEST_F(RequestManagerTest, ExpiredSessionLogsInOnceAndRetriesOnce)
{
    logIn();
    const std::string oldSession = config->getSessionId();
    ASSERT_GT(server.state().expireSessions(kUser), 0);

    TestRequestManager manager(config);
    ASSERT_EQ(sourcesWithChanges(manager), Success);

    std::vector<std::string> sequence;
    for (const auto &entry : requests())
        sequence.push_back(entry.path + " " + std::to_string(entry.status));
    EXPECT_EQ(sequence, (std::vector<std::string>{kChangesPath + std::string(" 401"), "/sapi/login 200",
                                                  kChangesPath + std::string(" 200")}));
    const auto login = requestsTo("/sapi/login", "login");
    EXPECT_EQ(header(login[0], "Cookie"), "JSESSIONID=" + oldSession);
    EXPECT_EQ(header(login[0], "Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    if (!config->getDeviceName().empty())
        EXPECT_EQ(header(login[0], "X-devicename"),
                  QByteArray::fromStdString(config->getDeviceName()).toBase64().toStdString());
    EXPECT_NE(config->getSessionId(), oldSession);
    EXPECT_EQ(header(requests().back(), "Cookie"), "JSESSIONID=" + config->getSessionId());
    EXPECT_TRUE(requests().back().validationKeyLast);
}

// A 401 on the repeat too is a server error; a refused login is reported as its own failure.
TEST_F(RequestManagerTest, FailedReloginOrRetry)
{
    LogCapture log;
    const struct {
        int loginStatus;
        std::string loginCode;
        OVRequestStatus expected;
    } rows[] = {
        {401, "", AccessDenied},
        {503, "", ServiceUnavailable},
        {402, "", PaymentRequired},
        {200, "SEC-1000", ServerInternalError},
    };
    for (const auto &row : rows) {
        logIn();
        server.faults().failNext(failure(kChangesPath, "get", 401));
        server.faults().failNext(failure("/sapi/login", "login", row.loginStatus, row.loginCode));
        TestRequestManager manager(config);
        EXPECT_EQ(sourcesWithChanges(manager), row.expected) << row.loginStatus << row.loginCode;
        EXPECT_EQ(requestsTo(kChangesPath, "get").size(), 1u) << "no repeat after a refused login";
        if (row.expected == AccessDenied)
            EXPECT_TRUE(TestRequestManager::sessionId().empty());
    }

    logIn();
    server.faults().failNext(failure(kChangesPath, "get", 401, "", 2));
    TestRequestManager manager(config);
    EXPECT_EQ(sourcesWithChanges(manager), ServerInternalError);
    EXPECT_EQ(requestsTo(kChangesPath, "get").size(), 2u);
    EXPECT_EQ(loginCount(), 1u);
    EXPECT_TRUE(log.contains(el::Level::Error, "Http 401 error performing a retry request, handling as server error"));
}

// Two requests that meet a 401 together cause one login: whichever comes second finds the
// session renewed (waiting for the other's login if need be) and only repeats its request.
TEST_F(RequestManagerTest, ConcurrentUnauthorizedRequestsLogInOnce)
{
    logIn();
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    FaultInjector::StallRule stall;
    stall.match.path = kChangesPath;
    stall.match.action = "get";
    stall.count = 2;
    stall.seconds = 60;
    server.faults().stallNext(stall);

    OVRequestStatus first = GenericError;
    OVRequestStatus second = GenericError;
    auto fetch = [this](OVRequestStatus &result) {
        TestRequestManager manager(config);
        result = sourcesWithChanges(manager);
    };
    std::thread a(fetch, std::ref(first));
    std::thread b(fetch, std::ref(second));
    // Both requests are at the server with the expired session before either is answered.
    const bool bothHeld = waitFor([this] { return server.faults().stalledRequests() == 2; });
    server.faults().interrupt();
    a.join();
    b.join();
    server.faults().resume();

    ASSERT_TRUE(bothHeld);
    EXPECT_EQ(first, Success);
    EXPECT_EQ(second, Success);
    EXPECT_EQ(loginCount(), 1u);
    const auto feed = requestsTo(kChangesPath, "get");
    // The server logs each answer as it goes out: a repeated request may come before the other
    // held one's 401.
    ASSERT_EQ(feed.size(), 4u);
    EXPECT_EQ(std::count_if(feed.begin(), feed.end(), [](const auto &request) { return request.status == 401; }), 2);
    EXPECT_EQ(std::count_if(feed.begin(), feed.end(), [](const auto &request) { return request.status == 200; }), 2);
}

// A request that starts while another thread logs in again waits for the new session: it
// neither goes out without a session (the login has cleared the key) nor costs a second 401.
TEST_F(RequestManagerTest, RequestStartedDuringReloginWaitsForTheNewSession)
{
    logIn();
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    FaultInjector::StallRule stall;
    stall.match.path = "/sapi/login";
    stall.match.action = "login";
    stall.seconds = 60;
    server.faults().stallNext(stall);
    LogCapture log;

    auto fetch = [this](const std::string &from, OVRequestStatus &result) {
        TestRequestManager manager(config);
        result = sourcesWithChanges(manager, {"folder"}, from);
    };
    OVRequestStatus renewing = GenericError;
    OVRequestStatus waiting = GenericError;
    std::thread a(fetch, "20000101T000000Z", std::ref(renewing));
    const bool loginHeld = waitFor([this] { return server.faults().stalledRequests() == 1; });
    // Only the second request asks from the start, so its line says it is about to be sent.
    std::thread b(fetch, "", std::ref(waiting));
    const bool secondStarted = waitFor([&log] { return log.contains("Getting all changes from server"); });
    server.faults().interrupt();
    a.join();
    b.join();
    server.faults().resume();

    ASSERT_TRUE(loginHeld);
    ASSERT_TRUE(secondStarted);
    EXPECT_EQ(renewing, Success);
    EXPECT_EQ(waiting, Success);
    EXPECT_EQ(loginCount(), 1u);
    const auto feed = requestsTo(kChangesPath, "get");
    ASSERT_EQ(feed.size(), 3u);
    EXPECT_EQ(feed[0].status, 401);
    for (size_t i = 1; i < feed.size(); ++i) {
        EXPECT_EQ(feed[i].status, 200) << i;
        EXPECT_EQ(header(feed[i], "Cookie"), "JSESSIONID=" + config->getSessionId()) << i;
        EXPECT_TRUE(feed[i].validationKeyLast) << i;
    }
}

// A logout ends its login for every request of the process, whenever the request began: one in
// flight ends, one whose relogin is under way logs nobody in, one started while the logout
// waits for the server never goes out. None leaves the leaving user with a session at the server,
// and the next login's requests go out again.
TEST_F(RequestManagerTest, RequestsOfALoginThatEndsNeverGoOutNorLogInAgain)
{
    struct Row
    {
        const char *name;
        // Held at the server while the logout begins; with startAfterLogout, the logout's own.
        FaultInjector::RequestMatch held;
        bool startAfterLogout;
        bool sessionExpired;
    };
    const Row rows[] = {
        {"request in flight", {kChangesPath, "get"}, false, false},
        {"relogin under way", {"/sapi/login", "login"}, false, true},
        {"request started during a slow logout", {"/sapi/login", "logout"}, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        logIn();
        if (row.sessionExpired)
            ASSERT_GT(server.state().expireSessions(kUser), 0);
        server.faults().stallNext({row.held, 1, 60});
        const auto held = [this] { return server.faults().stalledRequests() == 1; };

        OVRequestStatus fetched = GenericError;
        OVRequestStatus loggedOut = GenericError;
        const auto fetch = [&] {
            TestRequestManager manager(config);
            fetched = sourcesWithChanges(manager);
        };
        const auto logout = [&] {
            TestRequestManager manager(config);
            loggedOut = manager.logout();
        };
        std::thread first(row.startAfterLogout ? std::function<void()>(logout) : std::function<void()>(fetch));
        ASSERT_TRUE(waitFor(held));
        const size_t feedBefore = requestsTo(kChangesPath, "get").size();
        if (row.startAfterLogout) {
            // Made once the logout has begun: the session it would carry is the leaving one.
            fetch();
        } else {
            logout();
        }
        server.faults().interrupt();
        first.join();
        // The held request is answered once released, unheard, and logged once answered.
        ASSERT_TRUE(waitFor([this] { return server.requestsInFlight() == 0; }));
        server.faults().resume();

        EXPECT_EQ(fetched, OperationCanceled);
        const bool feedHeld = row.held.path == kChangesPath;
        EXPECT_EQ(requestsTo(kChangesPath, "get").size(), feedBefore + (feedHeld ? 1 : 0)) << "the request went out again";
        EXPECT_EQ(requestsTo("/sapi/login", "logout").size(), 1u);
        EXPECT_TRUE(config->getSessionId().empty());
        if (row.held.action == "login") {
            // The aborted login is the server's to finish: the session it may make is never used.
            EXPECT_EQ(loginCount(), 1u);
        } else {
            EXPECT_EQ(loginCount(), 0u) << "the leaving user was logged in again";
            EXPECT_EQ(server.state().sessionIds(kUser), std::vector<std::string>{}) << "a session stays open";
        }

        // The next login's requests go out.
        logIn();
        TestRequestManager manager(config);
        EXPECT_EQ(sourcesWithChanges(manager), Success);
        server.state().expireSessions(kUser);
    }
}

// Passwords, session ids and validation keys never reach the log, whichever way the session
// goes: login, renewal after expiry, a refused repeat, a refused key, logout.
TEST_F(RequestManagerTest, SessionSecretsStayOutOfTheLog)
{
    LogCapture log;
    std::vector<std::string> secrets{kPassword};
    auto keepSecrets = [this, &secrets] {
        if (!config->getSessionId().empty())
            secrets.push_back(config->getSessionId());
        if (!config->getValidationKey().empty())
            secrets.push_back(config->getValidationKey());
    };
    TestRequestManager manager(config);
    long serverTime = 0;
    ASSERT_EQ(manager.login(credentials(), &serverTime), Success);
    keepSecrets();

    ASSERT_GT(server.state().expireSessions(kUser), 0);
    ASSERT_EQ(sourcesWithChanges(manager), Success);
    keepSecrets();
    ASSERT_EQ(loginCount(), 2u);

    server.faults().failNext(failure(kChangesPath, "get", 401, "", 2));
    EXPECT_EQ(sourcesWithChanges(manager), ServerInternalError);
    keepSecrets();

    server.faults().failNext(failure("/sapi/media/folder", "softdelete", 200, "SEC-1003"));
    EXPECT_EQ(manager.deleteFolderItemToTrash("12"), InvalidValidationKey);
    EXPECT_EQ(sourcesWithChanges(manager), Success);
    keepSecrets();
    EXPECT_EQ(manager.logout(), Success);

    ASSERT_FALSE(log.lines().empty());
    for (const LogCapture::Line &line : log.lines())
        for (const std::string &secret : secrets)
            EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
}

// A session id that differs only in letter case is the same session: it is renewed.
TEST_F(RequestManagerTest, ReloginComparesSessionsIgnoringCase)
{
    logIn();
    TestRequestManager manager(config);
    std::string upper = config->getSessionId();
    for (char &c : upper)
        c = char(toupper(static_cast<unsigned char>(c)));
    TestRequestManager::setSessionState(config->getSessionId(), config->getValidationKey());
    ASSERT_EQ(manager.performRelogin(upper), Success);
    EXPECT_EQ(loginCount(), 1u);
    ASSERT_EQ(manager.performRelogin("some other session"), Success);
    EXPECT_EQ(loginCount(), 1u);
}

// The validation key travels as the last parameter, unencoded, once.
TEST_F(RequestManagerTest, ValidationKeyAppendedOnce)
{
    LogCapture log;
    TestRequestManager::setSessionState("s", "k-1");
    const struct {
        std::string url;
        std::string expected;
    } rows[] = {
        {"http://h/sapi/x", "http://h/sapi/x?validationkey=k-1"},
        {"http://h/sapi/x?action=get", "http://h/sapi/x?action=get&validationkey=k-1"},
        {"http://h/sapi/x?action=get&validationkey=old", "http://h/sapi/x?action=get&validationkey=old"},
    };
    for (const auto &row : rows) {
        std::string url = row.url;
        EXPECT_TRUE(OVMediaRequestManager::addValidationKey(url));
        EXPECT_EQ(url, row.expected);
    }
    std::string empty;
    EXPECT_FALSE(OVMediaRequestManager::addValidationKey(empty));

    TestRequestManager::setSessionState("s", "");
    std::string url = "http://h/sapi/x?action=get";
    EXPECT_FALSE(OVMediaRequestManager::addValidationKey(url));
    EXPECT_EQ(url, "http://h/sapi/x?action=get");
    EXPECT_TRUE(log.contains(el::Level::Warning, "addValidationKey: not using validation key: empty key"));
}

// Without a validation key the stored session is not used: the request goes without cookie.
TEST_F(RequestManagerTest, EmptyValidationKeyDropsTheSession)
{
    logIn();
    config->setValidationKey("");
    TestRequestManager manager(config);
    ASSERT_EQ(sourcesWithChanges(manager), Success);
    const auto feed = requestsTo(kChangesPath, "get");
    ASSERT_EQ(feed.size(), 2u);
    EXPECT_FALSE(hasHeader(feed[0], "Cookie"));
    EXPECT_FALSE(feed[0].hasValidationKey);
    EXPECT_EQ(feed[0].status, 401);
    EXPECT_EQ(loginCount(), 1u);
    EXPECT_FALSE(config->getValidationKey().empty());
}

// "SEC-1003" clears the key in memory and in the configuration, which keeps it cleared on disk.
TEST_F(RequestManagerTest, RefusedValidationKeyIsForgotten)
{
    logIn();
    const qint64 file = server.state().createFile(kUser, rootId, "a.txt", "x").id;
    server.faults().failNext(failure("/sapi/media", "softdelete", 200, "SEC-1003"));
    TestRequestManager manager(config);
    EXPECT_EQ(manager.deleteItemToTrash(std::to_string(file)), InvalidValidationKey);
    EXPECT_TRUE(TestRequestManager::key().empty());
    EXPECT_TRUE(config->getValidationKey().empty());
    ASSERT_TRUE(config->save());

    delete config;
    config = ClientConfig::getInstance(context(), "sapi");
    EXPECT_TRUE(config->getValidationKey().empty());
    EXPECT_FALSE(config->getSessionId().empty());

    // The next request goes without session and gets a new one.
    config->setSyncURL(server.baseUrl());
    TestRequestManager again(config);
    EXPECT_EQ(again.deleteItemToTrash(std::to_string(file)), Success);
    EXPECT_EQ(loginCount(), 1u);
}

// "Session already open": the old session and its key stay in use.
TEST_F(RequestManagerTest, SessionAlreadyOpenKeepsTheOldSession)
{
    LogCapture log;
    logIn();
    const std::string session = config->getSessionId();
    const std::string key = config->getValidationKey();
    server.faults().failNext(failure("/sapi/login", "login", 200, "SEC-1002"));

    TestRequestManager manager(config);
    long serverTime = 0;
    EXPECT_EQ(manager.login(credentials(), &serverTime), Success);
    EXPECT_EQ(TestRequestManager::sessionId(), session);
    EXPECT_EQ(config->getSessionId(), session);
    EXPECT_EQ(config->getValidationKey(), key);
    EXPECT_TRUE(log.contains(el::Level::Info, "login: session already opened - resetting session id..."));

    server.requestLog().clear();
    EXPECT_EQ(sourcesWithChanges(manager), Success);
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(RequestManagerTest, LoginFailures)
{
    LogCapture log;
    TestRequestManager manager(config);
    long serverTime = 0;
    const struct {
        int httpStatus;
        const char *code;
        OVRequestStatus expected;
    } rows[] = {
        {200, "SEC-1000", SecurityException}, {200, "SEC-1001", UserIdMissing},
        {200, "SEC-1004", InvalidAuthSchema}, {200, "SEC-1009", InvalidResponse},
        {401, "", AccessDenied},              {503, "", ServiceUnavailable},
    };
    for (const auto &row : rows) {
        server.faults().failNext(failure("/sapi/login", "login", row.httpStatus, row.code));
        EXPECT_EQ(manager.login(credentials(), &serverTime), row.expected) << row.httpStatus << row.code;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "loginsapi error SEC-1000 : Injected failure"));

    Corvane::UserCredentials wrong = credentials();
    wrong.password = "wrong";
    EXPECT_EQ(manager.login(wrong, &serverTime), AccessDenied);

    EXPECT_EQ(manager.login(credentials(), &serverTime), Success);
    EXPECT_GT(serverTime, 1000000000L);
    EXPECT_LT(serverTime, 100000000000L) << "seconds, not milliseconds";
}

TEST_F(RequestManagerTest, LogoutForgetsTheSession)
{
    logIn();
    const std::string session = config->getSessionId();
    TestRequestManager manager(config);
    EXPECT_EQ(manager.logout(), Success);
    const auto logout = requestsTo("/sapi/login", "logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(header(logout[0], "Cookie"), "JSESSIONID=" + session);
    EXPECT_TRUE(config->getSessionId().empty());
    EXPECT_TRUE(config->getValidationKey().empty());
    EXPECT_TRUE(config->getPassword().empty());
}

// A ranged download repeated after a new login continues the partial file; it does not write
// the remaining bytes over its start.
TEST_F(RequestManagerTest, RangedDownloadRetriedAfterLoginContinuesThePartialFile)
{
    logIn();
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += char('a' + i % 26);
    const qint64 file = server.state().createFile(kUser, rootId, "big.bin", content).id;
    TestRequestManager manager(config);
    CacheItemsList records;
    ASSERT_EQ(manager.getMediaItemsFromId(records, {std::to_string(file)}), Success);
    ASSERT_EQ(records.size(), 1u);
    const std::string url = static_cast<OVSyncItemInfo *>(records.items()[0])->getRemoteItemUrl();

    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/big.bin.part";
    TestFiles::write(path, content.substr(0, 1000));
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    server.requestLog().clear();

    HttpRequestStatus status;
    {
        FileOutputStream output(path);
        ASSERT_EQ(output.size(), 1000);
        manager.connection().setRequestHeader("Range", "bytes=1000-4999");
        status = manager.performRequest(url, GET, nullptr, output, false, false);
        output.close();
    }
    EXPECT_EQ(status, HttpPartialContent);
    const auto downloads = requestsTo("/sapi/download/file", "get");
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].status, 401);
    EXPECT_EQ(header(downloads[1], "Range"), "bytes=1000-4999");
    EXPECT_TRUE(TestFiles::read(path) == content) << "the partial file was not continued";
}

// A text answer is collected again from its start after the 401.
TEST_F(RequestManagerTest, RetriedAnswerHoldsOnlyTheRetry)
{
    logIn();
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    TestRequestManager manager(config);
    StringOutputStream output;
    const std::string url = server.baseUrl() + "/sapi/media/folder/root?action=get";
    ASSERT_EQ(manager.performRequest(url, GET, nullptr, output, true, false), HttpOk);
    EXPECT_EQ(output.getString().rfind("{", 0), 0u) << output.getString();
    EXPECT_EQ(output.getString().find("error"), std::string::npos);
}

class OAuth2RequestManagerTest : public RequestManagerFixture
{
protected:
    std::string authType() const override { return "oauth2"; }
};

// An OAuth2 account logs in with its token in the "Authorization" header, and every
// authenticated request carries it too.
TEST_F(OAuth2RequestManagerTest, TokenTravelsInAuthorizationHeader)
{
    testserver::ServerState::AccountSpec spec;
    spec.user = "bob";
    spec.password = "unused";
    spec.oauthToken = "opaque-token-7";
    ASSERT_TRUE(server.state().createAccount(spec).ok());
    config->setOAuth2ClientType("desktop");

    TestRequestManager manager(config);
    Corvane::UserCredentials credentials;
    credentials.oauth2Token = "opaque-token-7";
    long serverTime = 0;
    ASSERT_EQ(manager.login(credentials, &serverTime), Success);
    const std::string expected = "oauth " + QByteArray("opaque-token-7").toBase64().toStdString();
    const auto login = requestsTo("/sapi/login", "login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(header(login[0], "Authorization"), expected);
    EXPECT_EQ(login[0].bodyLength, 0);

    ASSERT_EQ(sourcesWithChanges(manager), Success);
    EXPECT_EQ(header(requestsTo(kChangesPath, "get").at(0), "Authorization"), expected);
}

namespace {

// Answers every framed request with one canned body, to reach the readers' failure paths.
class CannedRequestManager : public TestRequestManager
{
public:
    using TestRequestManager::TestRequestManager;
    std::string answer;
    HttpRequestStatus transportStatus = HttpOk;

    HttpRequestStatus performRequest(const std::string &, const HttpMethod &, const char *, FileInputStream *,
                                     OutputStream &output, bool, bool) override
    {
        output.write(answer.data(), int64_t(answer.size()));
        return transportStatus;
    }
};

} // namespace

// Answers the readers cannot use: NotSupported when only a member is missing, else
// InvalidResponse; an error envelope maps by its code.
TEST_F(RequestManagerTest, UnreadableAnswers)
{
    LogCapture log;
    CannedRequestManager manager(config);
    auto pending = [&manager] {
        return sourcesWithChanges(manager, {"file"});
    };
    auto items = [&manager] {
        CacheItemsList list;
        return manager.getMediaItemsFromId(list, {"1"});
    };
    auto save = [&manager] {
        OVFolderItemInfo folder;
        folder.setName("f");
        std::string id;
        uint64_t lastUpdate = 0;
        return manager.saveFolder(&folder, id, lastUpdate);
    };
    auto trash = [&manager] { return manager.deleteItemToTrash("5"); };
    auto ids = [&manager] {
        int64_t requestTime = 0;
        OVMediaRequestManager::IdsBySource added, updated, deleted;
        return manager.getPendingChanges({"file", "folder"}, "", requestTime, added, updated, deleted);
    };
    const struct {
        const char *name;
        std::function<OVRequestStatus()> call;
        std::string answer;
        OVRequestStatus expected;
    } rows[] = {
        {"feed without requesttime", pending, R"({"data":{"file":{"N":[1]}}})", NotSupported},
        {"feed not json", pending, "<html>", InvalidResponse},
        {"feed empty", pending, "", InvalidResponse},
        {"items without data", items, R"({"media":[]})", NotSupported},
        {"items not json", items, "not json", InvalidResponse},
        {"items empty", items, "", InvalidResponse},
        {"items SEC-1003", items, R"({"error":{"code":"SEC-1003","message":"bad key"}})", InvalidValidationKey},
        // The code of an earlier answer is not this answer's.
        {"items without data after an error", items, R"({"data2":{}})", NotSupported},
        {"save answered with an error", save, R"({"error":{"code":"FOL-1015","message":"too deep"}})",
         FolderMaxNestingDepthReached},
        {"save answered with no json after an error", save, "<html>", InvalidResponse},
        {"trash answered with an error", trash, R"({"error":{"code":"MED-1022","message":"in trash"}})", ItemInTrash},
        {"trash answered with no json after an error", trash, "<html>", InvalidResponse},
        {"trash answered with an empty object", trash, "{}", Success},
        {"ids of one source", ids, R"({"data":{"file":{"U":[3]},"folder":{"D":[4],"S":[5]}},"requesttime":1700000000000})",
         Success},
    };
    for (const auto &row : rows) {
        manager.answer = row.answer;
        TestRequestManager::setSessionState("s", "k");
        config->setValidationKey("k");
        EXPECT_EQ(row.call(), row.expected) << row.name;
    }
    // "SEC-1003" cleared the key.
    manager.answer = R"({"error":{"code":"SEC-1003","message":"bad key"}})";
    items();
    EXPECT_TRUE(TestRequestManager::key().empty());
    EXPECT_TRUE(config->getValidationKey().empty());

    manager.answer = R"({"data":{"file":{"U":[3]},"folder":{"D":[4],"S":[5]}},"requesttime":1700000000000})";
    int64_t requestTime = 0;
    OVMediaRequestManager::IdsBySource added, updated, deleted;
    ASSERT_EQ(manager.getPendingChanges({"file", "folder"}, "", requestTime, added, updated, deleted), Success);
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(updated, (OVMediaRequestManager::IdsBySource{{"file", {"3"}}}));
    EXPECT_EQ(deleted, (OVMediaRequestManager::IdsBySource{{"folder", {"4", "5"}}}));
    EXPECT_EQ(requestTime, 1700000000);

    // Transport failures map by status; a 405 reads the body for the terms code.
    manager.transportStatus = HttpMethodNotAllowed;
    manager.answer = R"({"error":{"code":"PRO-1137","message":"terms"}})";
    EXPECT_EQ(items(), TAndCNotAccepted);
    manager.transportStatus = HttpGatewayTimeout;
    EXPECT_EQ(pending(), NetworkError);
    EXPECT_TRUE(log.contains(el::Level::Error, "Response returned: "));
}

// After a repeat the manager holds the headers of the answer the caller gets, not of the 401.
TEST_F(RequestManagerTest, RepeatedRequestKeepsTheRepeatsHeaders)
{
    logIn();
    ASSERT_GT(server.state().expireSessions(kUser), 0);
    FaultInjector::HeaderRule rule;
    rule.match.path = kChangesPath;
    rule.match.action = "get";
    rule.name = "X-Answer";
    rule.value = "refused";
    server.faults().addHeaderToNext(rule);

    TestRequestManager manager(config);
    ASSERT_EQ(sourcesWithChanges(manager), Success);
    ASSERT_EQ(requestsTo(kChangesPath, "get").front().status, 401);
    const http_headers_t headers = manager.getResponseHeaders();
    EXPECT_EQ(headers.count("X-Answer"), 0u);
    EXPECT_FALSE(headers.empty());
}

// A body read from a file is sent again from where it started, not from where the 401 left it.
TEST_F(RequestManagerTest, RepeatedUploadBodyStartsWhereTheFirstStarted)
{
    logIn();
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/upload.bin";
    TestFiles::write(path, std::string(5000, 'u'));
    ASSERT_GT(server.state().expireSessions(kUser), 0);

    TestRequestManager manager(config);
    FileInputStream input(path);
    ASSERT_EQ(input.setPosition(1000), 0);
    StringOutputStream output;
    manager.performRequest(server.baseUrl() + "/sapi/upload/file?action=save&lastupdate=true", POST, input, output,
                           true, false);
    const auto uploads = requestsTo("/sapi/upload/file", "save");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].status, 401);
    EXPECT_EQ(uploads[0].bodyLength, 4000);
    EXPECT_EQ(uploads[1].bodyLength, 4000);
    EXPECT_TRUE(uploads[1].validationKeyLast);
}
