/*
 * Checks the badge status of a path, and the share and link options offered for it, against a real
 * item store over a real folder tree. The fixture sets up both in a temporary folder; a test makes
 * its items on disk and in the store, then builds a provider that fills its cache from those
 * records, so the records have to be in place first. The badge tests then play a refresh:
 * startSync puts paths into syncing, itemTransfered reports an outcome, and syncEnded falls back
 * to what the store says.
 */
#include "common/client/ClientConfig.h"
#include "common/event/HistoryEvent.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/syncTagStatus/CachedSyncTagStatusProvider.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "sync/LocalScannerInterface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Corvane;

namespace {

// Badges and tools from a real item store over a real folder tree.
class ProvidersTest : public ::testing::Test
{
protected:
    // A failed ASSERT ends SetUp early; GoogleTest then skips the test body but still runs
    // TearDown. That works with members not yet set, because reset and delete accept null.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The running test's name is part of the application name, so two tests of this fixture do
        // not ask for the same config.
        m_config = ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "sapi");
        ASSERT_NE(m_config, nullptr);
        // Both databases lie beside the root folder, not in it, so they are not among the items
        // that get a badge.
        m_store = std::make_unique<FileSystemStore>(
            std::make_unique<OVFolderItemsStore>("folder_items", TestFiles::path(m_dir) + "/f.db"),
            std::make_unique<OVItemsStore>("media_items", TestFiles::path(m_dir) + "/m.db"));
        m_factory = std::make_unique<KVX::CoreFactory>(*m_config);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root())));
    }
    void TearDown() override
    {
        // The factory was built from *m_config, so it goes before the config is deleted.
        m_factory.reset();
        m_store.reset();
        delete m_config;
    }

    std::string root() const { return TestFiles::path(m_dir) + "/root"; }
    std::string at(const std::string &relative) const { return root() + "/" + relative; }
    // ASSERT macros return from the function they stand in. A failure in this helper marks the
    // test as failed, but the calling test runs on.
    void makeFolder(const std::string &relative) { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(at(relative)))); }
    void makeFile(const std::string &relative)
    {
        QFile file(QString::fromStdString(at(relative)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Puts the folder on disk and into the store under the same path. A link id of -1 stands for
    // no link; with the PLAIN default this gives a folder that is neither linked nor shared.
    void addFolder(const std::string &relative, int status, int64_t linkId = -1,
                   OVFolderItemInfo::FolderShareType share = OVFolderItemInfo::PLAIN)
    {
        makeFolder(relative);
        OVFolderItemInfo folder;
        folder.setLocalItemPath(at(relative));
        folder.setGuid(std::to_string(++m_guid));
        folder.setStatus(EItemInfoStatus(status));
        folder.setLinkId(linkId);
        folder.setShareType(share);
        ASSERT_TRUE(m_store->addFolder(&folder));
    }
    // The defaults describe a file that is done: with status 1 it gets the Synced badge. An empty
    // etag marks a file the server does not have yet, which the tools options test relies on.
    void addFile(const std::string &relative, int status, int upload = 1, int failures = 0,
                 const std::string &etag = "etag")
    {
        makeFile(relative);
        OVSyncItemInfo file;
        file.setLocalItemPath(at(relative));
        file.setGuid(std::to_string(++m_guid));
        file.setStatus(EItemInfoStatus(status));
        file.setUploadStatus(UploadStatus(upload));
        file.setNumUploadFailures(failures);
        file.setRemoteItemETag(etag);
        ASSERT_TRUE(m_store->addFile(&file));
    }
    // Call this after the records are added, since initCache runs here. The root is passed with
    // two slashes at its end while the tests ask for root() without one, so the provider has to
    // take both spellings as the same folder.
    std::unique_ptr<CachedSyncTagStatusProvider> badges()
    {
        auto provider = std::make_unique<CachedSyncTagStatusProvider>(*m_store, m_factory->getLocalScanner(), root() + "//");
        provider->initCache();
        return provider;
    }
    // The result is a plain number cast to the enum: the tests use 1 for a transfer that ends in
    // Synced and 4 for one that ends in SyncError.
    static HistoryEvent event(const std::string &path, HistoryEvent::Operation operation, int result)
    {
        HistoryEvent e("1", path, operation);
        e.setResult(HistoryEvent::Result(result));
        return e;
    }

    // Deleted with the fixture object, after TearDown has let go of the store whose files lie in
    // it.
    QTemporaryDir m_dir;
    ClientConfig *m_config = nullptr;
    std::unique_ptr<FileSystemStore> m_store;
    std::unique_ptr<KVX::CoreFactory> m_factory;
    // Raised before use, so the first item of a test gets guid "101" and no two items share one.
    int m_guid = 100;
};

TEST_F(ProvidersTest, BadgesOfTheStoreAndOfPathsItDoesNotKnow)
{
    addFolder("Docs", 1);
    addFile("Docs/synced.txt", 1);
    // Linked has a link id but a PLAIN share type, and Shared has a share type but no link. Both
    // expect the Shared badge, so either one is enough.
    addFolder("Linked", 1, 77);
    addFile("Linked/inside.txt", 1);
    addFolder("Shared", 1, -1, OVFolderItemInfo::SHARE);
    // Status 1 alone does not mean synced: upload status 0 here gives BeingScanned, and 5 in the
    // next record gives Syncing.
    addFile("scanning.txt", 1, 0);
    addFile("approval.txt", 1, 5);
    addFile("failed.txt", 4, 1, 2);
    addFile("outofbounds.txt", 8);
    addFile("excluded.txt", 13);
    // Its deletion on the way to the server, a new file at its path.
    addFile("deleting.txt", 20);
    // These items are on disk without a record. A visible one counts as waiting to be synced,
    // while a leading dot in its own name or in a parent's makes it Excluded.
    makeFile("new.txt");
    makeFile(".hidden");
    makeFolder(".private");
    makeFile(".private/inside.txt");
    const auto provider = badges();

    struct Row
    {
        const char *name;
        std::string path;
        SyncTagItemStatus expected;
    };
    // A plain prefix test would take this path for one inside the root, as it starts with
    // ".../root" and goes on with "X" instead of a separator.
    const std::string rootX = TestFiles::path(m_dir) + "/rootX/a.txt";
    std::string backslashes = at("Docs\\synced.txt");
    // The root holds failed.txt as well as files in Syncing, yet its row expects Syncing: that
    // state outranks SyncError when a folder sums up its content.
    const Row rows[] = {
        {"root holding a file waiting for approval", root(), Syncing},
        {"synced file", at("Docs/synced.txt"), Synced},
        {"folder with a link", at("Linked"), Shared},
        {"synced file in a linked folder", at("Linked/inside.txt"), Synced},
        {"shared folder", at("Shared"), Shared},
        {"backslashes", backslashes, Synced},
        {"being scanned", at("scanning.txt"), BeingScanned},
        {"waiting for approval", at("approval.txt"), Syncing},
        {"failed uploads", at("failed.txt"), SyncError},
        {"out of bounds", at("outofbounds.txt"), SyncError},
        {"excluded by selective sync", at("excluded.txt"), Synced},
        {"new file", at("new.txt"), Syncing},
        {"file at the path of a deletion on its way", at("deleting.txt"), Syncing},
        {"hidden file", at(".hidden"), Excluded},
        {"file in a hidden folder", at(".private/inside.txt"), Excluded},
        {"nothing there", at("gone.txt"), NoStatus},
        {"outside", "/etc/hosts", NoStatus},
        {"sibling with the root's name as prefix", rootX, NoStatus},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(provider->getItemSyncStatus(row.path), row.expected);
    }
    // The root shows the most urgent state of what it holds.
    provider->startSync({at("Docs/synced.txt")});
    // Docs has one file and its record says synced, so the Syncing seen here comes from the
    // announcement just made.
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs")), Syncing);
}

TEST_F(ProvidersTest, ARefreshMovesItemsFromSyncingToTheirOutcome)
{
    addFolder("Docs", 1);
    addFile("Docs/a.txt", 1);
    addFile("Docs/b.txt", 1);
    const auto provider = badges();
    provider->startSync({at("Docs/a.txt"), at("Docs/b.txt")});
    // b.txt fails while a.txt is still under way, so Docs stays at Syncing. The error shows on the
    // folder once a.txt is done too, since SyncError outranks Synced.
    provider->itemTransfered(event(at("Docs/b.txt"), HistoryEvent::LocalAdd, 4));
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs")), Syncing);
    provider->itemTransfered(event(at("Docs/a.txt"), HistoryEvent::LocalAdd, 1));
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs/a.txt")), Synced);
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs")), SyncError);

    // A delete leaves the path in no list: what is on disk decides.
    provider->itemTransfered(event(at("Docs/a.txt"), HistoryEvent::LocalDelete, 1));
    QFile::remove(QString::fromStdString(at("Docs/a.txt")));
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs/a.txt")), NoStatus);

    // The end of the refresh reads the store again: b.txt never reported shows its record.
    provider->startSync({at("Docs/b.txt")});
    // The failure of b.txt was reported by event and not written to the store, where its status is
    // still 1. Reading the store again therefore gives Synced.
    provider->syncEnded();
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs/b.txt")), Synced);
}

TEST_F(ProvidersTest, ALinkRemovedFromTheRecordTurnsTheSharedFolderSynced)
{
    addFolder("Linked", 1, 77);
    const auto provider = badges();
    EXPECT_EQ(provider->getItemSyncStatus(at("Linked")), Shared);
    // The record is changed in the store first and the provider told afterwards; the other order
    // would let it read the old link id. With the link gone and the share type PLAIN, nothing is
    // left that makes the folder Shared.
    std::unique_ptr<OVFolderItemInfo> record = m_store->getFolderByPath(at("Linked"));
    record->setLinkId(-1);
    ASSERT_TRUE(m_store->updateFolder(record.get()));
    provider->updateSharedItem(at("Linked"));
    EXPECT_EQ(provider->getItemSyncStatus(at("Linked")), Synced);
}

// Calls the conversion directly with raw numbers, so no item has to carry such a status. 6 and 11
// are known but not expected here, while 7 and -3 are not known at all; the two groups have
// different messages.
TEST_F(ProvidersTest, UnexpectedCacheStatusesGiveNoBadgeAndAnErrorLine)
{
    const auto provider = badges();
    const std::pair<int, const char *> rows[] = {
        {6, "Should not get request for items with this status: 6"},
        {11, "Should not get request for items with this status: 11"},
        {7, "Item has an unrecoginzed status: 7"},
        {-3, "Item has an unrecoginzed status: -3"},
    };
    for (const auto &row : rows) {
        // A capture per row keeps the lines of one status apart from the next. The whole list is
        // compared, so a second error line or a different spelling fails the row.
        LogCapture log;
        EXPECT_EQ(provider->convertToSyncTagItemStatus(EItemInfoStatus(row.first), false), NoStatus);
        EXPECT_EQ(log.messages(el::Level::Error), std::vector<std::string>{row.second});
    }
}

TEST_F(ProvidersTest, ToolsOptionsOfFoldersAndFiles)
{
    addFolder("Plain", 1);
    addFolder("Share", 1, 12, OVFolderItemInfo::LINK);
    addFolder("Share/Inner", 1);
    addFolder("Outer", 1);
    addFolder("Outer/Share2", 1, -1, OVFolderItemInfo::SHARE);
    addFolder("Local", 9);
    addFile("Plain/doc.txt", 1);
    addFile("Plain/song.mp3", 1);
    addFile("Plain/notsent.txt", 1, 1, 0, "");
    addFile("Plain/localonly.txt", 9);
    addFile("Plain/deleting.txt", 20);
    // Makes song.mp3 an audio file, which gets no options although its record equals that of
    // doc.txt.
    ASSERT_TRUE(m_config->setAudioExtensions({"mp3", "wav"}));
    ToolsOptionsProvider provider(*m_store, *m_config);

    // Before the first cache update every valid folder may be shared and linked.
    const ToolsOptions before = provider.getToolsOptions(at("Share/Inner"));
    EXPECT_TRUE(before.shareAllowed && before.linkAllowed && !before.shared);

    // From here on the provider knows where the shares are. Share/Inner, which could be shared a
    // moment ago, now loses that option.
    provider.updateCache();
    struct Row
    {
        const char *name;
        std::string path;
        ToolsOptions expected; // share allowed, link allowed, shared, has link
    };
    // Sharing is refused both below a share (Share/Inner) and above one (Outer), but a link stays
    // possible for both. Empty braces mean all four flags are false.
    const Row rows[] = {
        {"plain folder", at("Plain"), {true, true, false, false}},
        {"folder shared by link", at("Share"), {true, true, true, true}},
        {"folder inside a share", at("Share/Inner"), {false, true, false, false}},
        {"folder around a share", at("Outer"), {false, true, false, false}},
        {"local-only folder", at("Local"), {}},
        {"file", at("Plain/doc.txt"), {false, true, false, false}},
        {"audio file", at("Plain/song.mp3"), {}},
        {"file not yet on the server", at("Plain/notsent.txt"), {}},
        {"local-only file", at("Plain/localonly.txt"), {}},
        {"file at the path of a deletion on its way", at("Plain/deleting.txt"), {}},
        {"nothing there", at("Plain/gone.txt"), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Comparing the bit masks checks the four flags at once.
        EXPECT_EQ(provider.getToolsOptions(row.path).toBits(), row.expected.toBits());
    }
    // Ties the order of the flags to the mask: the second flag alone has to equal GetLinkOption.
    EXPECT_EQ(ToolsOptions({false, true, false, false}).toBits(), ToolsOptionsProvider::GetLinkOption);
}

} // namespace

// A refresh of many files announces its changes in parts: the folders of every part show syncing
// until it ends.
TEST_F(ProvidersTest, ChangesAnnouncedInPartsAllShowSyncingUntilTheRefreshEnds)
{
    addFolder("Docs", 1);
    addFolder("Other", 1);
    addFile("Docs/a.txt", 1);
    addFile("Other/b.txt", 1);
    const auto provider = badges();
    provider->startSync({at("Docs/a.txt")});
    // The second call has to add to the paths of the first. If it replaced them, Docs would drop
    // back to Synced in the next check.
    provider->startSync({at("Other/b.txt")});
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs")), Syncing);
    EXPECT_EQ(provider->getItemSyncStatus(at("Other")), Syncing);
    // No transfer was reported for either file, so ending the refresh has to clear both by itself
    // and return to the stored status 1.
    provider->syncEnded();
    EXPECT_EQ(provider->getItemSyncStatus(at("Docs")), Synced);
    EXPECT_EQ(provider->getItemSyncStatus(at("Other")), Synced);
}
