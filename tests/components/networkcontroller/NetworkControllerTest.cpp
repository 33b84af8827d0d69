/*
 * Checks when the controller reports the server as reachable or not, against a local test server.
 * The first answer after a start is reported, then only changes, and nothing while stopped. The
 * recorder turns each signal into "connected 1" or "connected 0", so the tests compare the
 * sequence of reports.
 */
#include "components/networkcontroller/NetworkController.h"

#include "support/SignalRecorder.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"

namespace {

class NetworkControllerTest : public TestServerFixture
{
protected:
    NetworkControllerTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        // The base comes first, because the controller is built from the config used below it.
        TestServerFixture::SetUp();
        controller = std::make_unique<NetworkController>(*config);
        seen.record(controller.get(), &NetworkController::networkConnectionStateChanged, "connected");
    }
    void TearDown() override
    {
        // Goes before the base is torn down, in the reverse order of SetUp().
        controller.reset();
        TestServerFixture::TearDown();
    }

    std::unique_ptr<NetworkController> controller;
    SignalRecorder seen;
};

TEST_F(NetworkControllerTest, FirstAnswerAfterEachStartIsReportedThenOnlyChanges)
{
    controller->start(true);
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 1; }));
    EXPECT_EQ(seen.events, QStringList{"connected 1"});
    // Known reachable: another request that reached the server changes nothing.
    controller->serverIsAvailable();
    controller->handleServerState(false);
    // Two entries, not three: the repeated good answer added none, and the bad one is reported
    // without a wait.
    EXPECT_EQ(seen.events, (QStringList{"connected 1", "connected 0"}));
    // Stopped, nothing is reported; a restart reports again, even the same answer.
    controller->stop(false);
    controller->serverIsAvailable();
    EXPECT_EQ(seen.events.size(), 2) << "reported while stopped";
    controller->start(true);
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 3; }));
    EXPECT_EQ(seen.events.last(), "connected 1");
}

TEST_F(NetworkControllerTest, PollEndingAfterStopIsDropped)
{
    testserver::FaultInjector::StallRule stall;
    stall.match.path = "/sapi/system/information";
    // The answer is held for 0.5 s, so stop() comes while the poll is open. The 1.5 s wait below
    // reaches well past its end, and here running into the timeout is the success.
    stall.seconds = 0.5;
    server.faults().stallNext(stall);
    controller->start(true);
    controller->stop(true);
    EXPECT_FALSE(waitFor([&] { return !seen.events.isEmpty(); }, 1500)) << seen.events.join(',').toStdString();
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(NetworkControllerTest, ServerThatStopsAnsweringIsReportedUnreachable)
{
    controller->start(true);
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 1; }));
    server.stop();
    controller->configurationChanged(QNetworkConfiguration());
    ASSERT_TRUE(waitFor([&] { return seen.events.size() == 2; }, 30000));
    EXPECT_EQ(seen.events.last(), "connected 0");
    // A server that is down must not be taken for a proxy failure.
    EXPECT_FALSE(controller->hasProxyError());
}

} // namespace
