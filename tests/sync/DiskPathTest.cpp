/*
 * Checks that DiskPath turns a path in composed Unicode into the spelling found on the disk, level
 * by level. existing() is compared for the whole path and forNew() for a path whose last name is
 * to be created. Real files in a temporary tree serve as the disk, and the last test hands the
 * result on to LocalTreeGuard.
 */
#include "sync/DiskPath.h"

#include "sync/SyncTestTree.h"
#include "sync/propagation/LocalTreeGuard.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Sync;

namespace {
// "Résumé" and "é.txt", composed and decomposed.
const std::string composedFolder = "/R\xc3\xa9sum\xc3\xa9";
// Both forms look alike but differ in bytes: é is c3 a9 when composed, and a plain e followed by
// cc 81 when decomposed.
const std::string decomposedFolder = "/Re\xcc\x81sume\xcc\x81";
const std::string composedFile = "/\xc3\xa9.txt";
const std::string decomposedFile = "/e\xcc\x81.txt";
} // namespace

TEST(DiskPath, ComposedPathsFindWhatTheDiskSpells)
{
    SyncTestTree tree;
    tree.write(decomposedFolder + decomposedFile, "x");
    tree.write(decomposedFolder + "/plain.txt", "x");
    tree.write("/ascii/a.txt", "x");
    tree.write(composedFile, "x");

    struct Case
    {
        std::string path;
        std::string existing;
        std::string forNew;
    };
    const std::vector<Case> cases = {
        // The normal case: the path is what the disk holds.
        {"/ascii/a.txt", "/ascii/a.txt", "/ascii/a.txt"},
        {composedFile, composedFile, composedFile},
        // Decomposed on disk: each level is found by its composed form.
        {composedFolder, decomposedFolder, composedFolder},
        {composedFolder + composedFile, decomposedFolder + decomposedFile, decomposedFolder + composedFile},
        {composedFolder + "/plain.txt", decomposedFolder + "/plain.txt", decomposedFolder + "/plain.txt"},
        // Absent items: where they would be, below the folders that are there.
        {composedFolder + "/new.txt", decomposedFolder + "/new.txt", decomposedFolder + "/new.txt"},
        {composedFolder + "/Sub" + composedFile, decomposedFolder + "/Sub" + composedFile,
         decomposedFolder + "/Sub" + composedFile},
        {"/missing" + composedFolder, "/missing" + composedFolder, "/missing" + composedFolder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DiskPath::existing(tree.path(c.path)), tree.path(c.existing));
        // forNew() takes only the folders from the disk and keeps the last name as given, so
        // composedFolder alone stays composed, while as the parent of a file it becomes
        // decomposed.
        EXPECT_EQ(DiskPath::forNew(tree.path(c.path)), tree.path(c.forNew));
    }
}

TEST(DiskPath, AnExactNameWinsOverAnotherSpelling)
{
    // Needs a file system that compares names by bytes, so both spellings can lie side by side.
    SyncTestTree tree;
    tree.write(decomposedFile, "decomposed");
    tree.write(composedFile, "composed");
    EXPECT_EQ(DiskPath::existing(tree.path(composedFile)), tree.path(composedFile));
    EXPECT_EQ(DiskPath::existing(tree.path(decomposedFile)), tree.path(decomposedFile));
}

TEST(DiskPath, ALinkFoundUnderAnotherSpellingIsStillRefused)
{
    SyncTestTree tree;
    QTemporaryDir outside;
    ASSERT_EQ(::symlink(outside.path().toStdString().c_str(), tree.path(decomposedFolder).c_str()), 0);

    // The folder level is matched through the link's decomposed name, so the guard is asked about
    // the path that really leads through the link.
    const std::string onDisk = DiskPath::forNew(tree.path(composedFolder + "/x.txt"));
    EXPECT_EQ(onDisk, tree.path(decomposedFolder + "/x.txt"));
    EXPECT_FALSE(LocalTreeGuard(tree.root()).mayChange(onDisk, "test"));
}
