/*
 * Runs the OAuth2 authorization-code login for a brand. Each login URL carries a fresh random
 * state and, if the brand wants it, a nonce. The answer arrives as a page title or a redirect URL,
 * is checked against the state, and its code is exchanged for tokens with which the view logs in.
 * The state, the nonce validator and the taken flag belong to the latest login URL, so getLoginUrl
 * must run before an answer can be accepted. Errors and refused terms lead to a new login URL and
 * so reset them.
 */
#include "widgets/login/webview/OAuth2WebViewController.h"

#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/client/ClientConfig.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/utils/Base64Utils.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "core/oauth2/OAuth2NonceValidator.h"
#include "qt/http/HttpConnection.h"
#include "widgets/login/webview/LoginWebView.h"

#include <easylogging++.h>

#include <QLocale>

#include <openssl/rand.h>

namespace {

const QString kStateKey = QStringLiteral("state=");
const QString kCodeKey = QStringLiteral("code=");
const QString kErrorKey = QStringLiteral("error=");
const QString kTermsDisagreed = QStringLiteral("ts_cs_disagreed");
const char kOutOfBandRedirect[] = "urn:ietf:wg:oauth:2.0:oob";

// The part before the underscore, so "en_US" gives "en".
QString localeLanguage()
{
    return QLocale::system().name().split(QLatin1Char('_')).first();
}

} // namespace

OAuth2WebViewController::OAuth2WebViewController(LoginWebView *view, const BrandingInterface *brand,
                                                 ClientConfig &config)
    : WebViewController(view, brand, config)
{
}

// Defined here, where OAuth2NonceValidator is a complete type. The header only declares it, and
// the unique_ptr member needs the full type to delete it.
OAuth2WebViewController::~OAuth2WebViewController() = default;

void OAuth2WebViewController::connectToPage()
{
    // Just one source is connected: the title for the out-of-band redirect, otherwise URLs that
    // begin with the redirect address. Both connections are queued, so the token request does not
    // run inside the page's signal.
    if (isAuthResponseInTitle()) {
        connect(
            m_view, &LoginWebView::titleChanged, this,
            [this](const QString &title) { parseAuthResponse(title.toUtf8().toStdString()); }, Qt::QueuedConnection);
        return;
    }
    connect(
        m_view, &LoginWebView::urlChanged, this,
        [this](const QUrl &url) {
            if (url.toString().startsWith(m_brand->getOAuth2RedirectUri()))
                parseAuthResponse(url.query().toUtf8().toStdString());
        },
        Qt::QueuedConnection);
}

void OAuth2WebViewController::navigateToLoginUrl()
{
    m_view->setUrl(getLoginUrl());
}

bool OAuth2WebViewController::isAuthResponseInTitle() const
{
    return m_brand->getOAuth2RedirectUri() == QLatin1String(kOutOfBandRedirect);
}

// Not a plain getter: every call starts a new attempt with its own state and allows one code to be
// taken. An answer to an earlier URL then fails the state check, so call this only for a URL that
// is going to be loaded.
QUrl OAuth2WebViewController::getLoginUrl()
{
    m_state = generateState();
    m_codeTaken = false;
    QString query = QStringLiteral("response_type=code&client_id=") + m_brand->getOAuth2ClientId()
                    + QStringLiteral("&state=") + m_state;
    const QString redirectUri = m_brand->getOAuth2RedirectUri();
    if (!redirectUri.isEmpty())
        query += QStringLiteral("&redirect_uri=") + redirectUri;
    const QString scope = m_brand->getOAuth2Scope();
    if (!scope.isEmpty())
        query += QStringLiteral("&scope=") + scope;
    const QString extra = m_brand->getOAuth2ExtraAuthorizationQuery();
    // Joined without a separator, so the brand's text has to bring its own leading "&".
    if (!extra.isEmpty())
        query += extra;
    if (m_brand->isOAuth2NonceEnabled()) {
        // A new validator for each URL, kept as a member because the nonce sent here is checked
        // later, against the ID token in requestAccessToken.
        m_nonceValidator = std::make_unique<OAuth2NonceValidator>();
        m_nonceValidator->setup(m_brand->getOAuth2KeyIds(), m_brand->getOAuth2PublicKeys());
        m_nonceValidator->setExpectedClaims(m_brand->getOAuth2Issuer(), m_brand->getOAuth2ClientId());
        query += QStringLiteral("&nonce=") + m_nonceValidator->getNonce();
    }
    query += QStringLiteral("&access_type=offline");
    query += QStringLiteral("&lang=") + localeLanguage();

    QUrl url(m_brand->getOAuth2AuthorizationUrl(), QUrl::TolerantMode);
    url.setQuery(query, QUrl::TolerantMode);
    return url;
}

QString OAuth2WebViewController::generateState() const
{
    // 128 bits from the system's cryptographic source: a page cannot guess it to slip its own
    // code into this login.
    unsigned char bytes[16];
    // RAND_bytes returns 1 on success. On failure the state stays empty, and parseAuthCode refuses
    // any answer while it is empty, so the login fails rather than run without the check.
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) {
        LOG(ERROR) << "generateState: no random bytes";
        return QString();
    }
    // The 16 bytes become 32 hex digits, which need no escaping in the query.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof(bytes)).toHex());
}

