/*
 * Drives the first-run wizard the way a person would, with mouse clicks and key presses, and
 * checks what it leaves in its own widgets, in the configuration and on disk. The base fixture
 * supplies the configuration and the server, and SetUp adds the factory, brand and root folder
 * manager that the wizard is built from. A test calls open() with a proposed root folder and a
 * list of server folders, then moves through the pages with next() and browseTo(). The list comes
 * from a real login in one test and is written by hand in the others.
 */
#include "app/common/BrandingInterface.h"
#include "auth/UserCredentials.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"
#include "components/profileChecker/ProfileFieldsHelper.h"
#include "components/rootfolder/LinuxFileSystemRootFolderManager.h"
#include "components/utils/ApplicationSetup.h"
#include "core/authentication/AuthenticationRequestHandler.h"
#include "core/coreFactory/CoreFactory.h"
#include "sapi/profile/ProfileRequestManagerInterface.h"
#include "support/TestBrand.h"
#include "support/TestServerFixture.h"
#include "support/WaitFor.h"
#include "support/WindowAnswerer.h"
#include "sync/LocalScannerInterface.h"
#include "widgets/dialogs/ErrorMessageBox.h"
#include "widgets/login/LoginDialog.h"
#include "widgets/selectiveSync/SelectiveSyncModel.h"
#include "widgets/wizards/FirstRunWizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

#include <algorithm>

