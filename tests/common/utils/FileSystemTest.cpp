/*
 * Exercises folder identifiers, attributes, checksums, moves, deletion and basic file operations
 * against the real file system. Each test builds its tree in a temporary directory, calls the
 * code, and checks the result by other means where it can: a fresh listing, raw stat calls, the
 * metadata file read through QSettings, or the md5sum program. Failure tests look at the surviving
 * files as well as the return value, so a call that reports false after damaging its source does
 * not pass.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/client/SyncEngineConfiguration.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

using Corvane::FileStat;
using Corvane::FileSystem;
using namespace TestFiles;

namespace {

// Flattens a directory into a list of strings, so that two trees can be compared with one
// EXPECT_EQ. Names are relative to root because prefix grows with each level: a folder a holding f
// with content x gives "a/" and then "a/f = x". The root itself is not listed.
std::vector<std::string> treeOf(const std::string &root, const std::string &prefix = "")
{
    std::vector<std::string> names;
    QDir dir(QString::fromStdString(root));
    // Without Hidden and System, QDir leaves out dot files, broken links and special files such as
    // a fifo, and their loss would go unseen. Sorting by name makes the lists comparable whatever
    // order the directory has on disk.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const std::string name = prefix + entry.fileName().toStdString();
        // Links are tested first because isDir() and isFile() follow them. A link to a folder
        // would otherwise be walked as if its target were part of the tree.
        if (entry.isSymLink()) {
            names.push_back(name + " -> " + entry.symLinkTarget().toStdString());
        } else if (entry.isDir()) {
            names.push_back(name + "/");
            for (const std::string &child : treeOf(entry.filePath().toStdString(), name + "/"))
                names.push_back(child);
        } else if (entry.isFile()) {
            names.push_back(name + " = " + read(entry.filePath().toStdString()));
        } else {
            // Special files are only named, since reading a fifo that has no writer could block
            // the test.
            names.push_back(name + " (special)");
        }
    }
    return names;
}

struct MetadataFile
{
    std::string id;
    std::string creationDate;
};

// Reads the metadata file directly and not through getFolderAttributes(), so the tests see what is
// on disk. A missing file or key gives an empty string, not an error.
MetadataFile metadataOf(const std::string &folder)
{
    QSettings settings(QString::fromStdString(folder + "/" + SyncEngineConfiguration::getMetadataFilename()), QSettings::IniFormat);
    return {settings.value("id").toString().toStdString(), settings.value("creationDate").toString().toStdString()};
}

} // namespace

// The acceptance scenario, once on each of the two file systems.
class FolderIdentifier : public ::testing::TestWithParam<const char *>
{
};

TEST_P(FolderIdentifier, StaysWithRenamedFolderAndNotWithCopy)
{
    // The parameter is the parent directory. QTemporaryDir replaces the X characters to get an
    // unused name and deletes the tree when dir goes out of scope.
    QTemporaryDir dir(QString(GetParam()) + "/synctest-id-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const std::string base = path(dir);
    ASSERT_TRUE(FileSystem::createFolder(base + "/folder/sub"));

    std::string id;
    // Nothing is stored yet, so the identifier has to come from the platform and be written into
    // the folder on the way. The checks below confirm both halves, against fileUniqueId() and
    // against the file.
    ASSERT_TRUE(FileSystem::folderUniqueId(base + "/folder", id));
    std::string platformId;
    ASSERT_TRUE(FileSystem::fileUniqueId(base + "/folder", platformId));
    EXPECT_EQ(id, platformId);
    const MetadataFile stored = metadataOf(base + "/folder");
    EXPECT_EQ(stored.id, id);
    FileStat status;
    ASSERT_EQ(FileSystem::statFile(base + "/folder", status), 0);
    EXPECT_EQ(stored.creationDate, std::to_string(FileSystem::getFileCreationDate(status)));

    // Read back from the file without writing it again (where the birth time is kept).
    if (status.hasBirthTime) {
        struct stat before;
        ASSERT_EQ(::stat((base + "/folder/.syncmetadata").c_str(), &before), 0);
        std::string again;
        ASSERT_TRUE(FileSystem::folderUniqueId(base + "/folder", again));
        EXPECT_EQ(again, id);
        struct stat after;
        ASSERT_EQ(::stat((base + "/folder/.syncmetadata").c_str(), &after), 0);
        // Replacing the file by a new one would change the inode, while a rewrite in place would
        // keep it but move the modification time. Both are compared so that either way of writing
        // shows.
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    }

    // A rename keeps the folder's creation time and carries the metadata file along, so the stored
    // identifier still fits.
    ASSERT_TRUE(FileSystem::renameFile(base + "/folder", base + "/renamed"));
    std::string renamed;
    ASSERT_TRUE(FileSystem::folderUniqueId(base + "/renamed", renamed));
    EXPECT_EQ(renamed, id);

    // A copy that keeps times and the metadata file still gets an identifier of its own.
    QProcess copy;
    // cp -a takes over the metadata file and the modification times but cannot set a birth time.
    // The copy therefore starts with the id of the original, which is checked before
    // folderUniqueId() is asked.
    copy.start("cp", {"-a", QString::fromStdString(base + "/renamed"), QString::fromStdString(base + "/copy")});
    ASSERT_TRUE(copy.waitForFinished(10000));
    ASSERT_EQ(copy.exitCode(), 0);
    ASSERT_EQ(metadataOf(base + "/copy").id, id);
    std::string copied;
    ASSERT_TRUE(FileSystem::folderUniqueId(base + "/copy", copied));
    EXPECT_NE(copied, id);
    // The new identifier must also replace the inherited one on disk.
    EXPECT_EQ(metadataOf(base + "/copy").id, copied);
    std::string original;
    // Giving the copy its own identifier must not disturb the folder it came from.
    ASSERT_TRUE(FileSystem::folderUniqueId(base + "/renamed", original));
    EXPECT_EQ(original, id);
}

// On Linux /dev/shm is a tmpfs, so inode numbers and birth times come from another kind of file
// system than a /tmp on disk.
INSTANTIATE_TEST_SUITE_P(TmpAndShm, FolderIdentifier, ::testing::Values("/tmp", "/dev/shm"));

// The stored identifier outlives a change of device number (same folder, same creation time),
// but not the smallest difference in creation time.
TEST(FileSystem, StoredIdentifierNeedsExactCreationTime)
{
    QTemporaryDir dir;
    const std::string folder = path(dir);
    FileStat status;
    ASSERT_EQ(FileSystem::statFile(folder, status), 0);
    const std::string seconds = std::to_string(FileSystem::getFileCreationDate(status));
    const std::string nanoseconds = std::to_string(Corvane::FileSystemOS::getFileCreationNanoseconds(status));
    std::string current;
    ASSERT_TRUE(FileSystem::fileUniqueId(folder, current));

    // 7__99 is a made-up identifier, so the result tells which way was taken: 7__99 means the
    // stored value was accepted, current means it was rejected and the platform was asked. In turn
    // the cases match exactly, are one nanosecond off, lack the nanoseconds, and are one second
    // off.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // stored creationDate, stored creationNanoseconds, expected identifier
        {seconds, nanoseconds, "7__99"},
        {seconds, std::to_string(std::stoll(nanoseconds) + 1), current},
        {seconds, "", current},
        {std::to_string(std::stoll(seconds) - 1), nanoseconds, current},
    };
    for (const auto &c : cases) {
        // All three keys are written again in each round, because folderUniqueId() replaces an
        // identifier it rejects.
        ASSERT_TRUE(FileSystem::setFolderAttributes(folder, {{"id", "7__99"}, {"creationDate", std::get<0>(c)},
                                                             {"creationNanoseconds", std::get<1>(c)}}));
        std::string id;
        ASSERT_TRUE(FileSystem::folderUniqueId(folder, id));
        EXPECT_EQ(id, std::get<2>(c)) << std::get<0>(c) << "." << std::get<1>(c);
    }
}

TEST(FileSystem, FolderIdentifierWithoutFolder)
{
    QTemporaryDir dir;
    // Starting from a non-empty value shows that a failure clears the output and does not leave an
    // old identifier behind.
    std::string id = "stale";
    EXPECT_FALSE(FileSystem::folderUniqueId(path(dir) + "/missing", id));
    EXPECT_TRUE(id.empty());
}

TEST(FileSystem, FolderAttributes)
{
    QTemporaryDir dir;
    const std::string folder = path(dir);
    // The leftover entry shows that a failed read empties the map, so old values cannot be taken
    // for stored ones.
    std::map<std::string, std::string> attributes = {{"stale", "x"}};
    EXPECT_FALSE(FileSystem::getFolderAttributes(folder, {"id"}, attributes));
    EXPECT_TRUE(attributes.empty());
    EXPECT_FALSE(FileSystem::getFolderAttributes("", {"id"}, attributes));
    EXPECT_FALSE(FileSystem::setFolderAttributes("", {{"id", "1"}}));
    EXPECT_FALSE(FileSystem::setFolderAttributes(folder + "/missing", {{"id", "1"}}));
    // The refused write must not have created the folder as a side effect.
    EXPECT_FALSE(exists(folder + "/missing"));

    // Written with a trailing slash and read without one: both spellings must reach the same
    // metadata file. creationDate is asked for but was not stored, so the result has no entry for
    // it.
    ASSERT_TRUE(FileSystem::setFolderAttributes(folder + "/", {{"id", "5__77"}, {"color", "blue green"}}));
    ASSERT_TRUE(FileSystem::getFolderAttributes(folder, {"id", "creationDate", "color"}, attributes));
    EXPECT_EQ(attributes, (std::map<std::string, std::string>{{"id", "5__77"}, {"color", "blue green"}}));
}

TEST(FileSystem, ChecksumsMatchMd5sum)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    // The fixed seed gives the same ten megabytes in each run, so a mismatch can be reproduced.
    std::mt19937 random(42);
    std::string large(10 * 1024 * 1024, '\0');
    for (char &c : large)
        c = char(random());
    // The binary entry passes its length of 4, because its leading NUL would otherwise end the
    // string at once.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty", ""}, {"text.txt", "hello world\n"}, {"binary", std::string("\0\1\2\xff", 4)}, {"large", large}};
    QStringList arguments;
    for (const auto &file : files) {
        write(base + "/" + file.first, file.second);
        arguments << QString::fromStdString(base + "/" + file.first);
    }
    QProcess md5sum;
    md5sum.start("md5sum", arguments);
    ASSERT_TRUE(md5sum.waitForFinished(30000));
    // md5sum prints one line for each argument in the order given, so line i belongs to files[i].
    // The count is asserted first because the loop indexes files by line number.
    const QStringList lines = QString::fromUtf8(md5sum.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), int(files.size()));
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(FileSystem::getFileChecksum(base + "/" + files[i].first), lines[i].section(' ', 0, 0).toStdString()) << files[i].first;
    // The known MD5 of empty input, a fixed value that does not depend on the external program.
    EXPECT_EQ(FileSystem::getFileChecksum(base + "/empty"), "d41d8cd98f00b204e9800998ecf8427e");

    LogCapture log;
    // A file that cannot be opened gives an empty string, which no digest can equal.
    EXPECT_EQ(FileSystem::getFileChecksum(base + "/missing"), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot open file to generate md5 for a file: "));
}

// rename() fails between devices, so the move has to fall back to copying and then deleting the
// source. The tree holds nested folders, an empty folder, a hidden file, a larger file and a link
// that leads out of it.
TEST(FileSystem, MoveRecursivelyAcrossDevicesRemovesSourceOnlyWhenAllArrived)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string from = devices.firstPath() + "/root";
    const std::string to = devices.secondPath() + "/root";
    const std::string outside = devices.firstPath() + "/outside";
    ASSERT_TRUE(FileSystem::createFolder(from + "/a/b"));
    ASSERT_TRUE(FileSystem::createFolder(from + "/empty"));
    ASSERT_TRUE(FileSystem::createFolder(outside));
    write(outside + "/precious", "keep");
    write(from + "/top.txt", "top");
    write(from + "/.hidden", "hidden");
    write(from + "/a/b/deep.bin", std::string(200000, 'z'));
    // Following this link while deleting the source would remove outside/precious, and following
    // it while copying would turn the link into a real folder.
    ASSERT_EQ(symlink(outside.c_str(), (from + "/a/outside-link").c_str()), 0);
    // Taken now because the source is gone after the move. The names are relative, so the list can
    // be compared with the destination as it is.
    const std::vector<std::string> expected = treeOf(from);

    LogCapture log;
    ASSERT_TRUE(FileSystem::moveRecursively(from, to));
    EXPECT_EQ(treeOf(to), expected);
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(read(outside + "/precious"), "keep");
    // The message shows that a move was tried first and the copy came second.
    EXPECT_TRUE(log.contains(el::Level::Info, "Cannot move file: " + from + "/top.txt try copy"));
}

TEST(FileSystem, MoveRecursivelyFailureKeepsWholeSource)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string from = devices.firstPath() + "/root";
    ASSERT_TRUE(FileSystem::createFolder(from + "/a"));
    write(from + "/a/one.txt", "1");
    write(from + "/two.txt", "2");
    // A fifo is neither file, folder nor link and stands for the item that cannot be copied. It
    // lies one level down, so the failure has to travel up through a to the root, leaving a log
    // entry at each level.
    ASSERT_EQ(mkfifo((from + "/a/pipe").c_str(), 0600), 0);
    const std::vector<std::string> before = treeOf(from);

    LogCapture log;
    EXPECT_FALSE(FileSystem::moveRecursively(from, devices.secondPath() + "/root"));
    // The listing includes file contents, so one.txt and two.txt must still be whole, even if they
    // had already reached the destination.
    EXPECT_EQ(treeOf(from), before);
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot copy file: " + from + "/a/pipe"));
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot move item: " + from + "/a"));
    EXPECT_TRUE(log.contains(el::Level::Error, "Cannot move item: " + from));
}

TEST(FileSystem, MoveRecursivelyOnOneDevice)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    ASSERT_TRUE(FileSystem::createFolder(base + "/src/inner"));
    write(base + "/src/inner/f", "f");
    write(base + "/file", "single");

    {
        LogCapture log;
        // Unlike createFolder(), a move does not build the missing parents of its destination.
        EXPECT_FALSE(FileSystem::moveRecursively(base + "/src", base + "/no/parent/dst"));
        EXPECT_TRUE(log.contains(el::Level::Error, "Cannot create folder item: " + base + "/no/parent/dst"));
        EXPECT_EQ(read(base + "/src/inner/f"), "f");
    }
    {
        // Into itself: refused before anything is created or moved.
        LogCapture log;
        // inner exists, so a missing parent cannot be the reason for the refusal here.
        EXPECT_FALSE(FileSystem::moveRecursively(base + "/src", base + "/src/inner/below"));
        EXPECT_TRUE(log.contains(el::Level::Error, "Cannot create folder item: " + base + "/src/inner/below"));
        EXPECT_FALSE(exists(base + "/src/inner/below"));
        EXPECT_EQ(read(base + "/src/inner/f"), "f");
    }
    // The same source moves normally now, after the two refused attempts.
    ASSERT_TRUE(FileSystem::moveRecursively(base + "/src", base + "/dst"));
    EXPECT_EQ(read(base + "/dst/inner/f"), "f");
    EXPECT_FALSE(exists(base + "/src"));

    // An existing destination is never overwritten.
    write(base + "/taken", "taken");
    EXPECT_FALSE(FileSystem::moveRecursively(base + "/file", base + "/taken"));
    EXPECT_EQ(read(base + "/taken"), "taken");
    EXPECT_EQ(read(base + "/file"), "single");
    ASSERT_TRUE(FileSystem::moveRecursively(base + "/file", base + "/moved"));
    EXPECT_EQ(read(base + "/moved"), "single");
}

// The source may also be a single file, which has to be copied here and removed from its old place
// afterwards.
TEST(FileSystem, SingleFileMoveAcrossDevices)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    write(devices.firstPath() + "/f", "content");
    ASSERT_TRUE(FileSystem::moveRecursively(devices.firstPath() + "/f", devices.secondPath() + "/f"));
    EXPECT_EQ(read(devices.secondPath() + "/f"), "content");
    EXPECT_FALSE(exists(devices.firstPath() + "/f"));
}

TEST(FileSystem, RemoveDirRecursivelyStaysInsideTree)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    ASSERT_TRUE(FileSystem::createFolder(base + "/outside"));
    write(base + "/outside/precious", "keep");
    ASSERT_TRUE(FileSystem::createFolder(base + "/tree/a"));
    write(base + "/tree/a/f", "f");
    // One link sits inside the tree and the other is itself the path to delete. Both lead to
    // outside, whose file shows whether either was followed.
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/tree/a/link").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/top-link").c_str()), 0);

    EXPECT_TRUE(FileSystem::removeDirRecursively(base + "/tree"));
    EXPECT_TRUE(FileSystem::removeDirRecursively(base + "/top-link"));
    // A missing path counts as already removed and gives true, while the plain file further down
    // is refused and kept.
    EXPECT_TRUE(FileSystem::removeDirRecursively(base + "/missing"));
    EXPECT_FALSE(exists(base + "/tree"));
    EXPECT_FALSE(exists(base + "/top-link"));
    EXPECT_EQ(read(base + "/outside/precious"), "keep");

    EXPECT_FALSE(FileSystem::removeDirRecursively(base + "/outside/precious"));
    EXPECT_TRUE(exists(base + "/outside/precious"));
    // outside still holds precious, so true means that removeDir() accepts a folder that is not
    // empty.
    EXPECT_TRUE(FileSystem::removeDir(base + "/outside"));
    EXPECT_FALSE(FileSystem::removeDir(""));
}

TEST(FileSystem, PathSplitting)
{
    // The split is at the last slash. Without a slash both functions return the whole text, so "a"
    // is its own dirName. A trailing slash leaves baseName empty, and the dirName of "/a" is empty
    // and not "/".
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        // path, dirName, baseName
        {"/a", "", "a"}, {"a", "a", "a"}, {"a/", "a", ""}, {"/x/y.txt", "/x", "y.txt"}, {"", "", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(FileSystem::dirName(std::get<0>(c)), std::get<1>(c)) << std::get<0>(c);
        EXPECT_EQ(FileSystem::baseName(std::get<0>(c)), std::get<2>(c)) << std::get<0>(c);
    }
}

TEST(FileSystem, FoldersFilesAndSizes)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    EXPECT_TRUE(FileSystem::createFolder(base + "/x/y"));
    // Repeating the call on an existing folder is a success.
    EXPECT_TRUE(FileSystem::createFolder(base + "/x/y"));
    EXPECT_TRUE(FileSystem::dirExists(base + "/x/y"));
    EXPECT_FALSE(FileSystem::dirExists(""));
    write(base + "/file", "0123456789");
    EXPECT_FALSE(FileSystem::createFolder(base + "/file/sub"));
    EXPECT_FALSE(FileSystem::dirExists(base + "/file"));

    EXPECT_TRUE(FileSystem::copyFile(base + "/file", base + "/copy"));
    // The destination is taken by now, and copyFile() refuses to overwrite it.
    EXPECT_FALSE(FileSystem::copyFile(base + "/file", base + "/copy"));
    ASSERT_EQ(symlink((base + "/gone").c_str(), (base + "/dangling").c_str()), 0);
    // The check follows links, so a link whose target is gone counts as missing although the link
    // itself is there.
    EXPECT_FALSE(FileSystem::exists(base + "/dangling"));
    EXPECT_TRUE(FileSystem::exists(base + "/copy"));

    FILE *file = FileSystem::fileOpen(base + "/file", "rb");
    ASSERT_NE(file, nullptr);
    // The position is moved off the start because finding a size often involves seeking to the
    // end. The offset must still be 3 after fgetsize().
    ASSERT_EQ(FileSystem::fileSeek(file, 3, SEEK_SET), 0);
    EXPECT_EQ(FileSystem::fgetsize(file), 10);
    EXPECT_EQ(FileSystem::fileTell(file), 3);
    fclose(file);
    // -1 for a null handle stands apart from 0, the size of an empty file.
    EXPECT_EQ(FileSystem::fgetsize(nullptr), -1);
}