// Sorts a title or query into one of the statuses, and sets the code only for AuthCodeReceived. An
// error ends the parse before the state and code are looked at, and refused terms are told apart
// from other errors because they get no error message.
OAuth2WebViewController::AuthStatus OAuth2WebViewController::parseAuthCode(const QString &text, QString &code)
{
    if (text.contains(kErrorKey)) {
        if (text.contains(kTermsDisagreed)) {
            LOG(ERROR) << "Auth response error: T and C disagreed";
            return TermsDisagreed;
        }
        LOG(ERROR) << "Auth response error:";
        return AuthError;
    }
    // The answer's own parameters; a page title puts a word before them ("Success state=...").
    QString query = text;
    // Cuts at the last space before the first "=". In "Success state=ab&code=xy" the "=" is at
    // index 13 and the space at 7, so the query starts at 8 with "state=ab&code=xy". Text without
    // "=" is kept whole and holds no state.
    const int firstEquals = text.indexOf(QLatin1Char('='));
    const int space = firstEquals < 0 ? -1 : text.lastIndexOf(QLatin1Char(' '), firstEquals);
    if (space >= 0)
        query = text.mid(space + 1);
    const QStringList parts = query.split(QLatin1Char('&'), Qt::KeepEmptyParts);
    // All states are collected, not just the first, so that an answer with two of them can be
    // refused.
    QStringList states;
    for (const QString &part : parts)
        if (part.startsWith(kStateKey))
            states << part.mid(kStateKey.size());
    // Ordinary page titles and URLs end here. They are not errors, and parseAuthResponse ignores
    // them.
    if (states.isEmpty())
        return NoAuthResponse;
    if (m_state.isEmpty() || states.size() != 1 || states.first() != m_state) {
        LOG(ERROR) << "Auth response error: State param doesn't match";
        return StateMismatch;
    }
    for (const QString &part : parts) {
        if (part.startsWith(kCodeKey)) {
            code = part;
            code.remove(kCodeKey);
            LOG(INFO) << "Auth code received";
            return AuthCodeReceived;
        }
    }
    LOG(ERROR) << "Auth code not found";
    return NoAuthResponse;
}

void OAuth2WebViewController::parseAuthResponse(const std::string &response)
{
    if (m_codeTaken)
        return;
    QString code;
    switch (parseAuthCode(QString::fromStdString(response), code)) {
    case AuthCodeReceived: {
        // Set before the token request, because a repeat of the answer can be delivered while that
        // request waits. The next getLoginUrl clears it.
        m_codeTaken = true;
        m_view->setStatusBarVisibile(true);
        Corvane::UserCredentials credentials;
        if (requestAccessToken(code, credentials))
            m_view->performOnlineLogin(credentials);
        else
            m_view->setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        m_view->setStatusBarVisibile(false);
        break;
    }
    case StateMismatch:
    case AuthError:
        // setErrorMessage also loads a new login URL, so the next try gets a new state.
        m_view->setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        break;
    case TermsDisagreed:
        LOG(INFO) << "User did not agree Terms&Conditions, return to login page";
        // Refusing the terms is the user's choice, so the login page returns without a message.
        navigateToLoginUrl();
        break;
    case NoAuthResponse:
        break;
    }
}

// Exchanges the code at the brand's token endpoint. The credentials are emptied first and filled
// only after the answer has been parsed and the nonce check, if enabled, has passed, so a false
// result leaves no tokens in them.
bool OAuth2WebViewController::requestAccessToken(const QString &code, Corvane::UserCredentials &credentials)
{
    credentials.accessToken.clear();
    credentials.refreshToken.clear();
    credentials.expiresIn.clear();
    credentials.lastRefreshDate = 0;

    const std::string tokenUrl = m_brand->getOAuth2TokenUrl().toUtf8().toStdString();
    const std::string clientId = m_brand->getOAuth2ClientId().toUtf8().toStdString();
    const std::string clientSecret = m_brand->getOAuth2ClientSecret().toUtf8().toStdString();
    // An answer with a bare "code=" counts as received but gives an empty code, which stops here
    // before any request is sent.
    if (tokenUrl.empty() || code.isEmpty() || clientId.empty() || clientSecret.empty()) {
        LOG(ERROR) << "requestAccessToken" << ": invalid parameters for access token request";
        return false;
    }

    Corvane::HttpConnection connection(&m_config);
    std::string body = "grant_type=authorization_code&code=" + code.toUtf8().toStdString();
    // OAuth2 expects the same redirect URI here as in the authorization request, so both read it
    // from the brand and leave it out when it is empty.
    const std::string redirectUri = m_brand->getOAuth2RedirectUri().toUtf8().toStdString();
    if (!redirectUri.empty())
        body += "&redirect_uri=" + redirectUri;
    // The client identifies itself in one place only: as "id:secret" in Base64 in the
    // Authorization header, or as two fields of the form body.
    if (m_brand->isOAuth2BasicAuthEnabled())
        connection.setRequestHeader("Authorization",
                                    "Basic " + Corvane::Base64Utils::encode(clientId + ":" + clientSecret));
    else
        body += "&client_id=" + clientId + "&client_secret=" + clientSecret;
    connection.setRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");

    Corvane::StringOutputStream response;
    if (connection.request(tokenUrl, Corvane::POST, body.c_str(), response) != Corvane::HttpOk) {
        LOG(ERROR) << "Error requesting access token: " << response.getString();
        return false;
    }
    std::string accessToken;
    std::string refreshToken;
    std::string expiresIn;
    std::string idToken;
    Corvane::ESMPStatus status;
    if (!Corvane::OAuth2JsonParser().parseAccessTokenResponse(response.getString(), accessToken, refreshToken,
                                                             expiresIn, idToken, status))
        return false;
    // The validator exists only if getLoginUrl made it for this login. Without one there is no
    // nonce to compare with, so the answer is refused.
    if (m_brand->isOAuth2NonceEnabled() && (!m_nonceValidator || !m_nonceValidator->validateIdToken(idToken)))
        return false;
    credentials.accessToken = accessToken;
    credentials.refreshToken = refreshToken;
    credentials.expiresIn = expiresIn;
    credentials.lastRefreshDate = 0;
    return true;
}
