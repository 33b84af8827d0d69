/*
 * Drives the profile checker and the profile handler against a test server and compares the
 * signals they emit, recorded in order as lines of text. The checker fetches the profile and
 * passes it on by signal; the handler judges the terms and the addresses, asks the server for the
 * profile fields where the brand has e-mail steps, and then tells its finding. Both answer
 * asynchronously, so a test has to run the event loop until the work is over before it compares.
 * Faults and stalls are queued on the server before the call whose request they are meant for.
 */
#include "components/profileChecker/ProfileChecker.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/profileChecker/ProfileHandler.h"

#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "sapi/profile/ProfileRequestManager.h"
#include "support/LogCapture.h"
#include "support/SignalRecorder.h"
#include "support/TestBrand.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// Runs the event loop on the calling thread until the condition holds, and returns false on a
// timeout. The condition is tested before the deadline, so one that comes true during the last
// pass still counts, and one that already holds returns at once without handling an event.
bool waitLoop(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Signals queued from other threads are delivered here; without it a condition that waits
        // for one would never come true. The 10 limits the length of one pass and is no pause:
        // with nothing pending the call returns and the loop tests again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The tests below show how the handler reads the status: 0 is told as valid, 1 as not yet
// validated and 2 as pending validation. An address with 3 is passed over as if it were not there.
Corvane::UserEmailInfo email(const std::string &address, int32_t status)
{
    Corvane::UserEmailInfo info;
    info.address = address;
    info.status = status;
    return info;
}

class ProfileCheckerTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        // A fatal assertion in the base SetUp leaves that function and not this one, so the
        // failure has to be asked for before the login uses the server.
        if (HasFatalFailure())
            return;
        logIn();
    }
    // A handler over the test server's profile fields, with the sample brand as the environment
    // has it now.
    std::unique_ptr<ProfileHandler> makeHandler()
    {
        // The handler gets a plain pointer into this object, so the fixture keeps it alive for
        // longer than the handler, which is local to the test. A second call in the same test
        // would destroy the brand under the first handler.
        m_brandObject = freshTestBrand();
        auto fields = std::make_unique<ProfileFieldsHelper>(
            std::make_unique<Sapi::ProfileRequestManager>(std::make_unique<TestRequestManager>(config)));
        auto handler = std::make_unique<ProfileHandler>(qobject_cast<BrandingInterface *>(m_brandObject.get()), *config,
                                                        std::move(fields));
        recorder.record(handler.get(), &ProfileHandler::emailValid, "valid");
        recorder.record(handler.get(), &ProfileHandler::emailPendingValidation, "validating");
        recorder.record(handler.get(), &ProfileHandler::emailNotYetValidated, "not-validated");
        recorder.record(handler.get(), &ProfileHandler::emailMissing, "missing");
        recorder.record(handler.get(), &ProfileHandler::termsNotAccepted, "terms");
        return handler;
    }
    // What the handler tells of one profile.
    QStringList tell(ProfileHandler &handler, const Corvane::OVUserProfile &profile)
    {
        recorder.events.clear();
        handler.profileChanged(profile);
        // A non-fatal check, because ASSERT_TRUE cannot be used in a function that returns a
        // value. After a timeout the caller still gets the events that have come so far.
        EXPECT_TRUE(waitLoop([&] { return !handler.isBusy(); }));
        return recorder.events;
    }

    std::unique_ptr<QObject> m_brandObject;
    SignalRecorder recorder;
};

