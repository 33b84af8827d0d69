/*
 * Runs the request manager's account operations against the fixture's test server and checks both
 * sides: what was sent and stored, and which status comes back. The table tests go through
 * expectAnswers, where a row gives an HTTP status, a SAPI error code, a raw body and the expected
 * result; a 0 status marks an ordinary answer that can fail only by its body. A 401 row that
 * expects Success relies on the manager logging in again and repeating the call. Rows of one table
 * share a manager and its session, so a row that drops the validation key affects those after it.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace Corvane;

class AccountOperationsTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        // The login made during set-up does not show in loginCount: tests that expect 0 from it
        // run after this. The count covers only the logins the manager makes by itself.
        RequestManagerFixture::SetUp();
        logIn();
    }

    // Ties the fixture's fault list to expectStatuses, so a test names only the path, the action,
    // the rows and the call. The action is empty for a request such as the log upload, whose query
    // has none.
    void expectAnswers(const std::string &path, const std::string &action, const std::vector<AnswerRow> &rows,
                       const std::function<OVRequestStatus()> &operation)
    {
        expectStatuses(server.faults(), path, action, rows, operation);
    }
};

// What each operation sends: method, path, query with the key last, and its content type.
TEST_F(AccountOperationsTest, RequestsCarrySessionKeyAndContentType)
{
    TestRequestManager manager(config);
    // The outputs are declared ahead of the table because its lambdas capture them by reference.
    // Their values are not checked here, only the requests that fill them.
    std::set<std::string> roles;
    Subscription subscription;
    std::vector<SubscriptionPlan> plans;
    uint64_t userUsed = 0, groupUsed = 0;
    int64_t quota = 0;
    bool unlimited = false;
    OVUserProfile profile;
    std::string body;
    struct Row
    {
        std::function<OVRequestStatus()> operation;
        const char *method;
        const char *path;
        // Compared without the validation key. That the key was sent, and sent last, is checked
        // apart through validationKeyLast.
        const char *query;
        // The POST rows expect JSON even where nothing is sent in the body, as for validate, whose
        // body length is checked to be 0 in EmailSavedAndValidated.
        const char *contentType;
    } rows[] = {
        {[&] { return manager.validateEmail(); }, "POST", "/sapi/profile/email", "action=validate", "application/json"},
        {[&] { return manager.saveEmail("new@example.org"); }, "POST", "/sapi/profile/email", "action=save",
         "application/json"},
        {[&] { return manager.acceptTerms(); }, "POST", "/sapi/profile/terms", "action=accept", "application/json"},
        {[&] { return manager.getUserRoles(roles); }, "GET", "/sapi/profile/role", "action=get", ""},
        {[&] { return manager.getCurrentSubsciption(subscription); }, "GET", "/sapi/subscription", "action=get", ""},
        {[&] { return manager.getSubcriptionPlans(plans); }, "GET", "/sapi/subscription/plan", "action=get", ""},
        {[&] { return manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited); }, "GET", "/sapi/media",
         "action=get-storage-space&softdeleted=true", ""},
        {[&] { return manager.getUserProfile(profile); }, "GET", "/sapi/profile", "action=get", ""},
        {[&] { return manager.performGetRequest("/sapi/profile/fields?action=list", body); }, "GET",
         "/sapi/profile/fields", "action=list", ""},
    };
    for (const Row &row : rows) {
        // Clearing the log for each row makes the count of 1 below mean this operation alone. A
        // repeated request would show up as a second entry and fail the row.
        server.requestLog().clear();
        EXPECT_EQ(row.operation(), Success) << row.path << "?" << row.query;
        const auto sent = requests();
        ASSERT_EQ(sent.size(), 1u) << row.path;
        EXPECT_EQ(sent[0].method, row.method);
        EXPECT_EQ(sent[0].path, row.path);
        EXPECT_EQ(sent[0].query, row.query);
        EXPECT_TRUE(sent[0].validationKeyLast) << row.path;
        EXPECT_EQ(header(sent[0], "Cookie"), "JSESSIONID=" + config->getSessionId()) << row.path;
        EXPECT_EQ(header(sent[0], "Content-Type"), row.contentType) << row.path;
    }
}

TEST_F(AccountOperationsTest, LogUploadedWithTheUserIdAsBasicCredentialsAndNoSession)
{
    ASSERT_TRUE(config->setUserId("alice-42"));
    QTemporaryDir dir;
    const std::string zip = TestFiles::path(dir) + "/logs.zip";
    // The text has a NUL byte in the middle, so the length comes from the array, less its closing
    // NUL. A string built from the pointer alone would end at "lines", and the size and content
    // checks would no longer show that binary data arrives whole.
    static const char zipped[] = "PK\x03\x04 zipped log lines\0 and more";
    const std::string content(zipped, sizeof zipped - 1);
    TestFiles::write(zip, content);

    TestRequestManager manager(config);
    ASSERT_EQ(manager.sendLog(zip), Success);
    const auto sent = requestsTo("/client-log", "");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].query, "");
    // The session opened in SetUp exists at this point, so the missing key and cookie show that
    // sendLog leaves them out, not that there were none to send.
    EXPECT_FALSE(sent[0].hasValidationKey);
    EXPECT_FALSE(hasHeader(sent[0], "Cookie"));
    // Basic credentials are the base64 form of user, colon and password. The password is empty
    // here, so the colon still has to follow the user id.
    EXPECT_EQ(header(sent[0], "Authorization"), "Basic " + QByteArray("alice-42:").toBase64().toStdString());
    EXPECT_EQ(header(sent[0], "Content-Type"), "application/zip");
    EXPECT_EQ(header(sent[0], "X-corvane-file-size"), std::to_string(content.size()));
    EXPECT_EQ(header(sent[0], "Accept"), "*/*");
    const auto logs = server.state().clientLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].userId, "alice-42");
    EXPECT_EQ(*logs[0].data, content);

    // Nothing to send: refused before any request.
    LogCapture log;
    server.requestLog().clear();
    TestFiles::write(TestFiles::path(dir) + "/empty.zip", "");
    // An empty file and a missing one give the same status. The log check below is met as soon as
    // one of them has written the line.
    EXPECT_EQ(manager.sendLog(TestFiles::path(dir) + "/empty.zip"), InvalidParam);
    EXPECT_EQ(manager.sendLog(TestFiles::path(dir) + "/missing.zip"), InvalidParam);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "sendLog: no data to transfer"));

    // A refusal is the transport's status; a 401 is final, there is no session to renew.
    expectAnswers("/client-log", "", {{401, nullptr, nullptr, AccessDenied},
                                      {503, nullptr, nullptr, ServiceUnavailable},
                                      {500, nullptr, nullptr, ServerInternalError}},
                  [&] { return manager.sendLog(zip); });
    EXPECT_EQ(loginCount(), 0u);
}

