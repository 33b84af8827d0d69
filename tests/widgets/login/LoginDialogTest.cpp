/*
 * Drives the password login dialog like a user would, by typing and clicking, against a test
 * server whose answers can be changed per request. A test first prepares the brand, the account
 * and the faults, then calls open() and logIn(), and finally compares the dialog's result and
 * status text with the configuration, the sessions and the requests at the server. The login runs
 * inside the click, so further windows it opens are handled by WindowAnswerer objects that must
 * exist before logIn() is called. The tests follow the steps after the credentials too: proxy,
 * terms, e-mail address, subscription and remote folders.
 */
#include "auth/UserCredentials.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/dialogs/ClickableLabel.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/login/LoginDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

const int deadlineMs = 30000;

// Makes a rule that lets a request with this path and action fail with the given HTTP status. The
// rule does nothing until it is handed to failNext(), which uses it for the next matching request.
testserver::FaultInjector::FailRule failure(const char *path, const char *action, int status)
{
    testserver::FaultInjector::FailRule rule;
    rule.match = {path, action};
    rule.httpStatus = status;
    return rule;
}

// HTTP 200 with this body for the next request at the path.
testserver::FaultInjector::FailRule answerWith(const char *path, const char *action, const std::string &body)
{
    testserver::FaultInjector::FailRule rule;
    rule.match = {path, action};
    rule.body = body;
    return rule;
}

// Builds a profile answer for alice. An empty address still yields an entry in the list, with
// "address":"", so the dialog has to look at the value and not only at the number of entries. The
// address is pasted in without escaping and must not contain quotes or backslashes.
std::string profileWithAddress(const std::string &address, bool termsAccepted = true)
{
    return R"({"data":{"user":{"generic":{"userid":"alice","firstname":"Alice","lastname":"A","emails":[{"address":")"
        + address + R"(","status":"valid","principal":true}],"acceptedtermsandconditions":)"
        + (termsAccepted ? "true" : "false") + "}}}}";
}

// The password dialog with the web login's order of the steps: the e-mail address first.
class EmailFirstLoginDialog : public LoginDialog
{
public:
    using LoginDialog::LoginDialog;
    bool checkEmailBeforeTAndC() override { return true; }
};

// Takes the URLs the dialog asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process and for https only, so links with another
    // scheme would still go to the desktop. Qt calls it by the name "open", which is why that
    // method has to be a slot and the class needs its Q_OBJECT macro.
    UrlCatcher() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Without this, Qt would go on calling the destroyed object for https links in later tests.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("https"); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

