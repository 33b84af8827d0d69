/*
 * Drives the test server through its HTTP control routes and checks the effect on the
 * client-facing API. Each test changes something with post(), such as the tree, fault rules,
 * clock, quota, sessions or features, and then looks at it as a logged-in client, through a
 * control dump or in the server's state object. The fixture gives each test its own server with
 * the account "carol" and one open session. Fault rules and log entries pile up within a test, so
 * the order of the steps is part of what is checked.
 */
#include "SapiTestClient.h"

#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <chrono>
#include <future>
#include <thread>

using testserver::TestServer;

namespace {

// Holds two HTTP clients for the same server: control speaks to the control routes without a
// session, client is logged in and sees what a real client would see.
class ControlApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        control = std::make_unique<httplib::Client>(server.baseUrl());
        const QJsonObject account = post("accounts", QJsonObject{{"user", "carol"}, {"password", "pw"}});
        ASSERT_TRUE(account.value("ok").toBool());
        // Ids travel as JSON numbers, which Qt reads as double, so they are cast back to qint64.
        // That is exact up to 2^53.
        root = qint64(account.value("rootid").toDouble());
        client = std::make_unique<SapiTestClient>(server.baseUrl());
        ASSERT_TRUE(client->login("carol", "pw"));
    }

    // Sends one control command and returns its JSON answer. Tests of refusals pass the status
    // they expect; with no answer at all the result is an empty object and the test goes on.
    QJsonObject post(const std::string &route, const QJsonObject &body, int expectedStatus = 200)
    {
        auto result = control->Post("/__control/" + route, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                    "application/json");
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros can be used only in
        // functions that return void.
        EXPECT_TRUE(result) << route;
        if (!result)
            return {};
        EXPECT_EQ(result->status, expectedStatus) << route << ": " << result->body;
        return SapiTestClient::json(result);
    }

    QJsonObject get(const std::string &routeAndQuery)
    {
        auto result = control->Get("/__control/" + routeAndQuery);
        EXPECT_TRUE(result && result->status == 200) << routeAndQuery;
        return SapiTestClient::json(result);
    }

    // The dump keeps trashed items under their old path, so they are skipped here. An empty object
    // means that no live item has this path.
    QJsonObject treeEntry(const std::string &path)
    {
        for (const QJsonValue &value : get("tree?user=carol").value("items").toArray())
            if (value.toObject().value("path").toString().toStdString() == path && !value.toObject().value("trashed").toBool())
                return value.toObject();
        return {};
    }

    TestServer server;
    std::unique_ptr<httplib::Client> control;
    std::unique_ptr<SapiTestClient> client;
    qint64 root = 0;
};

