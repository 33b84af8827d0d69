/*
 * Runs the OAuth2 readers over fixture texts and inline documents, checking the result flag, the
 * status and the values written out, and compares the formatters' texts with the exact JSON
 * expected. The reader tests share runTable, which calls a lambda for each row; the lambda writes
 * into strings of the enclosing test. Each table ends with its successful row, because the values
 * checked afterwards are the ones that row left behind. The last test reads credential documents
 * over an already filled record to see which fields change.
 */
#include "common/base/oauth2/OAuth2JsonParser.h"

#include "common/orvium/codec/CodecTestSupport.h"
#include "common/utils/LogCapture.h"

#include <gtest/gtest.h>

using namespace Corvane;
using namespace CodecTest;

namespace {

// In the tables below, 3 goes with an empty text, 2 with one that is not JSON, 5 with an error in
// the reply, 4 with a needed member missing or unusable, and 0 with success.
struct Row
{
    const char *fixture;
    bool result;
    int status;
};

// The OAuth2 codec keeps no error code for callers, so its table is (result, status) only.
template<class Read>
void runTable(const std::vector<Row> &rows, Read read)
{
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("fixture '") + row.fixture + "'");
        // Set afresh for each row, so a reader that forgets to write a status is compared with
        // this value and not with what the previous row left.
        auto status = static_cast<ESMPStatus>(Untouched);
        EXPECT_EQ(read(fixture(row.fixture), status), row.result);
        EXPECT_EQ(static_cast<int>(status), row.status);
    }
}

} // namespace

// A lifetime of zero is refused with the same status as a missing one.
TEST(OAuth2JsonParserTest, accessTokenReaderTable)
{
    OAuth2JsonParser parser;
    std::string access, refresh, expires, id;
    runTable({
                 {EmptyText, false, 3},
                 {NotJson, false, 2},
                 {"oauth2/token-error.json", false, 5},
                 {ErrorEnvelope, false, 5},
                 {EmptyObject, false, 4},
                 {"oauth2/token-no-expiry.json", false, 4},
                 {"oauth2/token-zero-expiry.json", false, 4},
                 {"oauth2/token.json", true, 0},
             },
             [&](const std::string &text, ESMPStatus &status) {
                 return parser.parseAccessTokenResponse(text, access, refresh, expires, id, status);
             });
    EXPECT_EQ(access, "AT");
    EXPECT_EQ(refresh, "RT");
    EXPECT_EQ(expires, "3600");
    EXPECT_EQ(id, "IT");

    // The lifetime is handed on as text whatever its JSON type: a string comes through unchanged,
    // and a float takes the printer's six decimals, as in "3600.500000".
    const struct
    {
        const char *fixture;
        const char *expires;
    } lifetimes[] = {
        {"oauth2/token-text-expiry.json", "3600"},
        {"oauth2/token-float-expiry.json", "3600.500000"},
    };
    for (const auto &row : lifetimes) {
        auto status = static_cast<ESMPStatus>(Untouched);
        ASSERT_TRUE(parser.parseAccessTokenResponse(fixture(row.fixture), access, refresh, expires, id, status))
            << row.fixture;
        EXPECT_EQ(access, "AT") << "member names match in any case";
        EXPECT_EQ(expires, row.expires);
        // refresh still holds "RT" from the table above when the first of these replies is read,
        // so a reader that only wrote what it found would leave the old token in place.
        EXPECT_EQ(refresh, "") << "outputs are emptied first";
    }
}

TEST(OAuth2JsonParserTest, validateReaderTable)
{
    OAuth2JsonParser parser;
    std::string access, refresh, expires, msisdn, platform;
    // Starts at a value other than the expected date, so 1700000000 can only come from the reader.
    int64_t lastRefresh = -1;
    runTable({
                 {EmptyText, false, 3},
                 {NotJson, false, 2},
                 {ErrorEnvelope, false, 5},
                 {"oauth2/validate-error.json", false, 5},
                 {NoData, false, 4},
                 {"oauth2/validate-number-expiry.json", false, 4},
                 {"oauth2/validate.json", true, 0},
             },
             [&](const std::string &text, ESMPStatus &status) {
                 return parser.parseValidateResponse(text, access, refresh, expires, lastRefresh, msisdn, platform,
                                                     status);
             });
    EXPECT_EQ(access, "AT");
    EXPECT_EQ(refresh, "RT");
    EXPECT_EQ(expires, "3600");
    EXPECT_EQ(lastRefresh, 1700000000);
    EXPECT_EQ(msisdn, "+4912345");
    EXPECT_EQ(platform, "desktop");
}