// Owns what a LoginDialog needs: the factory with its request managers, the authentication handler
// and the brand. The dialog works with pointers and references to them, so they have to live
// longer than it does.
class LoginDialogTest : public TestServerFixture
{
protected:
    LoginDialogTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        TestServerFixture::SetUp();
        factory = std::make_unique<KVX::CoreFactory>(*config);
        auth = factory->getAuthenticationHandler();
        // An empty list gives the sample brand as it is. A test that needs other values calls
        // useBrand() again before it opens the dialog.
        useBrand({});
    }
    void TearDown() override
    {
        // The order matters: the dialog goes first because it uses the handler, the factory's
        // managers and the brand, and the base class comes last because the factory was built on
        // its configuration.
        dialog.reset();
        auth.reset();
        factory.reset();
        brandObject.reset();
        TestServerFixture::TearDown();
    }
    // The sample brand with these TESTAPP_BRAND_* overrides.
    void useBrand(const QList<QPair<QByteArray, QByteArray>> &overrides)
    {
        // The variables are set only while the brand is being created and removed right after it,
        // so they cannot change the brand of a later test.
        for (const auto &pair : overrides)
            qputenv(pair.first, pair.second);
        brandObject = freshTestBrand();
        for (const auto &pair : overrides)
            qunsetenv(pair.first);
        brand = qobject_cast<BrandingInterface *>(brandObject.get());
        ASSERT_NE(brand, nullptr);
    }
    // Creates and shows a new dialog in place of the one before; a user name given here appears in
    // the form already filled in.
    LoginDialog &open(const std::string &user = std::string())
    {
        Corvane::UserCredentials credentials;
        credentials.username = user;
        dialog = std::make_unique<LoginDialog>(
            brand, credentials, *auth, *config, factory->getMediaRequestManager(),
            std::make_unique<ProfileFieldsHelper>(factory->getProfileRequestManager()));
        dialog->show();
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    // Looks the widget up by object name in the current dialog. The result is null if there is no
    // such child, and the pointer is good only until the next open().
    template <typename T>
    T *child(const char *name)
    {
        return dialog->findChild<T *>(name);
    }
    void type(const char *field, const QString &text)
    {
        auto *edit = child<QLineEdit>(field);
        // Key clicks insert at the cursor, so text that is already there, such as a prefilled
        // name, has to go first.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Types the credentials and presses the login button; returns once the attempt has ended.
    void logIn(const QString &user, const QString &password)
    {
        type("m_usernameLineEdit", user);
        type("m_passwordLineEdit", password);
        // mouseClick() delivers the events directly and comes back when the button's handlers have
        // returned. Windows that open during the login have to be answered while this call is
        // still running.
        QTest::mouseClick(child<QPushButton>("m_loginButton"), Qt::LeftButton);
    }
    QString status() { return child<QLabel>("m_statusLabel")->text(); }

    std::unique_ptr<KVX::CoreFactory> factory;
    std::unique_ptr<KVX::AuthenticationRequestHandler> auth;
    // Owns the brand; the plain pointer below is only the interface of the same object and changes
    // together with it in useBrand().
    std::unique_ptr<QObject> brandObject;
    BrandingInterface *brand = nullptr;
    std::unique_ptr<LoginDialog> dialog;
};

TEST_F(LoginDialogTest, FormShowsTheBrandAndTheLoginButtonFollowsBothFields)
{
    open("alice");
    EXPECT_EQ(dialog->windowTitle(), "Test App");
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(child<QLabel>("m_logoLabel")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(child<QLineEdit>("m_usernameLineEdit")->text(), "alice");
    EXPECT_EQ(child<QLineEdit>("m_usernameLineEdit")->placeholderText(), "Enter your username");
    EXPECT_EQ(child<QLineEdit>("m_passwordLineEdit")->placeholderText(), "Enter your password");
    EXPECT_EQ(child<QLineEdit>("m_passwordLineEdit")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QPushButton>("m_loginButton")->text(), "Login");
    EXPECT_EQ(child<QCheckBox>("m_keepLoggedIn")->text(), "Keep me logged in");
    EXPECT_EQ(child<QLabel>("m_forgotLabel")->text(), "Forgot your credentials?");
    EXPECT_EQ(child<QLabel>("m_addAccountLabel")->text(), "Free Sign Up");
    // Two blank lines are the status text when there is nothing to report. Later tests compare
    // with this exact string to show that a cancelled step leaves no message.
    EXPECT_EQ(status(), " \n ");
    EXPECT_TRUE(dialog->getKeepLoggedIn());
    EXPECT_FALSE(dialog->checkEmailBeforeTAndC());

    // The steps below fill and empty each field in turn, so that both directions of the rule are
    // seen: the button is enabled only while neither field is empty.
    QPushButton *login = child<QPushButton>("m_loginButton");
    EXPECT_FALSE(login->isEnabled()) << "a prefilled user name alone does not allow a login";
    QTest::keyClicks(child<QLineEdit>("m_passwordLineEdit"), "x");
    EXPECT_TRUE(login->isEnabled());
    child<QLineEdit>("m_usernameLineEdit")->clear();
    EXPECT_FALSE(login->isEnabled());
    QTest::keyClicks(child<QLineEdit>("m_usernameLineEdit"), "bob");
    EXPECT_TRUE(login->isEnabled());
    child<QLineEdit>("m_passwordLineEdit")->clear();
    EXPECT_FALSE(login->isEnabled());
    QTest::mouseClick(child<QCheckBox>("m_keepLoggedIn"), Qt::LeftButton);
    EXPECT_FALSE(dialog->getKeepLoggedIn());
}

TEST_F(LoginDialogTest, TenthLogoClickRevealsTheServerFieldWhoseUrlTheLinksAndTheLoginUse)
{
    UrlCatcher desktop;
    open();
    auto *server = child<QLineEdit>("m_serverLineEdit");
    EXPECT_EQ(server->text().toStdString(), config->getSyncURL());
    auto *logo = child<ClickableLabel>("m_logoLabel");
    // Nine clicks must not be enough. The tenth shows the field, and the eleventh checks that
    // further clicks do not hide it again.
    for (int i = 0; i < 9; ++i)
        QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_FALSE(server->isVisible());
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_TRUE(server->isVisible());
    QTest::mouseClick(logo, Qt::LeftButton);
    EXPECT_TRUE(server->isVisible());

    type("m_serverLineEdit", "https://other.example");
    QTest::mouseClick(child<ClickableLabel>("m_addAccountLabel"), Qt::LeftButton);
    QTest::mouseClick(child<ClickableLabel>("m_forgotLabel"), Qt::LeftButton);
    EXPECT_EQ(desktop.urls, (QList<QUrl>{QUrl("https://other.example/register"), QUrl("https://other.example/forgot")}));

    // The typed server is the one logged in to; the real one is typed back without its scheme.
    const std::string real = config->getSyncURL();
    logIn("alice", "secret");
    EXPECT_EQ(config->getSyncURL(), "https://other.example");
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // Names under .example are reserved and lead to no real server, so the attempt ends as a
    // network error.
    EXPECT_EQ(status(), "Network error\nPlease check your connection");
    type("m_serverLineEdit", QString::fromStdString(real));
    logIn("alice", "secret");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, EmptyBrandLinksAreHidden)
{
    // isVisible() tells something about the two labels only after open() has shown the window,
    // since children of a hidden window count as invisible too.
    useBrand({{"TESTAPP_BRAND_REGISTER_ACCOUNT_URL", ""}, {"TESTAPP_BRAND_FORGOT_CREDENTIALS_URL", ""}});
    open();
    EXPECT_FALSE(child<QLabel>("m_addAccountLabel")->isVisible());
    EXPECT_FALSE(child<QLabel>("m_forgotLabel")->isVisible());
}

TEST_F(LoginDialogTest, EachFailedLoginShowsItsTextAndLeavesTheWindowOpen)
{
    // One way for a login to fail. The status number also selects how the failure is produced: a
    // positive one is injected at the server, while 0 and -1 need no injected answer.
    struct Case
    {
        const char *name;
        int httpStatus; // 0: the wrong password; -1: the server is down
        const char *text;
    };
    // The network error has to stay the last row, because the server is stopped for it and not
    // started again.
    const Case cases[] = {
        {"wrong password", 0, "Authentication failed\nPlease check your username and password"},
        {"forbidden", 403,
         "Your account is not currently authorized to access the service\nPlease contact the Customer Support"},
        {"payment required", 402,
         "You are not currently authorized to access the service\n Please contact Customer Support"},
        {"server error", 500, "An error occured\nPlease try again later"},
        {"network error", -1, "Network error\nPlease check your connection"},
    };
    // One dialog serves all rows, so each attempt also shows that the failure before it left the
    // form usable and that the old status text is replaced.
    open();
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        if (row.httpStatus > 0)
            server.faults().failNext(failure("/sapi/login", "login", row.httpStatus));
        if (row.httpStatus < 0)
            server.stop();
        logIn("alice", row.httpStatus == 0 ? "wrong" : "secret");
        EXPECT_EQ(status(), row.text);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_TRUE(dialog->isAccountChanged()) << "a failed login has no user to compare";
    }
}

TEST_F(LoginDialogTest, SuccessfulLoginReadsTheRemoteFoldersAndSetsTheUserUp)
{
    ASSERT_TRUE(server.state().createFolder(kUser, rootId, "Docs").error.empty());
    // The id of the new folder is needed as the parent of the next one, which gives the tree a
    // second level.
    const qint64 docs = server.state().findItem(kUser, "/Docs");
    ASSERT_TRUE(server.state().createFolder(kUser, docs, "Deep").error.empty());
    ASSERT_TRUE(server.state().createFolder(kUser, rootId, "Photos").error.empty());
    open();
    logIn("alice", "secret");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->isAccountChanged()) << "the first login on this computer";
    EXPECT_EQ(config->getUserId(), "alice");
    std::vector<std::string> folders = dialog->getRemoteFolders();
    // Sorted because the test makes no demand on the order in which the folders are read. The root
    // itself counts as a folder and appears as "./".
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"./", "./Docs", "./Docs/Deep", "./Photos"}));
    EXPECT_EQ(config->getUsername(), "alice") << "the credentials are kept for the next session";

    // The same user on the same server again.
    config->setLastLoggedInUser("alice");
    open();
    logIn("alice", "secret");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isAccountChanged());
}

