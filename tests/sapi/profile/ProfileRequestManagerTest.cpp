/*
 * Tests the reading of profile fields at two levels: the response wrapper on plain text, and the
 * request manager against the test server. The wrapper test settles which texts count as fields,
 * as an error document or as neither. The manager tests then show which status and which list a
 * caller ends up with, after a set-up that logs in and builds the client.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "sapi/base/ResponseWrapper.h"
#include "sapi/profile/GetProfileFieldsResponse.h"
#include "sapi/profile/ProfileRequestManager.h"
#include "support/LogCapture.h"

using namespace Corvane;
using Sapi::ProfileField;

namespace {

// Reduces each field to a pair in the same order, so that lists compare with == and print readably
// when they differ.
std::vector<std::pair<std::string, bool>> pairs(const std::vector<ProfileField> &fields)
{
    std::vector<std::pair<std::string, bool>> result;
    for (const ProfileField &field : fields)
        result.emplace_back(field.name, field.editable);
    return result;
}

} // namespace

// What the wrapper makes of an answer: the fields, the error document, or neither.
TEST(ProfileFieldsResponse, ReadAsFieldsOrAsErrorDocument)
{
    LogCapture log;
    using Fields = std::vector<std::pair<std::string, bool>>;
    // An "editable" that is not a boolean reads as false, as "yes" does for firstname, but a
    // missing one fails the answer. An error document needs both code and message, and it wins
    // over data beside it, whose fields are then not read.
    const struct
    {
        const char *text;
        // What fromJson returns. A complete error document is understood too, so success has to be
        // told apart through isError.
        bool understood;
        bool isError;
        Fields fields; // what the fields response holds afterwards
    } rows[] = {
        {R"({"data":{"profile":{"fields":[{"name":"email","editable":true},{"name":"firstname","editable":"yes"}]}}})",
         true, false, {{"email", true}, {"firstname", false}}},
        {R"({"data":{"profile":{"fields":[]}}})", true, false, {}},
        // The walk stops at the element without "editable"; what came before stays.
        {R"({"data":{"profile":{"fields":[{"name":"email","editable":false},{"name":"phone"}]}}})", false, false,
         {{"email", false}}},
        {R"({"error":{"code":"COM-1005","message":"no"},"data":{"profile":{"fields":[{"name":"a"}]}}})", true, true,
         {}},
        {R"({"error":{"code":"COM-1005","message":"no"}})", true, true, {}},
        {R"({"error":{"code":"COM-1005"}})", false, false, {}},
        {R"({"data":{"profile":{"fields":{"name":"email","editable":true}}}})", false, false, {}},
        {R"({"data":{"fields":[]}})", false, false, {}},
        {"{broken", false, false, {}},
    };
    for (const auto &row : rows) {
        // A new wrapper for each row, because a failed walk can leave fields behind, as the
        // "phone" row shows.
        Sapi::ResponseWrapper<Sapi::GetProfileFieldsResponse> response;
        EXPECT_EQ(response.fromJson(row.text), row.understood) << row.text;
        EXPECT_EQ(response.isError(), row.isError) << row.text;
        EXPECT_EQ(pairs(response.getResponse().getProfileFields()), row.fields) << row.text;
        if (row.isError)
            EXPECT_EQ(response.getErrorResponse().getErrorCode(), "COM-1005");
    }
    // Comes from the row that is valid JSON but has "fields" directly under "data", without a
    // "profile".
    EXPECT_TRUE(log.contains(el::Level::Error, R"(fromJson: Wrong body while parsing {"data":{"fields":[]}})"));
    EXPECT_TRUE(log.contains(el::Level::Error, "fromJson: Error "));
}

class ProfileRequestManagerTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        logIn();
        client = std::make_unique<Sapi::ProfileRequestManager>(std::make_unique<OVMediaRequestManager>(config));
    }

    std::unique_ptr<Sapi::ProfileRequestManagerInterface> client;
};

TEST_F(ProfileRequestManagerTest, FieldsOfTheServer)
{
    LogCapture log;
    // The stale entry shows that the answer replaces the list rather than adding to it.
    std::vector<ProfileField> fields{{"stale", true}};
    ASSERT_EQ(client->getProfileFields(fields), Success);
    EXPECT_EQ(pairs(fields), (std::vector<std::pair<std::string, bool>>{
                                 {"email", true}, {"firstname", true}, {"lastname", true}}));
    EXPECT_TRUE(log.contains(el::Level::Info, "Profile fields check completed"));
    EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{}) << "a valid answer logged an error";
    const auto sent = requestsTo("/sapi/profile/fields", "list");
    // Must stop the test on a mismatch, since sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_TRUE(sent[0].validationKeyLast);
}

TEST_F(ProfileRequestManagerTest, FieldAnswers)
{
    LogCapture log;
    // The PRO-1000 row also holds a field without "editable", yet expects GenericError and not
    // InvalidResponse: the error is judged first. A 401 still ends in Success, unlike 404 and 503.
    const AnswerRow rows[] = {
        // A server without editable profiles says so before any field is read.
        {0, "COM-1005", nullptr, NotSupported},
        {0, "SEC-1000", nullptr, GenericError},
        {0, nullptr, R"({"data":{"profile":{"fields":[{"name":"email","editable":true},{"name":"phone"}]}}})",
         InvalidResponse},
        {0, nullptr,
         R"({"error":{"code":"PRO-1000","message":"m"},"data":{"profile":{"fields":[{"name":"phone"}]}}})",
         GenericError},
        {0, nullptr, "", InvalidResponse},
        {0, nullptr, R"({"data":{"profile":{"fields":[]}}})", Success},
        {401, nullptr, nullptr, Success},
        {404, nullptr, nullptr, NotFound},
        {503, nullptr, nullptr, ServiceUnavailable},
    };
    for (const AnswerRow &row : rows) {
        std::vector<ProfileField> fields{{"stale", true}};
        // Passes one row at a time, so that the list can be examined after each call.
        expectStatuses(server.faults(), "/sapi/profile/fields", "list", {row},
                       [&] { return client->getProfileFields(fields); });
        // Leaves out the 401 row alone: it succeeds without a prepared body, so its list is not
        // expected to be empty. The row with an empty "fields" array has a body and is checked.
        if (row.expected != Success || row.body)
            EXPECT_TRUE(fields.empty()) << describe(row);
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "Error while getting profile fields: SEC-1000 - Injected failure"));
}
