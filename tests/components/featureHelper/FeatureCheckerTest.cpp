/*
 * Checks that a feature check asked for while another is running does not send a second request,
 * and that the fetched list ends up in the helper. The test server first delays the request and
 * then answers it with a prepared list, which travels through featureChanged into the helper.
 */
#include "components/featureHelper/FeatureChecker.h"
#include "components/featureHelper/FeatureHelper.h"

#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "sapi/feature/FeatureRequestManager.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// Runs the event loop until the condition holds or the time is up. The condition is tested before
// the deadline, so one that already holds gives true even with a timeout of 0.
bool waitLoop(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class FeatureCheckerTest : public RequestManagerFixture
{
};

// Two checks asked at once run one request; its list reaches the helper.
TEST_F(FeatureCheckerTest, OneRequestAtATimeAndItsListReachesTheHelper)
{
    logIn();
    FeatureHelper helper;
    FeatureChecker checker(
        std::make_unique<Sapi::FeatureRequestManager>(std::make_unique<TestRequestManager>(config)));
    QObject::connect(&checker, &FeatureChecker::featureChanged, &helper, &FeatureHelper::featuresChanged);
    int lists = 0;
    QObject::connect(&checker, &FeatureChecker::featureChanged, [&] { ++lists; });
    testserver::FaultInjector::StallRule stall;
    stall.match.path = "/sapi/features";
    // The 0.3 s stall keeps the first request open while the second performRequest() is made.
    stall.seconds = 0.3;
    server.faults().stallNext(stall);
    server.faults().failNext(
        answerWith("/sapi/features", "", R"({"data":{"features":[{"name":"securelinks","status":"active"}]}})"));
    LogCapture log;
    checker.performRequest();
    checker.performRequest();
    ASSERT_TRUE(waitLoop([&] { return lists == 1; }, 10000));
    EXPECT_TRUE(log.contains(el::Level::Info, "Feature check already running"));
    EXPECT_TRUE(helper.hasFeatureActive("securelinks"));
    EXPECT_EQ(requestsTo("/sapi/features", "").size(), 1u);
}

} // namespace
