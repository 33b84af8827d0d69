#pragma once

#include "common/client/ClientConfig.h"
#include "qt/http/QNetworkHttpRequestManager.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The test server on loopback with one password account, and a client configuration of its own
// for each test (dropped at the end, so the next test starts from a new one).
class HttpServerFixture : public ::testing::Test
{
protected:
    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "pass word&more";

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        ASSERT_NE(server.addAccount(kUser, kPassword), 0);
        config = ClientConfig::getInstance(context(), authType());
        ASSERT_NE(config, nullptr);
        config->setSyncURL(server.baseUrl());
    }
    void TearDown() override
    {
        delete config;
        config = nullptr;
        Corvane::QNetworkHttpRequestManager::resetWatchdogLimits();
    }

    virtual std::string authType() const { return "sapi"; }
    std::string context() const
    {
        return std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    std::string url(const std::string &pathAndQuery) const { return server.baseUrl() + pathAndQuery; }

    std::vector<testserver::RequestLogEntry> requests() { return server.requestLog().entries(); }
    testserver::RequestLogEntry lastRequest()
    {
        const auto entries = requests();
        return entries.empty() ? testserver::RequestLogEntry() : entries.back();
    }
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
    ClientConfig *config = nullptr;
};
