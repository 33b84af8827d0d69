/*
 * Checks how the upgrade wizard moves old watch folders into the root folder and records them in
 * the configuration. Each test builds real folders in a temporary directory, opens the wizard on
 * their paths and clicks through to the end. It then compares the files on disk with the stored
 * list, read back through WatchFolderHelper where entries are expected. The number of pages
 * depends on the input: a third page with the folder list appears only if at least one of the
 * given folders still exists.
 */
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "core/upgrade/WatchFoldersHelper.h"
#include "support/TestBrand.h"
#include "support/WaitFor.h"
#include "widgets/wizards/UpgradeWizard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

class UpgradeWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The running test's name is part of the context, so each test works on a configuration of
        // its own. The fixture holds the result as a plain pointer and deletes it in TearDown.
        config = ClientConfig::getInstance(std::string("Corvane Test/")
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                           "sapi");
        ASSERT_NE(config, nullptr);
        brandObject = freshTestBrand();
        brand = qobject_cast<BrandingInterface *>(brandObject.get());
        ASSERT_NE(brand, nullptr);
        root = temp.path() + "/Test App";
        ASSERT_TRUE(QDir().mkpath(root));
    }
    void TearDown() override
    {
        // The wizard was given a reference to the configuration, so it has to go before the
        // configuration is deleted.
        wizard.reset();
        delete config;
        config = nullptr;
    }
    // Creates the folder with a note whose content is the folder's own relative path. After a move
    // the content still tells where a file came from, even if its folder got a new name.
    QString makeFolder(const QString &path)
    {
        EXPECT_TRUE(QDir().mkpath(temp.path() + "/" + path));
        QFile file(temp.path() + "/" + path + "/note.txt");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path.toUtf8());
        return temp.path() + "/" + path;
    }
    UpgradeWizard &open(const std::vector<std::string> &watchFolders)
    {
        // Replaces the wizard of an earlier call, which lets a test open several in a row.
        wizard = std::make_unique<UpgradeWizard>(*brand, watchFolders, root.toStdString(), *config);
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return *wizard;
    }
    template <typename T>
    T *child(const char *name)
    {
        return wizard->findChild<T *>(name);
    }
    QPushButton *nextButton() { return child<QPushButton>("m_nextButton"); }
    int page() { return child<QStackedWidget>("m_stackedWidget")->currentIndex(); }
    void next() { QTest::mouseClick(nextButton(), Qt::LeftButton); }

    QTemporaryDir temp;
    QString root;
    ClientConfig *config = nullptr;
    std::unique_ptr<QObject> brandObject;
    BrandingInterface *brand = nullptr;
    std::unique_ptr<UpgradeWizard> wizard;
};

TEST_F(UpgradeWizardTest, CheckedWatchFoldersMoveIntoTheRootOneUnderANewNameAndAreStored)
{
    const QString docs = makeFolder("elsewhere/Documents");
    const QString photos = makeFolder("Photos");
    const QString unchecked = makeFolder("Music");
    // Lies inside the root folder, so it already occupies the name that the outer "Photos" would
    // get when moved.
    makeFolder("Test App/Photos");
    // Four paths go in, but "gone" was never created. The list therefore has Documents in row 0,
    // Photos in row 1 and Music in row 2.
    open({docs.toStdString(), (temp.path() + "/gone").toStdString(), photos.toStdString(), unchecked.toStdString()});
    EXPECT_EQ(wizard->windowTitle(), "Test App - What's new?");
    auto *list = child<QListWidget>("m_foldersListWidget");
    ASSERT_EQ(list->count(), 3) << "a folder that no longer exists is not offered";
    EXPECT_EQ(list->item(0)->text(), "Documents");
    // The row shows only the last part of the path, and the tool tip carries the whole of it.
    EXPECT_EQ(list->item(0)->data(Qt::ToolTipRole).toString(), docs);

    next();
    EXPECT_EQ(nextButton()->text(), "Next");
    next();
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(nextButton()->text(), "Move");
    EXPECT_TRUE(child<QPushButton>("m_skipButton")->isVisible());

    // Nothing checked: nothing to move.
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Unchecked);
    // The button follows the check marks at once: it is off with none set and on again with the
    // first.
    EXPECT_FALSE(nextButton()->isEnabled());
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_TRUE(nextButton()->isEnabled());
    list->item(1)->setCheckState(Qt::Checked);
    next();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);

    EXPECT_TRUE(QFile::exists(root + "/Documents/note.txt"));
    EXPECT_FALSE(QFile::exists(docs));
    EXPECT_TRUE(QFile::exists(unchecked + "/note.txt")) << "an unchecked folder stays where it was";
    const std::vector<Sync::WatchFolder> stored = WatchFolderHelper::deserialize(config->getWatchFolders());
    ASSERT_EQ(stored.size(), 2u) << config->getWatchFolders();
    // The first name is the folder's name in the root folder, the second its name on the server.
    // They are equal here because nothing was in the way.
    EXPECT_EQ(stored[0], (Sync::WatchFolder{"Documents", "Documents"}));
    // The server name stays "Photos" even though the local folder had to take another name.
    EXPECT_EQ(stored[1].serverName, "Photos");
    EXPECT_NE(stored[1].localName, "Photos") << "the name was taken in the root folder";
    QFile moved(root + "/" + QString::fromStdString(stored[1].localName) + "/note.txt");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    // "Photos" is the note of the moved folder. The one that was already in the root reads "Test
    // App/Photos", so a mix-up or an overwrite would show.
    EXPECT_EQ(moved.readAll(), "Photos");
    QFile kept(root + "/Photos/note.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "Test App/Photos") << "the folder already there is untouched";
}

