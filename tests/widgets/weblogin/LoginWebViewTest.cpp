/*
 * Drives the login web view against a local identity provider and the sync test server, with a TLS
 * page server or an authenticating proxy where a test needs one. A test changes the brand values
 * first and then calls open(), because open() builds the brand from those values and the view from
 * the brand. After that, signIn() submits the real page, or the test emits urlChanged itself to
 * play a redirect without a browser navigation. Outcomes are read from the dialog result, the
 * requests the servers logged, the config and the boxes a WindowAnswerer clicked. They arrive
 * asynchronously, so tests wait with waitFor before checking them.
 */
#include "app/common/StaticBrand.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "support/WebEngineProcesses.h"
#include "support/WindowAnswerer.h"
#include "tools/testserver/IdentityProvider.h"
#include "tools/testserver/IdentityProviderBrand.h"
#include "tools/testserver/TlsPageServer.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/login/webview/LoginWebEnginPage.h"
#include "widgets/login/webview/LoginWebView.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QUrlQuery>

#include <unistd.h>

#include <memory>

namespace {

using testserver::IdentityProvider;

// A limit for one waitFor call, not for a whole test: a test with three waits may take up to three
// minutes before it fails.
const int deadlineMs = 60000;

// With a display (scripts/with-display) the browser paints into real X11 windows, as it does for
// the user; the test main picks the offscreen platform only when none is chosen.
const bool onDisplay = [] {
    // Runs during static initialisation, before main, so the variable is already set when the test
    // main looks at it. A platform chosen by the caller is left alone.
    if (qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}();
const char kOAuthUser[] = "oliver";

// Counts the times a window is shown.
class ShowCounter : public QObject
{
public:
    // Starts at the moment the filter is installed, so a window that is already up adds nothing.
    int shown = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shown;
        // False passes the event on to the window, so counting does not change how it behaves.
        return false;
    }
};

// An HTTP proxy that wants Basic credentials: without them, or with ones not in its list, it
// answers 407; with good ones it serves a small page itself. Runs on the test's event loop.
class AuthenticatingProxy : public QObject
{
public:
    // Compared as one whole string, so user and password must both match. While the list is empty,
    // each request is answered with 407.
    QStringList goodCredentials; // "user:password"
    // Kept in order of arrival, refused attempts included, so a test can check the exact sequence
    // of tries.
    QStringList received;        // what each request carried, "" for none
    // Given no port, the system picks a free one; port() tells which, and the constructor has
    // already started listening by then.
    explicit AuthenticatingProxy() { m_server.listen(QHostAddress::LocalHost); connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); }); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void accept()
    {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // drained until it returns null.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The socket is also the context object, so the lambda can no longer be called once
            // the socket is destroyed.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    // Gathers bytes per socket until a whole request head is there, then answers from the head
    // alone. The request line is not looked at, so whatever address the browser asks for gets the
    // same page.
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        // A blank line ends the head. TCP may deliver it in pieces; until the end is found the
        // bytes stay buffered for the next readyRead.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        // Drops the head and its four end bytes but keeps what follows, which belongs to the next
        // request on the same connection.
        buffer.remove(0, end + 4);
        QString credentials;
        for (const QByteArray &line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // The lowercase copy serves the comparison alone. The value is cut from the untouched
            // line, because Base64 is case-sensitive. 27 is the length of "proxy-authorization:
            // basic ".
            if (trimmed.toLower().startsWith("proxy-authorization: basic "))
                credentials = QString::fromUtf8(QByteArray::fromBase64(trimmed.mid(27)));
        }
        received << credentials;
        QByteArray reply;
        if (goodCredentials.contains(credentials)) {
            const QByteArray page = "<html><head><title>Through the proxy</title></head><body></body></html>";
            // The exact length tells the browser where the page ends, since the connection is not
            // closed after the reply.
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(page.size())
                    + "\r\n\r\n" + page;
        } else {
            // The explicit zero length completes the reply, so the browser can try again on the
            // same connection.
            reply = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                    "Content-Length: 0\r\n\r\n";
        }
        socket->write(reply);
    }

    QTcpServer m_server;
    // The part of a request head received so far, for each connection.
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