TEST_F(AccountOperationsTest, EmailSavedAndValidated)
{
    TestRequestManager manager(config);
    ASSERT_EQ(manager.saveEmail("new@example.org"), Success);
    EXPECT_EQ(requestsTo("/sapi/profile/email", "save").at(0).jsonBody,
              R"({"data":{"email":{"address":"new@example.org"}}})");
    EXPECT_EQ(server.state().account(kUser)->email, "new@example.org");
    ASSERT_EQ(manager.validateEmail(), Success);
    EXPECT_EQ(server.state().account(kUser)->emailStatus, "validating");
    EXPECT_EQ(requestsTo("/sapi/profile/email", "validate").at(0).bodyLength, 0);

    LogCapture log;
    server.requestLog().clear();
    // An empty address fails while the JSON body is being built, which is why the status is
    // InternalError and not the InvalidParam that sendLog gives for bad input.
    EXPECT_EQ(manager.saveEmail(""), InternalError);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "saveEmail: error formatting json object for save user email: "));

    // An address another account holds.
    server.addAccount("bob", "pw");
    // The address goes straight into the server's state for bob, so the manager's call for the
    // logged-in user meets a real conflict and not a scripted answer.
    ASSERT_EQ(server.state().saveEmail("bob", "bob@example.com").code, "");
    EXPECT_EQ(manager.saveEmail("bob@example.com"), EmailAlreadyExisting);
    EXPECT_TRUE(log.contains(el::Level::Error, "saveEmail: SAPI error PRO-1107 : "));
}

