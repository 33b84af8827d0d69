/*
 * These tests run a history store against an ini file in a temporary folder and check both what a
 * store returns and what the file holds. Events go in through addEntry, and the file lists their
 * guids newest first, while getEntries returns them oldest first. Paths under the root folder are
 * written relative to it, so the root of the reading store decides what comes back. The cases also
 * cover repeated guids, the maximum count, removal, refused events and incomplete files.
 */
#include "core/historyStore/HistoryStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using Corvane::HistoryEvent;
using Corvane::HistoryStore;

namespace {

// The defaults let a test name just the values it checks; tests that compare results or times pass
// their own.
HistoryEvent event(const std::string &guid, const std::string &path, HistoryEvent::Operation operation,
                   HistoryEvent::Result result = HistoryEvent::Succeeded, int64_t timestamp = 1000)
{
    HistoryEvent e(guid, path, operation);
    e.setResult(result);
    e.setTimestamp(timestamp);
    return e;
}

std::vector<std::string> guidsOf(const std::vector<HistoryEvent> &events)
{
    std::vector<std::string> guids;
    for (const HistoryEvent &e : events)
        guids.push_back(e.getGuid());
    return guids;
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    // Reads the list with a separate QSettings object, so it can be checked while a store is still
    // open.
    QStringList recentGuidsOnDisk() const
    {
        QSettings settings(m_folder.path() + "/history.ini", QSettings::IniFormat);
        return settings.value("history/recentGuids").toStringList();
    }
    // Each call builds a new store on the same file, so entries added through one and read through
    // another must have passed through that file. The root may differ between calls.
    std::unique_ptr<HistoryStore> open(const QString &root = "/home/u/Test App")
    {
        return std::make_unique<HistoryStore>("history.ini", m_folder.path(), root);
    }

    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted with the fixture.
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(HistoryStoreTest, RoundTripThroughTheFileKeepsOrderAndValuesAndDropsTheFolderFlag)
{
    {
        // The inner scope destroys this store before the file is examined.
        auto store = open();
        HistoryEvent folder = event("3", "/home/u/Test App/Docs", HistoryEvent::LocalAdd, HistoryEvent::Succeeded, 30);
        folder.setIsFolder();
        ASSERT_TRUE(store->addEntry(event("1", "/home/u/Test App/a.txt", HistoryEvent::RemoteAdd,
                                          HistoryEvent::Scanning, 10)));
        ASSERT_TRUE(store->addEntry(event("2", "/elsewhere/b.txt", HistoryEvent::LocalUpdate, HistoryEvent::Infected, 20)));
        ASSERT_TRUE(store->addEntry(folder));
    }
    EXPECT_EQ(recentGuidsOnDisk(), (QStringList{"3", "2", "1"}));
    QSettings raw(m_folder.path() + "/history.ini", QSettings::IniFormat);
    EXPECT_EQ(raw.value("history/1/path").toString(), "./a.txt") << "stored relative to the root folder";
    EXPECT_EQ(raw.value("history/2/path").toString(), "/elsewhere/b.txt") << "outside the root: stored as it is";

    // A new store with the same root turns "./a.txt" back into "/home/u/Test App/a.txt".
    const std::vector<HistoryEvent> entries = open()->getEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(guidsOf(entries), (std::vector<std::string>{"1", "2", "3"})) << "oldest first";
    EXPECT_EQ(entries[0].getPath(), "/home/u/Test App/a.txt");
    EXPECT_EQ(entries[0].getOperation(), HistoryEvent::RemoteAdd);
    EXPECT_EQ(entries[0].getResult(), HistoryEvent::Scanning);
    EXPECT_EQ(entries[0].getTimestamp(), 10);
    EXPECT_EQ(entries[1].getPath(), "/elsewhere/b.txt");
    EXPECT_EQ(entries[1].getResult(), HistoryEvent::Infected);
    EXPECT_FALSE(entries[2].isFolder());
    EXPECT_TRUE(entries[2].isValid());
}

TEST_F(HistoryStoreTest, EntriesFollowTheRootFolderOfTheStoreThatReadsThem)
{
    // The temporary store is destroyed at the end of this statement, before the second one opens
    // the file.
    open("/home/u/Old")->addEntry(event("1", "/home/u/Old/Docs/a.txt", HistoryEvent::LocalAdd));
    const std::vector<HistoryEvent> entries = open("/home/u/New")->getEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getPath(), "/home/u/New/Docs/a.txt");
}

TEST_F(HistoryStoreTest, AnItemAddedAgainMovesToTheFrontWithItsNewValues)
{
    auto store = open();
    store->addEntry(event("a", "/home/u/Test App/a", HistoryEvent::LocalAdd));
    store->addEntry(event("b", "/home/u/Test App/b", HistoryEvent::LocalAdd));
    // Guid "a" is already listed, so the list goes from b, a to a, b and the count stays 2 rather
    // than becoming 3.
    store->addEntry(event("a", "/home/u/Test App/a2", HistoryEvent::RemoteUpdate, HistoryEvent::Copyrighted, 99));
    EXPECT_EQ(recentGuidsOnDisk(), (QStringList{"a", "b"}));
    EXPECT_EQ(store->getCount(), 2);
    const std::vector<HistoryEvent> entries = store->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].getGuid(), "a");
    EXPECT_EQ(entries[1].getPath(), "/home/u/Test App/a2");
    EXPECT_EQ(entries[1].getOperation(), HistoryEvent::RemoteUpdate);
    EXPECT_EQ(entries[1].getResult(), HistoryEvent::Copyrighted);
    EXPECT_EQ(entries[1].getTimestamp(), 99);
}

