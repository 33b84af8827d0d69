#pragma once

#include "common/client/ClientConfig.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "tools/testserver/TestServer.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The test server on loopback with one password account, and a client configuration of its own
// for each test pointing at it (dropped at the end, so the next test starts from a new one).
class TestServerFixture : public ::testing::Test
{
protected:
    static constexpr const char *kUser = "alice";

    explicit TestServerFixture(const char *password, const testserver::TestServerOptions &options = {})
        : server(options)
        , m_password(password)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        rootId = server.addAccount(kUser, m_password);
        ASSERT_NE(rootId, 0);
        config = ClientConfig::getInstance(context(), authType());
        ASSERT_NE(config, nullptr);
        config->setSyncURL(server.baseUrl());
    }
    void TearDown() override
    {
        delete config;
        config = nullptr;
        // The server's stop waits for idle kept-alive connections to time out; closed here, it
        // need not.
        Corvane::QNetworkHttpRequestManager::threadNetworkAccessManager().clearConnectionCache();
    }

    virtual std::string authType() const { return "sapi"; }
    std::string context() const
    {
        return std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    std::vector<testserver::RequestLogEntry> requests() { return server.requestLog().entries(); }
    // The value of the header as the server received it; empty when it was not sent.
    static std::string header(const testserver::RequestLogEntry &entry, const std::string &name)
    {
        for (const auto &pair : entry.headers)
            if (pair.first == name)
                return pair.second;
        return {};
    }
    static bool hasHeader(const testserver::RequestLogEntry &entry, const std::string &name)
    {
        for (const auto &pair : entry.headers)
            if (pair.first == name)
                return true;
        return false;
    }

    testserver::TestServer server;
    qint64 rootId = 0;
    ClientConfig *config = nullptr;

private:
    const char *m_password;
};