TEST_F(AccountOperationsTest, SaveEmailAnswers)
{
    TestRequestManager manager(config);
    // PRO-1107 has a status of its own, with or without a message beside it; the other codes sent
    // with a 0 status fall to GenericError. An empty body is InvalidResponse while {} is Success,
    // so the call asks for a JSON answer without an error and for no particular field. PRO-1137
    // counts as TAndCNotAccepted when it comes with a 405.
    expectAnswers("/sapi/profile/email", "save",
                  {
                      {0, "PRO-1107", nullptr, EmailAlreadyExisting},
                      // An answer that is no JSON says nothing about the address, whatever came before.
                      {0, nullptr, "<html>proxy</html>", GenericError},
                      {0, "PRO-1000", nullptr, GenericError},
                      {0, "SEC-1003", nullptr, GenericError},
                      {0, nullptr, R"({"error":{"code":"PRO-1107"}})", EmailAlreadyExisting},
                      {0, nullptr, "", InvalidResponse},
                      {0, nullptr, "{}", Success},
                      {401, nullptr, nullptr, Success},
                      {403, nullptr, nullptr, Forbidden},
                      {405, "PRO-1137", nullptr, TAndCNotAccepted},
                  },
                  [&] { return manager.saveEmail("a@example.org"); });
}

TEST_F(AccountOperationsTest, ValidateEmailAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    // PRO-1107 means nothing special to this call: the code that gives EmailAlreadyExisting when
    // saving is a plain GenericError when validating.
    expectAnswers("/sapi/profile/email", "validate",
                  {
                      {0, "PRO-1107", nullptr, GenericError},
                      {0, "SEC-1000", nullptr, GenericError},
                      {0, nullptr, "not json", GenericError},
                      {0, nullptr, "", InvalidResponse},
                      {401, nullptr, nullptr, Success},
                      {503, nullptr, nullptr, ServiceUnavailable},
                  },
                  [&] { return manager.validateEmail(); });
    EXPECT_TRUE(log.contains(el::Level::Error, "validateEmail: SAPI error SEC-1000 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "validateEmail: invalid sapi response"));
    EXPECT_TRUE(log.contains(el::Level::Error, "validateEmail: error sending sapi request"));
}

TEST_F(AccountOperationsTest, AcceptTermsAnswers)
{
    // The acceptance is withdrawn first, so a true value afterwards can come only from the
    // manager's call.
    ASSERT_TRUE(server.state().setTermsAccepted(kUser, false));
    TestRequestManager manager(config);
    ASSERT_EQ(manager.acceptTerms(), Success);
    EXPECT_TRUE(server.state().termsAccepted(kUser));

    // An empty body is Success here, although the email calls answer InvalidResponse to it. A body
    // that is present must still be JSON. PRO-1137 comes without a 405 in this table and is then
    // an ordinary error, not TAndCNotAccepted.
    expectAnswers("/sapi/profile/terms", "accept",
                  {
                      {0, nullptr, "", Success},
                      {0, "PRO-1137", nullptr, GenericError},
                      {0, nullptr, "not json", GenericError},
                      {404, nullptr, nullptr, NotFound},
                      {401, nullptr, nullptr, Success},
                  },
                  [&] { return manager.acceptTerms(); });
}

TEST_F(AccountOperationsTest, RolesSubscriptionAndPlansRead)
{
    TestRequestManager manager(config);
    // The set starts with an entry to show that roles are added to what the caller passes in. A
    // caller that reuses a set has to clear it first, or roles from an earlier read stay in it.
    std::set<std::string> roles{"earlier"};
    ASSERT_EQ(manager.getUserRoles(roles), Success);
    EXPECT_EQ(roles, (std::set<std::string>{"earlier", "user"}));

    Subscription subscription;
    ASSERT_EQ(manager.getCurrentSubsciption(subscription), Success);
    EXPECT_EQ(subscription.plan, "standard");
    EXPECT_EQ(subscription.status, "active");
    EXPECT_EQ(subscription.deleteDate, "");

    std::vector<SubscriptionPlan> plans;
    ASSERT_EQ(manager.getSubcriptionPlans(plans), Success);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].name, "standard");
    EXPECT_EQ(plans[0].maxLicenses, 5);
}