class LoginWebViewTest : public TestServerFixture
{
protected:
    LoginWebViewTest()
        : TestServerFixture("secret")
    {
        // As root the browser's sandbox cannot start; any other user runs with it.
        if (geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // Googletest builds a new fixture for each test, so this also puts the real program back
        // after a test that set another path.
        LoginWebEnginPage::setProgram(QStringLiteral(SYNC_BUILD_DIR "/stage/bin/syncclient-weblogin"));
    }
    std::string authType() const override { return "oauth2"; }

    // The base class goes first because the server and config used here come from it. The provider
    // must be running before the brand values are taken from it.
    void SetUp() override
    {
        TestServerFixture::SetUp();
        ASSERT_TRUE(provider.start());
        testserver::ServerState::AccountSpec account;
        account.user = kOAuthUser;
        // The same access token that the sign-in test finds in the login header, so the server can
        // match that login to this account.
        account.oauthToken = "idp-access-token";
        ASSERT_TRUE(server.state().createAccount(account).ok());
        factory = std::make_unique<KVX::CoreFactory>(*config);
        auth = factory->getAuthenticationHandler();
        values = testserver::identityProviderBrand(provider, server.baseUrl());
        values.oauth2Scope = QStringLiteral("openid");
    }
    void TearDown() override
    {
        // The view goes first: it was handed references to the handler and the config and a plain
        // pointer to the brand. The base class goes last, after the objects built on its config.
        view.reset();
        auth.reset();
        factory.reset();
        provider.stop();
        TestServerFixture::TearDown();
    }

    // Set the brand values before calling this; it reads them once. Call it once per test: a
    // second call would destroy the old brand while the old view, which was given a pointer to it,
    // still exists.
    LoginWebView &open()
    {
        brand = std::make_unique<StaticBrand>(values);
        view = std::make_unique<LoginWebView>(
            brand.get(), *auth, *config, factory->getMediaRequestManager(),
            std::make_unique<ProfileFieldsHelper>(factory->getProfileRequestManager()));
        return *view;
    }
    LoginWebEnginPage *page() { return view->page(); }
    // The view is tested first because page() dereferences it.
    bool signInShown() { return view && page()->title() == QLatin1String("Sign in"); }
    // Waits for the sign-in page, then has its script fill and submit it.
    void signIn()
    {
        // A failed ASSERT returns from this helper alone. The calling test carries on and then
        // fails at its own wait, so look at the first failure.
        ASSERT_TRUE(waitFor([&] { return signInShown(); }, deadlineMs)) << "the sign-in page never loaded";
        provider.submitSignIn();
    }
    // Keeps just the POSTs to the login path, so other traffic to the server does not disturb the
    // counts the tests check.
    std::vector<testserver::RequestLogEntry> serverLogins()
    {
        std::vector<testserver::RequestLogEntry> logins;
        for (const auto &entry : requests())
            if (entry.path == "/sapi/login" && entry.method == "POST")
                logins.push_back(entry);
        return logins;
    }
    std::string lastAuthorizationQuery()
    {
        const auto pages = provider.authorizationRequests();
        // Searches from the newest request back and skips those that are not GET, because the
        // form's answer is logged in the same list as the page. For a target without a '?', find()
        // gives npos, npos + 1 wraps to 0, and the whole target is returned.
        for (auto it = pages.rbegin(); it != pages.rend(); ++it)
            if (it->method == "GET")
                return it->target.substr(it->target.find('?') + 1);
        return {};
    }

    IdentityProvider provider;
    StaticBrand::Values values;
    // Declared before view, so that even without TearDown the view would be destroyed before the
    // brand it points to.
    std::unique_ptr<StaticBrand> brand;
    std::unique_ptr<KVX::CoreFactory> factory;
    std::unique_ptr<KVX::AuthenticationRequestHandler> auth;
    std::unique_ptr<LoginWebView> view;
};

} // namespace

