/*
 * Runs the password and the OAuth2 login handler against the test server over a real
 * HttpConnection, and checks the requests sent, the session kept and what reaches the log. The
 * fixture supplies the server and the configuration; bind() builds a connection and a matching
 * handler over that configuration, which is the state they share. login() and logout() play the
 * caller's part around a handler, and storedSession() reloads the configuration to show what was
 * really saved. The OAuth2 fixture reuses all this by overriding authType().
 */
#include "qt/http/HttpServerFixture.h"
#include "support/LogCapture.h"

#include "auth/OAuth2LoginHandler.h"
#include "auth/SapiLoginHandler.h"
#include "common/http/OAuth2HttpAuthentication.h"
#include "common/http/SapiHttpAuthentication.h"
#include "common/orvium/codec/OVMediaJsonParser.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpConnection.h"

#include <QByteArray>
#include <QUrlQuery>

#include <memory>

using namespace Corvane;
using testserver::FaultInjector;

namespace {

// Builds expected header values with Qt's encoder, in the standard alphabet with padding.
std::string b64(const std::string &text)
{
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// What the request manager does around a login: prepare the connection, let the handler send,
// read the session from the answer and keep it.
class LoginHandlerTest : public HttpServerFixture
{
protected:
    void SetUp() override
    {
        // The fixture comes first, because bind() builds its objects over the configuration.
        HttpServerFixture::SetUp();
        bind();
    }
    // The connection and the handler as the request manager makes them over the configuration.
    void bind()
    {
        connection = std::make_unique<HttpConnection>(config);
        // Handler and authentication must be of the same kind. authType() is virtual and is called
        // from SetUp, not from a constructor, so the override of a derived fixture takes effect.
        if (authType() == "oauth2") {
            handler = std::make_unique<OAuth2LoginHandler>(config);
            connection->setAuthentication(std::make_unique<OAuth2HttpAuthentication>(config));
        } else {
            handler = std::make_unique<SapiLoginHandler>(config);
            connection->setAuthentication(std::make_unique<SapiHttpAuthentication>());
        }
    }
    void TearDown() override
    {
        // Both were built over the configuration, so they go before the fixture is torn down.
        handler.reset();
        connection.reset();
        HttpServerFixture::TearDown();
    }

    HttpRequestStatus login(std::string &answer)
    {
        connection->setRequestHeader("Accept", "*/*");
        connection->setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
        connection->setRequestAuthentication();
        const HttpRequestStatus status = handler->performLogin(config->getSyncURL(), connection.get(), answer);
        // Has to run before the connection is closed and before updateConfig: it takes refreshed
        // tokens from the answer's header into the configuration, and the save made by
        // updateConfig then writes them together with the session.
        connection->processAuthenticationResponse();
        connection->close();
        // A refused login is not parsed and leaves the stored session as it was; the caller still
        // gets the body in answer.
        if (status == HttpOk) {
            std::string sessionId, validationKey;
            int64_t responseTime = 0;
            ESMPStatus parseStatus;
            int32_t authStatus = 0;
            EXPECT_TRUE(OVMediaJsonParser().parseLogin(answer, sessionId, validationKey, responseTime, parseStatus,
                                                       authStatus));
            handler->updateConfig(sessionId, validationKey);
        }
        return status;
    }
    HttpRequestStatus logout(std::string &answer)
    {
        // The cookie names the session the server is to end. It is set by hand here from the
        // configuration, so it follows whatever storedSession() has reloaded.
        connection->setRequestHeader("Cookie", "JSESSIONID=" + config->getSessionId());
        connection->setRequestAuthentication();
        const HttpRequestStatus status = handler->performLogout(config->getSyncURL(), connection.get(), answer);
        connection->close();
        return status;
    }
    // The session as a new process reads it from disk.
    std::pair<std::string, std::string> storedSession()
    {
        // The order matters: the handler and connection built over the old configuration go first,
        // then the configuration, and bind() makes new ones over the reloaded instance. Afterwards
        // config points to a different object, so pointers taken from it earlier must not be used.
        handler.reset();
        connection.reset();
        delete config;
        config = ClientConfig::getInstance(context(), authType());
        bind();
        return {config->getSessionId(), config->getValidationKey()};
    }

    std::unique_ptr<HttpConnection> connection;
    std::unique_ptr<LoginHandler> handler;
};

// Runs the inherited helpers with the OAuth2 pair of handler and authentication, for an account
// whose token the server knows. Each test starts with a full set of token values, so a test can
// tell which of them a call changed.
class OAuth2LoginHandlerTest : public LoginHandlerTest
{
protected:
    std::string authType() const override { return "oauth2"; }
    void SetUp() override
    {
        testserver::ServerState::AccountSpec spec;
        spec.user = "bob";
        spec.oauthToken = kToken;
        // Must come before the lines below, which need the running server and the configuration.
        LoginHandlerTest::SetUp();
        ASSERT_TRUE(server.state().createAccount(spec).ok());
        config->setOAuth2AccessToken(kToken);
        config->setOAuth2RefreshToken("refresh/1");
        config->setOAuth2ExpiresIn("3600");
        config->setOAuth2AccessTokenLastRefreshDate(1700000000);
        config->setOAuth2ClientType("desktop");
    }
    // Holds "+", "/" and "=", which have a meaning of their own in a URL query, so a missing
    // encoding shows up in the logout test.
    static constexpr const char *kToken = "tok+en/with=chars";
};

TEST_F(LoginHandlerTest, PasswordLoginSendsTheFormAndKeepsTheSession)
{
    config->setUsername(kUser);
    config->setPassword(kPassword);
    std::string answer;
    LogCapture log;
    ASSERT_EQ(login(answer), HttpOk) << answer;

    const auto entry = lastRequest();
    EXPECT_EQ(entry.method, "POST");
    EXPECT_EQ(entry.path, "/sapi/login");
    EXPECT_EQ(entry.query, "action=login&responsetime=true");
    // The blank in the password becomes %20 and the ampersand %26. Sent raw, the ampersand would
    // end the password field and make "more" a field of its own.
    const std::string form = "login=alice&password=pass%20word%26more";
    EXPECT_EQ(entry.formBody, form) << "blanks and ampersands cannot split the form";
    EXPECT_EQ(header(entry, "Content-Length"), std::to_string(form.size()));
    EXPECT_EQ(header(entry, "User-Agent"), config->getUserAgent());
    EXPECT_EQ(header(entry, "X-deviceid"), config->getDevID());
    EXPECT_EQ(header(entry, "X-request-id").size(), 36u);
    // The credentials travel in the form alone.
    EXPECT_FALSE(hasHeader(entry, "Authorization"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Performing login with url: " + server.baseUrl() + "/sapi/login?action=login&responsetime=true"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Updating session ID and validation key"));
    EXPECT_FALSE(log.contains(kPassword));

    // The server's own list is the reference: the id read back from disk must be the one it holds
    // for this user.
    const auto sessions = server.state().sessionIds(kUser);
    ASSERT_EQ(sessions.size(), 1u);
    // This also rebinds the handler and connection, so the logout below works with the session as
    // loaded from disk.
    const auto [sessionId, validationKey] = storedSession();
    EXPECT_EQ(sessionId, sessions[0]);
    EXPECT_FALSE(validationKey.empty());

    std::string logoutAnswer;
    EXPECT_EQ(logout(logoutAnswer), HttpOk);
    EXPECT_EQ(lastRequest().method, "GET");
    EXPECT_EQ(lastRequest().query, "action=logout&responsetime=true");
    // An empty list proves that the cookie named the right session.
    EXPECT_TRUE(server.state().sessionIds(kUser).empty());
}

TEST_F(LoginHandlerTest, RefusedAndIncompleteLogins)
{
    config->setUsername(kUser);
    config->setPassword("wrong");
    std::string answer;
    EXPECT_EQ(login(answer), HttpUnauthorized);
    EXPECT_NE(answer.find("SEC-1000"), std::string::npos) << "the body comes back whatever the status";

    // Counted after the refused login, which did reach the server, so that just the calls below
    // are measured.
    const size_t sent = requests().size();
    // Either an empty name or an empty password is enough to stop the login. The handler is called
    // directly, since no answer comes back to be parsed.
    for (const auto &credentials : {std::pair<std::string, std::string>{"", "pw"}, {"user", ""}}) {
        config->setUsername(credentials.first);
        config->setPassword(credentials.second);
        LogCapture log;
        EXPECT_EQ(handler->performLogin(config->getSyncURL(), connection.get(), answer), HttpInvalidParam);
        EXPECT_TRUE(log.contains(el::Level::Error, "prepareAuthToken: error encoding authentication parameters"));
    }
    EXPECT_EQ(handler->performLogin(config->getSyncURL(), nullptr, answer), HttpInvalidParam);
    EXPECT_EQ(handler->performLogout(config->getSyncURL(), nullptr, answer), HttpInvalidParam);
    EXPECT_EQ(requests().size(), sent) << "nothing was sent";
}

TEST_F(LoginHandlerTest, PasswordCredentialsLiveInTheConfiguration)
{
    // A marker value: the password handler must neither overwrite nor clear the OAuth2 token, even
    // when the credentials carry one.
    config->setOAuth2AccessToken("untouched");
    UserCredentials credentials;
    credentials.username = "carol";
    credentials.password = "pw";
    credentials.accessToken = "ignored";
    handler->setCredentials(credentials);
    EXPECT_EQ(config->getUsername(), "carol");
    EXPECT_EQ(config->getPassword(), "pw");
    EXPECT_EQ(config->getOAuth2AccessToken(), "untouched");
    handler->resetCredentials();
    EXPECT_EQ(config->getUsername(), "");
    EXPECT_EQ(config->getPassword(), "");
}

TEST_F(OAuth2LoginHandlerTest, LoginSendsTheTokensInTheHeaderAndTakesRefreshedOnes)
{
    // Deliberately has no refresh token, to show that a value the answer leaves out keeps its old
    // content.
    const std::string refreshed = R"({"data":{"accesstoken":"fresh-access","lastrefreshdate":1800000000,"expiresin":"7200"}})";
    FaultInjector::HeaderRule rule;
    rule.match = {"/sapi/login", "login"};
    rule.name = "Authorization";
    rule.value = "oauth " + b64(refreshed);
    // The rule must be in place before the login, as it applies to the next matching answer.
    server.faults().addHeaderToNext(rule);

    std::string answer;
    LogCapture log;
    ASSERT_EQ(login(answer), HttpOk) << answer;

    const auto entry = lastRequest();
    EXPECT_EQ(entry.method, "POST");
    EXPECT_EQ(entry.query, "action=login&responsetime=true");
    // The tokens go in the header and the body stays empty.
    EXPECT_EQ(entry.bodyLength, 0);
    // The whole JSON text is compared in its encoded form, so the order of the keys and the
    // absence of blanks count too: a change of either in the handler's output fails here.
    EXPECT_EQ(header(entry, "Authorization"),
              "oauth " + b64(R"({"data":{"accesstoken":"tok+en/with=chars","lastrefreshdate":1700000000,)"
                             R"("expiresin":"3600","refreshtoken":"refresh/1","platform":"desktop"}})"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Performing oauth2 login with url: "));
    EXPECT_FALSE(log.contains(kToken));
    EXPECT_FALSE(log.contains("fresh-access"));

    // The expiry goes from 3600 to 7200 and the date from 1700000000 to 1800000000, while the
    // refresh token stays.
    EXPECT_EQ(config->getOAuth2AccessToken(), "fresh-access");
    EXPECT_EQ(config->getOAuth2RefreshToken(), "refresh/1") << "the answer named no new refresh token";
    EXPECT_EQ(config->getOAuth2ExpiresIn(), "7200");
    EXPECT_EQ(config->getOAuth2AccessTokenLastRefreshDate(), 1800000000);

    // The login's save took the refreshed tokens and the session to disk.
    const auto sessions = server.state().sessionIds("bob");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(storedSession().first, sessions[0]);
    // config now points to the instance storedSession() loaded, so this value comes from disk and
    // not from memory.
    EXPECT_EQ(config->getOAuth2AccessToken(), "fresh-access");
}

TEST_F(OAuth2LoginHandlerTest, LogoutEncodesTheTokenInTheUrlAndKeepsItOutOfTheLog)
{
    // The blank must appear as %20 in the query, which shows that the platform is encoded as well
    // as the token.
    config->setOAuth2ClientType("desk top");
    std::string answer;
    LogCapture log;
    EXPECT_EQ(logout(answer), HttpOk);

    const auto entry = lastRequest();
    EXPECT_EQ(entry.method, "POST");
    EXPECT_EQ(entry.path, "/sapi/login/oauth");
    const std::string encoded = StringsUtils::urlEncode(kToken);
    const std::string prefix = "action=logout&platform=desk%20top&keytype=accesstoken&key=";
    // Has to be an ASSERT: the search below starts after the prefix, and in a query shorter than
    // that it would find nothing and pass.
    ASSERT_EQ(entry.query.compare(0, prefix.size(), prefix), 0) << entry.query;
    // Searches from the token onward, because the part before it contains "=" as a separator.
    EXPECT_EQ(entry.query.find_first_of("+/=", prefix.size()), std::string::npos) << "the token is percent-encoded";
    const QUrlQuery query(QString::fromStdString(entry.query));
    EXPECT_EQ(query.queryItemValue("key", QUrl::FullyDecoded).toStdString(), kToken) << "the server reads the token whole";

    // The log shows the shortened form made from the encoded token, so both the encoded and the
    // raw token must be absent.
    EXPECT_TRUE(log.contains(el::Level::Info, "&key=" + Obfuscator::token(encoded)));
    EXPECT_FALSE(log.contains(encoded));
    EXPECT_FALSE(log.contains(kToken));

    // A stored opaque token names the access token inside it.
    config->setOAuth2Token(R"({"data":{"accesstoken":"inner-token"}})");
    EXPECT_EQ(logout(answer), HttpOk);
    // The plain access token from SetUp is still stored, so this shows that the opaque token takes
    // precedence over it.
    EXPECT_NE(lastRequest().query.find("&key=inner-token"), std::string::npos);

    // An opaque token that cannot be read ends the logout before anything is sent; the plain
    // access token is not used in its place.
    config->setOAuth2Token("not a token document");
    const size_t sent = requests().size();
    // Drops the messages of the two logouts above, so the error found next belongs to this call.
    log.clear();
    EXPECT_EQ(logout(answer), HttpInvalidParam);
    EXPECT_TRUE(log.contains(el::Level::Error, "Unable to parse OAuth2 token"));
    EXPECT_EQ(requests().size(), sent);
}

TEST_F(OAuth2LoginHandlerTest, OAuth2CredentialsLiveInTheConfiguration)
{
    config->setUsername("user");
    UserCredentials credentials;
    credentials.accessToken = "a2";
    credentials.refreshToken = "r2";
    credentials.expiresIn = "60";
    credentials.lastRefreshDate = 42;
    credentials.oauth2Token = "opaque";
    // With an opaque token present, the other four fields are ignored although they are filled in.
    handler->setCredentials(credentials);
    EXPECT_EQ(config->getOAuth2Token(), "opaque");
    EXPECT_EQ(config->getOAuth2AccessToken(), kToken) << "an opaque token is stored alone";

    // Without the opaque token the same call stores the four single values instead.
    credentials.oauth2Token.clear();
    handler->setCredentials(credentials);
    EXPECT_EQ(config->getOAuth2AccessToken(), "a2");
    EXPECT_EQ(config->getOAuth2RefreshToken(), "r2");
    EXPECT_EQ(config->getOAuth2ExpiresIn(), "60");
    EXPECT_EQ(config->getOAuth2AccessTokenLastRefreshDate(), 42);
    EXPECT_EQ(config->getUsername(), "user");

    // Clears the access and the opaque token and sets the expiry to the text "0", not to an empty
    // one. The refresh token, its date and the client type stay.
    handler->resetCredentials();
    EXPECT_EQ(config->getOAuth2AccessToken(), "");
    EXPECT_EQ(config->getOAuth2ExpiresIn(), "0");
    EXPECT_EQ(config->getOAuth2Token(), "");
    EXPECT_EQ(config->getOAuth2RefreshToken(), "r2");
    EXPECT_EQ(config->getOAuth2AccessTokenLastRefreshDate(), 42);
    EXPECT_EQ(config->getOAuth2ClientType(), "desktop");
}

} // namespace
