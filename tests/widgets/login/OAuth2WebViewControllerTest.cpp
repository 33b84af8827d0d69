/*
 * Tests how the web login controller builds its authorization address, draws its state, classifies
 * answers and refuses an incomplete token request. A test edits the fixture's values first and
 * then calls controller(), which builds a new brand and controller from them. Answers are matched
 * against the state in the controller's own login address, so a test of answers takes the address
 * and parses with the same controller.
 */
#include "app/common/StaticBrand.h"
#include "common/client/ClientConfig.h"
#include "support/LogCapture.h"
#include "widgets/login/webview/OAuth2WebViewController.h"

#include <gtest/gtest.h>

#include "auth/UserCredentials.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <memory>

namespace {

class OAuth2WebViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture owns the returned object through config. The assertion keeps the test body
        // from running on null, because controller() dereferences config.
        config.reset(ClientConfig::getInstance("Corvane Test/OAuth2WebViewControllerTest", "oauth2"));
        ASSERT_NE(config, nullptr);
        // The query is there to be lost: the expected login address has no dropped=1.
        values.oauth2AuthorizationUrl = QStringLiteral("https://login.example/authorize?dropped=1");
        values.oauth2ClientId = QStringLiteral("desk");
        values.oauth2RedirectUri = QStringLiteral("http://127.0.0.1:9/callback");
        values.oauth2Scope = QStringLiteral("openid");
    }
    // Call it again after changing values. Each call replaces the previous controller, so a
    // reference kept from an earlier call dangles.
    OAuth2WebViewController &controller()
    {
        brand = std::make_unique<StaticBrand>(values);
        made = std::make_unique<OAuth2WebViewController>(nullptr, brand.get(), *config);
        return *made;
    }

    // Members are destroyed in reverse order, so the controller goes before the brand and the
    // config it was given.
    std::unique_ptr<ClientConfig> config;
    StaticBrand::Values values;
    std::unique_ptr<StaticBrand> brand;
    std::unique_ptr<OAuth2WebViewController> made;
};

} // namespace

TEST_F(OAuth2WebViewControllerTest, LoginUrlCarriesTheParametersInTheirOrderAndReplacesTheBrandQuery)
{
    values.oauth2ExtraAuthorizationQuery = QStringLiteral("&prompt=login");
    QUrl url = controller().getLoginUrl();
    const QString state = QUrlQuery(url).queryItemValue("state");
    const QString language = QLocale::system().name().split('_').first();
    // The state is random, so it is read back from the address and put into the expected text,
    // which fixes the parameter order. The extra query's leading & does not double the separator,
    // and lang is the locale name up to the underscore, en for en_US.
    EXPECT_EQ(url.toString(), "https://login.example/authorize?response_type=code&client_id=desk&state=" + state
                                  + "&redirect_uri=http://127.0.0.1:9/callback&scope=openid&prompt=login"
                                    "&access_type=offline&lang="
                                  + language);
    EXPECT_EQ(state.size(), 32);

    values.oauth2NonceEnabled = true;
    // A cleared value leaves its parameter out altogether instead of sending it empty. The nonce
    // comes right after the state.
    values.oauth2RedirectUri.clear();
    values.oauth2Scope.clear();
    values.oauth2ExtraAuthorizationQuery.clear();
    url = controller().getLoginUrl();
    const QUrlQuery query(url);
    QStringList names;
    for (const auto &item : query.queryItems())
        names << item.first;
    EXPECT_EQ(names, (QStringList{"response_type", "client_id", "state", "nonce", "access_type", "lang"}));
    EXPECT_EQ(query.queryItemValue("nonce").size(), 36);
}