TEST_F(LoginWebViewTest, SignInOnTheIdentityPageExchangesTheCodeAndLogsInWithTheOAuthHeader)
{
    open();
    EXPECT_TRUE(view->getKeepLoggedIn());
    EXPECT_TRUE(view->checkEmailBeforeTAndC());
    EXPECT_EQ(view->getServerUrl().toStdString(), server.baseUrl());
    signIn();
    // Acceptance comes at the end of the chain, so the token request and the server login can be
    // checked below without further waits.
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));

    // The authorization request carries its parameters in their fixed order.
    const QUrlQuery authorization(QString::fromStdString(lastAuthorizationQuery()));
    const auto items = authorization.queryItems();
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    // Comparing lists checks the order as well as the names: a swapped pair fails, as does an
    // extra parameter.
    EXPECT_EQ(names, (QStringList{"response_type", "client_id", "state", "redirect_uri", "scope", "nonce",
                                  "access_type", "lang"}));
    const QString state = authorization.queryItemValue("state");
    EXPECT_GE(state.size(), 5);
    EXPECT_EQ(authorization.queryItemValue("nonce").size(), 36);

    const auto tokens = provider.tokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    // Compared as raw text, so the order of the fields counts, and the redirect address must
    // appear exactly as the provider spells it, without percent-encoding.
    EXPECT_EQ(tokens[0].body, "grant_type=authorization_code&code=code1&redirect_uri=" + provider.redirectUri()
                                  + "&client_id=testapp-desktop&client_secret=s3cret");
    EXPECT_EQ(tokens[0].header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    // The client's credentials are already in the body, so none may be in the header. The Basic
    // test below expects the reverse.
    EXPECT_EQ(tokens[0].header("Authorization"), "");

    const auto logins = serverLogins();
    ASSERT_EQ(logins.size(), 1u);
    const std::string authorizationHeader = header(logins[0], "Authorization");
    // rfind with position 0 can match at the start alone, which makes it a "starts with" test. The
    // prefix "oauth " is 6 characters long, hence substr(6) below.
    ASSERT_EQ(authorizationHeader.rfind("oauth ", 0), 0u) << authorizationHeader;
    // The rest of the header is Base64 of a JSON document whose "data" object holds the tokens.
    // Broken JSON would give empty strings here, and the comparisons below would fail.
    const QJsonObject data = QJsonDocument::fromJson(QByteArray::fromBase64(QByteArray::fromStdString(
                                                         authorizationHeader.substr(6))))
                                 .object()
                                 .value("data")
                                 .toObject();
    EXPECT_EQ(data.value("accesstoken").toString(), "idp-access-token");
    EXPECT_EQ(data.value("refreshtoken").toString(), "idp-refresh-token");
    EXPECT_EQ(config->getUserId(), kOAuthUser);
}

// This redirect address is a URN with no page to navigate to, so the code has to come from the
// title. The token request must still repeat the URN, colons unescaped.
TEST_F(LoginWebViewTest, OutOfBandRedirectReadsTheCodeFromThePageTitle)
{
    values.oauth2RedirectUri = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
    open();
    signIn();
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));
    const auto tokens = provider.tokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].body, "grant_type=authorization_code&code=code1&redirect_uri=urn:ietf:wg:oauth:2.0:oob"
                              "&client_id=testapp-desktop&client_secret=s3cret");
    EXPECT_EQ(serverLogins().size(), 1u);
}

// With the switch on, client_id and client_secret leave the body altogether and appear as Base64
// of "id:secret" in the Authorization header instead.
TEST_F(LoginWebViewTest, BasicSwitchMovesTheClientCredentialsIntoTheHeader)
{
    values.oauth2BasicAuthEnabled = true;
    open();
    signIn();
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));
    const auto tokens = provider.tokenRequests();
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].body, "grant_type=authorization_code&code=code1&redirect_uri=" + provider.redirectUri());
    EXPECT_EQ(tokens[0].header("Authorization"),
              "Basic " + QByteArray("testapp-desktop:s3cret").toBase64().toStdString());
}

