/*
 * Builds small real trees on disk through SyncTestTree, scans them with LocalScanner and compares
 * the outcome with what was written. Full scans go through a scanner set up as the engine's and
 * return a LocalItemList looked up by absolute path, while the static scanItem answers for one
 * path and gives a null pointer when there is nothing to list. Tests cut the root off the listed
 * paths, so the root itself shows up as an empty string. Two special scanners stand in for folders
 * that cannot be read or whose entries cannot be examined, which spares the tests from changing
 * permissions.
 */
#include "sync/LocalScanner.h"

#include "common/utils/LogCapture.h"
#include "common/utils/Obfuscator.h"
#include "sync/FileNotFoundException.h"
#include "sync/SyncTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Sync;

namespace {

// Cuts the root by length alone, so each key has to start with that same root; a key shorter than
// it would make substr throw. The list's own order is kept, which means the comparisons in the
// tests check order as well as content.
std::vector<std::string> relativePaths(const LocalItemList &items, const std::string &root)
{
    std::vector<std::string> paths;
    for (const auto &entry : items)
        paths.emplace_back(entry.first.substr(root.size()));
    return paths;
}

} // namespace

TEST(LocalScanner, EngineFiltersLeaveOutSmallHiddenAndExcludedItems)
{
    SyncTestTree tree;
    tree.write("/a.txt", "abc");
    // An empty file is dropped while the one-byte /sub/c.txt below stays, so x.tmp, also one byte
    // long, goes because of its name and not its size.
    tree.write("/b.txt", "");
    tree.write("/.hidden", "x");
    tree.write("/x.tmp", "x");
    tree.write("/sub/c.txt", "c");
    tree.write("/.git/config", "c");
    // Has the same ending as the dropped x.tmp but is expected in the result: that name filter
    // does not take folders.
    tree.mkdir("/folder.tmp");

    const LocalItemList items = SyncTestTree::engineScanner()->scan(tree.root());
    EXPECT_EQ(relativePaths(items, tree.root()),
              (std::vector<std::string>{"", "/a.txt", "/folder.tmp", "/sub", "/sub/c.txt"}));

    const LocalSyncItem *a = items.getItem(tree.path("/a.txt"));
    EXPECT_EQ(a->getName(), "a.txt");
    EXPECT_EQ(a->getSize(), 3);
    EXPECT_TRUE(a->isFile());
    EXPECT_GT(a->getModificationTime(), 0);
    EXPECT_GT(a->getCreationTime(), 0);
    const LocalSyncItem *root = items.getItem(tree.root());
    EXPECT_TRUE(root->isFolder());
    // Folders carry -1 as their size, which keeps them apart from a file of zero bytes.
    EXPECT_EQ(root->getSize(), -1);
    EXPECT_FALSE(root->isContentUnread());
}

TEST(LocalScanner, SingleItemsAndSubfolders)
{
    SyncTestTree tree;
    tree.write("/s/t/f.txt", "x");
    tree.write("/.h", "x");
    const auto scanner = SyncTestTree::engineScanner();

    // The starting folder is part of the answer, and files such as f.txt are not.
    EXPECT_EQ(scanner->scanSubfolders(tree.root()),
              (std::vector<std::string>{tree.root(), tree.path("/s"), tree.path("/s/t")}));
    // True from filterItem means the item is left out. A path that is not on disk has no such
    // answer, hence the exception.
    EXPECT_THROW(scanner->filterItem(tree.path("/missing")), FileNotFoundException);
    EXPECT_TRUE(scanner->filterItem(tree.path("/.h")));
    EXPECT_FALSE(scanner->filterItem(tree.path("/s/t/f.txt")));

    // The trailing slash must not survive: it would leave the item with a path that differs from
    // the one a scan lists.
    const std::unique_ptr<LocalSyncItem> folder = LocalScanner::scanItem(tree.path("/s/"));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getPath(), tree.path("/s"));
    EXPECT_EQ(folder->getName(), "s");
    EXPECT_EQ(LocalScanner::scanItem(tree.path("/nothing")), nullptr);
    EXPECT_EQ(LocalScanner::scanItem(""), nullptr);

    // The second path lies inside the first, yet the file comes out once.
    const LocalItemList both = scanner->scanPaths({tree.path("/s/t"), tree.path("/s/t/f.txt")});
    EXPECT_EQ(relativePaths(both, tree.root()), (std::vector<std::string>{"/s/t", "/s/t/f.txt"}));
}