TEST_F(OAuth2WebViewControllerTest, StateIsOneHundredTwentyEightRandomBitsDrawnAnew)
{
    OAuth2WebViewController &made = controller();
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    // A set drops repeats, so 200 entries at the end mean that no two draws were equal. The
    // pattern's 32 hex digits of 4 bits make the 128 bits.
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString state = made.generateState();
        EXPECT_TRUE(hex.match(state).hasMatch()) << state.toStdString();
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(OAuth2WebViewControllerTest, AnswersAreClassifiedAndTheirCodeRead)
{
    OAuth2WebViewController &made = controller();
    const QString state = QUrlQuery(made.getLoginUrl()).queryItemValue("state");
    struct Row
    {
        QString text;
        OAuth2WebViewController::AuthStatus status;
        QString code;
    };
    // The state must match whole: one character more or less, an empty state or a second,
    // different one is a mismatch, while no state at all counts as no response. Names match whole
    // and by case, so xcode and State are not found. A code may contain =, as in code=a=b, and the
    // first of two codes wins. An error outranks a valid state and code.
    const Row rows[] = {
        {"state=" + state + "&code=abc", OAuth2WebViewController::AuthCodeReceived, "abc"},
        {"code=abc&state=" + state, OAuth2WebViewController::AuthCodeReceived, "abc"},
        {"state=" + state + "&code=a=b", OAuth2WebViewController::AuthCodeReceived, "a=b"},
        {"state=" + state + "&code=acode=b", OAuth2WebViewController::AuthCodeReceived, "ab"},
        {"state=" + state + "&code=first&code=second", OAuth2WebViewController::AuthCodeReceived, "first"},
        {"Success state=" + state + "&code=abc", OAuth2WebViewController::AuthCodeReceived, "abc"},
        {"state=" + state + "7&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"state=" + state.left(31) + "&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"xstate=" + state + "&state=other&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"state=other&code=abc&next=state=" + state, OAuth2WebViewController::StateMismatch, ""},
        {"state=" + state + "&state=other&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"Success state=other&code=abc state=" + state, OAuth2WebViewController::StateMismatch, ""},
        {"state=&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"state=" + state + "&xcode=abc", OAuth2WebViewController::NoAuthResponse, ""},
        {"code=abc", OAuth2WebViewController::NoAuthResponse, ""},
        {"state=x" + state + "&code=abc", OAuth2WebViewController::StateMismatch, ""},
        {"state=" + state + "&code=abc&error=denied", OAuth2WebViewController::AuthError, ""},
        {"error=denied&reason=ts_cs_disagreed", OAuth2WebViewController::TermsDisagreed, ""},
        {"State=" + state + "&code=abc", OAuth2WebViewController::NoAuthResponse, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        QString code;
        EXPECT_EQ(made.parseAuthCode(row.text, code), row.status);
        EXPECT_EQ(code, row.code);
    }
}

TEST_F(OAuth2WebViewControllerTest, OnlyTheExactOutOfBandRedirectWatchesTitles)
{
    values.oauth2RedirectUri = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
    EXPECT_TRUE(controller().isAuthResponseInTitle());
    values.oauth2RedirectUri = QStringLiteral("URN:ietf:wg:oauth:2.0:oob");
    EXPECT_FALSE(controller().isAuthResponseInTitle());
    values.oauth2RedirectUri = QStringLiteral("http://127.0.0.1:9/callback");
    EXPECT_FALSE(controller().isAuthResponseInTitle());
}

TEST_F(OAuth2WebViewControllerTest, MissingClientValuesSendNothing)
{
    values.oauth2TokenUrl = QStringLiteral("http://127.0.0.1:9/token");
    values.oauth2ClientSecret = QStringLiteral("secret");
    // Must exist before the calls whose errors it counts. The first call has a secret but no code,
    // the second a code but no secret; both return false, and together they log two errors.
    LogCapture log;
    Corvane::UserCredentials credentials;
    EXPECT_FALSE(controller().requestAccessToken(QString(), credentials));
    values.oauth2ClientSecret.clear();
    EXPECT_FALSE(controller().requestAccessToken(QStringLiteral("code"), credentials));
    EXPECT_EQ(log.messages(el::Level::Error).size(), 2u);
    EXPECT_TRUE(log.contains(el::Level::Error, "requestAccessToken: invalid parameters for access token request"));
}