namespace {

// SetUp leaves the wizard pointer empty. The helpers child(), page(), next(), pathField() and
// browseTo() all go through it, so a test must call open() before it uses them.
class FirstRunWizardTest : public TestServerFixture
{
protected:
    FirstRunWizardTest()
        : TestServerFixture("secret")
    {
    }
    void SetUp() override
    {
        // The base goes first because the lines below dereference the configuration it provides.
        TestServerFixture::SetUp();
        factory = std::make_unique<KVX::CoreFactory>(*config);
        brandObject = freshTestBrand();
        // The cast yields null when the object does not implement the interface. The result is
        // only a view into brandObject, which stays the owner.
        brand = qobject_cast<BrandingInterface *>(brandObject.get());
        ASSERT_NE(brand, nullptr);
        manager = std::make_unique<LinuxFileSystemRootFolderManager>(*config);
    }
    void TearDown() override
    {
        // Users go before what they use: the wizard was handed the brand, the configuration, the
        // manager and the factory's scanner. The base comes last because the configuration is its
        // own. Left to the members' destructors, all this would happen only after the base had
        // been torn down.
        wizard.reset();
        manager.reset();
        factory.reset();
        brandObject.reset();
        TestServerFixture::TearDown();
    }
    // The server folders as the login lists them, through the real login window.
    std::vector<std::string> logIn()
    {
        // Declared before the dialog, which takes a reference to it, so that it is destroyed after
        // the dialog.
        std::unique_ptr<KVX::AuthenticationRequestHandler> auth = factory->getAuthenticationHandler();
        LoginDialog dialog(brand, Corvane::UserCredentials{}, *auth, *config, factory->getMediaRequestManager(),
                           std::make_unique<ProfileFieldsHelper>(factory->getProfileRequestManager()));
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit *>("m_usernameLineEdit"), "alice");
        QTest::keyClicks(dialog.findChild<QLineEdit *>("m_passwordLineEdit"), "secret");
        // The result is read straight after this click, without waiting, so the dialog has to
        // finish the login while it handles the click.
        QTest::mouseClick(dialog.findChild<QPushButton *>("m_loginButton"), Qt::LeftButton);
        // An ASSERT would not compile in a function that returns a value, so a failed login is
        // recorded here and the folder list is still returned.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        return dialog.getRemoteFolders();
    }
    FirstRunWizard &open(const std::string &defaultRoot, const std::vector<std::string> &serverFolders)
    {
        // A second call in the same test replaces the earlier wizard. The new one is built before
        // the old one is destroyed, so for a moment both exist.
        wizard = std::make_unique<FirstRunWizard>(brand, *config, defaultRoot, serverFolders, *manager,
                                                  factory->getLocalScanner());
        wizard->show();
        // Clicks, sizes and grabbed pixels depend on a window that is really on screen, hence the
        // wait.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return *wizard;
    }
    // Looks a widget up by type and object name, at any depth. The result is null when either
    // differs, so the names used here must match the wizard's own.
    template <typename T>
    T *child(const char *name)
    {
        return wizard->findChild<T *>(name);
    }
    int page() { return child<QStackedWidget>("m_stackedWidget")->currentIndex(); }
    void next() { QTest::mouseClick(child<QPushButton>("m_nextButton"), Qt::LeftButton); }
    QString pathField() { return child<QLineEdit>("m_chooseFolderPathEdit")->text(); }
    // The chooser answers the given folder, as a person choosing it would.
    void browseTo(const QString &folder)
    {
        // The folder is captured by copy because the wizard keeps the function after this call
        // returns. An empty folder plays the part of a cancelled chooser.
        wizard->setFolderChooser([folder](const QString &, const QString &) { return folder; });
        QTest::mouseClick(child<QPushButton>("m_chooseFolderBrowseButton"), Qt::LeftButton);
    }
    // Every "key = value" line of the configuration tree's files.
    QStringList configLines()
    {
        // Lines of all the files found are put into one list, so a caller can look for an entry
        // without knowing which subfolder holds it.
        QStringList lines;
        QDirIterator it(QString::fromStdString(Corvane::PlatformAdapter::getHomeFolder()) + "/.config", {"config.ini"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            lines += QString::fromUtf8(file.readAll()).split('\n');
        }
        return lines;
    }

    QString home() const { return QDir::homePath(); }

    std::unique_ptr<KVX::CoreFactory> factory;
    std::unique_ptr<QObject> brandObject;
    // Borrowed from brandObject and valid only until TearDown resets that.
    BrandingInterface *brand = nullptr;
    std::unique_ptr<LinuxFileSystemRootFolderManager> manager;
    std::unique_ptr<FirstRunWizard> wizard;
};

// Walks the tree depth first and puts the parent's name before each path found below it: a row
// "Docs" with a child "Deep" gives "Docs" and then "Docs/Deep". A row without children ends the
// recursion. Only column 0 is read.
QStringList modelPaths(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        paths << index.data().toString();
        for (const QString &child : modelPaths(model, index))
            paths << index.data().toString() + "/" + child;
    }
    return paths;
}