TEST_F(AccountOperationsTest, UserRolesAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    std::set<std::string> roles;
    // Valid JSON without roles is NotSupported, kept apart from text that can't be parsed. An
    // error object also needs its message: the injected SEC-1003 answer has one and gives
    // GenericError, while the bare SEC-1000 object gives InvalidResponse. Saving an email differs
    // here, as it accepts a code alone.
    expectAnswers("/sapi/profile/role", "get",
                  {
                      {0, "SUB-1002", nullptr, GenericError},
                      {0, "SEC-1003", nullptr, GenericError},
                      {0, nullptr, R"({"data":{}})", NotSupported},
                      {0, nullptr, R"({"error":{"code":"SEC-1000"}})", InvalidResponse},
                      {0, nullptr, "garbage", InvalidResponse},
                      {0, nullptr, "", InvalidResponse},
                      {401, nullptr, nullptr, Success},
                      {402, nullptr, nullptr, PaymentRequired},
                  },
                  [&] { return manager.getUserRoles(roles); });
    EXPECT_TRUE(log.contains(el::Level::Error, "parseUserRolesResponse: sapi error SUB-1002 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "parseUserRolesResponse: error parsing user role response: garbage"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getUserRoles: error sending request"));
    // Only the quota, profile and item requests give up the key.
    EXPECT_FALSE(config->getValidationKey().empty());
}

TEST_F(AccountOperationsTest, SubscriptionAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    Subscription subscription;
    // SUB-1002 gives PaymentRequired, the same as an HTTP 402, while the roles and plans requests
    // turn that code into GenericError. A subscription that holds only a plan is as incomplete as
    // none at all, and both are NotSupported.
    expectAnswers(
        "/sapi/subscription", "get",
        {
            {0, "SUB-1002", nullptr, PaymentRequired},
            {0, "SUB-1000", nullptr, GenericError},
            {0, nullptr, R"({"data":{"subscription":{"plan":"gold"}}})", NotSupported},
            {0, nullptr, R"({"data":{}})", NotSupported},
            {0, nullptr, "garbage", InvalidResponse},
            {401, nullptr, nullptr, Success},
            {402, nullptr, nullptr, PaymentRequired},
        },
        [&] { return manager.getCurrentSubsciption(subscription); });
    EXPECT_TRUE(
        log.contains(el::Level::Error, "parseCurrentSubscriptionResponse: sapi error SUB-1002 : Injected failure"));
    EXPECT_TRUE(
        log.contains(el::Level::Error, "parseCurrentSubscriptionResponse: error parsing subscription response: "));

    // The table's successful row has already written to this struct. Starting afresh keeps
    // leftover values from passing for ones parsed from the answer below.
    subscription = Subscription();
    server.faults().failNext(answerWith(
        "/sapi/subscription", "get",
        R"({"data":{"subscription":{"plan":"gold","status":"grace","deletedate":"20270101"}}})"));
    ASSERT_EQ(manager.getCurrentSubsciption(subscription), Success);
    EXPECT_EQ(subscription.plan, "gold");
    EXPECT_EQ(subscription.status, "grace");
    // The deletion date stays the text the server sent; it is not converted.
    EXPECT_EQ(subscription.deleteDate, "20270101");
}

TEST_F(AccountOperationsTest, SubscriptionPlansAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    std::vector<SubscriptionPlan> plans;
    // An empty body is Success for the plans but InvalidResponse for the roles, so the two readers
    // can't be swapped or merged without changing a status. The vector is not checked here:
    // Success on the empty body does not mean that a plan was read.
    expectAnswers("/sapi/subscription/plan", "get",
                  {
                      {0, "SUB-1002", nullptr, GenericError},
                      {0, nullptr, R"({"data":{}})", NotSupported},
                      {0, nullptr, "garbage", InvalidResponse},
                      {0, nullptr, "", Success},
                      {401, nullptr, nullptr, Success},
                      {500, nullptr, nullptr, ServerInternalError},
                  },
                  [&] { return manager.getSubcriptionPlans(plans); });
    EXPECT_TRUE(
        log.contains(el::Level::Error, "parseCurrentSubscriptionPlansResponse: sapi error SUB-1002 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error,
                             "parseCurrentSubscriptionPlansResponse: error parsing subscription response: garbage"));
}