// The log must name the reason for the refusal without giving away a token from the reply.
TEST(OAuth2JsonParserTest, refusedValidationIsLoggedWithoutTokens)
{
    OAuth2JsonParser parser;
    // Created before the reader runs, so that its lines are captured.
    LogCapture log;
    std::string access, refresh, expires, msisdn, platform;
    int64_t lastRefresh = 0;
    auto status = static_cast<ESMPStatus>(Untouched);
    EXPECT_FALSE(parser.parseValidateResponse(fixture("oauth2/validate-error.json"), access, refresh, expires,
                                              lastRefresh, msisdn, platform, status));
    // The same fixture gives 5 in the table above, so 5 is the number of this status.
    EXPECT_EQ(status, ESMP_SERVER_ERROR);
    EXPECT_TRUE(log.contains(el::Level::Error, "parseValidateResponse: error in validation response: "));
    EXPECT_TRUE(log.contains(el::Level::Error, "\"expired\""));
    // Looks through every captured line whatever its level, since a token in a debug line would be
    // as bad as one in the error.
    for (const LogCapture::Line &line : log.lines())
        EXPECT_EQ(line.message.find("SECRETTOKEN"), std::string::npos) << line.message;
}

// One reader takes the nonce from the token's payload, the other the algorithm and key id from its
// header. For both, a text without the member they need fails with 4.
TEST(OAuth2JsonParserTest, idTokenReaderTables)
{
    OAuth2JsonParser parser;
    std::string nonce;
    runTable({
                 {EmptyText, false, 3},
                 {NotJson, false, 2},
                 {"oauth2/idtoken-payload-no-nonce.json", false, 4},
                 {"oauth2/idtoken-payload.json", true, 0},
             },
             [&](const std::string &text, ESMPStatus &status) { return parser.parseIdTokenNonce(text, nonce, status); });
    EXPECT_EQ(nonce, "n-123");

    std::string algorithm, keyId;
    runTable({
                 {EmptyText, false, 3},
                 {NotJson, false, 2},
                 {EmptyObject, false, 4},
                 {"oauth2/idtoken-header-no-kid.json", false, 4},
                 {"oauth2/idtoken-header.json", true, 0},
             },
             [&](const std::string &text, ESMPStatus &status) {
                 return parser.parseIdTokenHeader(text, algorithm, keyId, status);
             });
    EXPECT_EQ(algorithm, "RS256");
    EXPECT_EQ(keyId, "key-1");
}