// Follows one file by its id while its content, name and folder change: /docs/a.txt becomes
// /docs/b.bin and then /archive/b.bin.
TEST_F(ControlApiTest, AnotherDeviceChangesTheTreeByPathOrId)
{
    post("device/create", QJsonObject{{"user", "carol"}, {"path", "/docs"}, {"folder", true}});
    post("device/create", QJsonObject{{"user", "carol"}, {"path", "/archive"}, {"folder", true}});
    const QJsonObject created = post("device/create",
                                     QJsonObject{{"user", "carol"}, {"path", "/docs/a.txt"}, {"content", "hello"},
                                                 {"time", 1600000000000.0}});
    const qint64 id = qint64(created.value("id").toDouble());
    ASSERT_NE(id, 0);
    QJsonObject entry = treeEntry("/docs/a.txt");
    EXPECT_EQ(entry.value("kind").toString(), "file");
    EXPECT_EQ(entry.value("md5").toString().toStdString(), SapiTestClient::md5("hello"));
    EXPECT_EQ(entry.value("date").toDouble(), 1600000000000.0) << "the given time stamp is the reported date";
    EXPECT_EQ(entry.value("size").toDouble(), 5);

    // Base64 carries content that is not text. These four letters are the bytes 0, 1 and 2 that
    // the md5 check below expects.
    post("device/modify", QJsonObject{{"user", "carol"}, {"id", id}, {"contentbase64", "AAEC"}});
    post("device/rename", QJsonObject{{"user", "carol"}, {"path", "/docs/a.txt"}, {"name", "b.bin"}});
    // Addressed by id, since the rename just before has made the path /docs/a.txt invalid.
    post("device/move", QJsonObject{{"user", "carol"}, {"id", id}, {"parentpath", "/archive"}});
    entry = treeEntry("/archive/b.bin");
    EXPECT_EQ(entry.value("id").toDouble(), double(id));
    // The explicit length 3 is needed: without it the string would end at the leading zero byte
    // and be empty.
    EXPECT_EQ(entry.value("md5").toString().toStdString(), SapiTestClient::md5(std::string("\0\1\2", 3)));

    post("device/trash", QJsonObject{{"user", "carol"}, {"path", "/archive"}});
    EXPECT_TRUE(treeEntry("/archive/b.bin").isEmpty());
    // Only the folder was trashed, yet the file inside must be gone from the live tree and still
    // be listed with the trashed mark.
    bool foundTrashed = false;
    for (const QJsonValue &value : get("tree?user=carol").value("items").toArray())
        foundTrashed |= value.toObject().value("path").toString() == "/archive/b.bin" && value.toObject().value("trashed").toBool();
    EXPECT_TRUE(foundTrashed) << "trashed items stay in the dump, marked";

    // Refusals: unknown account, missing item, bad names, a folder into itself.
    post("device/create", QJsonObject{{"user", "nobody"}, {"path", "/x"}, {"folder", true}}, 400);
    post("device/rename", QJsonObject{{"user", "carol"}, {"path", "/nope"}, {"name", "x"}}, 400);
    post("device/create", QJsonObject{{"user", "carol"}, {"path", "/docs/.."}, {"content", ""}}, 400);
    post("device/move", QJsonObject{{"user", "carol"}, {"path", "/docs"}, {"parentpath", "/docs"}}, 400);
    // An unknown route gives 404, while refused arguments on a known route give 400.
    post("no/such/control", QJsonObject{}, 404);
}

// Checks how fault rules are matched, counted and used up. A rule without "count" applies to one
// request, as the subscription and skip steps show.
TEST_F(ControlApiTest, FailRulesAnswerTheGivenStatusOrCodeThenStop)
{
    const std::string quota = "/sapi/media?action=get-storage-space&softdeleted=true";
    post("faults/fail", QJsonObject{{"path", "/sapi/media"}, {"action", "get-storage-space"}, {"status", 503}, {"count", 2}});
    // A rule with "code" leaves the HTTP status at 200 and puts the error in the JSON body; a rule
    // with "status" changes the HTTP status itself.
    post("faults/fail", QJsonObject{{"path", "/sapi/subscription"}, {"code", "SUB-1002"}});
    post("faults/fail", QJsonObject{{"path", "/sapi/upload/*"}, {"status", 401}});
    for (int i = 0; i < 2; ++i) {
        auto failed = client->get(quota);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->status, 503);
    }
    // The two failures asked for are used up, so the third request gets the real answer.
    auto passes = client->get(quota);
    EXPECT_EQ(passes->status, 200);
    // The given number of matching requests pass before the rule fails one.
    post("faults/fail", QJsonObject{{"path", "/sapi/media"}, {"action", "get-storage-space"}, {"status", 503}, {"skip", 2}});
    // With skip 2 and the default count of one, requests one and two pass, the third gets 503 and
    // the fourth passes again.
    EXPECT_EQ(client->get(quota)->status, 200);
    EXPECT_EQ(client->get(quota)->status, 200);
    EXPECT_EQ(client->get(quota)->status, 503);
    EXPECT_EQ(client->get(quota)->status, 200);

    auto subscription = client->get("/sapi/subscription?action=get");
    EXPECT_EQ(subscription->status, 200);
    EXPECT_EQ(SapiTestClient::errorCode(subscription), "SUB-1002");
    EXPECT_EQ(client->get("/sapi/subscription?action=get")->status, 200);

    auto upload = client->uploadOffset("1", 10, "video");
    EXPECT_EQ(upload->status, 401) << "a prefix rule matches every source";

    // Neither status, code nor body is given, so the rule has nothing to answer with and is
    // refused.
    post("faults/fail", QJsonObject{{"path", "/sapi/media"}}, 400);
    // This rule names no action and would also hit the next five quota requests. It is cleared
    // before one is sent, so the 200 below proves the clearing.
    post("faults/fail", QJsonObject{{"path", "/sapi/media"}, {"status", 500}, {"count", 5}});
    post("faults/clear", QJsonObject{});
    EXPECT_EQ(client->get(quota)->status, 200);
}

