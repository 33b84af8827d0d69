/*
 * Drives the account dialogs with simulated keys and clicks against a running test server, then
 * compares signals, dialog result and server state. The fixture logs in first, so the dialogs
 * start with a valid session. Checks follow the click directly, which means that a dialog has to
 * finish its request before the click returns. Where an error box will open, an answerer has to be
 * in place before the click, since the box would otherwise wait for a person.
 */
#include "app/common/BrandLoader.h"
#include "app/common/StaticBrand.h"
#include "auth/UserCredentials.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/orvium/codec/OVUserProfile.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "support/LogCapture.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/AddEmailDialog.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/emailValidation/VerifyEmailDialog.h"
#include "widgets/login/ProxyAuthDialog.h"
#include "widgets/termsAndConditions/TermsAndConditionsDialog.h"
#include "widgets/wizards/FolderUtils.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The rule answers a matching request with the given status; path and action must both fit.
testserver::FaultInjector::FailRule failure(const char *path, const char *action, int status)
{
    testserver::FaultInjector::FailRule rule;
    rule.match = {path, action};
    rule.httpStatus = status;
    return rule;
}

// Types the text as key presses, also characters that have no key of their own.
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // Key codes for ASCII letters are those of the capitals, so 'j' is sent with the code of
        // 'J'. Other characters such as 'ü' get code 0 and reach the field through the event's
        // text alone.
        QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? QChar(c).toUpper().unicode() : 0, Qt::NoModifier, c);
        // sendEvent delivers straight to the widget and returns when it is handled, so neither
        // focus nor an event loop is needed.
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, c);
        QApplication::sendEvent(widget, &release);
    }
}

// Logged in at the test server, with the sample brand.
class AccountDialogsTest : public TestServerFixture
{
protected:
    AccountDialogsTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        // The base comes first, because the factory is built from the config it prepares.
        TestServerFixture::SetUp();
        ASSERT_NE(testBrand(), nullptr);
        factory = std::make_unique<KVX::CoreFactory>(*config);
        auth = factory->getAuthenticationHandler();
        Corvane::UserCredentials credentials;
        credentials.username = kUser;
        credentials.password = "secret";
        Corvane::OVUserProfile profile;
        // The session made here is the one the dialogs use; without it their requests would be
        // refused.
        ASSERT_EQ(auth->performLogin(credentials, profile), KVX::RequestSucceeded);
    }
    void TearDown() override
    {
        // Released in reverse order of creation, and before the base takes down the server and
        // config.
        auth.reset();
        factory.reset();
        TestServerFixture::TearDown();
    }
    // Counts the logged requests that fit both values; each comparison adds 0 or 1. The login from
    // SetUp is in the log too, but has a different path.
    int requestsTo(const std::string &path, const std::string &action)
    {
        int count = 0;
        for (const testserver::RequestLogEntry &entry : requests())
            count += entry.path == path && entry.action == action;
        return count;
    }
    // Finds a button by object name and gives null for an unknown one, so renaming a widget in a
    // dialog breaks these tests.
    static QPushButton *button(QWidget &dialog, const char *name)
    {
        return dialog.findChild<QPushButton *>(name);
    }
    // Makes the server refuse the next request at the path and the login tried after it.
    void refuseCredentials(const char *path, const char *action)
    {
        // Both rules are needed: with the first alone, the login that follows would succeed with
        // the right password.
        server.faults().failNext(failure(path, action, 401));
        server.faults().failNext(failure("/sapi/login", "login", 401));
    }

    std::unique_ptr<KVX::CoreFactory> factory;
    std::unique_ptr<KVX::AuthenticationRequestHandler> auth;
};