// One folder that fails to move must neither stop the wizard nor leave an entry behind, and the
// remaining folder is still moved and stored.
TEST_F(UpgradeWizardTest, FolderThatCannotBeMovedIsLeftOutAndTheOtherStoredAlone)
{
    const QString vanishing = makeFolder("Vanishing");
    const QString docs = makeFolder("Documents");
    open({vanishing.toStdString(), docs.toStdString()});
    next();
    next();
    // Gone between the offer and the move.
    ASSERT_TRUE(QDir(vanishing).removeRecursively());
    // No check mark was set by the test, so this also relies on the offered folders being checked
    // from the start.
    next();
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_EQ(WatchFolderHelper::deserialize(config->getWatchFolders()),
              (std::vector<Sync::WatchFolder>{{"Documents", "Documents"}}));
    EXPECT_TRUE(QFile::exists(root + "/Documents/note.txt"));
}

TEST_F(UpgradeWizardTest, SkipMovesNothingAndWritesNothing)
{
    const QString docs = makeFolder("Documents");
    open({docs.toStdString()});
    next();
    next();
    // Skip sits on the folder page, which is why two clicks on the next button come first. It
    // accepts the wizard just as a move does.
    QTest::mouseClick(child<QPushButton>("m_skipButton"), Qt::LeftButton);
    EXPECT_EQ(wizard->result(), QDialog::Accepted);
    EXPECT_TRUE(QFile::exists(docs + "/note.txt"));
    EXPECT_EQ(config->getWatchFolders(), "");
}

TEST_F(UpgradeWizardTest, WithoutWatchFoldersTwoPagesEndWithStart)
{
    // An empty list and a list holding only a missing folder must look the same to the user.
    for (const std::vector<std::string> &folders : {std::vector<std::string>{},
                                                    std::vector<std::string>{(temp.path() + "/gone").toStdString()}}) {
        SCOPED_TRACE(folders.size());
        open(folders);
        next();
        EXPECT_EQ(page(), 1);
        // The page shows no list: its text sends the user to where folders are chosen.
        QStringList texts;
        // Only the labels of the current page are collected, so text on the other pages cannot
        // affect the checks.
        for (QLabel *label : child<QStackedWidget>("m_stackedWidget")->currentWidget()->findChildren<QLabel *>())
            texts << label->text();
        EXPECT_TRUE(texts.filter("Selective sync...").size() == 1) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.filter("Select only").isEmpty()) << texts.join('|').toStdString();
        EXPECT_EQ(nextButton()->text(), "Start Test App");
        next();
        EXPECT_EQ(wizard->result(), QDialog::Accepted);
        EXPECT_EQ(config->getWatchFolders(), "");
    }
}

} // namespace