TEST_F(LoginDialogTest, ProxyAskingForCredentialsGetsThemAndTheLoginIsRetried)
{
    // The cancelled round has to come first: it expects an empty proxy user name, and the answered
    // round leaves one in the configuration.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "proxy dialog answered" : "proxy dialog cancelled");
        // The 407 is given once. The retry after the proxy dialog reaches the server's normal
        // login and can succeed, and the dialog must not ask a second time.
        server.faults().failNext(failure("/sapi/login", "login", 407));
        int asked = 0;
        WindowAnswerer<ProxyAuthDialog> answer([&](ProxyAuthDialog &proxy) {
            ++asked;
            if (!answered) {
                QTest::keyClick(&proxy, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(proxy.findChild<QLineEdit *>("m_usernameEdit"), "proxyuser");
            QTest::keyClicks(proxy.findChild<QLineEdit *>("m_passwordEdit"), "proxypass");
            QTest::mouseClick(proxy.findChild<QPushButton *>("m_okButton"), Qt::LeftButton);
        });
        LogCapture log;
        open();
        logIn("alice", "secret");
        EXPECT_EQ(asked, 1);
        if (answered) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(config->getProxyUsername(), "proxyuser");
            EXPECT_EQ(config->getProxyPassword(), "proxypass");
            // The password has to reach the configuration but no log line.
            for (const std::string &line : log.messages())
                EXPECT_EQ(line.find("proxypass"), std::string::npos) << line;
        } else {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(status(), " \n ") << "a cancelled proxy dialog leaves no message";
            EXPECT_TRUE(config->getProxyUsername().empty());
        }
    }
}