TEST_F(LoginWebViewTest, ForgedIdTokensAreRefusedAndTheLoginPageComesBack)
{
    struct Row
    {
        const char *name;
        // Makes the ID token from the provider and the nonce of the current sign-in, so a row can
        // spoil one property and keep the others right.
        IdentityProvider::IdTokenMaker maker;
    };
    // Used just to sign, so it is never started. Its key must differ from the provider's, or the
    // first row would hold a valid token.
    IdentityProvider stranger;
    const std::string kid = IdentityProvider::kKeyId;
    const Row rows[] = {
        {"wrong signature",
         [&](const IdentityProvider &, const std::string &nonce) {
             // Key id and nonce are right; the signature alone comes from another key.
             return stranger.sign(R"({"alg":"RS256","kid":")" + kid + R"("})", R"({"nonce":")" + nonce + R"("})");
         }},
        {"wrong nonce",
         [&](const IdentityProvider &idp, const std::string &) {
             // Properly signed by the provider under its known key id, so the nonce is the one
             // reason left to refuse it.
             return idp.sign(R"({"alg":"RS256","kid":")" + kid + R"("})", R"({"nonce":"not-the-nonce"})");
         }},
        {"unknown key id",
         [&](const IdentityProvider &idp, const std::string &nonce) {
             // Signature and nonce are right, but the header names a key id other than the
             // provider's.
             return idp.sign(R"({"alg":"RS256","kid":"idp-key-9"})", R"({"nonce":")" + nonce + R"("})");
         }},
        {"alg none",
         [&](const IdentityProvider &, const std::string &nonce) {
             // An unsigned token still has three parts: the trailing dot leaves the signature
             // empty.
             return IdentityProvider::base64Url(R"({"alg":"none","kid":")" + kid + R"("})") + "."
                    + IdentityProvider::base64Url(R"({"nonce":")" + nonce + R"("})") + ".";
         }},
    };
    QStringList boxes;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        box.defaultButtonWidget()->click();
    });
    open();
    // The rows share one view, so each refusal has to bring the sign-in page back, or the next
    // signIn() would have nothing to fill in.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        provider.setIdTokenMaker(row.maker);
        // The form's answer is logged as a request too. With 3 requests before a row, the answer
        // makes 4, and it takes a reload to reach 5, hence the "+ 1" in the last check.
        const size_t pagesBefore = provider.authorizationRequests().size();
        const int boxesBefore = boxes.size();
        signIn();
        ASSERT_TRUE(waitFor([&] { return boxes.size() == boxesBefore + 1; }, deadlineMs));
        EXPECT_EQ(boxes.last(), "An error occured\nPlease try again later");
        // The refusal must come before the sync server is contacted, even though the token
        // exchange itself has succeeded.
        EXPECT_TRUE(serverLogins().empty());
        EXPECT_NE(view->result(), QDialog::Accepted);
        // The login page was loaded again, behind the box.
        EXPECT_TRUE(waitFor([&] { return provider.authorizationRequests().size() > pagesBefore + 1; }, deadlineMs));
    }
}

TEST_F(LoginWebViewTest, OneNavigationReportedTwiceStartsOneTokenExchange)
{
    open();
    // The page reports the redirect again while the first report is being handled.
    bool repeated = false;
    QObject::connect(view.get(), &LoginWebView::urlChanged, view.get(), [&](const QUrl &url) {
        if (!repeated && url.toString().startsWith(QString::fromStdString(provider.redirectUri()))) {
            // Set before the emit, because the emit calls this same slot again. Without the flag
            // it would call itself without end.
            repeated = true;
            emit view->urlChanged(url);
        }
    });
    QStringList boxes;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        box.defaultButtonWidget()->click();
    });
    signIn();
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));
    EXPECT_TRUE(repeated);
    EXPECT_EQ(provider.tokenRequests().size(), 1u);
    EXPECT_EQ(serverLogins().size(), 1u);
    // The repeated report has to be dropped silently; treating it as a failed login would show a
    // box here.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
}

