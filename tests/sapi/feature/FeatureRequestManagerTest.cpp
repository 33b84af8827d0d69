/*
 * Feeds prepared feature answers to a FeatureRequestManager and checks the status, the list and
 * the log for each. After one login, every answer is queued on the test server just before the
 * call that is to receive it, and the requests are counted at the end.
 */
#include "sapi/feature/FeatureRequestManager.h"
#include "sapi/feature/GetFeatureResponse.h"

#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "support/LogCapture.h"

namespace {

class FeatureRequestManagerTest : public RequestManagerFixture
{
};

TEST_F(FeatureRequestManagerTest, AnswersBecomeFeatureListsOrStatuses)
{
    logIn();
    struct Case
    {
        const char *name;
        const char *body;
        Corvane::OVRequestStatus status;
        std::vector<std::string> features; // "name=status"
    };
    // A status that is not a text becomes empty and the answer still succeeds, but a missing
    // status makes the whole answer invalid.
    const std::vector<Case> cases = {
        {"two", R"({"data":{"features":[{"name":"securelinks","status":"active"},{"name":"x","status":"Active"}]}})",
         Corvane::Success, {"securelinks=active", "x=Active"}},
        {"none", R"({"data":{"features":[]}})", Corvane::Success, {}},
        {"not a text", R"({"data":{"features":[{"name":"a","status":1}]}})", Corvane::Success, {"a="}},
        {"no status", R"({"data":{"features":[{"name":"a"}]}})", Corvane::InvalidResponse, {}},
        {"error", R"({"error":{"code":"FEA-1000","message":"no"}})", Corvane::GenericError, {}},
    };
    Sapi::FeatureRequestManager manager(std::make_unique<TestRequestManager>(config));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        server.faults().failNext(answerWith("/sapi/features", "", c.body));
        // The old entry must vanish in every row, on failure too: the last two rows expect an
        // empty list.
        std::vector<Sapi::Feature> features{{"old", "active"}};
        EXPECT_EQ(manager.getFeatures(features), c.status);
        std::vector<std::string> seen;
        for (const Sapi::Feature &feature : features)
            seen.push_back(feature.name + "=" + feature.status);
        EXPECT_EQ(seen, c.features);
        if (c.status == Corvane::GenericError)
            EXPECT_TRUE(log.contains(el::Level::Error, "Error while getting features: FEA-1000 - no"));
        if (c.status == Corvane::Success) {
            EXPECT_TRUE(log.contains(el::Level::Info, "Feature check completed : "));
            EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{}) << "a valid answer logged an error";
        }
    }
    const auto asked = requestsTo("/sapi/features", "");
    // One request for each row, so an invalid or error answer must not be asked for again.
    EXPECT_EQ(asked.size(), cases.size());
}

} // namespace
