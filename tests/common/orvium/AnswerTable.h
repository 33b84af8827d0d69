#pragma once

#include "common/orvium/OVRequestStatus.h"
#include "tools/testserver/FaultInjector.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// One answer the test server gives in place of its own, and the status an operation makes of it.
struct AnswerRow
{
    int httpStatus;   // 0: 200
    const char *code; // an error envelope with this code, when set
    const char *body; // the body as it stands, when set (instead of an envelope)
    Corvane::OVRequestStatus expected;
};

inline std::string describe(const AnswerRow &row)
{
    return "HTTP " + std::to_string(row.httpStatus ? row.httpStatus : 200)
        + (row.code ? " code " + std::string(row.code) : "")
        + (row.body ? " body '" + std::string(row.body) + "'" : "");
}

// The next count requests to path and action fail with this HTTP status (and error code, when set).
inline testserver::FaultInjector::FailRule failure(const std::string &path, const std::string &action, int httpStatus,
                                                   const std::string &code = {}, int count = 1)
{
    testserver::FaultInjector::FailRule rule;
    rule.match.path = path;
    rule.match.action = action;
    rule.count = count;
    rule.httpStatus = httpStatus;
    rule.code = code;
    return rule;
}

// The next request to path and action gets this body with HTTP 200.
inline testserver::FaultInjector::FailRule answerWith(const std::string &path, const std::string &action,
                                                      const std::string &body)
{
    testserver::FaultInjector::FailRule rule;
    rule.match.path = path;
    rule.match.action = action;
    rule.body = body;
    return rule;
}

// Gives each answer once to the next request to path and action, calls the operation, and checks
// the status it returns.
inline void expectStatuses(testserver::FaultInjector &faults, const std::string &path, const std::string &action,
                           const std::vector<AnswerRow> &rows,
                           const std::function<Corvane::OVRequestStatus()> &operation)
{
    for (const AnswerRow &row : rows) {
        testserver::FaultInjector::FailRule rule = failure(path, action, row.httpStatus, row.code ? row.code : "");
        if (row.body)
            rule.body = std::string(row.body);
        faults.failNext(rule);
        EXPECT_EQ(operation(), row.expected) << describe(row);
        EXPECT_FALSE(faults.takeFailure(path, action)) << describe(row) << ": no request reached the server";
    }
}
