/*
 * Runs the file system helpers on real folders, links, pipes and sockets, and checks what is left
 * on disk as well as the result. Tests with two devices force renameFile and moveFile to copy,
 * since a plain rename cannot cross devices, and then list the folders to find partial or
 * temporary files. Volume detection is fed mount text and a made-up sysfs tree instead. The
 * file-size limit, its signal handler and the umask belong to the whole process, so the code that
 * changes them puts them back.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "common/utils/FileSystemOS.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

using Corvane::FileStat;
using Corvane::FileSystemOS;
using Corvane::PathEntry;
using namespace TestFiles;

namespace {

// Directory order is unspecified, so lists are sorted before they are compared. The list is taken
// by value, which leaves the caller's own order alone.
std::vector<std::string> sorted(std::vector<std::string> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> names;
    FileSystemOS::listFolder(folder, names);
    return sorted(names);
}

// Runs the operation with every file limited to limit bytes, so that writing past it is short;
// errno as the operation left it is kept.
template <typename Operation>
auto withFileSizeLimit(rlim_t limit, Operation operation)
{
    // By default SIGXFSZ ends the process. Once it is ignored, a write at the limit fails with
    // EFBIG instead, so this must come before the limit is lowered.
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit goes down. Raising it again up to the untouched hard limit needs no
    // privilege.
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    const auto result = operation();
    const int error = errno;
    // The limit is lifted before the old signal handler returns, so the low limit is not in force
    // while the signal could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    errno = error;
    return result;
}

} // namespace

TEST(FileSystemOS, IdentityFollowsRenameAndCreationTimeIsNeverConstant)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    ASSERT_EQ(mkdir((base + "/a").c_str(), 0755), 0);
    std::string before;
    ASSERT_TRUE(FileSystemOS::fileUniqueId(base + "/a", before));
    // A rename within one file system keeps the inode, so the identifier must be the same under
    // the new name.
    ASSERT_EQ(FileSystemOS::renameFile(base + "/a", base + "/b"), 0);
    std::string after;
    ASSERT_TRUE(FileSystemOS::fileUniqueId(base + "/b", after));
    EXPECT_EQ(before, after);
    struct stat status;
    ASSERT_EQ(::stat((base + "/b").c_str(), &status), 0);
    // The identifier is the decimal device number, two underscores and the decimal inode: device
    // 2049 with inode 131 gives "2049__131".
    EXPECT_EQ(after, std::to_string((long long)status.st_dev) + "__" + std::to_string((unsigned long long)status.st_ino));

    // A failed look-up must leave the caller's string as it was.
    std::string untouched = "keep";
    EXPECT_FALSE(FileSystemOS::fileUniqueId(base + "/missing", untouched));
    EXPECT_EQ(untouched, "keep");

    FileStat record;
    ASSERT_EQ(FileSystemOS::statFile(base + "/b", record), 0);
    EXPECT_EQ(record.st_ino, status.st_ino);
    EXPECT_EQ(record.st_dev, status.st_dev);
    // Not every file system supplies a birth time, so this is checked only where the record has
    // one.
    if (record.hasBirthTime) {
        EXPECT_EQ(FileSystemOS::getFileCreationDate(record), record.birthTimeSeconds);
    }

    // Without a birth time the status-change time stands in: a copy can never carry it over.
    FileStat noBirth;
    noBirth.st_ctim.tv_sec = 1700000000;
    EXPECT_EQ(FileSystemOS::getFileCreationDate(noBirth), 1700000000);
    // A second value shows that the result follows the field and is not a constant.
    noBirth.st_ctim.tv_sec = 1700000123;
    EXPECT_EQ(FileSystemOS::getFileCreationDate(noBirth), 1700000123);
    EXPECT_EQ(FileSystemOS::statFile(base + "/missing", record), -1);
}

TEST(FileSystemOS, RenameRefusesExistingDestination)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    write(base + "/source", "new");
    write(base + "/target", "old");
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/other").c_str(), 0755), 0);

    // Cleared first, so that the EEXIST below can only come from this rename.
    errno = 0;
    EXPECT_EQ(FileSystemOS::renameFile(base + "/source", base + "/target"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Both folders are empty, a case in which a plain POSIX rename would replace the destination
    // and report success.
    EXPECT_EQ(FileSystemOS::renameFile(base + "/folder", base + "/other"), -1);
    // POSIX rename treats a name moved onto itself as a success that does nothing. Here it counts
    // as an existing destination and is refused.
    EXPECT_EQ(FileSystemOS::renameFile(base + "/source", base + "/source"), -1);
    EXPECT_EQ(read(base + "/source"), "new");
    EXPECT_EQ(read(base + "/target"), "old");
    EXPECT_EQ(FileSystemOS::renameFile(base + "/missing", base + "/x"), -1);
}

TEST(FileSystemOS, RenameAcrossDevicesMovesTreeOnlyWhenComplete)
{
    TwoDevices devices;
    // On a single device an ordinary rename would do the work and the copying would not be
    // exercised.
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string from = devices.firstPath() + "/tree";
    const std::string to = devices.secondPath() + "/tree";
    ASSERT_EQ(mkdir(from.c_str(), 0750), 0);
    ASSERT_EQ(mkdir((from + "/sub").c_str(), 0700), 0);
    write(from + "/sub/a.txt", "alpha");
    write(from + "/.hidden", std::string(300000, 'h'));
    // chmod is not subject to the umask, so the mode is exactly 0604. It is an unusual mode, so a
    // copy created with common default permissions would be noticed.
    ASSERT_EQ(chmod((from + "/.hidden").c_str(), 0604), 0);
    ASSERT_EQ(symlink("sub/a.txt", (from + "/link").c_str()), 0);
    // The first entry is the access time and the second the modification time; only the latter is
    // compared after the move.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (from + "/sub/a.txt").c_str(), times, 0), 0);

    // A destination that exists is refused across devices too.
    ASSERT_EQ(mkdir(to.c_str(), 0755), 0);
    EXPECT_EQ(FileSystemOS::renameFile(from, to), -1);
    EXPECT_TRUE(exists(from + "/sub/a.txt"));
    // The empty folder has to go, or the real move below would be refused for the same reason.
    ASSERT_EQ(rmdir(to.c_str()), 0);

    ASSERT_EQ(FileSystemOS::renameFile(from, to), 0);
    EXPECT_FALSE(exists(from));
    EXPECT_EQ(read(to + "/sub/a.txt"), "alpha");
    EXPECT_EQ(read(to + "/.hidden"), std::string(300000, 'h'));
    struct stat status;
    ASSERT_EQ(::stat((to + "/.hidden").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    ASSERT_EQ(::stat((to + "/sub/a.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1600000000);
    ASSERT_EQ(::stat((to + "/sub").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    char target[64] = {};
    // readlink writes no terminator. The zero-filled buffer, with one byte held back, supplies it.
    // The text must still be the relative "sub/a.txt", not a resolved path.
    ASSERT_GT(readlink((to + "/link").c_str(), target, sizeof(target) - 1), 0);
    EXPECT_STREQ(target, "sub/a.txt");
    // The tree alone may be there: any helper folder used during the copy must be gone.
    EXPECT_EQ(entriesOf(devices.secondPath()), std::vector<std::string>{"tree"});
}

TEST(FileSystemOS, RenameAcrossDevicesFailureLeavesSourceAndNoPartialCopy)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string from = devices.firstPath() + "/tree";
    ASSERT_EQ(mkdir(from.c_str(), 0755), 0);
    write(from + "/a.txt", "alpha");
    // A named pipe cannot be copied; reading it would block for ever.
    ASSERT_EQ(mkfifo((from + "/pipe").c_str(), 0600), 0);
    // With regular files beside the pipe, some content may already have been copied when the pipe
    // is met, and that part must then be removed again.
    write(from + "/z.txt", "zulu");

    EXPECT_EQ(FileSystemOS::renameFile(from, devices.secondPath() + "/tree"), -1);
    // Sources may be deleted only after the whole tree is copied, so even files that copied well
    // must still be here.
    EXPECT_EQ(entriesOf(from), (std::vector<std::string>{"a.txt", "pipe", "z.txt"}));
    EXPECT_EQ(read(from + "/a.txt"), "alpha");
    EXPECT_TRUE(entriesOf(devices.secondPath()).empty());
}

// The copy is flushed before the source goes; a destination folder reached through a symbolic
// link is flushed like any other and the move completes.
TEST(FileSystemOS, MovesAcrossDevicesIntoAFolderReachedThroughALink)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string link = devices.firstPath() + "/link";
    // The link lies on the first device but leads to the second, so a path that begins on the
    // source's own device still ends on the other one.
    ASSERT_EQ(symlink(devices.secondPath().c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir((devices.firstPath() + "/tree").c_str(), 0755), 0);
    write(devices.firstPath() + "/tree/a.txt", "alpha");
    write(devices.firstPath() + "/download", "payload");

    EXPECT_EQ(FileSystemOS::renameFile(devices.firstPath() + "/tree", link + "/tree"), 0);
    EXPECT_TRUE(FileSystemOS::moveFile(devices.firstPath() + "/download", link + "/download"));
    EXPECT_EQ(read(devices.secondPath() + "/tree/a.txt"), "alpha");
    EXPECT_EQ(read(devices.secondPath() + "/download"), "payload");
    // Only the link remains, so both sources were removed once their copies were complete.
    EXPECT_EQ(entriesOf(devices.firstPath()), std::vector<std::string>{"link"});
}

TEST(FileSystemOS, MoveFileFailuresKeepSourceAndDestination)
{
    // There is no skip here: the one row that uses the second folder names a missing subfolder, so
    // it must fail whether or not the devices differ.
    TwoDevices devices;
    QTemporaryDir dir;
    const std::string base = path(dir);
    write(base + "/download", "payload");
    write(base + "/existing", "previous version");
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0755), 0);

    struct Case
    {
        const char *name;
        std::string source;
        std::string destination;
    };
    // In the rows with a missing source or a folder as source, the destination is an existing
    // file. They show that it is not given up before the source proves usable.
    const std::vector<Case> cases = {
        {"missing destination folder", base + "/download", base + "/nowhere/file"},
        {"destination is a folder", base + "/download", base + "/folder"},
        {"file where a folder is expected", base + "/download", base + "/existing/file"},
        {"missing source", base + "/absent", base + "/existing"},
        {"source is a folder", base + "/folder", base + "/existing"},
        {"missing folder on another device", base + "/download", devices.secondPath() + "/nowhere/file"},
    };
    for (const Case &c : cases) {
        // A new capture for each row keeps a message logged by an earlier row from satisfying the
        // check.
        LogCapture log;
        EXPECT_FALSE(FileSystemOS::moveFile(c.source, c.destination)) << c.name;
        EXPECT_TRUE(log.contains(el::Level::Error, "Unable to move downloaded file from ")) << c.name;
        // The rows share these files, so they are checked after each one; damage is then reported
        // under the row that did it.
        EXPECT_EQ(read(base + "/download"), "payload") << c.name;
        EXPECT_EQ(read(base + "/existing"), "previous version") << c.name;
    }
    EXPECT_EQ(entriesOf(base), (std::vector<std::string>{"download", "existing", "folder"}));
    EXPECT_TRUE(entriesOf(devices.secondPath()).empty());
}

TEST(FileSystemOS, MoveFileReplacesDestination)
{
    TwoDevices devices;
    const std::string base = devices.firstPath();
    write(base + "/download", "same device");
    write(base + "/target", "old");
    // Unlike renameFile, moveFile replaces an existing destination file.
    ASSERT_TRUE(FileSystemOS::moveFile(base + "/download", base + "/target"));
    EXPECT_EQ(read(base + "/target"), "same device");
    EXPECT_FALSE(exists(base + "/download"));

    // The skip comes after the same-device half, so that half runs on any machine.
    SKIP_UNLESS_TWO_DEVICES(devices);
    // 3 MiB plus 17 bytes is 3145745 bytes. The odd remainder leaves a last piece that does not
    // fill a block.
    const std::string content(3 * 1024 * 1024 + 17, 'x');
    write(devices.secondPath() + "/spool", content);
    ASSERT_TRUE(FileSystemOS::moveFile(devices.secondPath() + "/spool", base + "/target"));
    EXPECT_EQ(read(base + "/target"), content);
    EXPECT_FALSE(exists(devices.secondPath() + "/spool"));
    EXPECT_EQ(entriesOf(base), std::vector<std::string>{"target"}) << "no temporary file may stay behind";
}

// A write cut short by the file-size limit must fail the move, keep the source and leave the
// old destination as it was.
TEST(FileSystemOS, MoveFileShortWriteKeepsSource)
{
    TwoDevices devices;
    SKIP_UNLESS_TWO_DEVICES(devices);
    const std::string source = devices.secondPath() + "/spool";
    const std::string destination = devices.firstPath() + "/target";
    const std::string content(1024 * 1024, 'd');
    write(source, content);
    write(destination, "previous version");

    // The content is 1 MiB and the limit 64 KiB, so the copy can get no further than a sixteenth.
    // Both files are written before the limit applies; afterwards the source only needs reading.
    const bool moved = withFileSizeLimit(64 * 1024, [&] { return FileSystemOS::moveFile(source, destination); });

    EXPECT_FALSE(moved);
    EXPECT_EQ(read(source), content);
    EXPECT_EQ(read(destination), "previous version");
    // A leftover temporary file would appear here beside the target.
    EXPECT_EQ(entriesOf(devices.firstPath()), std::vector<std::string>{"target"});
}

TEST(FileSystemOS, WholeFileIsWrittenAtomicallyOrNotAtAll)
{
    QTemporaryDir dir;
    const std::string target = path(dir) + "/node.ini";

    ASSERT_TRUE(FileSystemOS::writeFileAtomically(target, "first", 0600));
    EXPECT_EQ(read(target), "first");
    // The file now exists with mode 0600. Replacing it must bring in the new content and also the
    // new mode, 0640, checked below.
    ASSERT_TRUE(FileSystemOS::writeFileAtomically(target, "second, longer", 0640));
    EXPECT_EQ(read(target), "second, longer");
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // A short write (the file-size limit) fails and keeps the previous file, with no temporary
    // file left beside it.
    const bool written = withFileSizeLimit(
        1024, [&] { return FileSystemOS::writeFileAtomically(target, std::string(64 * 1024, 'x'), 0600); });
    // Saved at once, because the checks that follow may change errno.
    const int error = errno;
    EXPECT_FALSE(written);
    // The reason for the failed write must survive whatever clean-up follows it, including removal
    // of the temporary file.
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read(target), "second, longer");
    EXPECT_EQ(entriesOf(path(dir)), std::vector<std::string>{"node.ini"});

    // A folder that is not there.
    EXPECT_FALSE(FileSystemOS::writeFileAtomically(path(dir) + "/missing/node.ini", "x", 0600));
    EXPECT_EQ(errno, ENOENT);
}

TEST(FileSystemOS, EntryTellsWhatIsAtThePathWithAndWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    write(base + "/file", "12345");
    ASSERT_EQ(mkdir((base + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("file", (base + "/fileLink").c_str()), 0);
    ASSERT_EQ(symlink("folder", (base + "/folderLink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (base + "/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((base + "/pipe").c_str(), 0600), 0);

    using E = Corvane::PathEntry;
    // Each row holds two expected kinds: followed for a look-up that goes through links, itself
    // for one that stops at the path. "file/below" is Absent, since nothing can exist beneath a
    // regular file.
    const struct
    {
        const char *name;
        E::Kind followed;
        bool isLink;
        E::Kind itself;
    } rows[] = {
        {"file", E::File, false, E::File},
        {"folder", E::Folder, false, E::Folder},
        {"fileLink", E::File, true, E::Link},
        {"folderLink", E::Folder, true, E::Link},
        {"dangling", E::Unreadable, false, E::Link},
        {"pipe", E::Other, false, E::Other},
        {"missing", E::Absent, false, E::Absent},
        {"file/below", E::Absent, false, E::Absent},
    };
    for (const auto &row : rows) {
        const E followed = FileSystemOS::readEntry(base + "/" + row.name, true);
        EXPECT_EQ(followed.kind, row.followed) << row.name;
        // isLink says that a link was passed on the way to the entry found. A dangling link leads
        // to no entry, so it is reported as Unreadable with the flag unset.
        EXPECT_EQ(followed.isLink, row.isLink && row.followed != E::Unreadable) << row.name;
        EXPECT_EQ(FileSystemOS::readEntry(base + "/" + row.name, false).kind, row.itself) << row.name;
    }
    const E file = FileSystemOS::readEntry(base + "/file", false);
    EXPECT_EQ(file.size, 5);
    EXPECT_EQ(file.owner, geteuid());
    // The mode holds the permission bits alone, without the file type bits that st_mode also
    // carries.
    EXPECT_EQ(FileSystemOS::readEntry(base + "/folder", false).mode, 0700u);
    EXPECT_EQ(FileSystemOS::readEntry("", true).kind, E::Absent);
    // A name too long for the file system names nothing; a path too long may lead somewhere.
    const std::string longName(300, 'n');
    EXPECT_EQ(FileSystemOS::readEntry(base + "/" + longName, false).kind, E::Absent);
    EXPECT_EQ(FileSystemOS::readEntry(base + "/" + longName + "/below", true).kind, E::Absent);
    // Each turn adds seven characters until the path reaches PATH_MAX. The kernel refuses such a
    // length before it looks anything up, so whether the nested folders exist does not matter.
    std::string deep = base;
    while (deep.size() < PATH_MAX)
        deep += "/folder";
    EXPECT_EQ(FileSystemOS::readEntry(deep, false).kind, E::Unreadable);

    std::vector<E> entries;
    std::vector<std::string> unreadable;
    int error = 0;
    // A listing reports links by what they lead to, so fileLink counts as a File. The dangling
    // link cannot be resolved and goes to the separate list.
    ASSERT_TRUE(FileSystemOS::readDirectory(base, entries, unreadable, error));
    std::map<std::string, E::Kind> listed;
    for (const E &entry : entries)
        listed[entry.name] = entry.kind;
    const std::map<std::string, E::Kind> expected = {{"file", E::File},         {"folder", E::Folder},
                                                     {"fileLink", E::File},     {"folderLink", E::Folder},
                                                     {"pipe", E::Other}};
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(unreadable, std::vector<std::string>{"dangling"});
    EXPECT_FALSE(FileSystemOS::readDirectory(base + "/missing", entries, unreadable, error));
    // The reason comes back through the last argument, so callers need not rely on errno.
    EXPECT_EQ(error, ENOENT);
}

// A socket file is told at its own path only; a link to one is no socket to remove.
TEST(FileSystemOS, SocketIsToldAtItsOwnPathOnly)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    const std::string socketPath = base + "/socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that one byte stays free. memcpy copies no terminator; the zeroed
    // structure provides it.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    // Binding creates the socket file at the path. No listen call is needed for it to exist.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    write(base + "/file", "x");
    ASSERT_EQ(symlink("socket", (base + "/socketLink").c_str()), 0);

    EXPECT_TRUE(FileSystemOS::isSocket(socketPath));
    EXPECT_FALSE(FileSystemOS::isSocket(base + "/socketLink"));
    EXPECT_FALSE(FileSystemOS::isSocket(base + "/file"));
    EXPECT_FALSE(FileSystemOS::isSocket(base + "/missing"));

    // An open socket is told by its inode, anything else by none.
    struct stat status {};
    ASSERT_EQ(::fstat(listener, &status), 0);
    EXPECT_NE(FileSystemOS::socketInode(listener), 0u);
    EXPECT_EQ(FileSystemOS::socketInode(listener), std::uint64_t(status.st_ino));
    const int file = ::open((base + "/file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    EXPECT_EQ(FileSystemOS::socketInode(file), 0u);
    ::close(file);
    ::close(listener);
    // The number now refers to no open descriptor, and the answer is the same 0 as for a regular
    // file.
    EXPECT_EQ(FileSystemOS::socketInode(listener), 0u);
}

TEST(FileSystemOS, OpenDescriptorsAreCountedAndListed)
{
    // Counts are compared with this starting value because the test process has descriptors of its
    // own. Nothing else in the process may open or close one during the test.
    const long before = FileSystemOS::openDescriptorCount();
    ASSERT_GT(before, 0);
    // Needs descriptor 0 to be open, since dup copies it.
    const int extra = ::dup(0);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(FileSystemOS::openDescriptorCount(), before + 1);
    // The listing's own descriptor is not among them.
    std::vector<int> listed = FileSystemOS::openDescriptors();
    EXPECT_EQ(long(listed.size()), before + 1);
    EXPECT_NE(std::find(listed.begin(), listed.end(), extra), listed.end());
    ::close(extra);
    EXPECT_EQ(FileSystemOS::openDescriptorCount(), before);
    listed = FileSystemOS::openDescriptors();
    EXPECT_EQ(std::find(listed.begin(), listed.end(), extra), listed.end());
}

// A folder is made only where nothing stands: a link in the way is left as it is, and nothing
// is made where it leads.
TEST(FileSystemOS, MakeFolderMakesOnlyANewFolder)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    write(base + "/file", "x");
    // The target does not exist, so the link dangles. mkdir still answers EEXIST for such a name.
    ASSERT_EQ(symlink((base + "/target").c_str(), (base + "/link").c_str()), 0);
    // A fixed mask makes the modes independent of the environment: 0777 without 022 gives 0755.
    // The checks from here on are EXPECT, not ASSERT, so that a failure still reaches the line
    // that restores the mask.
    const mode_t mask = ::umask(022);

    EXPECT_EQ(FileSystemOS::makeFolder(base + "/new", 0700), 0);
    EXPECT_EQ(FileSystemOS::readEntry(base + "/new", false).kind, PathEntry::Folder);
    EXPECT_EQ(FileSystemOS::readEntry(base + "/new", false).mode, 0700u);
    EXPECT_EQ(FileSystemOS::makeFolder(base + "/shared", 0777), 0);
    EXPECT_EQ(FileSystemOS::readEntry(base + "/shared", false).mode, 0755u) << "the mask applies";
    const struct {
        const char *name;
        int error;
    } refused[] = {{"/new", EEXIST}, {"/file", EEXIST}, {"/link", EEXIST}, {"/missing/new", ENOENT}};
    for (const auto &row : refused) {
        errno = 0;
        EXPECT_EQ(FileSystemOS::makeFolder(base + row.name, 0700), -1) << row.name;
        EXPECT_EQ(errno, row.error) << row.name;
    }
    EXPECT_EQ(FileSystemOS::readEntry(base + "/link", false).kind, PathEntry::Link);
    // Still absent, so the refused call did not create a folder through the link.
    EXPECT_EQ(FileSystemOS::readEntry(base + "/target", false).kind, PathEntry::Absent);
    ::umask(mask);
}

TEST(FileSystemOS, RemoveDirNeverFollowsLinks)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    ASSERT_EQ(mkdir((base + "/outside").c_str(), 0755), 0);
    write(base + "/outside/precious", "keep");
    ASSERT_EQ(mkdir((base + "/tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base + "/tree/sub").c_str(), 0755), 0);
    write(base + "/tree/sub/file", "x");
    // One link to a folder lies deep in the tree and one to a file near its top. Both point
    // outside, where a removal that followed them would delete the kept file.
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/tree/sub/folder-link").c_str()), 0);
    ASSERT_EQ(symlink((base + "/outside/precious").c_str(), (base + "/tree/file-link").c_str()), 0);

    EXPECT_EQ(FileSystemOS::removeDir(base + "/tree"), 0);
    EXPECT_FALSE(exists(base + "/tree"));
    EXPECT_EQ(read(base + "/outside/precious"), "keep");

    // A link given as the item itself, with or without a trailing slash, goes alone.
    ASSERT_EQ(symlink((base + "/outside").c_str(), (base + "/top-link").c_str()), 0);
    // With a trailing slash the system resolves the link to its folder, so the slash has to be
    // dropped for the link itself to be removed.
    EXPECT_EQ(FileSystemOS::removeDir(base + "/top-link/"), 0);
    EXPECT_FALSE(exists(base + "/top-link"));
    EXPECT_EQ(read(base + "/outside/precious"), "keep");

    // The subfolder must exist so that "sub/.." is a valid path to the outside folder. The refusal
    // then rests on the last component, not on a missing path.
    ASSERT_EQ(mkdir((base + "/outside/sub").c_str(), 0755), 0);
    EXPECT_EQ(FileSystemOS::removeDir(base + "/outside/sub/.."), -1);
    EXPECT_EQ(FileSystemOS::removeDir(base + "/outside/."), -1);
    EXPECT_EQ(read(base + "/outside/precious"), "keep");
    EXPECT_EQ(FileSystemOS::removeDir(""), -1);
    EXPECT_EQ(FileSystemOS::removeDir(base + "/missing"), -1);
}

TEST(FileSystemOS, NormalizesNamesToComposedForm)
{
    // In the first name only the letter followed by a combining accent changes; the one already
    // composed stays. The last name has bytes that are not valid UTF-8, so even its convertible
    // pair is left alone. Its literal is split because the letter e is a hex digit and would be
    // read as part of the escape before it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"e\xcc\x81t\xc3\xa9.txt", "\xc3\xa9t\xc3\xa9.txt"},  // decomposed e-acute becomes one letter
        {"plain-ascii.txt", "plain-ascii.txt"},
        {"", ""},
        {"bad\xff\xfe" "e\xcc\x81", "bad\xff\xfe" "e\xcc\x81"},  // not UTF-8: unchanged
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileSystemOS::normalizeFileName(c.first), c.second) << c.first;
}

TEST(FileSystemOS, ReadDirListsComposedNamesAndReportsErrors)
{
    QTemporaryDir dir;
    const std::string base = path(dir);
    // The name is three bytes on disk and two in the listing, so a listed name need not match the
    // stored one byte for byte.
    write(base + "/e\xcc\x81", "");
    write(base + "/.hidden", "");
    // The entry already present must survive: readDir appends to the list and does not clear it.
    std::vector<std::string> names = {"kept"};
    ASSERT_TRUE(FileSystemOS::readDir(base, names));
    EXPECT_EQ(sorted(names), (std::vector<std::string>{".hidden", "kept", "\xc3\xa9"}));

    std::vector<std::string> empty;
    // An empty path counts as success and adds no names.
    EXPECT_TRUE(FileSystemOS::readDir("", empty));
    EXPECT_TRUE(empty.empty());

    for (const std::string &bad : {base + "/missing", base + "/.hidden"}) {
        LogCapture log;
        EXPECT_FALSE(FileSystemOS::readDir(bad, empty));
        // The last letter picks the row: "missing" ends in g and does not exist, while ".hidden"
        // is a file, which gives ENOTDIR.
        const int error = bad.back() == 'g' ? ENOENT : ENOTDIR;
        EXPECT_TRUE(log.contains(el::Level::Error, "readDir: can't read directory '" + bad + "': " + strerror(error)));
    }
}

TEST(FileSystemOS, RecursiveReadersWalkTreeOnceDespiteLinkLoops)
{
    QTemporaryDir dir;
    const std::string a = path(dir) + "/a";
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((a + "/b").c_str(), 0755), 0);
    write(a + "/x.txt", "x");
    write(a + "/b/y.txt", "y");
    write(a + "/.DS_Store", "");
    // The link leads from b back to a. A walk that followed it without remembering visited folders
    // would list the same files again and again.
    ASSERT_EQ(symlink("..", (a + "/b/loop").c_str()), 0);

    std::map<std::string, bool> folders;
    // The old entry must be gone afterwards: unlike readDir, this call replaces the list.
    std::vector<std::string> files = {"stale"};
    ASSERT_TRUE(FileSystemOS::readFilesInDirRecursive(a, true, {"^\\..+"}, {}, folders, files));
    EXPECT_EQ(sorted(files), (std::vector<std::string>{a + "/b/y.txt", a + "/x.txt"}));
    EXPECT_EQ(folders.count(a + "/b"), 1u);

    folders.clear();
    // The trailing slash must not produce doubled slashes in the results. The folder pattern "B"
    // also matches b, so y.txt drops out, while .DS_Store returns because no file pattern is
    // given.
    ASSERT_TRUE(FileSystemOS::readFilesInDirRecursive(a + "/", true, {}, {"B"}, folders, files));
    EXPECT_EQ(sorted(files), (std::vector<std::string>{a + "/.DS_Store", a + "/x.txt"}));
    // A folder left out by a pattern is still recorded, with true as its value. A missing key
    // would be created as false and fail here too.
    EXPECT_TRUE(folders[a + "/b"]);

    // Without recursion only the files directly in the folder are returned, although no pattern
    // excludes b.
    ASSERT_TRUE(FileSystemOS::readFilesInDirRecursive(a, false, {}, {}, folders, files));
    EXPECT_EQ(sorted(files), (std::vector<std::string>{a + "/.DS_Store", a + "/x.txt"}));

    {
        LogCapture log;
        EXPECT_FALSE(FileSystemOS::readFilesInDirRecursive(a + "/none", true, {}, {}, folders, files));
        EXPECT_TRUE(log.contains(el::Level::Error, "readFilesInDirRecursive: can't read directory '" + a + "/none': "));
    }

    std::map<std::string, bool> map;
    std::vector<std::string> allFiles;
    std::vector<std::string> allFolders;
    FileSystemOS::readDirRecursive(a, {"^\\..+"}, {"loop"}, map, allFiles, allFolders);
    EXPECT_EQ(sorted(allFiles), (std::vector<std::string>{a + "/b/y.txt", a + "/x.txt"}));
    EXPECT_EQ(allFolders, std::vector<std::string>{a + "/b"});
    // The entries are b and the excluded b/loop. The latter is marked true in the map but does not
    // appear among the folders returned.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map[a + "/b/loop"]);
}

TEST(FileSystemOS, PatternsMatchWholeNameIgnoringCase)
{
    struct Case
    {
        std::string name;
        std::vector<std::string> patterns;
        bool matches;
    };
    // "abc" fails against "ab" because the whole name has to match. One fitting pattern in the
    // list is enough. An empty name matches nothing, not even ".*", and an empty list matches no
    // name.
    const std::vector<Case> cases = {
        {".DS_Store", {"^\\..+"}, true}, {"AB", {"ab"}, true},     {"abc", {"ab"}, false},
        {"x.tmp", {"zz", ".*\\.TMP"}, true}, {"", {".*"}, false}, {"name", {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileSystemOS::applyFilterFromPatternsList(c.name, c.patterns), c.matches) << c.name;
}

TEST(FileSystemOS, ReadFileWholeContent)
{
    QTemporaryDir dir;
    const std::string file = path(dir) + "/data";
    write(file, std::string("a\0b", 3));
    char *buffer = nullptr;
    std::size_t length = 0;
    // readFile allocates the buffer and the caller owns it, to be released with delete[]. The
    // length, not the terminator, marks the end, since the content has a NUL in the middle.
    ASSERT_TRUE(FileSystemOS::readFile(file, buffer, length, true));
    EXPECT_EQ(std::string(buffer, length), std::string("a\0b", 3));
    EXPECT_EQ(buffer[length], '\0');
    delete[] buffer;
    EXPECT_FALSE(FileSystemOS::readFile(path(dir) + "/missing", buffer, length, true));
    // On Linux a folder can be opened for reading, so a failed open alone would not catch this
    // case.
    EXPECT_FALSE(FileSystemOS::readFile(path(dir), buffer, length, true));
}

TEST(FileSystemOS, FreeDiskSpace)
{
    QTemporaryDir dir;
    std::uint64_t total = 0, available = 0;
    ASSERT_EQ(FileSystemOS::getFreeDiskSpace(path(dir).c_str(), total, available), 0);
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    // Used for both results, so a write to either one on failure would show.
    std::uint64_t untouched = 7;
    EXPECT_EQ(FileSystemOS::getFreeDiskSpace((path(dir) + "/missing").c_str(), untouched, untouched), -1);
    EXPECT_EQ(untouched, 7u);
    EXPECT_FALSE(FileSystemOS::fileExists(""));
    EXPECT_TRUE(FileSystemOS::fileExists(path(dir)));
}

TEST(FileSystemOS, NetworkVolumesFromMountInfo)
{
    const std::string mountInfo = read(std::string(SYNC_TEST_FIXTURES) + "/filesystem/mountinfo-network.txt");
    ASSERT_FALSE(mountInfo.empty());
    // Mount information writes a space in a path as an octal escape, so the entry with a space is
    // right only once that is decoded. The sysfs root does not exist, so network mounts must be
    // recognised from the text alone.
    const std::vector<std::string> expected = {"/mnt/nfs", "/mnt/smb share", "/home/u/remote"};
    EXPECT_EQ(Corvane::getListOfMediaFromMountInfo(mountInfo, true, false, "/nonexistent"), expected);
    EXPECT_TRUE(Corvane::getListOfMediaFromMountInfo(mountInfo, false, false, "/nonexistent").empty());

    // Only paths strictly inside a mount point count as on it.
    if (Corvane::getListOfMedia(true, false).empty()) {
        // Runs only where no network volume is mounted, because the answer otherwise depends on
        // the machine's own mounts.
        EXPECT_FALSE(FileSystemOS::isNetworkDrivePath("/tmp/file"));
    }
}

TEST(FileSystemOS, RemovableVolumesFromSysfs)
{
    QTemporaryDir dir;
    const std::string sys = path(dir);
    // Builds one device the way sysfs lays it out: a folder under devices and a link to it named
    // by its major and minor number. ASSERT inside the lambda leaves only the lambda, so the test
    // itself goes on.
    const auto device = [&](const std::string &majorMinor, const std::string &devicePath, const char *removable, bool partition) {
        const std::string full = sys + "/devices/" + devicePath;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(full)));
        std::string disk = full;
        if (partition) {
            write(full + "/partition", "1");
            // The removable flag belongs to the whole disk, so for a partition it goes one folder
            // up: for ".../sdb/sdb1" it is written in ".../sdb".
            disk = full.substr(0, full.rfind('/'));
        }
        write(disk + "/removable", removable);
        QDir().mkpath(QString::fromStdString(sys + "/dev/block"));
        // The link text is relative to dev/block, so two steps up reach the root of the made-up
        // tree.
        ASSERT_EQ(symlink(("../../devices/" + devicePath).c_str(), (sys + "/dev/block/" + majorMinor).c_str()), 0);
    };
    device("8:0", "pci0000:00/ata1/host0/block/sda", "0\n", false);
    // The flag says 0, but the device path runs through usb1. The stick is still expected in the
    // result, so the flag alone does not decide.
    device("8:17", "pci0000:00/usb1/1-1/host6/block/sdb/sdb1", "0\n", true);
    device("11:0", "pci0000:00/ata2/host1/block/sr0", "1\n", false);
    // The third field, such as 8:17, leads to the device link made above, and the fifth is the
    // mount point. The network line has 0:44, for which no device exists here.
    const std::string mountInfo = "27 1 8:0 / / rw - ext4 /dev/sda rw\n"
                                  "50 27 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
                                  "51 27 11:0 / /media/u/CDROM ro - iso9660 /dev/sr0 ro\n"
                                  "52 27 0:44 / /mnt/nfs rw - nfs4 server:/x rw\n";
    EXPECT_EQ(Corvane::getListOfMediaFromMountInfo(mountInfo, false, true, sys),
              (std::vector<std::string>{"/media/u/STICK", "/media/u/CDROM"}));
    // With both kinds requested, the nfs4 mount joins the list although the tree has no entry for
    // it. The fixed disk at 8:0 stays out in both calls.
    EXPECT_EQ(Corvane::getListOfMediaFromMountInfo(mountInfo, true, true, sys),
              (std::vector<std::string>{"/media/u/STICK", "/media/u/CDROM", "/mnt/nfs"}));
}
