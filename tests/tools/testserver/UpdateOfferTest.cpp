/*
 * Checks the update offer of the test server through plain HTTP, without a login. An offer is set
 * over a control route, read back from the update information and its package downloaded. The one
 * test runs in stages on a single server, so each stage starts from the offer the previous one
 * left.
 */
#include "SapiTestClient.h"

#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using testserver::TestServer;

namespace {

class UpdateOfferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        client = std::make_unique<httplib::Client>(server.baseUrl());
    }

    // Returns the HTTP status, or 0 when no answer came, which matches no expected status and so
    // fails the comparison.
    int control(const std::string &route, const QJsonObject &body)
    {
        auto result = client->Post("/__control/" + route, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                                   "application/json");
        return result ? result->status : 0;
    }

    httplib::Result updateInfo()
    {
        return client->Get("/sapi/profile/client?action=get-update-info&component=macos");
    }

    TestServer server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(UpdateOfferTest, OfferedVersionIsAnnouncedWithoutSessionAndItsPackageServed)
{
    // Without an offer the answer is 404, which is also the state after the clear at the end.
    auto none = updateInfo();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);

    ASSERT_EQ(control("update", QJsonObject{{"version", "9.9.9"}, {"filename", "App-9.9.9.zip"}, {"content", "0123456789"}}),
              200);
    auto info = updateInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->status, 200);
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromStdString(info->body)).object().value("data").toObject();
    EXPECT_EQ(data.value("version").toString(), "9.9.9");
    // The size is announced as a string and counts the content, here ten characters.
    EXPECT_EQ(data.value("size").toString(), "10");
    EXPECT_TRUE(data.contains("activationdate"));
    const QJsonObject url = data.value("downloadurl").toObject();
    // The client gets the address in two parts; joined, they lead to the package requested below.
    EXPECT_EQ(url.value("portalurl").toString().toStdString(), server.baseUrl());
    EXPECT_EQ(url.value("downloadpath").toString(), "/updates/App-9.9.9.zip");

    auto package = client->Get("/updates/App-9.9.9.zip");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->status, 200);
    EXPECT_EQ(package->body, "0123456789");
    // Just the offered file name is served, not whatever is asked for under /updates.
    auto other = client->Get("/updates/other.zip");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);

    // An announced size of its own, and a body cut after four bytes.
    ASSERT_EQ(control("update", QJsonObject{{"version", "9.9.9"}, {"filename", "App-9.9.9.zip"}, {"content", "0123456789"},
                                            {"size", "0x20"}, {"truncateafter", 4}}),
              200);
    info = updateInfo();
    ASSERT_TRUE(info);
    // The given size is passed on as text and not converted to 32. The raw body is searched
    // because that shows the quotes as well.
    EXPECT_NE(info->body.find("\"size\":\"0x20\""), std::string::npos);
    std::string received;
    // The bytes are collected as they arrive, because a broken transfer may end without a result
    // whose body could be read. Returning true keeps the transfer going.
    auto cut = client->Get("/updates/App-9.9.9.zip", [&](const char *data, size_t length) {
        received.append(data, length);
        return true;
    });
    // The client may report the cut as an error or as a short body. Both are accepted, as long as
    // the ten bytes do not come through.
    EXPECT_FALSE(cut && received.size() == 10) << "the body must not arrive whole";
    EXPECT_EQ(received, "0123");

    // An offer needs more than a version; without file name and content it is refused with 400.
    EXPECT_EQ(control("update", QJsonObject{{"version", "9.9.9"}}), 400);
    ASSERT_EQ(control("update/clear", QJsonObject{}), 200);
    info = updateInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 404);
}

} // namespace