TEST_F(FirstRunWizardTest, ChosenRootIsCreatedStoredWithASlashBookmarkedAndTheServerFoldersOffered)
{
    for (const char *name : {"Docs", "Photos", "Music"})
        ASSERT_TRUE(server.state().createFolder(kUser, rootId, name).error.empty());
    // The parent is looked up by path, so "Docs" must already have been created. The nested folder
    // makes the later check cover more than the top level.
    ASSERT_TRUE(server.state().createFolder(kUser, server.state().findItem(kUser, "/Docs"), "Deep").error.empty());
    const std::vector<std::string> serverFolders = logIn();

    // Drawn with the application's style sheet, as the application shows it.
    qApp->setStyleSheet(buildStyleSheet(*brand));
    open((home() + "/Test App").toStdString(), serverFolders);
    EXPECT_EQ(wizard->windowTitle(), "Test App - Your digital life, simplified");
    EXPECT_EQ(page(), 0);
    // Wide enough for its title in the title bar; one size on every page.
    QFont bold = wizard->font();
    bold.setBold(true);
    EXPECT_GT(wizard->width(), QFontMetrics(bold).horizontalAdvance(wizard->windowTitle()) + 100);
    // Kept for comparison with the size on the folder page and again on the folder list.
    const QSize size = wizard->size();
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    EXPECT_TRUE(wizard->isVisible()) << "Escape must not leave the wizard";
    next();
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(wizard->size(), size);
    EXPECT_EQ(pathField(), home() + "/Test App");
    // "Next" is the primary button, filled with the brand's colour; "Browse" is a secondary one.
    const auto fill = [](QPushButton *button) {
        // Samples one pixel at an eighth of the width and half the height, inside the border but
        // left of the centred text. On a button of 80 by 30 that is the point (10, 15).
        return button->grab().toImage().pixelColor(button->width() / 8, button->height() / 2);
    };
    const QColor main(brand->getMainColor());
    EXPECT_EQ(fill(child<QPushButton>("m_nextButton")), main);
    EXPECT_EQ(fill(child<QPushButton>("m_chooseFolderBrowseButton")), QColor(Qt::white));

    const QString chosen = home() + "/Documents/Test App";
    // The two trailing slashes must not survive: "Documents//" has to become "Documents/Test App".
    browseTo(home() + "/Documents//");
    EXPECT_EQ(pathField(), chosen) << "the root folder is always named after the application";
    browseTo(QString());
    EXPECT_EQ(pathField(), chosen) << "a cancelled chooser changes nothing";
    // This folder already ends in the application's name, which must not be added a second time.
    browseTo(chosen);
    EXPECT_EQ(pathField(), chosen);

    // Leaving the folder page is what creates the root folder and stores it, so the checks on disk
    // and configuration come after this click.
    next();
    ASSERT_EQ(page(), 2) << "an empty new root folder and several server folders";
    EXPECT_EQ(wizard->size(), size) << "the window keeps its size on the folder list";
    // The style sheet belongs to the whole application and would carry over into later tests. It
    // is dropped once the last size has been compared.
    qApp->setStyleSheet(QString());
    EXPECT_TRUE(QFileInfo(chosen).isDir());
    EXPECT_EQ(wizard->getRootFolderPath(), chosen.toStdString());
    // The stored value ends in a slash, while getRootFolderPath() of the wizard returns the path
    // without one.
    EXPECT_TRUE(configLines().contains("rootFolderPath = " + chosen + "/")) << configLines().join('\n').toStdString();

    auto *model = qobject_cast<SelectiveSyncModel *>(child<QTreeView>("m_foldersTreeView")->model());
    ASSERT_NE(model, nullptr);
    QStringList shown = modelPaths(*model);
    // Sorted so that the test does not depend on the order in which the model lists the folders.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (QStringList{"Docs", "Docs/Deep", "Music", "Photos"}));

    // Unticking Music on the page leaves it out of the selection.
    const QModelIndexList music = model->match(model->index(0, 0), Qt::DisplayRole, "Music", 1, Qt::MatchExactly);
    ASSERT_EQ(music.size(), 1);
    ASSERT_TRUE(model->setData(music.first(), Qt::Unchecked, Qt::CheckStateRole));
    next();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    std::vector<std::string> selected = wizard->getSelectedFolders();
    std::sort(selected.begin(), selected.end());
    const std::string root = chosen.toStdString();
    // The selection holds absolute local paths and includes the root folder itself. "Docs/Deep" is
    // in it without having been touched, because folders start out ticked.
    EXPECT_EQ(selected, (std::vector<std::string>{root, root + "/Docs", root + "/Docs/Deep", root + "/Photos"}));

    // Mounting puts the root folder into the file manager's side bar, once, first.
    QFile bookmarks(LinuxFileSystemRootFolderManager::bookmarksFilePath());
    // Opening a file for writing does not create its folder, so that is made first.
    QDir().mkpath(QFileInfo(bookmarks).path());
    ASSERT_TRUE(bookmarks.open(QIODevice::WriteOnly));
    bookmarks.write("file:///tmp Temporary\n");
    bookmarks.close();
    // mount() takes no path, so the folder it bookmarks is the one the wizard has just set. The
    // second call must succeed too, without adding a second entry.
    EXPECT_TRUE(manager->mount());
    EXPECT_TRUE(manager->mount());
    ASSERT_TRUE(bookmarks.open(QIODevice::ReadOnly));
    // The bookmark is an encoded URL, in which the space of "Test App" appears as %20. The line
    // that was there before has to follow unchanged.
    EXPECT_EQ(QString::fromUtf8(bookmarks.readAll()),
              QUrl::fromLocalFile(chosen).toEncoded() + "\nfile:///tmp Temporary\n");
}