TEST_F(LoginWebViewTest, AcceptedWindowDoesNotShowItselfAgain)
{
    open();
    ShowCounter counter;
    signIn();
    ASSERT_TRUE(waitFor([&] { return view->isVisible(); }, deadlineMs));
    // Installed once the window is up, so its first show is not counted and the expected number is
    // zero.
    view->installEventFilter(&counter);
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));
    // Lets events that were queued at acceptance run, so a show that was merely posted for later
    // would still be counted.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(counter.shown, 0);
    // No page was loaded after the accepted login.
    EXPECT_EQ(provider.authorizationRequests().size(), 2u); // the page and its form's answer
}

TEST_F(LoginWebViewTest, RefusedTermsReloadTheLoginPageWithoutAMessageAndOtherErrorsShowOne)
{
    QStringList boxes;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        box.defaultButtonWidget()->click();
    });
    open();
    // The first page must have loaded before the requests are counted, or its own request could
    // pass for the reload.
    ASSERT_TRUE(waitFor([&] { return signInShown(); }, deadlineMs));
    const QString redirect = QString::fromStdString(provider.redirectUri());
    size_t pages = provider.authorizationRequests().size();

    // Emitted by hand, so the browser does not visit this address. The error together with this
    // reason means a quiet reload.
    emit view->urlChanged(QUrl(redirect + "?error=access_denied&reason=ts_cs_disagreed"));
    ASSERT_TRUE(waitFor([&] { return provider.authorizationRequests().size() > pages; }, deadlineMs));
    EXPECT_TRUE(boxes.isEmpty());

    // Counted afresh, since the reload just seen has raised the number.
    pages = provider.authorizationRequests().size();
    // The state is not the one this view sent out, so the code must not be exchanged: a box and a
    // reload follow.
    emit view->urlChanged(QUrl(redirect + "?code=x&state=99999999"));
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }, deadlineMs));
    EXPECT_EQ(boxes.last(), "An error occured\nPlease try again later");
    EXPECT_TRUE(waitFor([&] { return provider.authorizationRequests().size() > pages; }, deadlineMs));

    // Another page's URL is not looked at.
    emit view->urlChanged(QUrl("http://127.0.0.1:1/elsewhere?error=x"));
    // There is no event to wait for when nothing should happen, so a short fixed time is given for
    // a wrong reaction to show.
    QTest::qWait(200);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(provider.tokenRequests().empty());
}

TEST_F(LoginWebViewTest, MobileConnectValidatesTheCodeAtTheServerAndLogsInWithTheTokenDocument)
{
    values.mobileConnectEnabled = true;
    testserver::ServerState::AccountSpec account;
    account.user = "mona";
    // The code mc1 sent below comes back from validation as the access token mc-mc1. The account
    // must hold that very token for the login to succeed.
    account.oauthToken = "mc-mc1";
    ASSERT_TRUE(server.state().createAccount(account).ok());
    open();
    // In this mode the start page comes from the sync server, so its request log is polled rather
    // than the identity provider's.
    ASSERT_TRUE(waitFor([&] {
        for (const auto &entry : requests())
            if (entry.path == "/ui/html/mobileconnect.html")
                return true;
        return false;
    }, deadlineMs)) << "the start page was not asked for";

    // Another path with a code and a state is not examined.
    emit view->urlChanged(QUrl(QString::fromStdString(server.baseUrl()) + "/ui/html/other.html?state=s&code=c"));
    emit view->urlChanged(QUrl(QString::fromStdString(server.baseUrl()) + "/ui/html/clientoauth.html?state=st1&code=mc1"));
    ASSERT_TRUE(waitFor([&] { return view->result() == QDialog::Accepted; }, deadlineMs));

    std::vector<testserver::RequestLogEntry> validations;
    for (const auto &entry : requests())
        if (entry.path == "/sapi/credential/mobileconnect")
            validations.push_back(entry);
    // Exactly one validation also proves that other.html was ignored, as its code would have made
    // a second.
    ASSERT_EQ(validations.size(), 1u);
    EXPECT_EQ(validations[0].method, "POST");
    EXPECT_EQ(validations[0].query, "action=validate");
    // Compared as text, so the key order counts: code comes before state, although the address has
    // them the other way round.
    EXPECT_EQ(validations[0].jsonBody, R"({"data":{"code":"mc1","state":"st1"}})");
    EXPECT_EQ(header(validations[0], "Content-Type"), "application/json; charset=UTF-8");
    EXPECT_FALSE(hasHeader(validations[0], "Cookie"));

    const auto logins = serverLogins();
    ASSERT_EQ(logins.size(), 1u);
    const std::string token = QByteArray::fromBase64(QByteArray::fromStdString(header(logins[0], "Authorization").substr(6)))
                                  .toStdString();
    // Also a text comparison, which fixes the types: lastrefreshdate stays a number and expiresin
    // stays a string.
    EXPECT_EQ(token, R"({"data":{"accesstoken":"mc-mc1","lastrefreshdate":1700000000000,"expiresin":"3600",)"
                     R"("refreshtoken":"mc-refresh","platform":"web","msisdn":"+15550100"}})");
    EXPECT_EQ(config->getUserId(), "mona");
}

