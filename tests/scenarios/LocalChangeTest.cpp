#include "support/SyncScenario.h"

#include "common/client/SyncEngineConfiguration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ostream>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setModificationTime(const SyncScenario::Device &device, const std::string &relative, time_t seconds,
                         long milliseconds)
{
    const struct timespec times[2] = {{seconds, milliseconds * 1000000L}, {seconds, milliseconds * 1000000L}};
    ASSERT_EQ(utimensat(AT_FDCWD, device.path(relative).c_str(), times, 0), 0) << relative;
}

} // namespace

// An edit whose upload was cut off is still an edit when its folder is renamed afterwards: a
// deletion from elsewhere must not take it away.
TEST(LocalChangeTest, CutUploadSurvivesRenamedFolderAndServerDeletion)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    b->write("d/f.mp3", std::string(3000, 'a'));
    ASSERT_TRUE(scenario.settle());

    const std::string edited(5000, 'b');
    b->write("d/f.mp3", edited);
    scenario.server().faults().dropNextUploads(1);
    scenario.refresh(*b);
    EXPECT_NE(scenario.serverRead("d/f.mp3"), edited);

    b->rename("d", "e");
    scenario.serverTrash("d/f.mp3");
    scenario.refresh(*b);
    ASSERT_TRUE(b->exists("e/f.mp3"));
    EXPECT_EQ(b->read("e/f.mp3"), edited);

    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(scenario.serverRead("e/f.mp3"), edited);
    EXPECT_EQ(a->read("e/f.mp3"), edited);
    EXPECT_TRUE(scenario.converged());
}

// Without a deletion elsewhere, the cut upload is sent from the folder's new place.
TEST(LocalChangeTest, CutUploadIsSentAfterItsFolderWasRenamed)
{
    SyncScenario scenario;
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(b);

    b->write("d/f.mp3", std::string(3000, 'a'));
    ASSERT_TRUE(scenario.settle());

    const std::string edited(5000, 'b');
    b->write("d/f.mp3", edited);
    scenario.server().faults().dropNextUploads(1);
    scenario.refresh(*b);
    b->rename("d", "e");
    const int status = scenario.refresh(*b);
    EXPECT_TRUE(status == 1 || status == 16) << status;
    EXPECT_EQ(scenario.serverRead("e/f.mp3"), edited);

    ASSERT_TRUE(scenario.settle());
    EXPECT_EQ(b->read("e/f.mp3"), edited);
    EXPECT_TRUE(scenario.converged());
}

// An edit of the same size made within the second the file was recorded in still counts, also
// when the recorded time fell on the whole second.
TEST(LocalChangeTest, SameSizeEditInTheRecordedSecondIsUploaded)
{
    for (const long recordedMillis : {100L, 0L}) {
        SCOPED_TRACE("recorded at ." + std::to_string(recordedMillis));
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        SyncScenario::Device *b = scenario.addDevice("B");
        ASSERT_TRUE(a && b);

        const time_t second = std::time(nullptr);
        a->write("f.txt", "aaaa");
        setModificationTime(*a, "f.txt", second, recordedMillis);
        const int first = scenario.refresh(*a);
        ASSERT_TRUE(first == 1 || first == 16) << first;
        ASSERT_EQ(scenario.serverRead("f.txt"), "aaaa");

        // Written later within the same second, as the clock of a busy disk gives it.
        a->write("f.txt", "bbbb");
        setModificationTime(*a, "f.txt", second, 600);
        scenario.refresh(*a);
        EXPECT_EQ(scenario.serverRead("f.txt"), "bbbb");

        scenario.serverWrite("f.txt", "cccc");
        ASSERT_TRUE(scenario.settle());
        EXPECT_EQ(a->read("f.txt"), "cccc");
        EXPECT_EQ(b->read("f.txt"), "cccc");
        EXPECT_TRUE(scenario.converged());
    }
}

// Emptied, a file is left out of the sync; deleted afterwards, its deletion reaches the server.
TEST(LocalChangeTest, EmptiedThenDeletedFileIsDeletedOnTheServer)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);

    a->write("d/f.txt", "abc");
    ASSERT_TRUE(scenario.settle());
    ASSERT_EQ(b->read("d/f.txt"), "abc");

    a->write("d/f.txt", "");
    scenario.refresh(*a);
    a->remove("d/f.txt");
    scenario.refresh(*a);
    EXPECT_EQ(scenario.serverTree().count("/d/f.txt"), 0u) << SyncScenario::describe(scenario.serverTree());

    ASSERT_TRUE(scenario.settle());
    EXPECT_FALSE(b->exists("d/f.txt"));
    EXPECT_TRUE(scenario.converged());
}