// A body given with the rule goes out as it stands, empty or not JSON at all, once.
TEST_F(ControlApiTest, FailRuleWithABodySendsItAsItStands)
{
    const std::string roles = "/sapi/profile/role?action=get";
    // Three rules for the same path are queued and must be used in the order they were added, one
    // for each request. Where no status is given the answer goes out with 200.
    post("faults/fail", QJsonObject{{"path", "/sapi/profile/role"}, {"body", ""}});
    post("faults/fail", QJsonObject{{"path", "/sapi/profile/role"}, {"body", "not json"}, {"status", 500}});
    post("faults/fail", QJsonObject{{"path", "/sapi/profile/role"}, {"body", R"({"data":{}})"}});
    const std::pair<int, std::string> expected[] = {{200, ""}, {500, "not json"}, {200, R"({"data":{}})"}};
    for (const auto &answer : expected) {
        auto result = client->get(roles);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, answer.first);
        EXPECT_EQ(result->body, answer.second);
    }
    // The fourth request finds the rules used up and gets the normal answer, which has "roles".
    EXPECT_TRUE(SapiTestClient::json(client->get(roles)).value("data").toObject().contains("roles"));
}

// Switches each control on, checks its effect and, for maintenance and terms, switches it back.
// The later steps need normal answers, so the order and the resets matter.
TEST_F(ControlApiTest, MaintenanceTermsAndClockControls)
{
    post("maintenance", QJsonObject{{"on", true}});
    auto login = client->loginRequest("carol", "pw");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 503);
    post("maintenance", QJsonObject{{"on", false}});
    EXPECT_EQ(client->loginRequest("carol", "pw")->status, 200);

    post("terms", QJsonObject{{"user", "carol"}, {"accepted", false}});
    auto refused = client->get("/sapi/media/folder/root?action=get");
    EXPECT_EQ(refused->status, 405);
    EXPECT_EQ(SapiTestClient::errorCode(refused), "PRO-1137");
    post("terms", QJsonObject{{"user", "carol"}, {"accepted", true}});

    // Taken before the offset is set, so the feed's request time must be at least one hour
    // (3600000 ms) later. Time that passes in between only adds to it, hence GE.
    const qint64 before = server.state().now();
    post("clock", QJsonObject{{"requesttimeoffset", 3600000}});
    const QJsonObject feed = client->changes();
    EXPECT_GE(feed.value("requesttime").toDouble(), double(before + 3600000));

    post("quota", QJsonObject{{"user", "carol"}, {"quota", 1000}, {"extraused", 250}});
    const QJsonObject quota = SapiTestClient::json(client->get("/sapi/media?action=get-storage-space&softdeleted=true"))
                                  .value("data").toObject();
    EXPECT_EQ(quota.value("quota").toDouble(), 1000);
    // The account has no files in this test, so the 250 used bytes come from "extraused" alone.
    EXPECT_EQ(quota.value("used").toDouble(), 250);
}

TEST_F(ControlApiTest, SessionControlsExpireAndInvalidate)
{
    const QJsonArray sessions = get("sessions?user=carol").value("sessions").toArray();
    // The login in SetUp opened the one session there is.
    ASSERT_EQ(sessions.size(), 1);
    EXPECT_EQ(sessions[0].toString().toStdString(), client->sessionId());

    // The key goes first, while the session still lives, so the answer is the code SEC-1003. Once
    // the session has expired the answer becomes a plain 401.
    post("sessions/invalidate-key", QJsonObject{{"user", "carol"}});
    EXPECT_EQ(SapiTestClient::errorCode(client->get("/sapi/profile?action=get")), "SEC-1003");
    post("sessions/expire", QJsonObject{{"sessionid", QString::fromStdString(client->sessionId())}});
    EXPECT_EQ(client->get("/sapi/profile?action=get")->status, 401);
}