// The server's profile as it changes on the web, fetched by the checker and judged by the handler:
// each e-mail state is told once, a missing address every time, and the terms before all.
TEST_F(ProfileCheckerTest, ProfileChangesOnTheServerBecomeOneSignalEach)
{
    ProfileChecker checker(std::make_unique<TestRequestManager>(config));
    std::unique_ptr<ProfileHandler> handler = makeHandler();
    QObject::connect(&checker, &ProfileChecker::profileChanged, handler.get(), &ProfileHandler::profileChanged);
    int checked = 0;
    // Connected after the handler: counts once the handler has judged the profile.
    QObject::connect(&checker, &ProfileChecker::profileChanged, [&] { ++checked; });

    struct Step
    {
        const char *name;
        // For both optionals nullopt leaves the server's value as it is, while an empty address
        // takes the address away.
        std::optional<std::string> email;
        std::optional<std::string> status;
        bool termsAccepted;
        // The full list of events for this step; an empty list means that the handler must stay
        // silent.
        QStringList told;
    };
    const Step steps[] = {
        {"the account's valid address", std::nullopt, std::nullopt, true, {"valid alice@example.com"}},
        {"the same again", std::nullopt, std::nullopt, true, {}},
        {"address removed", std::string(), std::nullopt, true, {"missing"}},
        {"still none", std::nullopt, std::nullopt, true, {"missing"}},
        {"a new address", std::string("new@example.org"), std::string("not yet validated"), true,
         {"not-validated new@example.org"}},
        {"its mail sent", std::nullopt, std::string("validating"), true, {"validating new@example.org"}},
        {"the same again", std::nullopt, std::nullopt, true, {}},
        {"terms withdrawn", std::nullopt, std::string("valid"), false, {"terms"}},
        {"terms accepted again", std::nullopt, std::nullopt, true, {"valid new@example.org"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        server.state().setProfile(kUser, step.email, step.status, std::string("Alice"), std::string("Liddell"));
        server.state().setTermsAccepted(kUser, step.termsAccepted);
        recorder.events.clear();
        const int before = checked;
        checker.performRequest();
        // Both halves are needed: the count shows that this step's profile has arrived, and isBusy
        // that the handler's question about the fields is answered. As the count rises after the
        // handler's slot has run, the handler is already busy by then if it has a question to ask.
        ASSERT_TRUE(waitLoop([&] { return checked > before && !handler->isBusy(); }));
        EXPECT_EQ(recorder.events, step.told);
    }
    EXPECT_EQ(config->getUserFirstName(), "Alice");
    EXPECT_EQ(config->getUserLastName(), "Liddell");

    // A new user's services start with no address known: the same address is told again.
    handler->clearInfo();
    recorder.events.clear();
    checker.performRequest();
    ASSERT_TRUE(waitLoop([&] { return !recorder.events.isEmpty(); }));
    EXPECT_EQ(recorder.events, QStringList{"valid new@example.org"});
}

// One address is picked per profile: pending validation goes before not yet validated, which goes
// before valid, and within a state the first in the list wins. With the states 0, 1, 2, 2 the
// third address is told, with 0, 1, 1 the second. A list with nothing but status 3 is told as
// missing.
TEST_F(ProfileCheckerTest, AddressesCountByStateAndTheServersFieldsDecideWhetherAnyIsTold)
{
    std::unique_ptr<ProfileHandler> handler = makeHandler();
    Corvane::OVUserProfile profile;
    profile.acceptedTermsAndConditions = true;
    profile.emails = {email("old@example.org", 0), email("first@example.org", 1), email("new@example.org", 2),
                      email("other@example.org", 2)};
    EXPECT_EQ(tell(*handler, profile), QStringList{"validating new@example.org"});
    profile.emails = {email("old@example.org", 0), email("first@example.org", 1), email("second@example.org", 1)};
    EXPECT_EQ(tell(*handler, profile), QStringList{"not-validated first@example.org"});
    profile.emails = {email("odd@example.org", 3), email("old@example.org", 0)};
    EXPECT_EQ(tell(*handler, profile), QStringList{"valid old@example.org"});
    profile.emails = {email("odd@example.org", 3)};
    EXPECT_EQ(tell(*handler, profile), QStringList{"missing"});

    // The fields decide whether the address is the user's to change: a server without them lets
    // it be, any other failure tells nothing.
    profile.emails = {email("old@example.org", 0)};
    server.faults().failNext(answerWith("/sapi/profile/fields", "list", R"({"error":{"code":"COM-1005","message":"no"}})"));
    EXPECT_EQ(tell(*handler, profile), QStringList{"valid old@example.org"});
    // A new address, so that the silence expected next comes from the failed request and not from
    // the address having been told before.
    profile.emails = {email("other@example.org", 0)};
    server.faults().failNext({{"/sapi/profile/fields", "list"}, 1, 500});
    EXPECT_EQ(tell(*handler, profile), QStringList());
    server.faults().failNext(answerWith("/sapi/profile/fields", "list",
                                        R"({"data":{"profile":{"fields":[{"name":"email","editable":false}]}}})"));
    EXPECT_EQ(tell(*handler, profile), QStringList());
    // The same profile once more, now with the server's own answer. It is told, which shows that
    // neither the failed request nor the field that was not editable marked the address as told.
    EXPECT_EQ(tell(*handler, profile), QStringList{"valid other@example.org"});
}

// Whether the address may be changed is asked off the main thread: a slow server leaves the
// interface free, and the answer tells the state of the last profile that came meanwhile.
TEST_F(ProfileCheckerTest, ASlowServerLeavesTheInterfaceFreeAndTheLastProfileIsTold)
{
    std::unique_ptr<ProfileHandler> handler = makeHandler();
    // The stall of 2 seconds is well above the 1000 ms allowed for the two calls below, so a
    // handler that waited for the server on this thread would exceed the limit.
    server.faults().stallNext({{"/sapi/profile/fields", "list"}, 1, 2.0});
    Corvane::OVUserProfile profile;
    profile.acceptedTermsAndConditions = true;
    profile.emails = {email("first@example.org", 1)};
    recorder.events.clear();
    QElapsedTimer clock;
    clock.start();
    handler->profileChanged(profile);
    profile.emails = {email("second@example.org", 2)};
    handler->profileChanged(profile);
    EXPECT_LT(clock.elapsed(), 1000) << "the interface waited for the server";
    EXPECT_TRUE(recorder.events.isEmpty());
    ASSERT_TRUE(waitLoop([&] { return !handler->isBusy(); }));
    EXPECT_EQ(recorder.events, QStringList{"validating second@example.org"});
    EXPECT_EQ(requestsTo("/sapi/profile/fields", "list").size(), 1u);

    // A logout while the server is asked: the previous user's answer is not told.
    server.faults().stallNext({{"/sapi/profile/fields", "list"}, 1, 1.0});
    profile.emails = {email("third@example.org", 0)};
    recorder.events.clear();
    handler->profileChanged(profile);
    handler->clearInfo();
    ASSERT_TRUE(waitLoop([&] { return !handler->isBusy(); }));
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(ProfileCheckerTest, WithoutTheBrandsEmailStepsOnlyNamesAndTermsCount)
{
    // The brand takes these settings when makeHandler builds it, so they are set before that call
    // and can be removed right after it. Left in place they would reach the brands of later tests,
    // as the environment belongs to the whole process.
    qputenv("TESTAPP_BRAND_EMAIL_STEP", "0");
    qputenv("TESTAPP_BRAND_SECOND_EMAIL_STEP", "0");
    std::unique_ptr<ProfileHandler> handler = makeHandler();
    qunsetenv("TESTAPP_BRAND_EMAIL_STEP");
    qunsetenv("TESTAPP_BRAND_SECOND_EMAIL_STEP");
    Corvane::OVUserProfile profile;
    profile.firstName = "Bob";
    profile.acceptedTermsAndConditions = true;
    // A profile without addresses would be told as "missing" with the e-mail steps on; here it
    // must pass in silence while the first name is still stored.
    EXPECT_EQ(tell(*handler, profile), QStringList());
    EXPECT_EQ(config->getUserFirstName(), "Bob");
    profile.acceptedTermsAndConditions = false;
    EXPECT_EQ(tell(*handler, profile), QStringList{"terms"});
    EXPECT_TRUE(requestsTo("/sapi/profile/fields", "list").empty()) << "the fields were asked for nothing";
}

// Two checks asked at once run one request; a refused access asks for the logout.
TEST_F(ProfileCheckerTest, OneRequestAtATimeAndARefusedAccessLogsOut)
{
    ProfileChecker checker(std::make_unique<TestRequestManager>(config));
    int profiles = 0;
    int logouts = 0;
    QObject::connect(&checker, &ProfileChecker::profileChanged, [&] { ++profiles; });
    QObject::connect(&checker, &ProfileChecker::logoutRequest, [&] { ++logouts; });
    testserver::FaultInjector::StallRule stall;
    stall.match = {"/sapi/profile", "get"};
    // Keeps the first request open long enough for the second call to find it running. Without the
    // stall the first could be over by then, and two requests would be correct.
    stall.seconds = 0.3;
    server.faults().stallNext(stall);
    LogCapture log;
    checker.performRequest();
    checker.performRequest();
    ASSERT_TRUE(waitLoop([&] { return profiles == 1; }));
    EXPECT_TRUE(log.contains(el::Level::Info, "Profile check already running"));
    EXPECT_EQ(requestsTo("/sapi/profile", "get").size(), 1u);

    for (const int status : {500, 401}) {
        SCOPED_TRACE(status);
        server.faults().failNext({{"/sapi/profile", "get"}, 1, status});
        const size_t asked = requestsTo("/sapi/profile", "get").size();
        checker.performRequest();
        // The log still holds the message of the first round when the second begins, so the text
        // alone would end the wait too early. The rise in the number of requests ties the wait to
        // this round.
        ASSERT_TRUE(waitLoop([&] { return log.contains(el::Level::Info, "Get profile request failed with error: ")
                                          && requestsTo("/sapi/profile", "get").size() > asked; }));
        // The result is ignored on purpose, as the checks below judge the count. For 401 this
        // waits until the logout comes; for 500 it gives an unwanted logout 200 ms to show up. The
        // count runs on over both rounds, which is why 500 has to come first.
        waitLoop([&] { return logouts > 0; }, status == 401 ? 10000 : 200);
        EXPECT_EQ(logouts, status == 401 ? 1 : 0);
        EXPECT_EQ(profiles, 1);
    }

    // Destroyed while its request runs, the checker waits for it.
    server.faults().stallNext(stall);
    auto running = std::make_unique<ProfileChecker>(std::make_unique<TestRequestManager>(config));
    running->performRequest();
    running.reset();
    EXPECT_TRUE(log.contains(el::Level::Info, "Profile check: wait for finished..."));
}

} // namespace