TEST_F(AccountOperationsTest, QuotaRead)
{
    ASSERT_TRUE(server.state().setQuota(kUser, 5000, false, 1200));
    TestRequestManager manager(config);
    // The starting values differ from the expected ones, so each check proves that the output was
    // written: quota goes from 1 to 5000 and unlimited from true to false.
    uint64_t userUsed = 1, groupUsed = 1;
    int64_t quota = 1;
    bool unlimited = true;
    ASSERT_EQ(manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited), Success);
    EXPECT_EQ(userUsed, 1200u);
    EXPECT_EQ(groupUsed, 1200u);
    EXPECT_EQ(quota, 5000);
    EXPECT_FALSE(unlimited);

    // Unlimited: the server sends no quota, which stays 0.
    ASSERT_TRUE(server.state().setQuota(kUser, std::nullopt, true, std::nullopt));
    // The quota still holds 5000 from the read before, so the 0 below shows that the call resets
    // it. A caller has to look at unlimited first, or it would take this 0 for a quota with no
    // room.
    ASSERT_EQ(manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited), Success);
    EXPECT_TRUE(unlimited);
    EXPECT_EQ(quota, 0);

    // The user's own use and the group's are told apart.
    server.faults().failNext(answerWith("/sapi/media", "get-storage-space",
                                        R"({"data":{"individual":{"used":7},"used":9,"nolimit":false,"quota":100}})"));
    // The used field inside "individual" is the user's, 7, and the one beside it is the group's,
    // 9. The first read in this test could not show the two swapped, because both were 1200.
    ASSERT_EQ(manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited), Success);
    EXPECT_EQ(userUsed, 7u);
    EXPECT_EQ(groupUsed, 9u);
    EXPECT_EQ(quota, 100);
}

TEST_F(AccountOperationsTest, QuotaAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    uint64_t userUsed = 0, groupUsed = 0;
    int64_t quota = 0;
    bool unlimited = false;
    // This call gives many SAPI codes a status of their own, for example PIC-1005 to
    // UnableToRetrievePicture. MED-1000 has none and ends as InvalidResponse, not as the
    // GenericError of the email calls. With nolimit false the quota is required, so leaving it out
    // is NotSupported. SEC-1003 is kept out of this table because it drops the key.
    expectAnswers("/sapi/media", "get-storage-space",
                  {
                      {0, "SEC-1000", nullptr, SecurityException},
                      {0, "SEC-1001", nullptr, UserIdMissing},
                      {0, "SEC-1002", nullptr, SessionAlreadyOpen},
                      {0, "SEC-1004", nullptr, InvalidAuthSchema},
                      {0, "PIC-1003", nullptr, PictureIdUsedWithLimit},
                      {0, "PIC-1005", nullptr, UnableToRetrievePicture},
                      {0, "COM-1008", nullptr, InvalidDataTypeOrFormat},
                      {0, "COM-1005", nullptr, NotSupported},
                      {0, "MED-1000", nullptr, InvalidResponse},
                      {0, nullptr, R"({"error":{"code":"SEC-1000"}})", InvalidResponse},
                      {0, nullptr, R"({"data":{"individual":{"used":1},"used":1,"nolimit":false}})", NotSupported},
                      {0, nullptr, "", InvalidResponse},
                      {401, nullptr, nullptr, Success},
                      {503, nullptr, nullptr, ServiceUnavailable},
                      {405, "PRO-1137", nullptr, TAndCNotAccepted},
                  },
                  [&] { return manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited); });
    EXPECT_TRUE(log.contains(el::Level::Error, "getQuotaInfo: sapi error PIC-1005 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getQuotaInfo: error parsing sapi json object"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getQuotaInfo: invalid sapi response"));
    // The number in this message is not the HTTP status: the failing rows answer 503 and 405, and
    // no row answers 12.
    EXPECT_TRUE(log.contains(el::Level::Error, "getQuotaInfo: HTTP request failed with status code 12"));
    // This has to be checked before the SEC-1003 answer below. Up to here the key has outlived
    // every error in the table, SEC-1000 included, and the new login after the 401.
    EXPECT_FALSE(config->getValidationKey().empty());

    // A refused key is given up, so the next request logs in afresh.
    expectAnswers("/sapi/media", "get-storage-space", {{0, "SEC-1003", nullptr, InvalidValidationKey}},
                  [&] { return manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited); });
    EXPECT_TRUE(config->getValidationKey().empty());
    // Without a key the manager logs in by itself before sending, so the call succeeds and
    // loginCount goes from 1 to 2.
    EXPECT_EQ(manager.getQuotaInfo(userUsed, groupUsed, quota, unlimited), Success);
    EXPECT_EQ(loginCount(), 2u) << "one relogin for the 401 row, one after the key was given up";
}