TEST_F(HistoryStoreTest, TheStoreKeepsTheNewestUpToItsMaximum)
{
    auto store = open();
    // One addition more than the maximum of 100: guid 1 drops out and 2 to 101 remain.
    for (int i = 1; i <= 101; ++i)
        store->addEntry(event(std::to_string(i), "/home/u/Test App/f" + std::to_string(i), HistoryEvent::LocalAdd));
    EXPECT_EQ(store->getCount(), 100);
    EXPECT_FALSE(recentGuidsOnDisk().contains("1")) << "the oldest goes";
    QSettings raw(m_folder.path() + "/history.ini", QSettings::IniFormat);
    EXPECT_FALSE(raw.contains("history/1/path")) << "with its values";
    EXPECT_TRUE(raw.contains("history/2/path"));

    store->setMaxEntryNum(10);
    EXPECT_EQ(store->getCount(), 100) << "a new maximum waits for the next addition";
    store->addEntry(event("new", "/home/u/Test App/new", HistoryEvent::LocalAdd));
    const QStringList guids = recentGuidsOnDisk();
    ASSERT_EQ(guids.size(), 10);
    EXPECT_EQ(guids.first(), "new");
    // Ten entries stay: "new" and the nine guids from 101 down to 93.
    EXPECT_EQ(guids.last(), "93");
}

TEST_F(HistoryStoreTest, RemovingAndInvalidEvents)
{
    auto store = open();
    // Must exist before the refused calls below, each of which logs one error.
    LogCapture log;
    store->addEntry(event("a", "/home/u/Test App/a", HistoryEvent::LocalAdd));
    store->addEntry(event("b", "/home/u/Test App/b", HistoryEvent::LocalAdd));

    EXPECT_FALSE(store->addEntry(HistoryEvent()));
    EXPECT_FALSE(store->removeEntry(HistoryEvent()));
    EXPECT_EQ(log.messages(el::Level::Error).size(), 2u);
    store->removeEntry(QString("unknown"));
    store->removeEntry(QString());
    EXPECT_EQ(recentGuidsOnDisk(), (QStringList{"b", "a"})) << "unknown guids leave the list as it is";
    // The guid alone identifies the entry: the path and operation here differ from the stored
    // ones.
    EXPECT_TRUE(store->removeEntry(event("a", "", HistoryEvent::LocalDelete)));
    EXPECT_EQ(recentGuidsOnDisk(), QStringList{"b"});

    store->removeAll();
    EXPECT_EQ(store->getCount(), 0);
    EXPECT_TRUE(store->getEntries().empty());
}

TEST_F(HistoryStoreTest, AMissingFileOrAGuidWithoutValuesReadsAsEmpty)
{
    LogCapture log;
    EXPECT_TRUE(open()->getEntries().empty());
    EXPECT_TRUE(log.contains(el::Level::Info, "Reading 0 entries from history store"));

    QFile file(m_folder.path() + "/history.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lists a guid that has no values of its own. The entry is still returned, with an empty path
    // and zeros, rather than skipped.
    file.write("[history]\nrecentGuids=ghost\n");
    file.close();
    const std::vector<HistoryEvent> entries = open()->getEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].getPath(), "");
    EXPECT_EQ(int(entries[0].getOperation()), 0);
    EXPECT_EQ(entries[0].getTimestamp(), 0);
}