TEST_F(LoginWebViewTest, MobileConnectErrorAnswerShowsTheGenericMessage)
{
    values.mobileConnectEnabled = true;
    QStringList boxes;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        box.defaultButtonWidget()->click();
    });
    LogCapture log;
    open();
    emit view->urlChanged(QUrl(QString::fromStdString(server.baseUrl())
                               + "/ui/html/clientoauth.html?error=denied&error_description=user cancelled"));
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 1; }, deadlineMs));
    EXPECT_EQ(boxes.last(), "An error occured\nPlease try again later");
    // The error and its description go to the log, while the box shows just the generic text.
    EXPECT_TRUE(log.contains(el::Level::Error, "Error: denied: user cancelled"));
    // An empty code cannot be validated: nothing is sent.
    emit view->urlChanged(QUrl(QString::fromStdString(server.baseUrl()) + "/ui/html/clientoauth.html?state=s&code="));
    // The list keeps the first box, so the second failure is seen as a count of 2.
    ASSERT_TRUE(waitFor([&] { return boxes.size() == 2; }, deadlineMs));
    EXPECT_TRUE(log.contains(el::Level::Error, "Error while formatting mobile connect validate data"));
    for (const auto &entry : requests())
        EXPECT_NE(entry.path, "/sapi/credential/mobileconnect");
}

TEST_F(LoginWebViewTest, NoBrowserProcessOutlivesTheLoginWindow)
{
    open();
    ASSERT_TRUE(waitFor([&] { return signInShown(); }, deadlineMs));
    // Noted while the window is up, because after it is gone the processes could no longer be
    // found by searching.
    const std::vector<pid_t> browser = webEngineProcesses();
    EXPECT_GE(browser.size(), 2u) << "the window program and the page's own browser process";
    // Destroying the view, without closing it first, must be enough to end the browser.
    view.reset();
    // Gone, not only moved out of this process's tree.
    EXPECT_TRUE(waitFor([&] {
        for (pid_t pid : browser)
            if (!processName(pid).isEmpty())
                return false;
        return true;
    }, 20000)) << "browser processes left";
    // Also covers processes that started after the list above was taken.
    EXPECT_TRUE(webEngineProcesses().empty());
}

TEST_F(LoginWebViewTest, UntrustedCertificateAsksAndIgnoreLetsThePageLoad)
{
    testserver::TlsPageServer tls;
    ASSERT_TRUE(tls.start());
    // Replaces just the sign-in page's address; the other brand values still point to the usual
    // servers.
    values.oauth2AuthorizationUrl = QString::fromStdString(tls.baseUrl() + "/authorize");
    QStringList prompts;
    WindowAnswerer<QMessageBox> answer([&](QMessageBox &box) {
        prompts << box.text();
        for (QAbstractButton *button : box.buttons())
            if (button->text() == "Ignore")
                button->click();
    });
    open();
    ASSERT_TRUE(waitFor([&] { return page()->title() == "Secure page"; }, deadlineMs));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].startsWith("Your connection is not secure\n")) << prompts[0].toStdString();
    // There must be text after the heading line, not the heading alone.
    EXPECT_GT(prompts[0].size(), int(strlen("Your connection is not secure\n")));
    EXPECT_TRUE(view->isVisible());
}

