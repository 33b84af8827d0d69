/*
 * Checks moving files and folders into the root folder on real disks, within one file system and
 * from one to another. Each test lays out sources and a name that is already taken, runs the move
 * once, and looks at both ends. The rules it holds to are that a taken name is refused without
 * touching either file, that the other items still move, and that the result is true only when
 * nothing was left behind.
 */
#include "components/movetodrive/LinuxMoveToDrive.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The marker text keeps a missing file apart from an empty one in a failed comparison.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first, so one call such as "Folder/inner/c.txt" lays out a whole tree.
void write(const QString &path, const QByteArray &content)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(LinuxMoveToDrive, MovesFilesAndAFolderAndRefusesToOverwriteATakenName)
{
    QTemporaryDir temp;
    const QString from = temp.path() + "/Desktop";
    const QString root = temp.path() + "/Test App";
    write(from + "/a.txt", "a");
    write(from + "/b 😀.txt", "b");
    write(from + "/taken.txt", "mine from the desktop");
    write(from + "/Folder/inner/c.txt", "c");
    write(root + "/taken.txt", "already in the root folder");

    std::vector<std::wstring> items;
    // The taken name comes second, so that two items follow it and show that a refusal does not
    // end the move.
    for (const char *name : {"a.txt", "taken.txt", "b 😀.txt", "Folder"})
        items.push_back((from + "/" + QString::fromUtf8(name)).toStdWString());
    // Starts as true, so the check after the call shows that move() has set it to false.
    bool aborted = true;
    LogCapture log;
    EXPECT_FALSE(LinuxMoveToDrive().move(items, root.toStdString(), aborted)) << "one item was not moved";
    EXPECT_FALSE(aborted);

    EXPECT_EQ(read(root + "/a.txt"), "a");
    EXPECT_EQ(read(root + "/b 😀.txt"), "b") << "an item after the refused one is still moved";
    EXPECT_EQ(read(root + "/Folder/inner/c.txt"), "c");
    EXPECT_FALSE(QFileInfo::exists(from + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(from + "/Folder"));
    EXPECT_EQ(read(root + "/taken.txt"), "already in the root folder") << "nothing is overwritten";
    EXPECT_EQ(read(from + "/taken.txt"), "mine from the desktop") << "the refused item stays where it was";
    EXPECT_TRUE(log.contains(el::Level::Error, "an item of that name is already there"));

    std::vector<std::wstring> rest{(temp.path() + "/Desktop/none").toStdWString()};
    EXPECT_FALSE(LinuxMoveToDrive().move(rest, root.toStdString(), aborted)) << "a missing item";
    // An empty list counts as not moved, like a missing item.
    EXPECT_FALSE(LinuxMoveToDrive().move({}, root.toStdString(), aborted)) << "no item";
}

TEST(LinuxMoveToDrive, AcrossDevicesTheItemsAreCopiedThenRemoved)
{
    QTemporaryDir temp;
    // /dev/shm is usually a memory file system of its own. A rename cannot cross file systems, so
    // the move has to copy and then delete.
    QTemporaryDir other(QStringLiteral("/dev/shm/movetodrive-XXXXXX"));
    if (!other.isValid())
        GTEST_SKIP() << "no second file system here";
    write(other.path() + "/far.txt", "far");
    write(other.path() + "/Far Folder/inner.txt", "inner");
    write(temp.path() + "/Test App/far.txt", "taken");
    bool aborted = true;
    const QString root = temp.path() + "/Test App";
    // Again one refused and one moved item, the refused one first: the result is false though the
    // folder arrives.
    EXPECT_FALSE(LinuxMoveToDrive().move({(other.path() + "/far.txt").toStdWString(),
                                          (other.path() + "/Far Folder").toStdWString()},
                                         root.toStdString(), aborted));
    EXPECT_EQ(read(root + "/Far Folder/inner.txt"), "inner");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/Far Folder"));
    EXPECT_EQ(read(root + "/far.txt"), "taken");
    // The refused file must keep its source, as deleting it after a copy that never happened would
    // lose it.
    EXPECT_EQ(read(other.path() + "/far.txt"), "far");
}

} // namespace
