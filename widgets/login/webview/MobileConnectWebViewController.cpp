/*
 * Logs in through the server's own mobile-connect pages. A URL change to the answer page delivers
 * a query, from which the state and the code are taken and posted to the server for validation.
 * The validated tokens are packed into one OAuth2 token, and the view logs in with it. Any failure
 * after an answer was recognised goes to the view's error message, which also loads the start page
 * again. The pages come from the brand's default server, while the validation goes to the
 * configured sync URL.
 */
#include "widgets/login/webview/MobileConnectWebViewController.h"

#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/client/ClientConfig.h"
#include "common/ioStream/StringOutputStream.h"
#include "components/utils/LocalizableStrings.h"
#include "components/utils/UiText.h"
#include "qt/http/HttpConnection.h"
#include "widgets/login/webview/LoginWebView.h"

#include <easylogging++.h>

#include <QLocale>

namespace {

const char kStartPage[] = "/ui/html/mobileconnect.html?embedded=true#start";
const char kAnswerPage[] = "/ui/html/clientoauth.html";
const QString kCodeKey = QStringLiteral("code=");
const QString kStateKey = QStringLiteral("state=");
// The closing "=" is part of each key, so "error=" does not match a part that begins with
// "error_description=".
const QString kErrorKey = QStringLiteral("error=");
const QString kErrorDescriptionKey = QStringLiteral("error_description=");
const char kValidatePath[] = "/sapi/credential/mobileconnect?action=validate";

// What lies between the part's first "=" and the next one.
QString partValue(const QString &part)
{
    return part.section(QLatin1Char('='), 1, 1);
}

} // namespace

// Asks for the pages in the system's language: a locale name such as "de_DE" is cut at the
// underscore and gives "de". The view must already have its page, since the call is passed on to
// it.
MobileConnectWebViewController::MobileConnectWebViewController(LoginWebView *view, const BrandingInterface *brand,
                                                               ClientConfig &config)
    : WebViewController(view, brand, config)
{
    if (m_view)
        m_view->setHttpAcceptLanguage(QLocale::system().name().split(QLatin1Char('_')).first());
}

// Only URLs that begin with the answer page's address are parsed, and only their query is passed
// on. The connection is queued, so the validation request and the dialogs that may follow run
// after the page's own signal handling has returned.
void MobileConnectWebViewController::connectToPage()
{
    connect(
        m_view, &LoginWebView::urlChanged, this,
        [this](const QUrl &url) {
            if (url.toString().startsWith(m_brand->getDefaultServerUrl() + QLatin1String(kAnswerPage)))
                parseAuthResponse(url.query().toUtf8().toStdString());
        },
        Qt::QueuedConnection);
}

void MobileConnectWebViewController::navigateToLoginUrl()
{
    m_view->setUrl(QUrl(m_brand->getDefaultServerUrl() + QLatin1String(kStartPage), QUrl::TolerantMode));
}

// Turns one answer into a login attempt or an error message. A false result from parseStateAndCode
// needs no further action here: either it has already shown the error, or the query held no state
// and code.
void MobileConnectWebViewController::parseAuthResponse(const std::string &response)
{
    QString state;
    QString code;
    if (!parseStateAndCode(QString::fromStdString(response), state, code))
        return;
    // Shows the window as busy while the server validates the pair and the login runs.
    m_view->setStatusBarVisibile(true);
    Corvane::UserCredentials credentials;
    if (validateCredentials(state, code, credentials))
        m_view->performOnlineLogin(credentials);
    else
        m_view->setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
    m_view->setStatusBarVisibile(false);
}

// Splits the query at "&" and picks the parts by their key. For "state=ab&code=12" the parts are
// "state=ab" and "code=12", which give the state "ab" and the code "12". The order of the parts
// does not matter, and empty parts match no key.
bool MobileConnectWebViewController::parseStateAndCode(const QString &text, QString &state, QString &code)
{
    // An error is looked for first, so a query that carries one is never used for a login, even if
    // a code stands beside it. The details go to the log, and the user sees the generic text.
    if (text.contains(kErrorKey)) {
        QString error;
        QString description;
        for (const QString &part : text.split(QLatin1Char('&'), Qt::KeepEmptyParts)) {
            if (part.startsWith(kErrorKey))
                error = partValue(part);
            else if (part.startsWith(kErrorDescriptionKey))
                description = partValue(part);
        }
        LOG(ERROR) << "Error: " << error.toStdString() << ": " << description.toStdString();
        m_view->setErrorMessage(uiText(LocalizableStrings::LOGIN_DIALOG_GENERIC_ERR, m_brand));
        return false;
    }
    // A query without the pair is no answer: nothing is shown, and both outputs stay as they were.
    if (!text.contains(kCodeKey) || !text.contains(kStateKey))
        return false;
    LOG(INFO) << "Code and state found";
    for (const QString &part : text.split(QLatin1Char('&'), Qt::KeepEmptyParts)) {
        if (part.startsWith(kCodeKey))
            code = partValue(part);
        else if (part.startsWith(kStateKey))
            state = partValue(part);
    }
    return true;
}

// Exchanges the pair for credentials in four steps: format the JSON body, post it, parse the
// answer, pack the values. Each step returns false at the first failure. Of the credentials only
// oauth2Token is touched.
bool MobileConnectWebViewController::validateCredentials(const QString &state, const QString &code,
                                                         Corvane::UserCredentials &credentials)
{
    Corvane::OAuth2JsonParser parser;
    std::string body;
    if (!parser.formatMobileConnectValidateData(body, state.toUtf8().toStdString(), code.toUtf8().toStdString())) {
        LOG(ERROR) << "validateCredentials" << ": Error while formatting mobile connect validate data";
        return false;
    }
    // Cleared before the request, so a failure from here on cannot leave an earlier token in
    // place.
    credentials.oauth2Token.clear();

    Corvane::HttpConnection connection(&m_config);
    connection.setRequestHeader("Content-Type", "application/json; charset=UTF-8");
    Corvane::StringOutputStream response;
    if (connection.request(m_config.getSyncURL() + kValidatePath, Corvane::POST, body.c_str(), response)
        != Corvane::HttpOk) {
        LOG(ERROR) << "validateCredentials" << ": error sending request";
        return false;
    }
    std::string accessToken;
    std::string refreshToken;
    std::string expiresIn;
    int64_t lastRefreshDate = 0;
    std::string msisdn;
    std::string platform;
    Corvane::ESMPStatus status;
    if (!parser.parseValidateResponse(response.getString(), accessToken, refreshToken, expiresIn, lastRefreshDate,
                                      msisdn, platform, status)) {
        LOG(ERROR) << "validateCredentials" << ": Unable to parse validate response";
        return false;
    }
    // The login takes a single string, so the tokens, expiry, platform and mobile number are
    // formatted into one. An empty result means that formatting failed.
    const std::string token =
        parser.formatOAuth2CredentialData(accessToken, refreshToken, platform, expiresIn, lastRefreshDate, msisdn);
    if (token.empty()) {
        LOG(ERROR) << "validateCredentials" << ": Unable to format oauth2 credentials";
        return false;
    }
    credentials.oauth2Token = token;
    return true;
}
