/*
 * Checks the watcher against a real folder tree: which signal each kind of change gives, with
 * which path, and which folders stay watched when they are made, moved, renamed or removed. Seen
 * collects the signals as text, and the tests change the disk and then wait until the expected
 * line turns up. Where a test must show that nothing more is reported, it clears the list first or
 * compares it as a whole after a short extra wait.
 */
#include "components/fswatcher/FsWatcher.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

namespace {

// Every signal of the watcher as "added <path>", in order.
struct Seen
{
    // The lambdas hold this object's address, so it must not be copied or moved, and the watcher
    // must not signal once it is gone.
    explicit Seen(FsWatcher &watcher)
    {
        QObject::connect(&watcher, &FsWatcher::itemAdded, [this](const QString &p) { events << "added " + p; });
        QObject::connect(&watcher, &FsWatcher::itemDeleted, [this](const QString &p) { events << "deleted " + p; });
        QObject::connect(&watcher, &FsWatcher::itemUpdated, [this](const QString &p) { events << "updated " + p; });
    }
    bool has(const QString &event) const { return events.contains(event); }
    QStringList events;
};

// The file is closed when the function returns, so the content is on its way to disk before the
// caller starts waiting. A failed ASSERT leaves this helper only, not the calling test.
void writeFile(const QString &path, const QByteArray &content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Written by its bytes, so the name stays decomposed on disk.
void writeRaw(const QByteArray &path)
{
    FILE *file = std::fopen(path.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
}

class FsWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_root = m_folder.path() + "/Test App";
        // "old/deep" stands before the watcher is given the root, so it belongs to the tree found
        // at the start and not to folders added later.
        ASSERT_TRUE(QDir().mkpath(m_root + "/old/deep"));
        m_watcher.addDirectory(m_root);
        // Connected after addDirectory(), so the list starts with changes made by the test.
        m_seen = std::make_unique<Seen>(m_watcher);
    }

    QTemporaryDir m_folder;
    QString m_root;
    FsWatcher m_watcher;
    std::unique_ptr<Seen> m_seen;
};

TEST_F(FsWatcherTest, NewFileIsOneAdditionInComposedForm)
{
    // The bytes cc 81 are the UTF-8 form of the combining acute accent: the name on disk is "e"
    // plus accent, while the signal is expected to carry the single character U+00E9.
    const QByteArray decomposed = QFile::encodeName(m_root) + "/Cafe\xcc\x81.txt";
    writeRaw(decomposed);
    const QString composed = m_root + "/Caf\u00e9.txt";
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + composed); }));
    // Created, written and closed in one go counts once.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(m_seen->events, QStringList{"added " + composed});
}

// The root folder removed or moved away takes its watch along: the watcher tells so, and once a
// folder is at the root folder's place again it is watched, by itself or when asked.
TEST_F(FsWatcherTest, RootFolderGoneAndBackIsWatchedAgain)
{
    // How the root folder is lost, and whether the test then asks for it to be watched again or
    // leaves that to the watcher.
    struct Case
    {
        const char *name;
        bool moved;
        bool asked;
    };
    for (const Case c : {Case{"removed, back by itself", false, false}, Case{"moved away, asked", true, true}}) {
        SCOPED_TRACE(c.name);
        // Both rounds use the same paths, and has() searches the whole list: the first round's
        // events would satisfy the second round's waits.
        m_seen->events.clear();
        if (c.moved)
            ASSERT_TRUE(QDir().rename(m_root, m_folder.path() + "/away"));
        else
            ASSERT_TRUE(QDir(m_root).removeRecursively());
        // The loss must be noticed before the folder is made again, or the new folder could take
        // the old one's place unseen.
        ASSERT_TRUE(waitFor([&] { return m_seen->has("deleted " + m_root); })) << m_seen->events.join(", ").toStdString();
        ASSERT_TRUE(QDir().mkpath(m_root));
        if (c.asked)
            EXPECT_TRUE(m_watcher.watchRootFolderAgain(false));
        // Made while nothing watched: told as new once the root folder is watched by itself.
        writeFile(m_root + "/back.txt");
        // Up to 20 s, since in the first case nothing prompts the watcher to look for the folder.
        ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/back.txt"); }, 20000))
            << m_seen->events.join(", ").toStdString();
        if (c.moved)
            ASSERT_TRUE(QDir(m_folder.path() + "/away").removeRecursively());
        // Leaves the root empty for the next round, and shows that the renewed watch reports
        // removals too.
        ASSERT_TRUE(QFile::remove(m_root + "/back.txt"));
        ASSERT_TRUE(waitFor([&] { return m_seen->has("deleted " + m_root + "/back.txt"); }));
    }
}