// An "Ignore" is for the certificate the user saw, on its host: another one is asked about again.
TEST_F(LoginWebViewTest, IgnoreHoldsForThatHostAndCertificateOnly)
{
    testserver::TlsPageServer first;
    testserver::TlsPageServer second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    values.oauth2AuthorizationUrl = QString::fromStdString(first.baseUrl() + "/authorize");
    int prompts = 0;
    WindowAnswerer<QMessageBox> answer([&](QMessageBox &box) {
        ++prompts;
        for (QAbstractButton *button : box.buttons())
            if (button->text() == "Ignore")
                button->click();
    });
    open();
    // Both servers give their page the same title, so the port tells which one is showing.
    const auto shows = [&](const testserver::TlsPageServer &server) {
        return page()->title() == "Secure page"
               && page()->url().port() == QUrl(QString::fromStdString(server.baseUrl())).port();
    };
    ASSERT_TRUE(waitFor([&] { return shows(first); }, deadlineMs));
    ASSERT_EQ(prompts, 1);

    page()->load(QUrl(QString::fromStdString(second.baseUrl() + "/elsewhere")));
    ASSERT_TRUE(waitFor([&] { return prompts == 2; }, deadlineMs))
        << "another host's certificate was taken without asking";
    ASSERT_TRUE(waitFor([&] { return shows(second); }, deadlineMs));

    // The ones ignored are not asked about again.
    page()->load(QUrl(QString::fromStdString(first.baseUrl() + "/again")));
    // The second page is showing at this point, so the condition is false until the first server's
    // page has loaded anew.
    ASSERT_TRUE(waitFor([&] { return shows(first); }, deadlineMs));
    EXPECT_EQ(prompts, 2);
}

