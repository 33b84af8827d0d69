/*
 * Tests the sharing actions and dialogs, from the click to the request the server receives and the
 * link id kept in the local item store. The fixture prepares one folder and one file on the
 * server, on disk and in the store, so that a path leads to a record and from there to the
 * server's id. Requests are compared as exact JSON text, and faults queued on the server make the
 * next matching request fail, wait or return a prepared answer. Later tests cover what happens
 * while a dialog waits: disposal, logout and the place of the busy box.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "components/featureHelper/FeatureHelper.h"
#include "core/coreUtils/CoreUtils.h"
#include "support/QtPrinters.h"
#include "support/SignalRecorder.h"
#include "support/TestBrand.h"
#include "support/TestFiles.h"
#include "support/WindowAnswerer.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/dialogs/ProgressDialog.h"
#include "widgets/sharingtools/FolderGetLinkAction.h"
#include "widgets/sharingtools/FolderGetSecureLinkAction.h"
#include "widgets/sharingtools/MakePrivateConfirmationDialog.h"
#include "widgets/sharingtools/MediaGetLinkAction.h"
#include "widgets/sharingtools/SecureLinkDialog.h"

#include <gtest/gtest.h>

#include <optional>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>

using namespace Corvane;

// Lets a QVariant hold the status, which QSignalSpy needs to record it and
// value<OVRequestStatus>() to read it back. It stands outside the unnamed namespace because the
// macro specializes a template of Qt's global namespace.
Q_DECLARE_METATYPE(Corvane::OVRequestStatus)

namespace {

// Sharing against the test server with a real item store: the folder "Shared" and the file
// "Shared/report.txt" exist on the server, on disk and in the store.
class SharingToolsTest : public RequestManagerFixture
{
protected:
    // Members are built in the order of their declaration: m_dir first, since database() uses its
    // path, then m_store, then m_utils, which gets the store's address. They are destroyed in
    // reverse, so the store outlives the fixture's own reference to the utilities. Reordering the
    // declarations would break both.
    SharingToolsTest()
        : m_store(std::make_unique<OVFolderItemsStore>("folder_items", database("folder_items")),
                  std::make_unique<OVItemsStore>("media_items", database("media_items")))
        , m_utils(std::make_shared<KVX::CoreUtils>(&m_store))
    {
        qRegisterMetaType<Corvane::OVRequestStatus>("Corvane::OVRequestStatus");
    }

    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone; without this check
        // the login would go ahead on a half-built fixture.
        if (HasFatalFailure())
            return;
        logIn();
        folderId = server.state().createFolder(kUser, rootId, "Shared").id;
        fileId = server.state().createFile(kUser, folderId, "report.txt", "numbers").id;
        ASSERT_NE(folderId, 0);
        ASSERT_NE(fileId, 0);
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile file(this->file());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("numbers");
        file.close();
        OVFolderItemInfo record;
        record.setLocalItemPath(folder().toStdString());
        // The guid is the server's id as decimal text. It ties the local path to the folder on the
        // server, and the requests compared below carry that same id.
        record.setGuid(std::to_string(folderId));
        // -1 means that the folder has no link. Tests check for a value above 0 after sharing and
        // for -1 again after the link is removed.
        record.setLinkId(-1);
        ASSERT_TRUE(m_store.addFolder(&record));
        OVSyncItemInfo fileRecord;
        fileRecord.setLocalItemPath(this->file().toStdString());
        fileRecord.setGuid(std::to_string(fileId));
        ASSERT_TRUE(m_store.addFile(&fileRecord));
        // Drops the requests made while setting up, so a test can compare the whole log with what
        // it caused itself.
        server.requestLog().clear();
    }

    std::string database(const char *name) const { return TestFiles::path(m_dir) + "/" + name + ".db"; }
    QString root() const { return m_dir.path() + "/root"; }
    QString folder() const { return root() + "/Shared"; }
    QString file() const { return folder() + "/report.txt"; }
    // Reads the store afresh at each call. The result is dereferenced at once, so the folder must
    // have a record.
    int64_t storedLinkId() const { return m_store.getFolderByPath(folder().toStdString())->getLinkId(); }
    // A manager is handed over with its ownership, so each action or dialog gets a new one.
    std::unique_ptr<OVMediaRequestManager> manager() { return std::make_unique<OVMediaRequestManager>(config); }

    // The bodies the server received at the path and action, in order.
    std::vector<std::string> bodies(const std::string &path, const std::string &action)
    {
        // The bodies are kept as raw text, so the comparisons also fix the order of the keys and
        // whether an id is sent as a number or as a string.
        std::vector<std::string> result;
        for (const auto &entry : requestsTo(path, action))
            result.push_back(entry.jsonBody);
        return result;
    }

    // Makes the server refuse the next request at the path and the login tried after it.
    void refuseCredentials(const char *path, const char *action)
    {
        server.faults().failNext(failure(path, action, 401));
        server.faults().failNext(failure("/sapi/login", "login", 401));
    }

    std::unique_ptr<FolderGetSecureLinkAction> secureAction()
    {
        return std::make_unique<FolderGetSecureLinkAction>(folder(), testBrand(), m_utils, *config, manager());
    }

    qint64 folderId = 0;
    qint64 fileId = 0;
    QTemporaryDir m_dir;
    FileSystemStore m_store;
    std::shared_ptr<KVX::CoreUtils> m_utils;
};

// Finds the input widgets of a secure link dialog by object name. The dialog owns them, so a Form
// must not be used after its dialog is gone. The widgets exist from the dialog's construction on,
// so a Form can be made before or after execute().
struct Form
{
    explicit Form(SecureLinkDialog &dialog)
        : expire(dialog.findChild<QCheckBox *>("m_expireCheckBox"))
        , days(dialog.findChild<QSpinBox *>("m_expireSpinBox"))
        , requirePassword(dialog.findChild<QCheckBox *>("m_passwdCheckBox"))
        , password(dialog.findChild<QLineEdit *>("m_passwdLineEdit"))
        , getLink(dialog.findChild<QPushButton *>("m_defaultButton"))
        , cancel(dialog.findChild<QPushButton *>("m_noDefaultButton"))
    {
    }
    QCheckBox *expire;
    QSpinBox *days;
    QCheckBox *requirePassword;
    QLineEdit *password;
    QPushButton *getLink;
    QPushButton *cancel;
};

TEST_F(SharingToolsTest, TheFactoryChoosesTheActionByWhatIsOnDiskAndTheSecureLinksFeature)
{
    struct Row
    {
        const char *name;
        QString path;
        bool secureLinks;
        const char *expected;
    };
    // The feature matters for a folder alone: the file gets the media action although secure links
    // are on. A path with nothing on disk is treated like a file, because it is no directory.
    const Row rows[] = {
        {"folder", folder(), false, "FolderGetLinkAction"},
        {"folder with secure links", folder(), true, "FolderGetSecureLinkAction"},
        {"file", file(), true, "MediaGetLinkAction"},
        {"nothing there", folder() + "/gone", true, "MediaGetLinkAction"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new helper per row keeps the feature switched on in one row from reaching the next.
        FeatureHelper features;
        if (row.secureLinks)
            features.featuresChanged({{"securelinks", "active"}});
        const std::unique_ptr<GetLinkActionInterface> action =
            GetLinkActionFactory::getGetLinkAction(row.path, testBrand(), m_utils, *config, manager(), features);
        ASSERT_NE(action, nullptr);
        // metaObject() gives the class of the object itself, not of the interface it is held by.
        EXPECT_STREQ(action->metaObject()->className(), row.expected);
    }
}

TEST_F(SharingToolsTest, AFileGetsTheLinkOfAMediaSetOfItself)
{
    MediaGetLinkAction action(file(), m_utils, manager());
    QSignalSpy completed(&action, &GetLinkActionInterface::getLinkRequestCompleted);
    action.execute();
    // execute() may return before the answer is there, so the test runs the event loop until the
    // signal arrives. Its arguments are the status, the local path and the link.
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 1; }, 30000));
    EXPECT_EQ(completed[0][0].value<OVRequestStatus>(), Success);
    EXPECT_EQ(completed[0][1].toString(), file());
    EXPECT_EQ(completed[0][2].toString(), QString::fromStdString(server.baseUrl() + "/set/" + std::to_string(fileId)));
    // The file's id is sent as a string inside a list: for id 12 the body is
    // {"data":{"set":{"items":["12"]}}}.
    EXPECT_EQ(bodies("/sapi/media/set", "save"),
              std::vector<std::string>{R"({"data":{"set":{"items":[")" + std::to_string(fileId) + R"("]}}})"});
}

TEST_F(SharingToolsTest, AFolderLinkIsSavedWithoutPermissionsAndTheStoreLearnsItsId)
{
    FolderGetLinkAction action(folder(), m_utils, manager());
    QSignalSpy completed(&action, &GetLinkActionInterface::getLinkRequestCompleted);
    action.execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return completed.size() == 1; }, 30000));
    EXPECT_EQ(completed[0][0].value<OVRequestStatus>(), Success);
    EXPECT_FALSE(completed[0][2].toString().isEmpty());
    // Here the id is a bare number, and neither "expires" nor "password" is present, in contrast
    // to the secure link tests below.
    EXPECT_EQ(bodies("/sapi/link/folder", "save"),
              std::vector<std::string>{R"({"data":{"folderid":)" + std::to_string(folderId) + "}}"});
    EXPECT_GT(storedLinkId(), 0);
}

TEST_F(SharingToolsTest, RefusedCredentialsAskForALogoutAndCompleteNothing)
{
    struct Row
    {
        const char *name;
        // The action is made inside the loop, one per row, so the spies are connected before it
        // runs.
        std::function<std::unique_ptr<GetLinkActionInterface>()> make;
        const char *path;
        const char *action;
    };
    const Row rows[] = {
        {"media", [&] { return std::make_unique<MediaGetLinkAction>(file(), m_utils, manager()); }, "/sapi/media/set",
         "save"},
        {"folder", [&] { return std::make_unique<FolderGetLinkAction>(folder(), m_utils, manager()); },
         "/sapi/link/folder", "save"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<GetLinkActionInterface> action = row.make();
        QSignalSpy completed(action.get(), &GetLinkActionInterface::getLinkRequestCompleted);
        QSignalSpy logout(action.get(), &GetLinkActionInterface::logoutRequest);
        refuseCredentials(row.path, row.action);
        action->execute();
        // The wait is for the end of the busy state, because the completion signal must not come
        // in this case and waiting for it would use up the whole time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !action->isBusy(); }, 30000));
        EXPECT_EQ(logout.size(), 1);
        EXPECT_EQ(completed.size(), 0);
    }
    EXPECT_EQ(storedLinkId(), -1) << "a failed folder link changed the store";
}

// A secure link with a two-day expiry and a password; opened again, the link shows the days
// the expiry gives (2880 / 1440 + 1) and that a password exists, and saving at once keeps it.
TEST_F(SharingToolsTest, SecureLinkWithExpiryAndPasswordIsSavedAndLoadedBack)
{
    {
        // The block ends the life of the first action and its dialog, so the second part has to
        // get its values from the server and not from widgets still in memory.
        const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
        SecureLinkDialog &dialog = *action->dialog();
        action->execute();
        ASSERT_TRUE(dialog.isVisible());
        Form form(dialog);
        // The server has no link for the folder yet, so the form opens with both options off,
        // their fields disabled, and the link button ready.
        EXPECT_FALSE(form.expire->isChecked());
        EXPECT_FALSE(form.days->isEnabled());
        EXPECT_FALSE(form.password->isEnabled());
        EXPECT_TRUE(form.getLink->isEnabled());
        form.expire->setChecked(true);
        form.days->setValue(2);
        form.requirePassword->setChecked(true);
        EXPECT_FALSE(form.getLink->isEnabled()) << "a new password must be typed first";
        // The quotes in the password check that it is escaped in the JSON body, where it must
        // appear as s3cret \"x\".
        QTest::keyClicks(form.password, "s3cret \"x\"");
        EXPECT_TRUE(form.getLink->isEnabled());
        QSignalSpy completed(action.get(), &GetLinkActionInterface::getLinkRequestCompleted);
        QTest::mouseClick(form.getLink, Qt::LeftButton);
        // The click returns after the save has been answered, so the signal is checked without
        // waiting.
        ASSERT_EQ(completed.size(), 1);
        EXPECT_EQ(completed[0][0].value<OVRequestStatus>(), Success);
        EXPECT_EQ(completed[0][1].toString(), folder());
        EXPECT_FALSE(completed[0][2].toString().isEmpty());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
    const std::string folderid = std::to_string(folderId);
    EXPECT_EQ(bodies("/sapi/link", "get"), std::vector<std::string>{R"({"data":{"folderids":[)" + folderid + "]}}"});
    // Two days are sent as minutes: 2 * 1440 = 2880.
    EXPECT_EQ(bodies("/sapi/link/folder", "save"),
              std::vector<std::string>{R"({"data":{"folderid":)" + folderid
                                       + R"(,"expires":2880,"password":"s3cret \"x\""}})"});
    const int64_t linkId = storedLinkId();
    EXPECT_GT(linkId, 0);

    server.requestLog().clear();
    const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
    Form form(*action->dialog());
    action->execute();
    EXPECT_TRUE(form.expire->isChecked());
    EXPECT_TRUE(form.days->isEnabled());
    EXPECT_EQ(form.days->value(), 3);
    // The expiry reads as a sentence with its number of days.
    EXPECT_EQ(form.expire->text(), "Disable this link in");
    EXPECT_EQ(form.days->text(), "3 days");
    // One day checks the singular form; the value then goes back to 3, which the save below
    // depends on.
    form.days->setValue(1);
    EXPECT_EQ(form.days->text(), "1 day");
    form.days->setValue(3);
    EXPECT_TRUE(form.requirePassword->isChecked());
    EXPECT_TRUE(form.password->text().isEmpty());
    // The placeholder has as many characters as "Password", eight, but is not that word: it hints
    // at an existing password while the field itself stays empty.
    EXPECT_EQ(form.password->placeholderText().size(), QString("Password").size());
    EXPECT_NE(form.password->placeholderText(), QString("Password")) << "the mask is not shown";
    EXPECT_TRUE(form.getLink->isEnabled());
    QTest::mouseClick(form.getLink, Qt::LeftButton);
    // The three days shown are sent as 3 * 1440 = 4320 minutes. Nothing was typed, so the body has
    // no password key.
    EXPECT_EQ(bodies("/sapi/link/folder", "save"),
              std::vector<std::string>{R"({"data":{"folderid":)" + folderid + R"(,"expires":4320}})"});
    // Saving again changes the same link, so the id in the store stays the same.
    EXPECT_EQ(storedLinkId(), linkId);
}

TEST_F(SharingToolsTest, SecureLinkPermissionRowsSendTheirExpiryAndPassword)
{
    // loadedPassword is what the server says about the existing link; the fields after it are what
    // the user sets in the form.
    struct Row
    {
        const char *name;
        bool loadedPassword;
        bool expire;
        int days;
        bool requirePassword;
        const char *typed;
        const char *expectedTail; // after "folderid":<id>
    };
    // An unchecked expiry sends 0 whatever the spin box says, as the first row shows with 9 days;
    // seven days give 7 * 1440 = 10080. For a link that had a password there are three outcomes:
    // no longer required sends an empty string, required with an empty field leaves the key out,
    // and a typed one is sent as it is.
    const Row rows[] = {
        {"expiry unchecked sends 0", false, false, 9, false, "", R"(,"expires":0)"},
        {"seven days", false, true, 7, false, "", R"(,"expires":10080)"},
        {"had a password, no longer required: an empty one", true, false, 1, false, "", R"(,"expires":0,"password":"")"},
        {"had a password, still required, empty field: none", true, false, 1, true, "", R"(,"expires":0)"},
        {"had a password, a new one typed", true, false, 1, true, "new", R"(,"expires":0,"password":"new")"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The server's link as loaded: a password or none.
        server.faults().failNext(answerWith(
            "/sapi/link", "get",
            R"({"data":{"links":[{"id":5,"name":"Shared","url":"u","password":)" + std::string(row.loadedPassword ? "true" : "false")
                + R"(,"folderid":)" + std::to_string(folderId) + R"(,"foldername":"Shared","expires":0}]}})"));
        // Empties the log per row, since bodies() would otherwise return the saves of the earlier
        // rows too.
        server.requestLog().clear();
        const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
        Form form(*action->dialog());
        action->execute();
        form.expire->setChecked(row.expire);
        // The number is set in every row, also where the expiry is off, to show that it has no
        // effect there.
        form.days->setValue(row.days);
        form.requirePassword->setChecked(row.requirePassword);
        if (*row.typed)
            QTest::keyClicks(form.password, row.typed);
        QTest::mouseClick(form.getLink, Qt::LeftButton);
        EXPECT_EQ(bodies("/sapi/link/folder", "save"),
                  std::vector<std::string>{R"({"data":{"folderid":)" + std::to_string(folderId) + row.expectedTail + "}}"});
    }
}

TEST_F(SharingToolsTest, ExpiryDaysAreShownFromTheLoadedMinutes)
{
    // Pairs of loaded minutes and days shown, by whole division plus one: 1439 / 1440 + 1 = 1,
    // 1440 / 1440 + 1 = 2, 2880 / 1440 + 1 = 3. With 0 minutes the link has no expiry, so the box
    // is unchecked and the disabled field shows 1.
    const std::pair<int, int> rows[] = {{0, 1}, {1439, 1}, {1440, 2}, {2880, 3}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.first);
        server.faults().failNext(answerWith(
            "/sapi/link", "get",
            R"({"data":{"links":[{"id":5,"name":"Shared","url":"u","password":false,"folderid":)"
                + std::to_string(folderId) + R"(,"foldername":"Shared","expires":)" + std::to_string(row.first) + "}]}}"));
        const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
        Form form(*action->dialog());
        action->execute();
        EXPECT_EQ(form.expire->isChecked(), row.first != 0);
        EXPECT_EQ(form.days->isEnabled(), row.first != 0);
        EXPECT_EQ(form.days->value(), row.second);
    }
}

TEST_F(SharingToolsTest, SecureLinkOfAFolderTheStoreDoesNotKnowShowsOneErrorAndSendsNothing)
{
    const QString unknown = root() + "/Unknown";
    // The folder exists on disk but has no record in the store, so there is no server id to ask
    // with.
    ASSERT_TRUE(QDir().mkpath(unknown));
    FolderGetSecureLinkAction action(unknown, testBrand(), m_utils, *config, manager());
    QStringList errors;
    // The error box opens inside execute(), so the answerer must be in place before the call.
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        errors << box.text();
        box.accept();
    });
    action.execute();
    EXPECT_EQ(errors, QStringList{"Error while getting link information. Try again later."});
    EXPECT_EQ(action.dialog()->result(), QDialog::Rejected);
    EXPECT_FALSE(action.dialog()->isVisible());
    // The log was emptied in SetUp(), so this proves that the failure was found locally, before
    // the server was asked.
    EXPECT_TRUE(requests().empty());
}

TEST_F(SharingToolsTest, SecureLinkRefusedCredentialsOnLoadOrSaveCloseTheDialogWithoutAnErrorBox)
{
    // Lives through the whole test and counts the boxes of all three parts: none for the two
    // refusals, one for the failed save.
    WindowAnswerer<ErrorMessageBox> errors([](ErrorMessageBox &box) { box.accept(); });
    {
        const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
        QSignalSpy logout(action.get(), &GetLinkActionInterface::logoutRequest);
        refuseCredentials("/sapi/link", "get");
        action->execute();
        EXPECT_EQ(logout.size(), 1);
        EXPECT_FALSE(action->dialog()->isVisible());
    }
    const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
    QSignalSpy logout(action.get(), &GetLinkActionInterface::logoutRequest);
    QSignalSpy completed(action.get(), &GetLinkActionInterface::getLinkRequestCompleted);
    // The load must succeed here, so the refusal is queued after it and hits the save.
    action->execute();
    refuseCredentials("/sapi/link/folder", "save");
    QTest::mouseClick(Form(*action->dialog()).getLink, Qt::LeftButton);
    EXPECT_EQ(logout.size(), 1);
    EXPECT_EQ(completed.size(), 0);
    EXPECT_FALSE(action->dialog()->isVisible());
    EXPECT_EQ(errors.answered(), 0);

    // A failed save leaves the dialog open for another try.
    const std::unique_ptr<FolderGetSecureLinkAction> again = secureAction();
    again->execute();
    // The HTTP status is 200 and the failure lies in the error code of the answer, so the dialog
    // must judge the save by more than the status. Unlike refused credentials, this brings an
    // error box.
    server.faults().failNext(failure("/sapi/link/folder", "save", 200, "FOL-1000"));
    QTest::mouseClick(Form(*again->dialog()).getLink, Qt::LeftButton);
    EXPECT_EQ(errors.answered(), 1);
    EXPECT_TRUE(again->dialog()->isVisible());
    again->closeWidgets();
    EXPECT_FALSE(again->dialog()->isVisible());
}

// A second request handled while the first action's dialog waits for the server (in the
// request layer's own event loop) must not destroy that action under it: it goes once the
// wait has returned.
TEST_F(SharingToolsTest, AnActionDisposedWhileItsDialogWaitsGoesOnlyAfterTheWait)
{
    // The unique_ptr gives up its ownership because dispose() is to destroy the action. The
    // QPointer becomes null when that happens, which is how the test sees the moment of
    // destruction.
    QPointer<GetLinkActionInterface> first = secureAction().release();
    server.faults().stallNext({{"/sapi/link", "get"}, 1, 0.5});
    bool disposedDuringWait = false;
    // The timer fires after 100 ms, well within the stall of half a second, and its callback runs
    // in the event loop nested inside execute().
    QTimer::singleShot(100, [&] {
        disposedDuringWait = first && first->isBusy();
        first->dispose();
    });
    first->execute();
    EXPECT_TRUE(disposedDuringWait) << "the stall did not keep the load waiting";
    // Has to be fatal, because the next line dereferences the pointer.
    ASSERT_FALSE(first.isNull()) << "destroyed under its own wait";
    EXPECT_FALSE(static_cast<FolderGetSecureLinkAction *>(first.data())->dialog()->isVisible());
    // The action goes once control is back in the event loop, so the test keeps the loop running
    // until the pointer is null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 5000)) << "never destroyed";
}

// A logout while a sharing request waits frees the user's item store and core utilities: the
// request's pool task reads nothing of them, and the window ends its wait without them.
TEST_F(SharingToolsTest, LogoutDuringASharingRequestLeavesItsTaskNothingFreed)
{
    struct Row
    {
        const char *name;
        const char *path;
        const char *action;
        bool secureLink;
    };
    for (const Row &row : {Row{"make private", "/sapi/link", "delete", false},
                           Row{"secure link", "/sapi/link/folder", "save", true}}) {
        SCOPED_TRACE(row.name);
        // Each row gets database files of its own, apart from those the fixture's store uses.
        const std::string prefix = TestFiles::path(m_dir) + "/" + (row.secureLink ? "s-" : "p-");
        // The test owns this store and its utilities, unlike the fixture's, so it can free them in
        // the middle of a request.
        auto store = std::make_unique<FileSystemStore>(
            std::make_unique<OVFolderItemsStore>("folder_items", prefix + "folder_items.db"),
            std::make_unique<OVItemsStore>("media_items", prefix + "media_items.db"));
        OVFolderItemInfo record;
        record.setLocalItemPath(folder().toStdString());
        record.setGuid(std::to_string(folderId));
        // Any id but -1 would do: it marks the folder as one that has a link to remove.
        record.setLinkId(7);
        ASSERT_TRUE(store->addFolder(&record));
        auto utils = std::make_shared<KVX::CoreUtils>(store.get());

        std::unique_ptr<RequestDialog> dialog;
        QSignalSpy *done = nullptr;
        std::unique_ptr<QSignalSpy> spy;
        if (row.secureLink) {
            auto secure = std::make_unique<SecureLinkDialog>(folder(), utils, testBrand(), config, manager());
            secure->show();
            // The load runs before the stall is queued, so the wait under test is that of the
            // save. The other dialog has nothing to load.
            secure->loadLinkPermissions();
            // The spy is declared after the dialog and is therefore destroyed before it at the end
            // of the row.
            spy = std::make_unique<QSignalSpy>(secure.get(), &SecureLinkDialog::getLinkRequestCompleted);
            dialog = std::move(secure);
        } else {
            auto makePrivate =
                std::make_unique<MakePrivateConfirmationDialog>(folder(), utils, testBrand(), *config, manager());
            makePrivate->show();
            spy = std::make_unique<QSignalSpy>(makePrivate.get(), &MakePrivateConfirmationDialog::deleteFolderLinkSuccess);
            dialog = std::move(makePrivate);
        }
        done = spy.get();
        server.faults().stallNext({{row.path, row.action}, 1, 1.0});
        bool loggedOutDuringWait = false;
        // After 200 ms of a one-second stall the signal must still be missing, which proves that
        // the logout falls into the wait. The utilities are released before the store, since they
        // were given its plain pointer.
        QTimer::singleShot(200, [&] {
            loggedOutDuringWait = done->isEmpty();
            utils.reset();
            store.reset();
        });
        QTest::mouseClick(dialog->findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
        EXPECT_TRUE(loggedOutDuringWait) << "the stall did not keep the request waiting";
        // Both dialogs still report the end once, although the store is gone by then.
        EXPECT_EQ(done->size(), 1);
        EXPECT_EQ(requestsTo(row.path, row.action).size(), 1u);
    }
}

// While a sharing window waits for the server, its busy box stands beside the window, with a
// frame of its own, never over the words the user reads: the load and the save of a secure link
// (in German too, whose texts are longer) and the removal of a link.
TEST_F(SharingToolsTest, BusyBoxesLeaveTheWindowsTextReadable)
{
    // The translation is read from the build directory, so it must have been built before this
    // test runs.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(SYNC_BUILD_DIR "/stage/Resources/i18n/de.qm")));
    struct Row
    {
        const char *name;
        bool inGerman;
        QString boxText;
    };
    // The text serves three purposes: it is the expected label, it tells which of the two dialogs
    // to open, and in the German row it shows that the translation is in use.
    const Row rows[] = {
        {"loading a secure link", false, "Getting link information, please wait..."},
        {"saving a secure link in German", true, "Link zu Shared wird abgerufen, bitte warten..."},
        {"making a folder private", false, "Please wait..."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.inGerman)
            QCoreApplication::installTranslator(&german);
        QStringList boxTexts;
        QStringList covered;
        bool framed = true;
        // The box is looked at as it shows, then the server answers.
        std::optional<WindowAnswerer<ProgressDialog>> look;
        const auto check = [&](ProgressDialog &box) {
            boxTexts << box.labelText();
            // Combined over the boxes of a row: one without a frame is enough to fail it.
            framed = framed && !(box.windowFlags() & Qt::FramelessWindowHint);
            const QRect boxArea = box.frameGeometry();
            QWidget *window = box.parentWidget()->window();
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                // The busy box is itself a child of the window, so findChildren() returns its
                // label too. That label lies inside the box and would count as covered; widgets
                // belonging to another top-level window are therefore skipped.
                if (widget->window() != window)
                    continue;
                const bool text = qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget)
                    || qobject_cast<QLineEdit *>(widget) || qobject_cast<QSpinBox *>(widget);
                // Both rectangles have to be in screen coordinates, because box and window are
                // separate top-level windows.
                if (text && widget->isVisible() && QRect(widget->mapToGlobal(QPoint()), widget->size()).intersects(boxArea))
                    covered << widget->objectName();
            }
            // Ends the stall as soon as the box has been looked at; the request then finishes and
            // the box can close.
            server.faults().interrupt();
        };
        const auto hold = [&](const char *path, const char *action) {
            // Undoes the interrupt of the row before, so that the new stall holds. Its 60 seconds
            // are an upper limit that check() cuts short.
            server.faults().resume();
            server.faults().stallNext({{path, action}, 1, 60});
            look.emplace(check);
        };
        if (row.boxText.startsWith("Please")) {
            MakePrivateConfirmationDialog dialog(folder(), m_utils, testBrand(), *config, manager());
            dialog.show();
            hold("/sapi/link", "delete");
            QTest::mouseClick(dialog.findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            const std::unique_ptr<FolderGetSecureLinkAction> action = secureAction();
            // For a save the dialog has to load first, so the stall is queued between load and
            // click. For a load it must be queued before execute().
            if (row.inGerman) {
                action->execute();
                hold("/sapi/link/folder", "save");
                QTest::mouseClick(Form(*action->dialog()).getLink, Qt::LeftButton);
            } else {
                hold("/sapi/link", "get");
                action->execute();
                action->dialog()->close();
            }
        }
        server.faults().resume();
        // Comparing the whole list also shows that one box appeared, not two.
        EXPECT_EQ(boxTexts, QStringList{row.boxText});
        EXPECT_TRUE(framed);
        EXPECT_EQ(covered, QStringList{});
        // Does nothing in the rows that installed no translator.
        QCoreApplication::removeTranslator(&german);
    }
}

TEST_F(SharingToolsTest, MakePrivateRemovesTheLinkAndClearsTheStoresLinkId)
{
    // Makes a real link first, so there is something on the server to remove and an id in the
    // store to clear.
    FolderGetLinkAction link(folder(), m_utils, manager());
    link.execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isBusy(); }, 30000));
    ASSERT_GT(storedLinkId(), 0);
    server.requestLog().clear();

    // The path ends in a slash on purpose: the text must still name 'Shared' and the record must
    // still be found, while the signal hands the path back unchanged, slash included.
    MakePrivateConfirmationDialog dialog(folder() + "/", m_utils, testBrand(), *config, manager());
    EXPECT_EQ(dialog.windowTitle(), "Test App - Make it private");
    EXPECT_EQ(dialog.findChild<QLabel *>("m_descLabel")->text(),
              "Are you sure you want to remove the shared link to 'Shared'?\nYou may share this item again at any time.");
    QSignalSpy removed(&dialog, &MakePrivateConfirmationDialog::deleteFolderLinkSuccess);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][0].toString(), folder() + "/");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(bodies("/sapi/link", "delete"),
              std::vector<std::string>{R"({"data":{"folderids":[)" + std::to_string(folderId) + "]}}"});
    EXPECT_EQ(storedLinkId(), -1);
}

TEST_F(SharingToolsTest, MakePrivateCancelUnknownFolderNetworkFailureAndRefusal)
{
    {
        MakePrivateConfirmationDialog dialog(folder(), m_utils, testBrand(), *config, manager());
        QSignalSpy removed(&dialog, &MakePrivateConfirmationDialog::deleteFolderLinkSuccess);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_noDefaultButton"), Qt::LeftButton);
        // Cancel closes the dialog without a signal and without asking the server.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(removed.size(), 0);
        EXPECT_TRUE(requests().empty());
    }
    {
        const QString unknown = root() + "/Unknown";
        MakePrivateConfirmationDialog dialog(unknown, m_utils, testBrand(), *config, manager());
        QSignalSpy removed(&dialog, &MakePrivateConfirmationDialog::deleteFolderLinkSuccess);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
        // A folder without a record counts as already private: the dialog reports success at once.
        EXPECT_EQ(removed.size(), 1);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(requests().empty()) << "a request for a folder without a record";
    }
    {
        MakePrivateConfirmationDialog dialog(folder(), m_utils, testBrand(), *config, manager());
        QSignalSpy removed(&dialog, &MakePrivateConfirmationDialog::deleteFolderLinkSuccess);
        QStringList errors;
        WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
            errors << box.text();
            box.accept();
        });
        dialog.show();
        // A server error shows one box and leaves the dialog open, so the same dialog can be used
        // for the refusal that follows.
        server.faults().failNext(failure("/sapi/link", "delete", 503));
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(removed.size(), 0);
        EXPECT_TRUE(dialog.isVisible());

        QSignalSpy logout(&dialog, &RequestDialog::logoutRequest);
        refuseCredentials("/sapi/link", "delete");
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_defaultButton"), Qt::LeftButton);
        EXPECT_EQ(logout.size(), 1);
        // Still one, from the server error before: refused credentials ask for a logout and close
        // the dialog without a second box.
        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(removed.size(), 0);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