TEST_F(AccountDialogsTest, ProxyDialogAsksForBothValuesAndHandsThemOverAsUtf8)
{
    // Stored on purpose, to show that the dialog does not fill it in and that cancelling does not
    // change it.
    config->setProxyUser("stored");
    ProxyAuthDialog dialog(*testBrand());
    auto *name = dialog.findChild<QLineEdit *>("m_usernameEdit");
    auto *password = dialog.findChild<QLineEdit *>("m_passwordEdit");
    QPushButton *ok = button(dialog, "m_okButton");
    ASSERT_TRUE(name && password && ok);
    EXPECT_EQ(dialog.windowTitle(), "Test App");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_descriptionLabel")->text(),
              "<b>Please enter your proxy username and password</b>");
    EXPECT_EQ(name->placeholderText(), "Enter your proxy username");
    EXPECT_EQ(password->placeholderText(), "Enter your proxy password");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(name->text().isEmpty()) << "a stored proxy user is not shown";
    EXPECT_EQ(ok->text(), "OK");

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // OK needs both fields, so it stays off with none filled and with the name alone.
    EXPECT_FALSE(ok->isEnabled());
    type(name, QString::fromUtf8("jürgen"));
    EXPECT_FALSE(ok->isEnabled());
    type(password, QString::fromUtf8("pä ss"));
    EXPECT_TRUE(ok->isEnabled());
    // Selects the whole text and deletes it, while the password stays filled. One empty field is
    // enough to disable OK.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled()) << "a cleared field disables OK again";
    type(name, QString::fromUtf8("jürgen"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The expected bytes are spelled out: 'ü' is C3 BC and 'ä' is A4 after C3 in UTF-8. A hex
    // escape runs on while hex digits follow, and here 'r' and the space end it.
    EXPECT_EQ(dialog.getUsername(), "j\xc3\xbcrgen");
    EXPECT_EQ(dialog.getPassword(), "p\xc3\xa4 ss");

    ProxyAuthDialog escaped(*testBrand());
    escaped.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&escaped));
    // Escape goes to the dialog itself and must count as a rejection, like the Cancel button
    // further down.
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_EQ(config->getProxyUsername(), "stored");

    // A person without the credentials has a Cancel button beside OK.
    ProxyAuthDialog cancelled(*testBrand());
    cancelled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cancelled));
    QPushButton *cancel = button(cancelled, "m_cancelButton");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled.isVisible());
}

TEST_F(AccountDialogsTest, RootFolderLookupMakesOneRequestPerCallAndReportsFailures)
{
    // Has to exist before the calls, as it is asked for the messages they write.
    LogCapture log;
    FolderUtils folders(factory->getMediaRequestManager());
    EXPECT_EQ(folders.createFolders(), Corvane::Success);
    EXPECT_EQ(folders.createFolders(), Corvane::Success);
    // Two calls make two requests, so the result of the first one is not reused, and none is sent
    // twice.
    EXPECT_EQ(requestsTo("/sapi/media/folder/root", "get"), 2);
    EXPECT_TRUE(log.contains(el::Level::Info, "Root folder setup success"));

    // With the server gone the lookup has to report a network error, although it succeeded just
    // before.
    server.stop();
    EXPECT_EQ(folders.createFolders(), Corvane::NetworkError);
    EXPECT_TRUE(log.contains(el::Level::Error, ": Error retrieving root folder"));
}