TEST(LocalScanner, DatesBefore1970ReadAsTheLargestTime)
{
    SyncTestTree tree;
    tree.write("/old.txt", "x");
    // utimensat takes the access time first and the modification time second. One day before the
    // epoch plus 500000000 ns is half a second into 31 December 1969 UTC.
    const struct timespec times[2] = {{-86400, 500000000}, {-86400, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("/old.txt").c_str(), times, 0), 0);
    // 4294967295 is the largest unsigned 32-bit value. The half second set on disk is dropped too,
    // so the milliseconds read 0.
    EXPECT_EQ(LocalScanner::scanItem(tree.path("/old.txt"))->getModificationTime(), 4294967295);
    EXPECT_EQ(LocalScanner::scanItem(tree.path("/old.txt"))->getModificationMillis(), 0);
}

TEST(LocalScanner, ModificationTimesKeepTheirMilliseconds)
{
    SyncTestTree tree;
    tree.write("/d/f.txt", "x");
    // 250999999 ns is 250.999999 ms; the expected 250 shows that the fraction is cut off, not
    // rounded up to 251.
    const struct timespec times[2] = {{1700000000, 250999999}, {1700000000, 250999999}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path("/d/f.txt").c_str(), times, 0), 0);
    const std::unique_ptr<LocalSyncItem> single = LocalScanner::scanItem(tree.path("/d/f.txt"));
    ASSERT_TRUE(single);
    // Seconds times 1000 plus the milliseconds: 1700000000 * 1000 + 250.
    EXPECT_EQ(single->getModificationTimeMs(), 1700000000250);
    const LocalItemList scanned = SyncTestTree::engineScanner()->scan(tree.root());
    ASSERT_TRUE(scanned.getItem(tree.path("/d/f.txt")));
    EXPECT_EQ(scanned.getItem(tree.path("/d/f.txt"))->getModificationTimeMs(), 1700000000250);
    EXPECT_TRUE(single->hasModificationTime(1700000000250));
    // Recorded in whole seconds, as older caches hold it.
    EXPECT_TRUE(single->hasModificationTime(1700000000000));
    // Same second, but 600 ms is neither the item's 250 nor the 0 of a whole-second record. The
    // next check keeps the 250 ms and moves the second, which fails as well.
    EXPECT_FALSE(single->hasModificationTime(1700000000600));
    EXPECT_FALSE(single->hasModificationTime(1700000001250));
}