TEST_F(LoginDialogTest, TermsNotAcceptedAreAskedForAndADeclineLogsOutAgain)
{
    // The brand needs a terms address for this step; without one the terms are skipped, as a later
    // test shows. {SERVER_URL} is part of the brand's value and not replaced here.
    useBrand({{"TESTAPP_BRAND_TERMS_AND_CONDITIONS_URL", "{SERVER_URL}/terms"}});
    server.state().setTermsAccepted(kUser, false);
    // The decline comes first because it leaves the account without accepted terms, so the second
    // round is asked again. Accepting first would change the account at the server and leave
    // nothing to decline.
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        int asked = 0;
        WindowAnswerer<TermsAndConditionsDialog> answer([&](TermsAndConditionsDialog &terms) {
            ++asked;
            EXPECT_EQ(terms.windowModality(), Qt::WindowModal);
            QTest::mouseClick(terms.findChild<QPushButton *>(accept ? "m_defaultButton" : "m_noDefaultButton"),
                              Qt::LeftButton);
        });
        open();
        logIn("alice", "secret");
        EXPECT_EQ(asked, 1);
        if (accept) {
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_TRUE(server.state().account(kUser)->termsAccepted);
            EXPECT_EQ(dialog->getRemoteFolders(), std::vector<std::string>{"./"});
        } else {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(status(), " \n ");
            // The terms are asked for after the credentials have been accepted, so a session is
            // already open at that point and a decline has to close it.
            EXPECT_TRUE(server.state().sessionIds(kUser).empty()) << "the declined login stays open at the server";
        }
    }
}