TEST_F(AccountDialogsTest, TermsDialogRecordsTheAcceptanceAtTheServer)
{
    // The account starts without acceptance, so the true at the end can come only from this
    // dialog.
    server.state().setTermsAccepted(kUser, false);
    StaticBrand::Values values;
    values.appName = "Brand";
    // The placeholder appears twice, to show that all its occurrences are replaced and not just
    // the first.
    values.termsAndConditionsUrl = "{SERVER_URL}/terms?from={SERVER_URL}";
    StaticBrand brand(values);
    const QString url = QString::fromStdString(config->getSyncURL());
    TermsAndConditionsDialog dialog(&brand, config, factory->getMediaRequestManager());
    // Changed after the dialog was built: the link must still show the address that was set at
    // construction.
    config->setSyncURL("https://elsewhere.example");
    EXPECT_EQ(dialog.windowTitle(), "Brand - Terms of Use");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_termsAndConditionsTextLabel")->text(),
              "In order to proceed you need to accept Terms of Use");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_termsAndConditionsLinkLabel")->text(),
              "<a href=\"" + url + "/terms?from=" + url + "\">View Terms of Use</a>");
    // Put back before the click, because the acceptance has to be sent to the test server.
    config->setSyncURL(url.toStdString());
    EXPECT_EQ(button(dialog, "m_defaultButton")->text(), "Accept");
    EXPECT_EQ(button(dialog, "m_noDefaultButton")->text(), "Decline");

    QSignalSpy accepted(&dialog, &TermsAndConditionsDialog::termsAndConditionsAccepted);
    dialog.show();
    // The click covers the whole exchange: when it returns, the signal is out, the dialog is
    // closed and the server has recorded the acceptance.
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(server.state().account(kUser)->termsAccepted);
}

// The link to the terms is shown only when the brand has somewhere to lead it.
TEST_F(AccountDialogsTest, TermsLinkIsShownOnlyWithATermsUrl)
{
    const struct
    {
        const char *url;
        bool shown;
    } rows[] = {{"https://example.com/terms", true}, {"", false}};
    for (const auto &row : rows) {
        // Names the row in a failure message, as both rows run the same checks.
        SCOPED_TRACE(row.url);
        StaticBrand::Values values;
        values.appName = "Brand";
        values.termsAndConditionsUrl = row.url;
        StaticBrand brand(values);
        TermsAndConditionsDialog dialog(&brand, config, factory->getMediaRequestManager());
        dialog.show();
        // A child counts as visible only while its window is shown, so both labels would read
        // false before this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.findChild<QLabel *>("m_termsAndConditionsLinkLabel")->isVisible(), row.shown);
        EXPECT_TRUE(dialog.findChild<QLabel *>("m_termsAndConditionsTextLabel")->isVisible());
    }
}