// A file deleted here while the server changed only its description (an upload status, another
// device's rename to the same name) is deleted on the server in that refresh; a new version on the
// server brings it back instead.
TEST(LocalChangeTest, DeletionMeetingAServerChangeOfDescriptionOnlyReachesTheServer)
{
    struct Case
    {
        const char *name;
        std::function<void(SyncScenario &, qint64)> serverChange;
        bool restored;
    };
    const Case cases[] = {
        {"upload status", [](SyncScenario &s, qint64 id) { s.server().state().setItemUploadStatus(s.user(), id, "V"); },
         false},
        {"same name", [](SyncScenario &s, qint64 id) { s.server().state().renameItem(s.user(), id, "a.txt"); }, false},
        {"new content", [](SyncScenario &s, qint64) { s.serverWrite("a.txt", "newer on the server"); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        a->write("a.txt", "first");
        ASSERT_TRUE(scenario.settle());
        const qint64 id = scenario.serverId("a.txt");
        ASSERT_NE(id, 0);

        // The server's change lands on a later second than the record's.
        QThread::msleep(1100);
        c.serverChange(scenario, id);
        a->remove("a.txt");
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        if (c.restored) {
            EXPECT_EQ(a->read("a.txt"), "newer on the server");
        } else {
            EXPECT_EQ(scenario.serverId("a.txt"), 0);
            EXPECT_FALSE(a->exists("a.txt"));
        }
        EXPECT_TRUE(scenario.converged());
    }
}

// The root folder made anew and the old one moved into it as a folder, so that folder has the
// old root's inode (as a new folder can when inodes are reused): the root stays the root and the
// folder goes up, instead of every refresh failing on sending the root up as a new folder.
TEST(LocalChangeTest, RootFolderMadeAnewAroundTheOldOneIsStillTheRoot)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));
    const QString root = QString::fromStdString(a->root());
    ASSERT_TRUE(QDir().rename(root, root + "-old"));
    ASSERT_TRUE(QDir().mkdir(root));
    ASSERT_TRUE(QFile::remove(root + "-old/" + QString::fromStdString(SyncEngineConfiguration::getMetadataFilename())));
    ASSERT_TRUE(QDir().rename(root + "-old", root + "/d"));
    a->write("d/a.txt", "made in the old root");

    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    EXPECT_EQ(scenario.serverRead("d/a.txt"), "made in the old root");
    EXPECT_TRUE(scenario.converged());
}

namespace {

ino_t inodeOf(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Makes `relative` a new folder with the inode `wanted`, which a folder just removed left free:
// the file system gives it again to the next new item, unless another process took it first.
// Folders given other inodes wait aside, outside the root, so that the next try gets another.
bool mkdirWithInode(const SyncScenario::Device &device, const std::string &relative, ino_t wanted,
                    const std::string &aside)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (::mkdir(device.path(relative).c_str(), 0755) != 0)
            return false;
        if (inodeOf(device.path(relative)) == wanted)
            return true;
        if (::rename(device.path(relative).c_str(), (aside + "/" + std::to_string(attempt)).c_str()) != 0)
            return false;
    }
    return false;
}

struct InodeReuseCase
{
    const char *what;
    // What takes the recorded folder p/s's place: a link, or nothing.
    bool link;
    // p is moved into the new folder o.
    bool moveIntoNew;
    // The other device adds a file in p/s before this device's refresh.
    bool otherAddsInside;
    // The server's paths once this device has refreshed.
    std::vector<std::string> expected;
    friend void PrintTo(const InodeReuseCase &c, std::ostream *out) { *out << c.what; }
};

class FolderGivenAnInodeOfARecordedFolder : public ::testing::TestWithParam<InodeReuseCase>
{
};

} // namespace

// A new folder that the file system gave the inode of a recorded folder just replaced by a link
// or deleted is a new folder, not that folder moved: the recorded one and what it holds stay
// where the link holds them, or are deleted as the user deleted them.
TEST_P(FolderGivenAnInodeOfARecordedFolder, IsNoMoveOfIt)
{
    const InodeReuseCase &c = GetParam();
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    SyncScenario::Device *b = scenario.addDevice("B");
    ASSERT_TRUE(a && b);
    a->write("p/s/f.txt", "kept in s");
    ASSERT_TRUE(scenario.settle());
    const ino_t recorded = inodeOf(a->path("p/s"));
    ASSERT_NE(recorded, ino_t(0));

    QTemporaryDir outside(QString::fromStdString(a->home()) + "/outside-XXXXXX");
    QTemporaryDir aside(QString::fromStdString(a->home()) + "/aside-XXXXXX");
    ASSERT_TRUE(outside.isValid() && aside.isValid());
    if (c.otherAddsInside) {
        b->write("p/s/g.txt", "added on B");
        ASSERT_TRUE(isSuccess(scenario.refresh(*b))) << b->log();
    }
    // The link is made beforehand and put in place after the new folder, so that it cannot take
    // the inode the new folder is to get.
    const std::string link = aside.path().toStdString() + "/link";
    if (c.link)
        ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), link.c_str()), 0);
    a->remove("p/s");
    if (!mkdirWithInode(*a, "o", recorded, aside.path().toStdString()))
        GTEST_SKIP() << "the file system did not give the removed folder's inode to a new folder";
    if (c.link)
        ASSERT_EQ(::rename(link.c_str(), a->path("p/s").c_str()), 0);
    if (c.moveIntoNew)
        a->rename("p", "o/p");

    EXPECT_TRUE(isSuccess(scenario.refresh(*a))) << a->log();
    EXPECT_EQ(scenario.serverPaths(), c.expected) << a->log();
    for (const std::string &path : c.expected) {
        if (path.size() > 6 && path.compare(path.size() - 6, 6, "/f.txt") == 0)
            EXPECT_EQ(scenario.serverRead(path.substr(1)), "kept in s");
    }
}

INSTANTIATE_TEST_SUITE_P(
    LocalChangeTest, FolderGivenAnInodeOfARecordedFolder,
    ::testing::Values(
        InodeReuseCase{"LinkInItsPlace", true, false, false, {"/o", "/p", "/p/s", "/p/s/f.txt"}},
        InodeReuseCase{"LinkInItsPlaceAndItsParentMovedIntoTheNewFolder", true, true, false,
                       {"/o", "/o/p", "/o/p/s", "/o/p/s/f.txt"}},
        // Deleted while the other device added a file in it: it stays with that file only.
        InodeReuseCase{"DeletedWhileTheOtherDeviceAddsInside", false, false, true, {"/o", "/p", "/p/s", "/p/s/g.txt"}}),
    [](const ::testing::TestParamInfo<InodeReuseCase> &info) { return std::string(info.param.what); });
