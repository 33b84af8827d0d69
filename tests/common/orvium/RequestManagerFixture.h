#pragma once

#include "auth/UserCredentials.h"
#include "common/http/AbstractHttpConnection.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "support/TestServerFixture.h"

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
    // As at the process's start: a login in force, however the last test left it.
    static void resetLogin() { loginEnded = false; }
};

// The shared server fixture for password accounts, each test starting without a session.
class RequestManagerFixture : public TestServerFixture
{
protected:
    static constexpr const char *kPassword = "secret & more";

    RequestManagerFixture()
        : TestServerFixture(kPassword)
    {
    }
    explicit RequestManagerFixture(const testserver::TestServerOptions &options)
        : TestServerFixture(kPassword, options)
    {
    }

    void SetUp() override
    {
        TestServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        config->setAuthenticationType(authType());
        ASSERT_FALSE(config->getDevID().empty());
        // The session lives in the process; each test starts without one.
        TestRequestManager::setSessionState("", "");
        TestRequestManager::resetLogin();
    }
    void TearDown() override
    {
        TestServerFixture::TearDown();
        TestRequestManager::setSessionState("", "");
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

    std::vector<testserver::RequestLogEntry> requestsTo(const std::string &path, const std::string &action)
    {
        std::vector<testserver::RequestLogEntry> matching;
        for (const auto &entry : requests())
            if (entry.path == path && entry.action == action)
                matching.push_back(entry);
        return matching;
    }
    size_t loginCount() { return requestsTo("/sapi/login", "login").size(); }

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
};