TEST_F(AccountDialogsTest, DeclinedOrRefusedTermsSendNothingOrAskForALogout)
{
    TermsAndConditionsDialog declined(testBrand(), config, factory->getMediaRequestManager());
    QSignalSpy rejected(&declined, &RequestDialog::requestRejected);
    declined.show();
    QTest::mouseClick(button(declined, "m_noDefaultButton"), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(declined.result(), QDialog::Rejected);
    // Declining makes no request, so the result stays at Success although the dialog was rejected.
    // A caller has to look at the dialog result as well.
    EXPECT_EQ(declined.getRequestResult(), Corvane::Success);
    EXPECT_EQ(requestsTo("/sapi/profile/terms", "accept"), 0);

    TermsAndConditionsDialog refused(testBrand(), config, factory->getMediaRequestManager());
    QSignalSpy logout(&refused, &RequestDialog::logoutRequest);
    QSignalSpy accepted(&refused, &TermsAndConditionsDialog::termsAndConditionsAccepted);
    refuseCredentials("/sapi/profile/terms", "accept");
    refused.show();
    QTest::mouseClick(button(refused, "m_defaultButton"), Qt::LeftButton);
    // A 401 followed by a failed login closes the dialog and asks for a logout, and the terms do
    // not count as accepted.
    EXPECT_EQ(logout.count(), 1);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(refused.result(), QDialog::Rejected);
    EXPECT_EQ(refused.getRequestResult(), Corvane::AccessDenied);
}

TEST_F(AccountDialogsTest, AddEmailAcceptsOnlyAddressesOfThreeNonEmptyParts)
{
    AddEmailDialog dialog(testBrand(), config, factory->getMediaRequestManager());
    auto *edit = dialog.findChild<QLineEdit *>("m_emailAddressLineEdit");
    QPushButton *add = button(dialog, "m_defaultButton");
    ASSERT_TRUE(edit && add);
    EXPECT_EQ(dialog.windowTitle(), "Test App - Add your email address");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_titleLabel")->text(), "<b>Add your email address</b>");
    EXPECT_FALSE(dialog.findChild<QLabel *>("m_iconLabel")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(add->text(), "Add");
    EXPECT_EQ(button(dialog, "m_noDefaultButton")->text(), "Got it") << "the brand does not insist";
    EXPECT_FALSE(add->isEnabled());
    // The parts lie before the "@", between it and a dot, and after the dot; each needs at least
    // one character. "a@.c" lacks the middle and "a@b." the end. Nothing more is checked, so
    // spaces, a second "@" and a dot at the end pass.
    const struct
    {
        const char *text;
        bool enabled;
    } rows[] = {
        {"a@b.c", true},   {"a@bc", false},       {"@b.c", false},    {"a@.c", false},
        {"a@b.", false},   {"a b@c d.e f", true}, {"a@b@c.d", true},  {"", false},
        {"x@y.z.", true},  {"plain", false},
    };
    for (const auto &row : rows) {
        // setText emits textChanged but not textEdited, so the button must follow changes that
        // were not typed as well.
        edit->setText(row.text);
        EXPECT_EQ(add->isEnabled(), row.enabled) << row.text;
    }

    // The variable is set just while the brand is created and removed right after, so that later
    // tests do not see it.
    qputenv("TESTAPP_BRAND_MISSING_EMAIL_REQUESTED", "1");
    const std::unique_ptr<QObject> object = freshTestBrand();
    qunsetenv("TESTAPP_BRAND_MISSING_EMAIL_REQUESTED");
    // Borrowed from the object above, which has to live longer than the dialog using it.
    auto *insisting = qobject_cast<BrandingInterface *>(object.get());
    ASSERT_NE(insisting, nullptr);
    {
        AddEmailDialog asking(insisting, config, factory->getMediaRequestManager());
        QSignalSpy rejected(&asking, &RequestDialog::requestRejected);
        // When the brand insists on an address, the second button reads "Cancel" instead of "Got
        // it"; either way it rejects.
        EXPECT_EQ(button(asking, "m_noDefaultButton")->text(), "Cancel");
        asking.show();
        QTest::mouseClick(button(asking, "m_noDefaultButton"), Qt::LeftButton);
        EXPECT_EQ(rejected.count(), 1);
        EXPECT_EQ(asking.result(), QDialog::Rejected);
    }
}

TEST_F(AccountDialogsTest, AddressOfAnotherAccountIsRefusedAndAnotherOneIsSaved)
{
    testserver::ServerState::AccountSpec other;
    other.user = "bob";
    other.password = "pw";
    other.email = "bob@example.com";
    // The second account holds the address first, which is what makes the server refuse it below.
    ASSERT_TRUE(server.state().createAccount(other).error.empty());

    AddEmailDialog dialog(testBrand(), config, factory->getMediaRequestManager());
    QSignalSpy added(&dialog, &AddEmailDialog::emailAddSuccess);
    auto *edit = dialog.findChild<QLineEdit *>("m_emailAddressLineEdit");
    QStringList boxes;
    // Notes the text of each error box and presses its default button, so the click on Add can
    // return.
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        QTest::mouseClick(box.defaultButtonWidget(), Qt::LeftButton);
    });
    dialog.show();
    QTest::keyClicks(edit, "bob@example.com");
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    // Comparing the whole list also shows that exactly one box appeared.
    EXPECT_EQ(boxes, QStringList{"This email is already taken by another account"});
    // After the refusal the dialog stays open with the text kept, so the person can correct it and
    // try again.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(edit->text(), "bob@example.com");
    EXPECT_EQ(dialog.getRequestResult(), Corvane::EmailAlreadyExisting);
    EXPECT_EQ(added.count(), 0);

    // keyClicks adds to what is there, so the refused address has to be removed first.
    edit->clear();
    QTest::keyClicks(edit, "alice.new@example.com");
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    ASSERT_EQ(added.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(added[0][0].toString(), "alice.new@example.com");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(server.state().account(kUser)->email, "alice.new@example.com");
}

TEST_F(AccountDialogsTest, VerifyDialogSendsTheRequestForBothFaces)
{
    VerifyEmailDialog dialog(testBrand(), config, factory->getMediaRequestManager());
    QSignalSpy verified(&dialog, &VerifyEmailDialog::verifyEmailSuccess);
    auto *description = dialog.findChild<QLabel *>("m_descLabel");
    EXPECT_EQ(dialog.windowTitle(), "Test App - Verify your email address");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_titleLabel")->text(), "<b>Verify your email address</b>");
    EXPECT_EQ(button(dialog, "m_noDefaultButton")->text(), "Got it");

    dialog.showVerifyEmail("a@example.com");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(button(dialog, "m_defaultButton")->text(), "Verify");
    // This face does not mention the address, while the resend face below does.
    EXPECT_FALSE(description->text().contains("a@example.com"));
    EXPECT_TRUE(description->text().startsWith("Your email address is not yet verified."));
    dialog.showResendEmail("b@example.com");
    EXPECT_EQ(button(dialog, "m_defaultButton")->text(), "Resend");
    EXPECT_EQ(description->text(),
              "A verification email has been sent to b@example.com. Click on the button available in the email to "
              "complete the verification process. If you don't find the message please check your spam folder.");
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    ASSERT_EQ(verified.count(), 1);
    // The address of the latest show call is reported, not the one from the first face.
    EXPECT_EQ(verified[0][0].toString(), "b@example.com");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(requestsTo("/sapi/profile/email", "validate"), 1);

    // The same dialog is used again. The spy and the request log keep counting, so the expected
    // numbers go up to 2.
    dialog.showVerifyEmail("c@example.com");
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    EXPECT_EQ(requestsTo("/sapi/profile/email", "validate"), 2);
    ASSERT_EQ(verified.count(), 2);
    EXPECT_EQ(verified[1][0].toString(), "c@example.com");

    dialog.showVerifyEmail("c@example.com");
    QSignalSpy rejected(&dialog, &RequestDialog::requestRejected);
    QTest::mouseClick(button(dialog, "m_noDefaultButton"), Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog.getRequestResult(), Corvane::Success);
    // Still 2: the second button closes the dialog without sending anything.
    EXPECT_EQ(requestsTo("/sapi/profile/email", "validate"), 2);
}

TEST_F(AccountDialogsTest, SlowServerLeavesTheBusyIndicatorPaintedAndTheFailureShown)
{
    VerifyEmailDialog dialog(testBrand(), config, factory->getMediaRequestManager());
    testserver::FaultInjector::StallRule stall;
    stall.match = {"/sapi/profile/email", "validate"};
    // Both rules fit the same request: the server stays silent for 1.5 seconds and then answers
    // with 500.
    stall.seconds = 1.5;
    server.faults().stallNext(stall);
    server.faults().failNext(failure("/sapi/profile/email", "validate", 500));
    int ticks = 0;
    QString busyText;
    QTimer ticker;
    // Runs while the request is under way and looks for the busy window among all top-level
    // widgets. The text is copied, because the window may be gone when the click returns.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<ProgressDialog *>(widget); progress && progress->isVisible())
                busyText = progress->labelText();
    });
    QStringList boxes;
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        boxes << box.text();
        QTest::mouseClick(box.defaultButtonWidget(), Qt::LeftButton);
    });
    dialog.showVerifyEmail("a@example.com");
    ticker.start(50);
    QTest::mouseClick(button(dialog, "m_defaultButton"), Qt::LeftButton);
    ticker.stop();
    // The main thread went on with its events while the server was silent.
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(busyText, "Please wait...");
    EXPECT_EQ(boxes, QStringList{"An error occured\nPlease try again later"});
    // A server error does not close the dialog, so the request can be tried again.
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