TEST_F(LoginWebViewTest, UntrustedCertificateRefusedClosesTheWindow)
{
    testserver::TlsPageServer tls;
    ASSERT_TRUE(tls.start());
    values.oauth2AuthorizationUrl = QString::fromStdString(tls.baseUrl() + "/authorize");
    int prompts = 0;
    WindowAnswerer<QMessageBox> answer([&](QMessageBox &box) {
        ++prompts;
        for (QAbstractButton *button : box.buttons())
            if (button->text() == "Cancel")
                button->click();
    });
    open();
    int closed = 0;
    // Connected before the first wait, so a close that happens while waiting is counted.
    QObject::connect(view.get(), &LoginWebView::closed, [&] { ++closed; });
    ASSERT_TRUE(waitFor([&] { return closed == 1; }, deadlineMs));
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(LoginWebViewTest, StoredProxyCredentialsAreTriedOnceThenTheDialogAsksAndItsAnswerIsUsed)
{
    AuthenticatingProxy proxy;
    proxy.goodCredentials = QStringList{"typed:right"};
    // The browser takes the application's proxy when its window opens; loopback would bypass it,
    // so the page has a name only the proxy serves.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    values.oauth2AuthorizationUrl = QStringLiteral("http://login.proxied.example/authorize");
    // The proxy does not know this pair, so the stored credentials are sure to be refused.
    config->setProxyUser("stored");
    config->setProxyPassword("wrong");
    int asked = 0;
    WindowAnswerer<ProxyAuthDialog> answer([&](ProxyAuthDialog &dialog) {
        ++asked;
        // The fields are found by object name. If one is renamed in the dialog, findChild returns
        // null and this line crashes.
        dialog.findChild<QLineEdit *>("m_usernameEdit")->setText("typed");
        dialog.findChild<QLineEdit *>("m_passwordEdit")->setText("right");
        dialog.accept();
    });
    open();
    const bool through = waitFor([&] { return page()->title() == "Through the proxy"; }, deadlineMs);
    // The application proxy is shared by the whole process. It is reset before the ASSERT, which
    // would leave the test at once and pass the proxy on to later tests.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(through) << proxy.received.join("|").toStdString();
    EXPECT_EQ(asked, 1);
    // The first try carries nothing and gets 407, the stored pair gets 407 as well, and the typed
    // pair gets the page. A stored pair tried twice would add an entry.
    EXPECT_EQ(proxy.received, (QStringList{"", "stored:wrong", "typed:right"}));
    // The typed pair has replaced the stored one in the config.
    EXPECT_EQ(config->getProxyUsername(), "typed");
    EXPECT_EQ(config->getProxyPassword(), "right");
    EXPECT_TRUE(view->isVisible());
}

TEST_F(LoginWebViewTest, CancelledProxyDialogClosesTheWindow)
{
    AuthenticatingProxy proxy;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    values.oauth2AuthorizationUrl = QStringLiteral("http://login.proxied.example/authorize");
    int asked = 0;
    WindowAnswerer<ProxyAuthDialog> answer([&](ProxyAuthDialog &dialog) {
        ++asked;
        dialog.reject();
    });
    open();
    int closed = 0;
    QObject::connect(view.get(), &LoginWebView::closed, [&] { ++closed; });
    const bool wasClosed = waitFor([&] { return closed > 0; }, deadlineMs);
    // Reset before the ASSERT for the same reason as in the test above.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(wasClosed);
    EXPECT_EQ(asked, 1) << "no stored credentials: the dialog asks at once";
    EXPECT_FALSE(view->isVisible());
}

// The browser window stays on top of other windows; the login's own prompts, from the tray's
// process, must not go behind it.
TEST_F(LoginWebViewTest, ErrorBoxShowsAboveTheBrowserWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display with a window manager: run under scripts/with-display";
    // The window manager's stacking order of the client windows, bottom first.
    const auto stacking = [] {
        QProcess xprop;
        xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        xprop.waitForFinished(5000);
        const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
        QList<WId> windows;
        // The ids follow a '#', separated by commas, in hexadecimal: "# 0x1a, 0x2b" gives 26 and
        // 43, with 43 the higher window. Base 16 accepts the "0x" prefix.
        for (const QString &id : text.mid(text.indexOf('#') + 1).split(',', Qt::SkipEmptyParts))
            windows << id.trimmed().toULongLong(nullptr, 16);
        return windows;
    };
    QList<WId> order;
    WId box = 0;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &shown) {
        box = shown.winId();
        // The order has to be read while the box is still open, since the click below takes it off
        // the list.
        waitFor([&] { return (order = stacking()).contains(box); }, deadlineMs);
        shown.defaultButtonWidget()->click();
    });
    open();
    ASSERT_TRUE(waitFor([&] { return signInShown() && page()->window(); }, deadlineMs));
    const WId browser = page()->window()->winId();
    // The browser window must be on the window manager's list before the box is provoked, or there
    // would be nothing to compare with.
    ASSERT_TRUE(waitFor([&] { return stacking().contains(browser); }, deadlineMs));
    // An answer for another login attempt: the generic error box.
    emit view->urlChanged(QUrl(QString::fromStdString(provider.redirectUri()) + "?code=x&state=99999999"));
    // box is set at the start of the handler, while the order is still being polled, so the test
    // also waits until the handler has finished.
    ASSERT_TRUE(waitFor([&] { return box != 0 && answer.answered() == 1; }, deadlineMs));
    // Both must be in the list before they are compared: indexOf gives -1 for a missing window,
    // and a missing browser would let the last check pass.
    ASSERT_TRUE(order.contains(box));
    ASSERT_TRUE(order.contains(browser));
    EXPECT_GT(order.indexOf(box), order.indexOf(browser));
}

// Without its window program the login cannot go on: the window closes, so the tray does not wait
// for a browser that never comes, and the log says why.
TEST_F(LoginWebViewTest, MissingWindowProgramClosesTheLoginWindow)
{
    // Overrides the path set in the constructor, and must come before open(), which creates the
    // view.
    LoginWebEnginPage::setProgram(QStringLiteral(SYNC_BUILD_DIR "/stage/bin/no-such-program"));
    LogCapture log;
    open();
    int closed = 0;
    QObject::connect(view.get(), &LoginWebView::closed, [&] { ++closed; });
    EXPECT_TRUE(waitFor([&] { return closed == 1; }, deadlineMs));
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(log.contains(el::Level::Error, "The web login window could not start"));
}