TEST_F(LoginDialogTest, EmailAddressIsAskedForOnlyWhenMissingEditableAndWanted)
{
    // One combination of the three conditions for the e-mail step: the brand wants it, the address
    // is missing and the profile allows it to be edited.
    struct Case
    {
        const char *name;
        bool emailStep;
        const char *address;
        const char *fields; // the profile fields answer; nullptr: the server's own ("email" editable)
        bool asked;
    };
    // The last two rows differ only in the answer about the fields. An explicit "editable":false
    // suppresses the question, while an error answer does not: if the fields cannot be read, the
    // address is still asked for.
    const Case cases[] = {
        {"switch off", false, "", nullptr, false},
        {"address known", true, "alice@example.com", nullptr, false},
        {"missing and editable", true, "", nullptr, true},
        {"missing, not editable", true, "",
         R"({"data":{"profile":{"fields":[{"name":"email","editable":false}]}}})", false},
        {"missing, no profile fields", true, "", R"({"error":{"code":"COM-1005","message":"no"}})", true},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        useBrand({{"TESTAPP_BRAND_EMAIL_STEP", row.emailStep ? "1" : "0"}});
        // Replaces the next profile answer only, so the stored account stays as it is and each row
        // starts from the same one.
        server.faults().failNext(answerWith("/sapi/profile", "get", profileWithAddress(row.address)));
        if (row.fields)
            server.faults().failNext(answerWith("/sapi/profile/fields", "list", row.fields));
        int asked = 0;
        WindowAnswerer<AddEmailDialog> answer([&](AddEmailDialog &email) {
            ++asked;
            QTest::mouseClick(email.findChild<QPushButton *>("m_noDefaultButton"), Qt::LeftButton);
        });
        // Rows that end in a successful login may leave their session open, so a dismissed dialog
        // is checked against the count before the login and not against zero.
        const size_t sessionsBefore = server.state().sessionIds(kUser).size();
        open();
        logIn("alice", "secret");
        EXPECT_EQ(asked, row.asked ? 1 : 0);
        // The question is dismissed each time it appears, and that ends the login. The dialog is
        // therefore accepted exactly in the rows where nothing is asked.
        EXPECT_EQ(dialog->result() == QDialog::Accepted, !row.asked);
        if (row.asked) {
            EXPECT_EQ(status(), " \n ") << "a dismissed dialog leaves no message";
            EXPECT_EQ(server.state().sessionIds(kUser).size(), sessionsBefore) << "the login was not closed again";
        }
        // Drops rules that no request has used, so that they cannot answer a request of the next
        // row.
        server.faults().clear();
    }
}

TEST_F(LoginDialogTest, PasswordLoginAsksForTheTermsFirstAndTheWebOrderForTheAddressFirst)
{
    useBrand({{"TESTAPP_BRAND_TERMS_AND_CONDITIONS_URL", "{SERVER_URL}/terms"}});
    for (const bool emailFirst : {false, true}) {
        SCOPED_TRACE(emailFirst ? "web order" : "password order");
        // Both the address and the terms are missing here, so each step has a reason to run and
        // only the order decides which window comes first.
        server.faults().failNext(answerWith("/sapi/profile", "get", profileWithAddress("", false)));
        // Collects the windows in the order they appear. Both answers decline, so a correct run
        // leaves exactly one entry: the first step ends the login before the second begins.
        QStringList seen;
        WindowAnswerer<AddEmailDialog> email([&](AddEmailDialog &box) {
            seen << "email";
            QTest::mouseClick(box.findChild<QPushButton *>("m_noDefaultButton"), Qt::LeftButton);
        });
        WindowAnswerer<TermsAndConditionsDialog> terms([&](TermsAndConditionsDialog &box) {
            seen << "terms";
            QTest::mouseClick(box.findChild<QPushButton *>("m_noDefaultButton"), Qt::LeftButton);
        });
        Corvane::UserCredentials credentials;
        // Built here instead of through open(), which creates the plain LoginDialog only. The two
        // classes get the same arguments and differ in nothing but the order of the steps.
        if (emailFirst)
            dialog = std::make_unique<EmailFirstLoginDialog>(
                brand, credentials, *auth, *config, factory->getMediaRequestManager(),
                std::make_unique<ProfileFieldsHelper>(factory->getProfileRequestManager()));
        else
            dialog = std::make_unique<LoginDialog>(
                brand, credentials, *auth, *config, factory->getMediaRequestManager(),
                std::make_unique<ProfileFieldsHelper>(factory->getProfileRequestManager()));
        dialog->show();
        logIn("alice", "secret");
        EXPECT_EQ(seen, QStringList{emailFirst ? "email" : "terms"}) << "the second step ran after a declined first";
    }
}