// In these cases there is nothing to choose from, so the wizard ends without showing the folder
// list. Folders already on disk win over the server's: the first row selects "Old" and
// "Old/Inner", not "Docs" or "Photos".
TEST_F(FirstRunWizardTest, RootFolderHoldingFoldersOrTooFewServerFoldersEndsAfterTheFolderPage)
{
    struct Row
    {
        const char *name;
        QStringList existing;
        std::vector<std::string> serverFolders;
        // Suffixes added to the root path, listed in sorted order because they are compared with a
        // sorted selection. The empty one stands for the root folder itself.
        QStringList selected;
    };
    const std::vector<Row> rows = {
        {"folders already there", {"Old", "Old/Inner"}, {"./", "./Docs", "./Photos"}, {"", "/Old", "/Old/Inner"}},
        // The login always lists the root folder itself.
        {"only the root", {}, {"./"}, {""}},
        {"no server folder", {}, {}, {""}},
    };
    int n = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row gets its own parent, "case1", "case2" and so on, so that folders made for one
        // row are not found by the next.
        const QString root = home() + "/case" + QString::number(++n) + "/Test App";
        for (const QString &folder : row.existing)
            QDir().mkpath(root + "/" + folder);
        if (!row.existing.isEmpty()) {
            QFile kept(root + "/Old/kept.txt");
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("mine");
        }
        open(root.toStdString(), row.serverFolders);
        next();
        // The first click leaves the opening page and this one submits the folder page. If the
        // folder list came up instead, the wizard would not be accepted yet and the next check
        // would fail.
        next();
        EXPECT_EQ(wizard->result(), QDialog::Accepted);
        std::vector<std::string> selected = wizard->getSelectedFolders();
        std::sort(selected.begin(), selected.end());
        std::vector<std::string> expected;
        for (const QString &folder : row.selected)
            expected.push_back((root + folder).toStdString());
        EXPECT_EQ(selected, expected);
        if (!row.existing.isEmpty())
            EXPECT_TRUE(QFile::exists(root + "/Old/kept.txt")) << "an existing root folder keeps its content";
    }
}

TEST_F(FirstRunWizardTest, FolderThatCannotBeCreatedKeepsTheWizardOnItsPageWithAnError)
{
    // A file where the root folder's parent should be.
    QFile blocker(home() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Declared before the answerer, whose function writes to it by reference.
    QString shown;
    // Has to be in place before the clicks that bring the error box up. It notes the text and then
    // closes the box.
    WindowAnswerer<ErrorMessageBox> answer([&](ErrorMessageBox &box) {
        shown = box.text();
        box.accept();
    });
    open((home() + "/blocker/Test App").toStdString(), {"./", "./Docs", "./Photos"});
    next();
    next();
    // Gives the box up to ten seconds to be answered, so the test does not rely on that happening
    // within the click.
    EXPECT_TRUE(waitFor([&] { return !shown.isEmpty(); }, 10000));
    EXPECT_EQ(shown, "Your folder cannot be created here. Please choose another location");
    EXPECT_EQ(page(), 1);
    EXPECT_TRUE(wizard->getRootFolderPath().empty());
    EXPECT_TRUE(config->getRootFolderPath().empty()) << "a failed creation leaves the configuration alone";
}

} // namespace