TEST_F(AccountOperationsTest, ProfileRead)
{
    // Put directly into the server's state, so that reading the profile is tested without
    // depending on the manager's saveEmail.
    ASSERT_EQ(server.state().saveEmail(kUser, "alice@example.org").code, "");
    TestRequestManager manager(config);
    OVUserProfile profile;
    ASSERT_EQ(manager.getUserProfile(profile), Success);
    EXPECT_EQ(profile.userId, kUser);
    ASSERT_EQ(profile.emails.size(), 1u);
    EXPECT_EQ(profile.emails[0].address, "alice@example.org");
    EXPECT_TRUE(profile.emails[0].principal);
    EXPECT_TRUE(profile.acceptedTermsAndConditions);
}

TEST_F(AccountOperationsTest, ProfileAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    OVUserProfile profile;
    // A user object with only a first name is incomplete and gives NotSupported. The SEC-1003 row
    // stands last because it makes the manager give up the key; a row after it would start without
    // one and could bring on the login that the count below rules out.
    expectAnswers("/sapi/profile", "get",
                  {
                      {0, "SEC-1000", nullptr, SecurityException},
                      {0, "COM-1005", nullptr, NotSupported},
                      {0, "PRO-1000", nullptr, InvalidResponse},
                      {0, nullptr, R"({"data":{"user":{"generic":{"firstname":"A"}}}})", NotSupported},
                      {0, nullptr, "garbage", InvalidResponse},
                      {0, nullptr, "", InvalidResponse},
                      // No relogin for the profile: the 401 is the answer.
                      {401, nullptr, nullptr, AccessDenied},
                      {404, nullptr, nullptr, NotFound},
                      {0, "SEC-1003", nullptr, InvalidValidationKey},
                  },
                  [&] { return manager.getUserProfile(profile); });
    // Neither the 401 nor the refused key leads to a login within the call. The key is only
    // dropped, and logging in again is left to a later request.
    EXPECT_EQ(loginCount(), 0u);
    EXPECT_TRUE(config->getValidationKey().empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "getUserProfile: sapi error COM-1005 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getUserProfile: error sending sapi request"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getUserProfile: invalid sapi response"));
}

TEST_F(AccountOperationsTest, GenericGetHandsBackEveryBody)
{
    TestRequestManager manager(config);
    std::string body;
    ASSERT_EQ(manager.performGetRequest("/sapi/profile/role?action=get", body), Success);
    EXPECT_NE(body.find(R"("roles")"), std::string::npos);

    // The status and the body are checked together because one does not tell about the other.
    // COM-1005 gives NotSupported and still hands over the body, while SEC-1000 comes back as
    // Success with the error inside. A caller of performGetRequest therefore has to look for an
    // error in the body even after Success.
    struct Row
    {
        AnswerRow answer;
        // What the caller's string must hold afterwards, to the last character: the answer is
        // passed on as text, even when it is not JSON.
        const char *body;
    } rows[] = {
        {{0, "COM-1005", nullptr, NotSupported}, R"({"error":{"code":"COM-1005","message":"Injected failure"}})"},
        {{0, "SEC-1000", nullptr, Success}, R"({"error":{"code":"SEC-1000","message":"Injected failure"}})"},
        {{0, nullptr, "not json", Success}, "not json"},
        {{0, nullptr, "", Success}, ""},
        {{401, nullptr, nullptr, Success}, R"({"data":{"roles":[{"name":"user"}]}})"},
        // A failed request leaves the body alone.
        {{404, nullptr, nullptr, NotFound}, "untouched"},
    };
    for (const Row &row : rows) {
        // The preset tells an emptied string from one never written. An empty answer turns it into
        // "", while the 404 leaves "untouched" in place.
        body = "untouched";
        // One row at a time, since each row has its own body to compare before the next call
        // overwrites it.
        expectStatuses(server.faults(), "/sapi/profile/role", "get", {row.answer},
                       [&] { return manager.performGetRequest("/sapi/profile/role?action=get", body); });
        EXPECT_EQ(body, row.body) << describe(row.answer);
    }
}

TEST_F(AccountOperationsTest, RequestUrlFillsOnlyTheFirstMarker)
{
    TestRequestManager manager(config);
    EXPECT_EQ(manager.getRequestUrl(USER_ROLE_FMT), server.baseUrl() + "/sapi/profile/role?action=get");
    // This format has two markers. The base url takes the first, and the %s after fdoid stays in
    // the result, so the caller has to fill in the item id before using the url.
    EXPECT_EQ(manager.getRequestUrl(getThumbnailFmt),
              server.baseUrl() + "/sapi/download/thumbnail?action=get&fdoid=%s&type=s");
}