TEST(LocalScanner, DecomposedNamesBecomeComposed)
{
    SyncTestTree tree;
    // The same visible name in two encodings: a plain e followed by the combining accent U+0301,
    // and the single character U+00E9. Both strings start with a slash, so joining one to itself
    // gives a folder and an entry of the same name inside it.
    const std::string decomposed = "/cafe\xcc\x81";
    const std::string composed = "/caf\xc3\xa9";
    tree.write(decomposed + "/cafe\xcc\x81.txt", "hello");
    const LocalItemList items = SyncTestTree::engineScanner()->scan(tree.root());
    const LocalSyncItem *file = items.getItem(tree.path(composed + composed + ".txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getName(), composed.substr(1) + ".txt");
    // The disk keeps its own bytes for every query.
    EXPECT_EQ(file->getFileSystemPath(), tree.path(decomposed + decomposed + ".txt"));
    // The MD5 of "hello". Where the disk tells the two forms apart, it can only be obtained by
    // opening the decomposed path, since the composed one names nothing there.
    EXPECT_EQ(file->getChecksum(), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_NE(file->getLuid(), "");
    // The root, the folder and the file: neither is listed a second time under its decomposed
    // name.
    EXPECT_EQ(items.size(), 3u);

    // A single item asked for by its composed path is found on disk too.
    const std::unique_ptr<LocalSyncItem> single = LocalScanner::scanItem(tree.path(composed + composed + ".txt"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getPath(), tree.path(composed + composed + ".txt"));
    EXPECT_EQ(single->getFileSystemPath(), tree.path(decomposed + decomposed + ".txt"));
    EXPECT_EQ(single->getSize(), 5);
    // The parent folder is found through its composed name, but it holds no such entry in either
    // form.
    EXPECT_EQ(LocalScanner::scanItem(tree.path(composed + "/other\xc3\xa9")), nullptr);
}

// Every link is listed, one item whatever it leads to, and never entered nor read: hidden or not,
// the filters do not judge it, as nothing of it is synchronised.
TEST(LocalScanner, LinksAreListedOneItemEachAndNeverEntered)
{
    SyncTestTree tree;
    tree.write("/a/f.txt", "x");
    // Points back at the root, so a scan that followed it would go round without end.
    tree.symlink(tree.root(), "/a/loop");
    tree.writeAbsolute(tree.outside("elsewhere/g.txt"), "g");
    tree.symlink(tree.outside("elsewhere"), "/out");
    tree.symlink(tree.path("/a/f.txt"), "/file-link");
    tree.symlink(tree.outside("missing"), "/dangling");
    tree.symlink(tree.outside("elsewhere/g.txt"), "/out-file-link");
    tree.symlink(tree.outside("elsewhere/g.txt"), "/.hidden-link");

    const LocalItemList items = SyncTestTree::engineScanner()->scan(tree.root());
    EXPECT_EQ(relativePaths(items, tree.root()),
              (std::vector<std::string>{"", "/.hidden-link", "/a", "/a/f.txt", "/a/loop", "/dangling", "/file-link",
                                        "/out", "/out-file-link"}));
    for (const char *link : {"/.hidden-link", "/a/loop", "/dangling", "/file-link", "/out", "/out-file-link"}) {
        SCOPED_TRACE(link);
        const LocalSyncItem *item = items.getItem(tree.path(link));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isLink());
        EXPECT_TRUE(item->isContentUnread());
        // Nothing is read through it.
        EXPECT_EQ(item->getChecksum(), "");
        EXPECT_EQ(item->getLuid(), "");
    }
    // Holding a link does not mark the folder itself as unread.
    EXPECT_FALSE(items.getItem(tree.path("/a"))->isLink());
    EXPECT_FALSE(items.getItem(tree.path("/a"))->isContentUnread());
    // Told by what it leads to: a folder, nothing (taken as a folder), a file inside or outside.
    EXPECT_TRUE(items.getItem(tree.path("/out"))->isFolder());
    EXPECT_TRUE(items.getItem(tree.path("/dangling"))->isFolder());
    EXPECT_TRUE(items.getItem(tree.path("/file-link"))->isFile());
    // What counts is where the target lies, not the link: /a/f.txt is under the root,
    // elsewhere/g.txt is not.
    EXPECT_FALSE(items.getItem(tree.path("/file-link"))->isTargetOutside());
    EXPECT_TRUE(items.getItem(tree.path("/out-file-link"))->isTargetOutside());
    EXPECT_FALSE(items.getItem(tree.path("/a/f.txt"))->isTargetOutside());
}

TEST(LocalScanner, UnreadableFolderIsMarkedAndReported)
{
    // The message expected at the end holds the path in plain form.
    Obfuscator::setAnonimize(false);
    SyncTestTree tree;
    tree.write("/locked/f.txt", "x");
    tree.write("/open/g.txt", "x");
    // Has to exist before the scan, as the error is logged while scanning.
    LogCapture log;
    ScannerWithUnreadableFolder scanner(tree.path("/locked"));
    const LocalItemList items = scanner.scan(tree.root());
    // The locked folder stays in the list without its content, and the scan carries on with its
    // sibling.
    EXPECT_EQ(relativePaths(items, tree.root()), (std::vector<std::string>{"", "/locked", "/open", "/open/g.txt"}));
    EXPECT_TRUE(items.getItem(tree.path("/locked"))->isContentUnread());
    EXPECT_TRUE(log.contains(el::Level::Error, "can't read directory '" + tree.path("/locked") + "': "));
}

TEST(LocalScanner, OnlyFilesAndFoldersAreListed)
{
    SyncTestTree tree;
    tree.write("/f.txt", "x");
    // A named pipe is neither a regular file nor a folder, so both the scan and scanItem pass over
    // it.
    ASSERT_EQ(mkfifo(tree.path("/pipe").c_str(), 0600), 0);
    const LocalItemList items = SyncTestTree::engineScanner()->scan(tree.root());
    EXPECT_EQ(relativePaths(items, tree.root()), (std::vector<std::string>{"", "/f.txt"}));
    EXPECT_EQ(LocalScanner::scanItem(tree.path("/pipe")), nullptr);
}

namespace {

// Lists folders as the engine's scanner does, in the order asked for, and one folder as listed
// but with entries that cannot be examined (a folder that may be read but not entered).
class ScannerInOrder : public LocalScanner
{
public:
    ScannerInOrder(bool reversed, std::string unexaminable)
        : m_reversed(reversed)
        , m_unexaminable(std::move(unexaminable))
    {
        SyncTestTree::configureForEngine(*this);
    }

protected:
    // Lets the real listing run first and then alters its result; a failure there is passed on
    // untouched, with the error the base call set.
    bool listDirectory(const std::string &path, std::vector<Corvane::PathEntry> &entries,
                       std::vector<std::string> &unreadable, int &error) const override
    {
        if (!LocalScanner::listDirectory(path, entries, unreadable, error))
            return false;
        // Swapping the operands keeps the comparison strict for equal names, which std::sort
        // requires; negating the result would not.
        std::sort(entries.begin(), entries.end(),
                  [this](const auto &a, const auto &b) { return m_reversed ? b.name < a.name : a.name < b.name; });
        // The names are copied before the entries are cleared. The call still returns true, so the
        // folder counts as listed and only its entries as unexaminable.
        if (path == m_unexaminable) {
            for (const Corvane::PathEntry &entry : entries)
                unreadable.push_back(entry.name);
            entries.clear();
        }
        return true;
    }

private:
    bool m_reversed;
    // Full path, compared exactly with the one the scan passes to listDirectory.
    std::string m_unexaminable;
};

} // namespace

// What cannot be synchronised for what it is is left out and told once, whatever order the disk
// lists it in; what filters leave out stays without a word.
TEST(LocalScanner, WhatCannotBeSyncedForWhatItIsIsLeftOutAndTold)
{
    SyncTestTree tree;
    // Both names have the same composed form, so only one can be listed. Sorted by bytes, e (0x65)
    // comes before 0xc3: forwards the decomposed file is met first, backwards the composed one.
    tree.write("/caf\xc3\xa9.txt", "composed");
    tree.write("/cafe\xcc\x81.txt", "decomposed");
    ASSERT_EQ(mkfifo(tree.path("/pipe").c_str(), 0600), 0);
    // Hidden, so the filters drop it silently, and it must not turn up among the items told. The
    // .syncmetadata folder also starts with a dot but is told.
    ASSERT_EQ(mkfifo(tree.path("/.hidden-pipe").c_str(), 0600), 0);
    tree.write("/sub/.syncmetadata/x.txt", "x");
    tree.write("/sub/y.txt", "y");
    tree.write("/entered-not/z.txt", "z");
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "listed backwards" : "listed forwards");
        // A new scanner for each order, so that itemsLeftOut holds the outcome of a single scan.
        ScannerInOrder scanner(reversed, tree.path("/entered-not"));
        const LocalItemList items = scanner.scan(tree.root());
        EXPECT_EQ(relativePaths(items, tree.root()),
                  (std::vector<std::string>{"", "/caf\xc3\xa9.txt", "/entered-not", "/sub", "/sub/y.txt"}));
        // "composed" has 8 bytes and "decomposed" 10, so the size proves which of the two files
        // was kept.
        EXPECT_EQ(items.getItem(tree.path("/caf\xc3\xa9.txt"))->getSize(), 8);
        EXPECT_TRUE(items.getItem(tree.path("/entered-not"))->isContentUnread());
        std::vector<std::string> told;
        // Builds one line per item from the reason's number, the name, the path below the root and
        // a mark for folders, for example "18 pipe /pipe".
        for (const Corvane::ExcludedItemInfo &info : scanner.itemsLeftOut())
            told.push_back(std::to_string(int(info.reason)) + " " + info.itemName + " "
                           + info.itemId.substr(tree.root().size()) + (info.isFolder ? " folder" : ""));
        // Makes the comparison independent of the order in which the items were met.
        std::sort(told.begin(), told.end());
        // The folder entered-not is both listed and told, while z.txt inside it is not told
        // separately. The file left out keeps its decomposed bytes in name and path, which tells
        // it from the one kept.
        EXPECT_EQ(told, (std::vector<std::string>{"13 entered-not /entered-not folder", "18 pipe /pipe",
                                                  "19 .syncmetadata /sub/.syncmetadata folder",
                                                  "20 cafe\xcc\x81.txt /cafe\xcc\x81.txt"}));
    }
}