// An empty access token or platform gives an empty text in place of a document, while an empty
// refresh token or lifetime is written as "". Leaving out the msisdn argument leaves the member
// out, but passing it empty is refused.
TEST(OAuth2JsonParserTest, formatterOutputs)
{
    OAuth2JsonParser parser;
    // Shared by the two validate rows, which are built in the order written. The first copies its
    // text into the row; the second then finds that text still here, and its expected "false:"
    // holds only if the failing call empties the string.
    std::string validate;
    const struct
    {
        const char *name;
        std::string output;
        const char *expected;
    } rows[] = {
        {"credentials", parser.formatOAuth2CredentialData("AT", "RT", "desktop", "3600", 1700000000),
         R"({"data":{"accesstoken":"AT","lastrefreshdate":1700000000,"expiresin":"3600","refreshtoken":"RT","platform":"desktop"}})"},
        {"credentials without refresh token", parser.formatOAuth2CredentialData("AT", "", "desktop", "", -1),
         R"({"data":{"accesstoken":"AT","lastrefreshdate":-1,"expiresin":"","refreshtoken":"","platform":"desktop"}})"},
        {"mobile connect credentials", parser.formatOAuth2CredentialData("AT", "RT", "mc", "60", 5, "+49"),
         R"({"data":{"accesstoken":"AT","lastrefreshdate":5,"expiresin":"60","refreshtoken":"RT","platform":"mc","msisdn":"+49"}})"},
        {"no access token", parser.formatOAuth2CredentialData("", "RT", "desktop", "3600", 1), ""},
        {"no platform", parser.formatOAuth2CredentialData("AT", "RT", "", "3600", 1), ""},
        {"no msisdn", parser.formatOAuth2CredentialData("AT", "RT", "mc", "3600", 1, ""), ""},
        {"validate request",
         parser.formatMobileConnectValidateData(validate, "st", "co") ? validate : std::string("false"),
         R"({"data":{"code":"co","state":"st"}})"},
        {"validate request without state",
         parser.formatMobileConnectValidateData(validate, "", "co") ? validate : "false:" + validate, "false:"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.output, row.expected) << row.name;
}

TEST(OAuth2JsonParserTest, credentialDocumentReaderKeepsWhatIsAbsent)
{
    struct Case
    {
        const char *text;
        bool result;
        // The error line that must be logged, or null for a row that succeeds.
        const char *line;
        OAuth2Credentials expected;
    };
    // Each field gets a value of its own, so the checks can tell a kept field from one that was
    // emptied or overwritten.
    OAuth2Credentials before;
    before.accessToken = "old-access";
    before.refreshToken = "old-refresh";
    before.expiresIn = "60";
    before.lastRefreshDate = 5;
    before.oauth2Token = "opaque";
    // Copies before and applies the change to the copy, so a row states only the fields its
    // document alters.
    auto with = [&](auto change) {
        OAuth2Credentials credentials = before;
        change(credentials);
        return credentials;
    };
    // An error member wins over data: the third document has both, and its access token is not
    // taken over. The last one shows that member names match in any case and that a number for
    // expiresin is passed over, leaving "60".
    const std::vector<Case> cases = {
        {"", false, "parseOAuth2Credentials: Invalid JSON message", before},
        {"{data", false, "parseOAuth2Credentials: error parsing JSON message", before},
        {R"({"error":"expired","data":{"accesstoken":"a"}})", false,
         "parseOAuth2Credentials: error in OAuth2 json object: expired", before},
        {R"({"other":{}})", false, "parseOAuth2Credentials: error in OAuth2 json object: cannot find 'data'", before},
        {R"({"data":{"accesstoken":"new-access","lastrefreshdate":1700000000,"expiresin":"3600","refreshtoken":"new-refresh"}})",
         true, nullptr, with([](OAuth2Credentials &c) {
             c.accessToken = "new-access";
             c.lastRefreshDate = 1700000000;
             c.expiresIn = "3600";
             c.refreshToken = "new-refresh";
         })},
        {R"({"data":{"AccessToken":"only-access","expiresin":3600,"lastrefreshdate":"7"}})", true, nullptr,
         with([](OAuth2Credentials &c) {
             c.accessToken = "only-access";
             // The document gives the date as the text "7". The field becomes 0, so neither the 7
             // nor the earlier 5 survives, unlike expiresin with its wrong type.
             c.lastRefreshDate = 0;
         })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each row, so a line logged by an earlier row cannot satisfy this one.
        LogCapture log;
        OAuth2Credentials credentials = before;
        EXPECT_EQ(OAuth2JsonParser().parseOAuth2Credentials(c.text, credentials), c.result);
        if (c.line)
            EXPECT_TRUE(log.contains(el::Level::Error, c.line));
        // Checked for failing rows too, where expected is before itself: a refused document must
        // leave the record as it was.
        EXPECT_EQ(credentials.accessToken, c.expected.accessToken);
        EXPECT_EQ(credentials.refreshToken, c.expected.refreshToken);
        EXPECT_EQ(credentials.expiresIn, c.expected.expiresIn);
        EXPECT_EQ(credentials.lastRefreshDate, c.expected.lastRefreshDate);
        // No document here names this field, so it has to keep its value in every row.
        EXPECT_EQ(credentials.oauth2Token, "opaque");
    }
}
