#pragma once

#include "auth/UserCredentials.h"
#include "common/client/ClientConfig.h"
#include "common/http/AbstractHttpConnection.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A request manager that lets tests reach what the frame works with.
class TestRequestManager : public Corvane::OVMediaRequestManager
{
public:
    using OVMediaRequestManager::OVMediaRequestManager;

    Corvane::AbstractHttpConnection &connection() { return *m_connection; }
    static void setSessionState(const std::string &session, const std::string &key)
    {
        std::lock_guard<std::mutex> lock(sessionStateMutex);
        sessionID = session;
        validationKey = key;
    }
    static std::string sessionId() { return currentSessionId(); }
    static std::string key() { return currentValidationKey(); }
};

// The test server on loopback with one password account, and a client configuration of its own
// per test pointing at it.
class RequestManagerFixture : public ::testing::Test
{
protected:
    static constexpr const char *kUser = "alice";
    static constexpr const char *kPassword = "secret & more";

    RequestManagerFixture() = default;
    explicit RequestManagerFixture(const testserver::TestServerOptions &options)
        : server(options)
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        rootId = server.addAccount(kUser, kPassword);
        ASSERT_NE(rootId, 0);
        config = ClientConfig::getInstance(context(), authType());
        ASSERT_NE(config, nullptr);
        config->setAuthenticationType(authType());
        ASSERT_FALSE(config->getDevID().empty());
        config->setSyncURL(server.baseUrl());
        // The session lives in the process; each test starts without one.
        TestRequestManager::setSessionState("", "");
    }
    void TearDown() override
    {
        delete config;
        config = nullptr;
        TestRequestManager::setSessionState("", "");
    }

    virtual std::string authType() const { return "sapi"; }
    std::string context() const
    {
        return std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    Corvane::UserCredentials credentials() const
    {
        Corvane::UserCredentials credentials;
        credentials.username = kUser;
        credentials.password = kPassword;
        return credentials;
    }

    // Logs in through a manager of its own and forgets the requests it took.
    void logIn()
    {
        TestRequestManager manager(config);
        long serverTime = 0;
        ASSERT_EQ(manager.login(credentials(), &serverTime), Corvane::Success);
        ASSERT_FALSE(config->getSessionId().empty());
        server.requestLog().clear();
    }

    std::vector<testserver::RequestLogEntry> requests() { return server.requestLog().entries(); }
    std::vector<testserver::RequestLogEntry> requestsTo(const std::string &path, const std::string &action)
    {
        std::vector<testserver::RequestLogEntry> matching;
        for (const auto &entry : requests())
            if (entry.path == path && entry.action == action)
                matching.push_back(entry);
        return matching;
    }
    size_t loginCount() { return requestsTo("/sapi/login", "login").size(); }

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

    // Polls until the condition holds; false when the deadline passed first.
    static bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    testserver::TestServer server;
    qint64 rootId = 0;
    ClientConfig *config = nullptr;
};