TEST_F(FsWatcherTest, FoldersMadeOrMovedInAreWatchedAndLeavingFoldersAreNot)
{
    // A folder made here, and a file made in it afterwards.
    ASSERT_TRUE(QDir().mkdir(m_root + "/new"));
    // Waiting here puts the next write after the folder's report, so it tests the new folder's
    // watch.
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/new"); }));
    writeFile(m_root + "/new/inner.txt");
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/new/inner.txt"); }));

    // A whole tree made at once: what stood before its watch is reported too.
    ASSERT_TRUE(QDir().mkpath(m_root + "/a/b/c"));
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/a/b/c"); }));
    writeFile(m_root + "/a/b/c/leaf.txt");
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/a/b/c/leaf.txt"); }));

    // A folder moved in from outside, with a subfolder.
    ASSERT_TRUE(QDir().mkpath(m_folder.path() + "/outside/sub"));
    ASSERT_TRUE(QDir().rename(m_folder.path() + "/outside", m_root + "/moved"));
    // A folder moved in is told as updated, not as added.
    ASSERT_TRUE(waitFor([&] { return m_seen->has("updated " + m_root + "/moved"); }));
    // Written in the subfolder, so the watch must have reached below the folder that was moved.
    writeFile(m_root + "/moved/sub/late.txt");
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/moved/sub/late.txt"); }));

    // A folder moved out is no longer reported, and renamed within the tree, by its new name.
    ASSERT_TRUE(QDir().rename(m_root + "/old", m_folder.path() + "/gone"));
    // The move out must be handled before the write into "gone" below, which would otherwise race
    // with the dropping of the watches.
    ASSERT_TRUE(waitFor([&] { return m_seen->has("updated " + m_root + "/old"); }));
    ASSERT_TRUE(QDir().rename(m_root + "/new", m_root + "/renamed"));
    ASSERT_TRUE(waitFor([&] { return m_seen->has("updated " + m_root + "/renamed"); }));
    // From here on the list is compared as a whole, so the earlier events have to go.
    m_seen->events.clear();
    // This folder was "old/deep" inside the root. A watch left on it after the move would add a
    // second event to the list.
    writeFile(m_folder.path() + "/gone/deep/outside.txt");
    writeFile(m_root + "/renamed/again.txt");
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/renamed/again.txt"); }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(m_seen->events, QStringList{"added " + m_root + "/renamed/again.txt"});
}

TEST_F(FsWatcherTest, ChangesAreReportedByKind)
{
    writeFile(m_root + "/file.txt");
    ASSERT_TRUE(waitFor([&] { return m_seen->has("added " + m_root + "/file.txt"); }));
    // One step of a chain on the same file: the steps must run in this order, because each starts
    // from what the one before left on disk.
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QString expected;
    };
    const QString file = m_root + "/file.txt";
    // A rename gives two events, one for the old name and one for the new. The "rename to" step
    // therefore changes nothing itself and only waits for the second event of the step before.
    const std::vector<Case> cases = {
        {"content", [&] { writeFile(file, "changed"); }, "updated " + file},
        {"mode", [&] { ::chmod(QFile::encodeName(file).constData(), 0600); }, "updated " + file},
        {"rename away", [&] { QFile::rename(file, m_root + "/other.txt"); }, "updated " + file},
        {"rename to", [&] {}, "updated " + m_root + "/other.txt"},
        {"removal", [&] { QFile::remove(m_root + "/other.txt"); }, "deleted " + m_root + "/other.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(waitFor([&] { return m_seen->has(c.expected); })) << m_seen->events.join('\n').toStdString();
    }
    // Reading is no change.
    m_seen->events.clear();
    writeFile(m_root + "/read.txt");
    ASSERT_TRUE(waitFor([&] { return !m_seen->events.isEmpty(); }));
    // The event of making the file is awaited and then dropped, so that what is in the list at the
    // end comes from the reading.
    m_seen->events.clear();
    QFile read(m_root + "/read.txt");
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    read.readAll();
    read.close();
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(m_seen->events.isEmpty()) << m_seen->events.join('\n').toStdString();
}

// Guards against a root path being split at the colon. "a" is a real folder next to "a:b", so a
// watcher that took the path for a list would find it and report outside.txt as well.
TEST(FsWatcherColonTest, RootFolderWithAColonIsOnePath)
{
    QTemporaryDir folder;
    const QString root = folder.path() + "/a:b";
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(folder.path() + "/a"));
    FsWatcher watcher;
    watcher.addDirectory(root);
    Seen seen(watcher);
    // Written before inside.txt, so a wrong report of it would most likely be in the list by the
    // time the wait ends.
    writeFile(folder.path() + "/a/outside.txt");
    writeFile(root + "/inside.txt");
    ASSERT_TRUE(waitFor([&] { return seen.has("added " + root + "/inside.txt"); }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(seen.events, QStringList{"added " + root + "/inside.txt"});
}

// A watcher that never got a folder must cope with being asked about its limit and with being
// destroyed.
TEST(FsWatcherLifeTest, WatcherWithoutFolderIsDestroyedQuietly)
{
    auto watcher = std::make_unique<FsWatcher>();
    EXPECT_FALSE(watcher->isWatchLimitReached());
    watcher.reset();
}

} // namespace
