/*
 * Checks which signals the remote changes controller emits for a check's result, and how its
 * timer, a running check and stop affect one another. A scripted provider stands in for the server
 * and can hold a check open, so a test decides when the check ends. Checks run away from the main
 * thread and their results come back through the event loop, which is why the tests wait with
 * waitFor, even where they expect nothing to happen.
 */
#include "components/remoteUpdatesPollController/RemoteChangesDetectionController.h"
#include "core/remoteChanges/RemoteChangesProviderInterface.h"
#include "support/LogCapture.h"
#include "support/SignalRecorder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <QThread>
#include <thread>

namespace {

// Answers each check with the next scripted result; a check can be held until released.
class ScriptedProvider : public RemoteChangesProviderInterface
{
public:
    // The count rises before the hold, so a test can wait for checks == 1 and know that a check is
    // under way and stuck here. The answer is read after the release.
    RemoteChangesRequestStatusInfo getChanges() override
    {
        ++checks;
        while (hold)
            QThread::msleep(1);
        std::lock_guard<std::mutex> lock(mutex);
        return answer;
    }
    // Taken when a check reads the answer. The tests write the answer without it, which works
    // because they do so before a controller exists that could start a check.
    std::mutex mutex;
    RemoteChangesRequestStatusInfo answer;
    std::atomic<int> checks{0};
    // Has to be cleared before the controller is stopped or destroyed for good, or the thread in
    // getChanges keeps looping.
    std::atomic<bool> hold{false};
};

struct Signals : SignalRecorder
{
    explicit Signals(RemoteChangesDetectionController &c)
    {
        record(&c, &RemoteChangesDetectionController::refreshRequest, "refresh");
        record(&c, &RemoteChangesDetectionController::pollingFinished, "polled");
        record(&c, &RemoteChangesDetectionController::profileChanged, "profile");
        record(&c, &RemoteChangesDetectionController::featureChanged, "feature");
        record(&c, &RemoteChangesDetectionController::logoutRequest, "logout");
        record(&c, &RemoteChangesDetectionController::tAndCRequest, "terms");
        record(&c, &RemoteChangesDetectionController::updatedItemAtPath, "item");
    }
};

// Builds a result with everything but the status left at "no change". In the cases below 0 is a
// successful check, 1 a network failure, 3 a refused access and 7 terms that are not accepted.
RemoteChangesRequestStatusInfo result(int32_t status, std::vector<std::string> sources = {}, bool grace = false,
                                      bool profile = false, bool feature = false,
                                      std::vector<std::string> paths = {})
{
    RemoteChangesRequestStatusInfo info;
    info.status = status;
    info.sourcesWithChanges = std::move(sources);
    info.gracePeriodChanged = grace;
    info.profileChanged = profile;
    info.featureChanged = feature;
    info.changedItemPaths = std::move(paths);
    return info;
}

TEST(RemoteChangesDetectionControllerTest, ResultsBecomeSignals)
{
    struct Case
    {
        const char *name;
        RemoteChangesRequestStatusInfo info;
        QStringList expected;
    };
    // A successful check reports "polled" first and the refresh last, after the items whose links
    // changed. Two sources still give one refresh. With another status the changes are ignored: 3
    // with a changed file gives the logout alone, and 1 gives nothing at all.
    const std::vector<Case> cases = {
        {"nothing", result(0), {"polled"}},
        {"grace period", result(0, {}, true), {"polled", "refresh"}},
        {"sources", result(0, {"file", "folder"}), {"polled", "refresh"}},
        {"profile and feature", result(0, {}, false, true, true), {"polled", "profile", "feature"}},
        {"links then refresh", result(0, {"folder"}, false, false, false, {"/r/a", "/r/b"}),
         {"polled", "item /r/a", "item /r/b", "refresh"}},
        {"refused", result(3, {"file"}), {"logout"}},
        {"terms", result(7, {"file"}), {"terms"}},
        {"network", result(1, {"file"}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto provider = std::make_unique<ScriptedProvider>();
        provider->answer = c.info;
        // With an interval of an hour no tick falls into the test, so the signals seen come from
        // the result handed in directly below. The controller is started first, because a stopped
        // one asks for no refresh.
        RemoteChangesDetectionController controller(std::move(provider), 3600);
        controller.start();
        Signals seen(controller);
        controller.onRemoteChangesRequestCompleted(c.info);
        EXPECT_EQ(seen.events, c.expected);
    }
}

TEST(RemoteChangesDetectionControllerTest, PollsAtItsIntervalOneCheckAtATime)
{
    LogCapture log;
    auto owned = std::make_unique<ScriptedProvider>();
    // The controller takes over the pointer but the object stays where it is, so the reference
    // holds as long as the controller lives.
    ScriptedProvider &provider = *owned;
    provider.answer = result(0, {"file"});
    RemoteChangesDetectionController controller(std::move(owned), 1);
    Signals seen(controller);
    controller.start();
    // The second start logs its first line again but sets no second timer, hence three lines and
    // not four.
    controller.start();
    EXPECT_EQ(log.messages(el::Level::Info),
              (std::vector<std::string>{"Start remote changes detection",
                                        "Starting timer for remote changes polling with interval: 1 secs",
                                        "Start remote changes detection"}));
    provider.hold = true;
    ASSERT_TRUE(waitFor([&] { return provider.checks == 1; }, 5000));
    // Ticks while the check is held start nothing.
    waitFor([] { return false; }, 2200);
    EXPECT_EQ(provider.checks, 1);
    provider.hold = false;
    ASSERT_TRUE(waitFor([&] { return seen.events.contains("refresh"); }, 5000));
}

// A check that ends after stop belongs to a refresh that has started: it asks for no refresh and
// no timer runs while the engine works.
TEST(RemoteChangesDetectionControllerTest, CheckEndingAfterStopAsksForNoRefresh)
{
    auto owned = std::make_unique<ScriptedProvider>();
    ScriptedProvider &provider = *owned;
    provider.answer = result(0, {"file"}, false, true);
    RemoteChangesDetectionController controller(std::move(owned), 1);
    Signals seen(controller);
    controller.start();
    provider.hold = true;
    ASSERT_TRUE(waitFor([&] { return provider.checks == 1; }, 5000));
    // stop blocks the main thread: the release comes from another one.
    std::thread release([&] {
        // Gives the main thread time to enter stop, so that the check ends while stop is waiting
        // for it.
        QThread::msleep(100);
        provider.hold = false;
    });
    controller.stop();
    release.join();
    EXPECT_FALSE(controller.isRunning());
    ASSERT_TRUE(waitFor([&] { return seen.events.contains("polled"); }, 5000));
    // Longer than the interval of 1 second, so a timer left running would start a second check and
    // show in the count. The profile change is still told after the stop; the changed file leads
    // to no refresh.
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(seen.events, (QStringList{"polled", "profile"}));
    EXPECT_EQ(provider.checks, 1) << "a check ran while stopped";
}

} // namespace
