/*
 * Exercises creating, removing and mounting the root folder on real folders below the home folder
 * that the platform adapter reports. The manager works on the path stored in the configuration:
 * create sets it, remove and mount use it. The removal tests set it directly, which lets them
 * offer paths that create was never asked for.
 */
#include "common/client/ClientConfig.h"
#include "common/utils/PlatformAdapter.h"
#include "components/rootfolder/LinuxFileSystemRootFolderManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace {

class RootFolderManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name is part of the application name, which gives each test a configuration
        // of its own.
        config = ClientConfig::getInstance(std::string("Corvane Test/")
                                               + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                           "sapi");
        ASSERT_NE(config, nullptr);
        manager = std::make_unique<LinuxFileSystemRootFolderManager>(*config);
        home = QString::fromStdString(Corvane::PlatformAdapter::getHomeFolder());
    }
    void TearDown() override
    {
        // The manager was built on a reference to the configuration, so it has to go first.
        manager.reset();
        delete config;
    }
    // Creates the missing parent folders too. A failed assertion leaves this helper alone, and the
    // calling test goes on.
    void write(const QString &path, const QByteArray &content = "data")
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    ClientConfig *config = nullptr;
    std::unique_ptr<LinuxFileSystemRootFolderManager> manager;
    QString home;
};

TEST_F(RootFolderManagerTest, CreateMakesTheParentsAndStoresThePathWithASlash)
{
    ASSERT_TRUE(config->setUpUser("alice"));
    const QString root = home + "/a/b/Test App";
    ASSERT_TRUE(manager->create(root.toStdString()));
    EXPECT_TRUE(QFileInfo(root).isDir());
    EXPECT_EQ(config->getRootFolderPath(), (root + "/").toStdString());
    // Saved at once.
    QStringList lines;
    // Searches the whole configuration folder for config.ini, so the test does not depend on the
    // subfolder in which the file is kept.
    QDirIterator it(QString::fromStdString(Corvane::PlatformAdapter::getConfigFolder()), {"config.ini"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lines += QString::fromUtf8(file.readAll()).split('\n');
    }
    EXPECT_TRUE(lines.contains("rootFolderPath = " + root + "/")) << lines.join('\n').toStdString();

    write(root + "/kept.txt");
    EXPECT_TRUE(manager->create(root.toStdString())) << "an existing folder is fine";
    EXPECT_TRUE(QFile::exists(root + "/kept.txt"));

    // A plain file where a parent folder is needed makes the creation fail, whatever rights the
    // test runs with.
    write(home + "/file");
    EXPECT_FALSE(manager->create((home + "/file/Test App").toStdString()));
    EXPECT_EQ(config->getRootFolderPath(), (root + "/").toStdString()) << "a failed creation changes nothing";
}

TEST_F(RootFolderManagerTest, RemoveRefusesWhatCannotBeARootFolderAndKeepsOneThatHoldsFiles)
{
    QTemporaryDir outside;
    write(outside.path() + "/target/precious.txt");
    ASSERT_TRUE(QFile::link(outside.path() + "/target", home + "/Linked"));
    write(home + "/Full/deep/inside/file.txt");
    ASSERT_TRUE(QDir().mkpath(home + "/Emptied/a/b"));
    write(home + "/Config/marker");
    struct Row
    {
        const char *name;
        QString path;
        bool removed;
        // A path that must still exist after the call, for a link the file behind it. Empty where
        // there is nothing to look for.
        QString survivor;
    };
    const QString configFolder = QString::fromStdString(Corvane::PlatformAdapter::getConfigFolder());
    write(configFolder + "/marker");
    // A folder that is not there counts as removed, whereas a path that was never set is a
    // refusal. Empty subfolders do not keep a tree alive, but a single file at any depth does, as
    // in Full/deep/inside.
    const std::vector<Row> rows = {
        {"not set", QString(), false, QString()},
        {"the file-system root", "/", false, "/"},
        {"the home folder", home, false, home},
        {"the home folder with slashes", home + "//", false, home},
        {"above the home folder", QFileInfo(home).path(), false, home},
        {"the configuration folder", configFolder, false, configFolder + "/marker"},
        {"above the configuration folder", home + "/.config", false, configFolder + "/marker"},
        {"a relative path", "relative/Test App", false, QString()},
        {"a link to a folder elsewhere", home + "/Linked", false, outside.path() + "/target/precious.txt"},
        {"a folder holding a file", home + "/Full", false, home + "/Full/deep/inside/file.txt"},
        {"a tree of empty folders", home + "/Emptied", true, QString()},
        {"a folder that is not there", home + "/Missing", true, QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(config->setRootFolderPath(row.path.toStdString()));
        // Created anew for each row, so that the error of an earlier refusal cannot stand in for a
        // missing one.
        LogCapture log;
        EXPECT_EQ(manager->remove(), row.removed);
        if (!row.survivor.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(row.survivor));
        if (!row.removed)
            EXPECT_FALSE(log.messages(el::Level::Error).empty()) << "a refusal is never silent";
    }
    EXPECT_FALSE(QFileInfo::exists(home + "/Emptied"));
}

TEST_F(RootFolderManagerTest, MountSetsTheFolderIconThroughGioAndWarnsWithoutTheIcon)
{
    const QString root = home + "/Test App";
    ASSERT_TRUE(manager->create(root.toStdString()));
    // A recording gio first on the PATH.
    QTemporaryDir tools;
    const QString log = tools.path() + "/gio.log";
    // Appends each argument on a line of its own. The quoted "$@" keeps "Test App" together in
    // spite of its space, so the log can be split at the line ends and compared with the argument
    // list.
    write(tools.path() + "/gio", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log.toUtf8() + "'\n");
    // The script needs the right to execute to be found on the PATH, and the right to read for the
    // shell that runs it.
    QFile::setPermissions(tools.path() + "/gio", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tools.path().toUtf8() + ":" + path);

    const QString icon = getIconPath();
    // Remembers whether the icon is the test's own, so that the clean-up does not delete one that
    // was installed.
    const bool placed = !QFile::exists(icon);
    if (placed)
        write(icon, "png");
    EXPECT_TRUE(manager->mount());
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // The folder is passed without the trailing slash that the configuration stores. The exact
    // list also shows that gio was called once.
    EXPECT_EQ(QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"set", root, "metadata::custom-icon", QUrl::fromLocalFile(icon).toString()}));
    if (placed)
        QFile::remove(icon);

    // Skipped where an icon was installed before the test, as its absence cannot be tried there.
    if (!QFile::exists(icon)) {
        LogCapture warnings;
        EXPECT_TRUE(manager->mount()) << "the icon is best effort";
        EXPECT_TRUE(warnings.contains(el::Level::Warning, "Could not find icon: " + icon.toStdString() + " for root folder"));
    }
    // The tools folder is deleted at the end of the test, and the PATH is shared with the tests
    // that follow.
    qputenv("PATH", path);
}

} // namespace