TEST_F(ControlApiTest, ValidationLettersShowInItemsAndValidationStatus)
{
    // Set before the upload, because the new file takes the account's default letter.
    post("validation", QJsonObject{{"user", "carol"}, {"default", "V"}});
    const std::string id = client->uploadNewFile(root, "scan.bin", "bytes");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(client->filesById(QJsonArray{QString::fromStdString(id)})[0].toObject().value("status").toString(), "V");

    post("validation", QJsonObject{{"user", "carol"}, {"path", "/scan.bin"}, {"status", "I"}});
    const QJsonArray statuses = SapiTestClient::json(client->postJson("/sapi/media?action=get-validation-status",
                                                                      QJsonObject{{"data", QJsonObject{{"ids", QJsonArray{
                                                                          QJsonObject{{"id", QString::fromStdString(id)},
                                                                                      {"folder_id", QString::number(root)}}}}}}}))
                                    .value("data").toObject().value("ids").toArray();
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_EQ(statuses[0].toObject().value("status").toString(), "I");
    // Q is not an accepted letter and is refused with 400.
    post("validation", QJsonObject{{"user", "carol"}, {"path", "/scan.bin"}, {"status", "Q"}}, 400);
}

TEST_F(ControlApiTest, StallDelaysTheAnswerAndStopEndsIt)
{
    post("faults/stall", QJsonObject{{"path", "/sapi/profile"}, {"seconds", 0.3}});
    // Started after the rule is in place and right before the request, so that the measured time
    // covers the stall. Only a lower bound is checked.
    const auto start = std::chrono::steady_clock::now();
    auto slow = client->get("/sapi/profile?action=get");
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // A long stall does not hold up the server's stop.
    post("faults/stall", QJsonObject{{"path", "/sapi/profile/role"}, {"seconds", 60}});
    // The address, session id and key are copied into the lambda, because client is reset below
    // while this request is still waiting in its own thread.
    auto pending = std::async(std::launch::async, [url = server.baseUrl(), sessionId = client->sessionId(),
                                                   key = client->validationKey()] {
        SapiTestClient other(url);
        other.setSession(sessionId, key);
        return bool(other.get("/sapi/profile/role?action=get"));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the server is really holding the request. Stopping earlier could beat the
    // request to the server and the test would prove nothing.
    while (server.faults().stalledRequests() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto stopStart = std::chrono::steady_clock::now();
    // Both clients are closed before the stop, so the stalled request is the one left to end.
    client.reset();
    control.reset();
    server.stop();
    // Ten seconds is far below the 60 second stall, so staying under it shows that stop() cut the
    // stall short.
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(10));
    // Joins the helper thread. Its result is ignored, as the stopped server may end the request
    // with or without an answer.
    pending.get();
}

TEST_F(ControlApiTest, RequestLogShowsRequestsWithoutTheKey)
{
    // Drops the entries from SetUp. The size check of 2 below also shows that control requests,
    // such as the two sent here, are not listed.
    post("requests/clear", QJsonObject{});
    client->postJson("/sapi/media/folder?action=save", QJsonObject{{"data", QJsonObject{{"name", "n"}, {"parentid", root}}}});
    client->get("/sapi/media/folder/root?action=get");
    const QJsonArray requests = get("requests").value("requests").toArray();
    ASSERT_EQ(requests.size(), 2);
    const QJsonObject save = requests[0].toObject();
    EXPECT_EQ(save.value("method").toString(), "POST");
    EXPECT_EQ(save.value("path").toString(), "/sapi/media/folder");
    EXPECT_EQ(save.value("action").toString(), "save");
    // The client sent its key as the last parameter. The log leaves it out of the query and
    // records just its presence and position as two flags.
    EXPECT_EQ(save.value("query").toString(), "action=save");
    EXPECT_TRUE(save.value("validationkey").toBool());
    EXPECT_TRUE(save.value("validationkeylast").toBool());
    EXPECT_EQ(save.value("status").toDouble(), 200);
    EXPECT_EQ(save.value("body").toObject().value("data").toObject().value("name").toString(), "n");
    EXPECT_TRUE(save.value("headers").toObject().value("Cookie").toString().startsWith("JSESSIONID="));
    EXPECT_FALSE(QJsonDocument(requests).toJson().contains(QByteArray::fromStdString(client->validationKey())))
        << "the key stays out of the log";

    // "after" is exclusive: with the sequence number of the second request, the answer holds only
    // the profile request sent next.
    const qint64 last = qint64(requests[1].toObject().value("sequence").toDouble());
    client->get("/sapi/profile?action=get");
    EXPECT_EQ(get("requests?after=" + std::to_string(last)).value("requests").toArray().size(), 1);
}

} // namespace

namespace {

// The feed's "from" for a moment; the feed compares by the second.
std::string feedStamp(qint64 ms)
{
    // Drops the milliseconds and writes UTC, for example 1600000000000 becomes 20200913T122640Z.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString("yyyyMMdd'T'HHmmss'Z'").toStdString();
}

// Uses one fixed "from" for all feed requests, so the changes add up: first none, then the feature
// change, then profile and feature together.
TEST_F(ControlApiTest, FeatureAndProfileChangesReachTheirEndpointsAndTheFeed)
{
    // The client asks for the features without an action: the key is the first parameter.
    const auto features = [&](bool withKey) {
        return client->http().Get(("/sapi/features" + (withKey ? "?validationkey=" + client->validationKey() : ""))
                                      .c_str(),
                                  client->framedHeaders());
    };
    auto initial = features(true);
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->status, 200);
    EXPECT_EQ(initial->body, R"({"data":{"features":[]}})");
    EXPECT_EQ(SapiTestClient::errorCode(features(false)), "SEC-1003");

    // One second back, because the feed works in whole seconds and the changes below may fall into
    // the current one.
    const std::string from = feedStamp(server.state().now() - 1000);
    const std::string types = "folder,profile,feature";
    EXPECT_FALSE(client->changes(from, types).value("data").toObject().contains("changes"));

    post("features", QJsonObject{{"user", "carol"},
                                 {"features", QJsonArray{QJsonObject{{"name", "securelinks"}, {"status", "active"}},
                                                         QJsonObject{{"name", "photos"}, {"status", "inactive"}}}}});
    // Compared as text, so the features must come back in the order posted, with nothing added.
    EXPECT_EQ(features(true)->body,
              R"({"data":{"features":[{"name":"securelinks","status":"active"},{"name":"photos","status":"inactive"}]}})");
    EXPECT_EQ(get("features?user=carol").value("features").toArray().size(), 2);
    EXPECT_EQ(client->changes(from, types).value("data").toObject().value("changes").toArray(),
              (QJsonArray{QJsonObject{{"type", "feature"}}}));
    EXPECT_FALSE(client->changes(from, "folder,profile").value("data").toObject().contains("changes"))
        << "a feature change is reported only to who asks for features";

    post("profile", QJsonObject{{"user", "carol"}, {"email", ""}});
    const auto generic = [&] {
        return SapiTestClient::json(client->get("/sapi/profile?action=get"))
            .value("data").toObject().value("user").toObject().value("generic").toObject();
    };
    EXPECT_EQ(generic().value("emails").toArray(), QJsonArray()) << "no address, none listed";
    // The features were changed first, yet "profile" comes before "feature": the order is fixed
    // and does not follow time.
    EXPECT_EQ(client->changes(from, types).value("data").toObject().value("changes").toArray(),
              (QJsonArray{QJsonObject{{"type", "profile"}}, QJsonObject{{"type", "feature"}}}));

    post("profile", QJsonObject{{"user", "carol"}, {"email", "carol@example.org"}, {"emailstatus", "validating"},
                                {"firstname", "Carol"}});
    const QJsonObject profile = generic();
    EXPECT_EQ(profile.value("emails").toArray(),
              (QJsonArray{QJsonObject{{"address", "carol@example.org"}, {"status", "validating"}, {"principal", true}}}));
    EXPECT_EQ(profile.value("firstname").toString(), "Carol");
    post("profile", QJsonObject{{"user", "nobody"}}, 400);
    post("features", QJsonObject{{"user", "nobody"}}, 400);

    // The features outlive a restart of a server with a data folder.
    testserver::ServerState restored;
    // This test stores no files, so the two callbacks can return a null pointer and an empty
    // string.
    ASSERT_TRUE(restored.restore(server.state().snapshot(), [](qint64) { return nullptr; },
                                 [](qint64) { return std::string(); }));
    EXPECT_EQ(restored.features("carol"), server.state().features("carol"));
    // The moment of the change has to come back as well as the list, or the restored state would
    // not report it for this period.
    EXPECT_EQ(restored.changes("carol", server.state().now() - 1000, {"feature"}).featuresChanged, true);
}

} // namespace