TEST_F(LoginDialogTest, EmptyTermsLinkSkipsTheTermsAndAnEmptyPlanListTheSubscription)
{
    server.faults().failNext(answerWith("/sapi/subscription/plan", "get", R"({"data":{"plans":[]}})"));
    int asked = 0;
    // Counts the terms windows without answering them; none is expected.
    WindowAnswerer<TermsAndConditionsDialog> terms([&](TermsAndConditionsDialog &) { ++asked; });
    // The profile says the terms are not accepted; the brand has no terms to show.
    server.faults().failNext(answerWith("/sapi/profile", "get", profileWithAddress("alice@example.com", false)));
    open();
    logIn("alice", "secret");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    int current = 0;
    // Each comparison adds 1 or 0, so the sum is the number of queries for the current
    // subscription. The query for the plans has a longer path and is not counted.
    for (const testserver::RequestLogEntry &entry : requests())
        current += entry.path == "/sapi/subscription" && entry.action == "get";
    EXPECT_EQ(current, 0) << "an empty plan list needs no current subscription";
}

TEST_F(LoginDialogTest, FailingSubscriptionQueryLogsOutWithItsMessage)
{
    // The credentials are accepted and the failure comes in a later step, so besides showing the
    // text the dialog has to close the session that is already open.
    server.faults().failNext(failure("/sapi/subscription", "get", 500));
    open();
    logIn("alice", "secret");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(status(), "An error occured\nPlease try again later");
    EXPECT_TRUE(server.state().sessionIds(kUser).empty());
}

// A hung server: the busy indicator keeps painting and the user can stop waiting; the request
// ends within its own limits and a later login goes through.
TEST_F(LoginDialogTest, LoginRequestOfASilentServerCanBeCancelled)
{
    testserver::FaultInjector::StallRule stall;
    stall.match = {"/sapi/login", "login"};
    // The stall of 3 seconds is longer than the 2.5 seconds allowed for the login below. If the
    // dialog waited for the answer instead of obeying the cancel button, the time check would
    // fail.
    stall.seconds = 3;
    server.faults().stallNext(stall);
    open();
    int ticks = 0;
    // Timers fire only while events are being processed, so the ticks show that the window stays
    // alive during the login. At 20 ms each, the half second of waiting allows about 25; asking
    // for 15 leaves room for a slow machine.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    bool offered = false;
    QElapsedTimer clock;
    WindowAnswerer<ProgressDialog> answer([&](ProgressDialog &progress) {
        // By the second login the flag is already set, so its progress window is left alone and
        // that login can finish.
        if (clock.isValid() && clock.elapsed() > 0 && offered)
            return; // only the first login is given up
        QPushButton *cancel = progress.findChild<QPushButton *>();
        offered = cancel && cancel->isVisible() && progress.labelText() == "Login in progress, please wait...";
        // Some time with a silent server first.
        waitFor([] { return false; }, 500);
        if (cancel)
            QTest::mouseClick(cancel, Qt::LeftButton);
    });
    clock.start();
    logIn("alice", "secret");
    const qint64 waited = clock.elapsed();
    ticker.stop();
    EXPECT_TRUE(offered);
    EXPECT_LT(waited, 2500) << "the dialog waited for the silent server";
    EXPECT_GE(ticks, 15) << "the event loop did not run while waiting";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status(), " \n ");

    // The stall was meant for the next request only, so this attempt gets a normal answer. It also
    // shows that the cancelled request left the dialog and its handler able to log in again.
    logIn("alice", "secret");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(LoginDialogTest, PasswordIsNeverLoggedAndNotKeptAfterTheLogin)
{
    // The account gets a password of its own because the usual "secret" is an ordinary word that
    // could turn up in a log line for other reasons.
    ASSERT_TRUE(server.state().createAccount({"carol", "Pa55-w0rd-carol", "", "", "", ""}).error.empty());
    LogCapture log;
    // Debug mode is switched on before the dialog opens, so that its additional output is searched
    // as well.
    config->setDebugMode(true);
    open();
    // A rejected and an accepted password take different paths through the login, and neither may
    // appear in the log.
    logIn("carol", "Wr0ng-pa55-carol");
    logIn("carol", "Pa55-w0rd-carol");
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(child<QLineEdit>("m_passwordLineEdit")->text().isEmpty());
    const std::vector<std::string> lines = log.messages();
    // With no captured lines the loop below would pass without having checked anything.
    ASSERT_FALSE(lines.empty());
    for (const std::string &line : lines) {
        EXPECT_EQ(line.find("Pa55-w0rd-carol"), std::string::npos) << line;
        EXPECT_EQ(line.find("Wr0ng-pa55-carol"), std::string::npos) << line;
    }
}

} // namespace

#include "LoginDialogTest.moc"
