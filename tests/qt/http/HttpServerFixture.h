/*
 * Gives HTTP tests a server with a password, URLs on it and its newest logged request.
 */
#pragma once

#include "qt/http/QNetworkHttpRequestManager.h"
#include "support/TestServerFixture.h"

#include <string>

// The shared server fixture, with the request manager's watchdog limits put back after each test.
class HttpServerFixture : public TestServerFixture
{
protected:
    static constexpr const char *kPassword = "pass word&more";

    HttpServerFixture()
        : TestServerFixture(kPassword)
    {
    }

    void TearDown() override
    {
        TestServerFixture::TearDown();
        // These limits belong to the class, so a changed value would outlive the test.
        Corvane::QNetworkHttpRequestManager::resetWatchdogLimits();
    }

    std::string url(const std::string &pathAndQuery) const { return server.baseUrl() + pathAndQuery; }

    testserver::RequestLogEntry lastRequest()
    {
        const auto entries = requests();
        // back() on an empty vector is undefined, hence the default entry.
        return entries.empty() ? testserver::RequestLogEntry() : entries.back();
    }
};
