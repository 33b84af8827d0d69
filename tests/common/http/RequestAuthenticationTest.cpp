/*
 * Tests both directions of the OAuth2 header: building it from the stored configuration, and
 * storing refreshed tokens from a server's answer. The configuration decides the mode. While its
 * OAuth2 token is empty, the header carries a base64 JSON document made from the separate values;
 * once it is set, that text is sent and replaced as a whole. The fixture holds the configuration
 * the tests share with the authentication objects, and the table tests rebuild it for each row.
 * Log captures check the reported outcome and that tokens do not appear in clear.
 */
#include "support/LogCapture.h"

#include "common/client/ClientConfig.h"
#include "common/http/OAuth2HttpAuthentication.h"
#include "common/http/SapiHttpAuthentication.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/Obfuscator.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

using namespace Corvane;

namespace {

std::string b64(const std::string &text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

class RequestAuthenticationTest : public ::testing::Test
{
protected:
    // Also called by hand inside the table loops, so it must set again whatever a row may change.
    void SetUp() override
    {
        config = ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "oauth2");
        ASSERT_NE(config, nullptr);
        // Empty selects the mode built from separate values; tests for the opaque mode set it
        // afterwards.
        config->setOAuth2Token("");
        config->setOAuth2AccessToken("access+token/1=");
        config->setOAuth2RefreshToken("refresh-1");
        config->setOAuth2ClientType("desktop");
        config->setOAuth2ExpiresIn("3600");
        config->setOAuth2AccessTokenLastRefreshDate(1700000000);
    }
    // Deletes the configuration but leaves the pointer as it is, so SetUp has to run before config
    // is used or deleted again.
    void TearDown() override { delete config; }

    ClientConfig *config = nullptr;
};

TEST_F(RequestAuthenticationTest, HeaderCarriesTheCredentialDocumentOrTheOpaqueToken)
{
    OAuth2HttpAuthentication authentication(config);
    LogCapture log;
    EXPECT_EQ(authentication.getRequestAuthentication("req-1"),
              "oauth " + b64(R"({"data":{"accesstoken":"access+token/1=","lastrefreshdate":1700000000,)"
                             R"("expiresin":"3600","refreshtoken":"refresh-1","platform":"desktop"}})"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Setting OAuth2 tokens [req-1] " + Obfuscator::token("access+token/1=")
                                                  + "," + Obfuscator::token("refresh-1")));
    EXPECT_FALSE(log.contains("access+token/1=")) << "tokens are never logged in clear";

    // The same authentication object is used again, so this shows that the mode is looked up for
    // each request and not fixed at construction.
    config->setOAuth2Token("opaque-token-text");
    log.clear();
    EXPECT_EQ(authentication.getRequestAuthentication("req-2"), "oauth " + b64("opaque-token-text"));
    EXPECT_FALSE(log.contains("opaque-token-text"));

    // The SAPI variant adds no header of its own and returns empty text.
    EXPECT_EQ(SapiHttpAuthentication().getRequestAuthentication("req-3"), "");
}

TEST_F(RequestAuthenticationTest, MissingValuesGiveNoHeader)
{
    // Each entry empties one value the document needs, starting from a complete configuration, so
    // a failure points to that value alone.
    const std::vector<std::function<void(ClientConfig &)>> breakers = {
        [](ClientConfig &c) { c.setOAuth2AccessToken(""); },
        [](ClientConfig &c) { c.setOAuth2ClientType(""); },
    };
    for (size_t i = 0; i < breakers.size(); ++i) {
        SCOPED_TRACE(i);
        SetUp();
        breakers[i](*config);
        LogCapture log;
        EXPECT_EQ(OAuth2HttpAuthentication(config).getRequestAuthentication("id"), "");
        EXPECT_TRUE(log.contains(el::Level::Error,
                                 "getRequestAuthentication: could not set oauth2 session auth params for SAPI request"));
        TearDown();
    }
    // The loop ended with config deleted. The framework calls TearDown once more after the body
    // and would delete it a second time without this.
    SetUp();
}

TEST_F(RequestAuthenticationTest, RefreshedTokensFromTheResponseHeader)
{
    struct Case
    {
        const char *name;
        std::string header;
        const char *errorLine; // null: the refresh is stored
        std::string access;
        std::string refresh;
        std::string expiresIn;
        int64_t date;
    };
    const std::string kept = "access+token/1=";
    // A missing refresh token keeps refresh-1, and a missing date is stored as 0. The access token
    // and expires-in are both required: if either is absent or empty, the four stored values stay
    // as SetUp left them. The row \"Bearer oauth:\" shows that the type word may stand later in
    // the header and that one character after it is skipped, whatever it is.
    const std::vector<Case> cases = {
        {"whole document", "oauth " + b64(R"({"data":{"accesstoken":"new-a","refreshtoken":"new-r","expiresin":"7200","lastrefreshdate":1800000000}})"),
         nullptr, "new-a", "new-r", "7200", 1800000000},
        {"no refresh token keeps the old one", "oauth " + b64(R"({"data":{"accesstoken":"new-a","expiresin":"60"}})"),
         nullptr, "new-a", "refresh-1", "60", 0},
        {"any separator after the type word", "Bearer oauth:" + b64(R"({"data":{"accesstoken":"x","expiresin":"1"}})"),
         nullptr, "x", "refresh-1", "1", 0},
        {"no expires-in stores nothing", "oauth " + b64(R"({"data":{"accesstoken":"new-a"}})"),
         "processAuthenticationResponse: invalid OAuth2 credentials in server response header", kept, "refresh-1", "3600",
         1700000000},
        {"empty access token stores nothing", "oauth " + b64(R"({"data":{"accesstoken":"","expiresin":"60"}})"),
         "processAuthenticationResponse: invalid OAuth2 credentials in server response header", kept, "refresh-1", "3600",
         1700000000},
        {"type word alone", "oauth",
         "processAuthenticationResponse: can't find oauth2 token in server authorization header response", kept,
         "refresh-1", "3600", 1700000000},
        {"type word and separator alone", "oauth ",
         "processAuthenticationResponse: can't find oauth2 token in server authorization header response", kept,
         "refresh-1", "3600", 1700000000},
        {"another scheme", "Basic " + b64("u:p"),
         "processAuthenticationResponse: can't find oauth2 token in server authorization header response", kept,
         "refresh-1", "3600", 1700000000},
        {"not a document", "oauth " + b64("not json"),
         "processAuthenticationResponse: Error parsing OAuth2 credentials in server response header", kept, "refresh-1",
         "3600", 1700000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Created after SetUp and new for each row, so an error from the row before cannot make
        // this one pass.
        LogCapture log;
        OAuth2HttpAuthentication(config).processAuthenticationResponse(c.header, "req-9");
        if (c.errorLine)
            EXPECT_TRUE(log.contains(el::Level::Error, c.errorLine));
        else
            EXPECT_TRUE(log.contains(el::Level::Info, "Refreshed OAuth2 tokens [req-9] " + Obfuscator::token(c.access)));
        EXPECT_EQ(config->getOAuth2AccessToken(), c.access);
        EXPECT_EQ(config->getOAuth2RefreshToken(), c.refresh);
        EXPECT_EQ(config->getOAuth2ExpiresIn(), c.expiresIn);
        EXPECT_EQ(config->getOAuth2AccessTokenLastRefreshDate(), c.date);
        // Checked for refused rows as well, since an error line could just as easily quote the
        // token it rejects.
        EXPECT_FALSE(log.contains("new-a")) << "tokens are never logged in clear";
        TearDown();
    }
    // Gives the framework's closing TearDown a live configuration to delete, as in the test above.
    SetUp();
}

TEST_F(RequestAuthenticationTest, OpaqueTokensAreReplacedWholeAndSapiIgnoresResponses)
{
    config->setOAuth2Token("old-opaque");
    OAuth2HttpAuthentication authentication(config);
    // Valid JSON on purpose: in the other mode it would set the access token to json-a, so the
    // unchanged access token proves that it was stored unparsed.
    const std::string document = R"({"data":{"accesstoken":"json-a","expiresin":"60"}})";
    authentication.processAuthenticationResponse("oauth " + b64(document), "id");
    EXPECT_EQ(config->getOAuth2Token(), document) << "not parsed in opaque mode";
    EXPECT_EQ(config->getOAuth2AccessToken(), "access+token/1=");

    LogCapture log;
    // An exclamation mark is not a base64 character, so nothing is left after decoding; the answer
    // is refused and the stored token survives.
    authentication.processAuthenticationResponse("oauth !!!!", "id");
    EXPECT_TRUE(log.contains(el::Level::Error, "processAuthenticationResponse: invalid OAuth2 credentials in server response header"));
    EXPECT_EQ(config->getOAuth2Token(), document);

    // There is no result to compare; the call only has to return without failing.
    SapiHttpAuthentication().processAuthenticationResponse("oauth " + b64("x"), "id");
}

} // namespace
