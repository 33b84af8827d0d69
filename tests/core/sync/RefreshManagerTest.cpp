/*
 * Runs RefreshManager::refresh with a fake sync and a preset answer to the subscription check,
 * then compares the returned status, the posted lines and whether the sync ran. The fakes write
 * into records owned by the test, because the manager takes ownership of the sync and of a copy of
 * the recorder. One table covers the ways a refresh can end and another the conversion of sync
 * results. A last group lets the fake sync write to a real SQLite store, where a trigger can
 * refuse the insert, and checks what the configuration holds afterwards.
 */
#include "common/client/ClientConfig.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "core/sync/FileSystemSyncManagerInterface.h"
#include "core/sync/RefreshManager.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Corvane::OVRequestStatus;
using Corvane::OVSyncStatus;
using Status = Corvane::SyncStatusEvent::Status;

namespace {

// What the fake sync was asked to do. It is kept outside the fake because the fake moves into the
// manager, and the test still has to read this after the refresh; it must therefore outlive the
// manager.
struct SyncCalls
{
    // One entry per run, so the size also tells how often the sync was called.
    std::vector<std::string> roots;
    bool notificationManagerSet = false;
};

// Answers with fixed values and posts nothing itself, so the lines found in the recorder come from
// the refresh around it.
class FakeSync : public Corvane::FileSystemSyncManagerInterface
{
public:
    FakeSync(SyncCalls &calls, bool firstSync, OVSyncStatus result)
        : m_calls(calls), m_firstSync(firstSync), m_result(result)
    {}
    OVSyncStatus sync(const std::string &root) override
    {
        m_calls.roots.push_back(root);
        return m_result;
    }
    void setNotificationManager(std::shared_ptr<Corvane::SyncProcessNotificationManager> manager) override
    {
        // Only notes whether a manager was given; the pointer is released when the call returns.
        m_calls.notificationManagerSet = manager != nullptr;
    }
    void cleanup() override {}
    std::string getName() const override { return "FileSystem"; }
    // Decides which pair of messages is expected: 15 at the start and 16 on success for a first
    // sync, 0 and 1 for a later one. The answer stays the same after sync() has run.
    bool isFirstSync() const override { return m_firstSync; }

private:
    SyncCalls &m_calls;
    bool m_firstSync;
    OVSyncStatus m_result;
};

// The subscription check answers as told, without a server.
class TestRefreshManager : public RefreshManager
{
public:
    // The manager gets its own copy of the recorder while the test reads the original, so the
    // copies have to share their recorded lines.
    TestRefreshManager(ClientConfig &config, const NotificationRecorder &posted,
                       std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync, OVRequestStatus subscription)
        : RefreshManager(config, std::make_unique<NotificationRecorder>(posted), std::move(sync))
        , m_subscription(subscription)
    {}
    OVRequestStatus updateSubscriptionInfo() override { return m_subscription; }

private:
    OVRequestStatus m_subscription;
};

// One refresh: the fields up to syncResult set up the situation, the rest say what must come of
// it.
struct RefreshCase
{
    // Becomes part of the gtest name, so it has to be unique in its table and may hold no blanks
    // or punctuation.
    const char *name;
    bool hasSync;
    OVRequestStatus subscription;
    bool gracePeriod;
    bool rootExists;
    bool firstSync;
    OVSyncStatus syncResult;
    Status expected;
    // Every posted line in order, so a missing, additional or misplaced message fails the case.
    std::vector<std::string> posted;
    bool syncRuns;
};

// gtest finds this by the namespace of its argument, so it has to stay beside the struct. Without
// it a failing case would be shown as raw bytes.
void PrintTo(const RefreshCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefreshManagerTest : public ::testing::TestWithParam<RefreshCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // For a parameterized test name() includes the case, as in
        // PostsAndReturnsTheFinalStatus/NoSync, so each case asks for a configuration under its
        // own name. The unique_ptr deletes the instance after the case.
        config.reset(ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "sapi"));
        // A fatal failure in SetUp keeps the test body from running, and the body uses config
        // without checking it.
        ASSERT_NE(config, nullptr);
    }
    std::unique_ptr<ClientConfig> config;
    QTemporaryDir m_dir;
};

TEST_P(RefreshManagerTest, PostsAndReturnsTheFinalStatus)
{
    const RefreshCase &c = GetParam();
    // The folder "missing" is never created inside the temporary directory, which gives a root
    // that is set but does not exist.
    const std::string root = TestFiles::path(m_dir) + (c.rootExists ? "" : "/missing");
    ASSERT_TRUE(config->setRootFolderPath(root));
    config->setGracePeriod(c.gracePeriod);
    SyncCalls calls;
    NotificationRecorder posted;
    // Stays null when the case has no sync; the manager must then end with FatalError and post
    // only status 19.
    std::unique_ptr<Corvane::FileSystemSyncManagerInterface> sync;
    if (c.hasSync)
        sync = std::make_unique<FakeSync>(calls, c.firstSync, c.syncResult);
    TestRefreshManager manager(*config, posted, std::move(sync), c.subscription);

    EXPECT_EQ(manager.refresh(), c.expected);
    EXPECT_EQ(posted.lines(), c.posted);
    // Exactly one run is allowed, so a refresh that calls the sync twice fails as well.
    EXPECT_EQ(calls.roots.size(), c.syncRuns ? 1u : 0u);
    if (c.syncRuns) {
        EXPECT_EQ(calls.roots.front(), config->getRootFolderPath());
        EXPECT_TRUE(calls.notificationManagerSet);
    }
}

const OVRequestStatus kOk = Corvane::Success;
const OVSyncStatus kSynced = OVSyncStatus::Success;

// The lines show how far a refresh got. A refused login or unaccepted terms post a single status
// and no start message, so the subscription is checked first, whereas a network error there lets
// the refresh go on. A missing root is noticed after the start message: 0, then 12, and no sync.
// In the grace period 13 replaces the closing message, but the returned status changes only on
// success: a first sync that succeeds returns GracePeriod, while one ending in NetworkError still
// returns NetworkError.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshManagerTest,
    ::testing::Values(
        RefreshCase{"NoSync", false, kOk, false, true, false, kSynced, Status::FatalError, {"status 19"}, false},
        RefreshCase{"AccessDenied", true, Corvane::AccessDenied, false, true, true, kSynced, Status::InvalidCredential,
                    {"status 7"}, false},
        RefreshCase{"TermsNotAccepted", true, Corvane::TAndCNotAccepted, false, true, true, kSynced,
                    Status::TermsAndConditionsNotAccepted, {"status 18"}, false},
        RefreshCase{"FirstSyncSucceeds", true, kOk, false, true, true, kSynced, Status::Success,
                    {"status 15", "start FileSystem", "status 16"}, true},
        RefreshCase{"LaterSyncSucceeds", true, kOk, false, true, false, kSynced, Status::Success,
                    {"status 0", "start FileSystem", "status 1"}, true},
        RefreshCase{"SubscriptionNetworkErrorDoesNotStop", true, Corvane::NetworkError, false, true, false, kSynced,
                    Status::Success, {"status 0", "start FileSystem", "status 1"}, true},
        RefreshCase{"FirstSyncCancelled", true, kOk, false, true, true, OVSyncStatus::Cancelled, Status::Cancelled,
                    {"status 15", "start FileSystem", "status 11"}, true},
        // In the grace period the notice is the last message, and a failure is still returned for
        // the tray to act on.
        RefreshCase{"GracePeriodKeepsAFailure", true, kOk, true, true, false, OVSyncStatus::NetworkError,
                    Status::NetworkError, {"status 0", "start FileSystem", "status 13"}, true},
        RefreshCase{"GracePeriodKeepsARootCacheError", true, kOk, true, true, false,
                    OVSyncStatus::RootFolderCacheError, Status::RootFolderCacheError,
                    {"status 0", "start FileSystem", "status 13"}, true},
        RefreshCase{"GracePeriodKeepsARefusedLogin", true, kOk, true, true, false, OVSyncStatus::AccessDenied,
                    Status::InvalidCredential, {"status 0", "start FileSystem", "status 13"}, true},
        RefreshCase{"GracePeriodOverridesFirstSuccess", true, kOk, true, true, true, kSynced, Status::GracePeriod,
                    {"status 15", "start FileSystem", "status 13"}, true},
        RefreshCase{"RootFolderMissing", true, kOk, false, false, false, kSynced, Status::RootFolderUnavailable,
                    {"status 0", "status 12"}, false},
        RefreshCase{"RootCacheError", true, kOk, false, true, false, OVSyncStatus::RootFolderCacheError,
                    Status::RootFolderCacheError, {"status 0", "start FileSystem", "status 20"}, true}),
    [](const ::testing::TestParamInfo<RefreshCase> &info) { return std::string(info.param.name); });

TEST(RefreshManagerConversionTest, MapsEverySyncResultToItsRefreshStatus)
{
    // Written as numbers so that the values themselves are fixed too: renumbering OVSyncStatus
    // fails here even if the conversion still matches by name. The rows for 1000 and -1 check that
    // values outside the list become GenericError and never Success.
    const std::vector<std::pair<int, Status>> table = {
        {0, Status::Success},         {1, Status::Cancelled},           {2, Status::GenericError},
        {3, Status::NetworkError},    {4, Status::InvalidCredential},   {5, Status::ServerQuotaExceeded},
        {6, Status::ClientQuotaExceeded}, {7, Status::GenericError},    {8, Status::Forbidden},
        {9, Status::PaymentRequired}, {10, Status::GenericError},       {11, Status::ProxyAuthError},
        {12, Status::GenericError},   {13, Status::InternalServerError}, {14, Status::GenericError},
        {15, Status::GenericError},   {16, Status::TermsAndConditionsNotAccepted},
        {17, Status::RootFolderCacheError}, {18, Status::RootFolderUnavailable}, {19, Status::GenericError},
        {1000, Status::GenericError},
        {-1, Status::GenericError},
    };
    // Prints the number with a failure, which tells the many GenericError rows apart.
    for (const auto &row : table)
        EXPECT_EQ(RefreshManager::convertSyncResultToEvent(static_cast<OVSyncStatus>(row.first)), row.second)
            << row.first;
}

// A sync that does what the real one does to the configuration and writes its cache through
// `work`, then answers `result`.
class WritingSync : public FakeSync
{
public:
    // Holds the same configuration object that the refresh manager uses, so changes made during
    // the sync are seen by the refresh afterwards.
    WritingSync(SyncCalls &calls, ClientConfig &config, bool firstSync, OVSyncStatus result,
                std::function<void()> work)
        : FakeSync(calls, firstSync, result), m_config(config), m_work(std::move(work))
    {}
    OVSyncStatus sync(const std::string &root) override
    {
        // These changes happen whatever the result will be. 1234 is neither of the starting values
        // 0 and 99, so the time found after the refresh shows whether it was kept or set back.
        m_config.setLastFsSyncTime(1234);
        m_config.setWatchFolders("");
        // The outcome of the write is not handed back: the sync answers with its preset result
        // even if the store refused the entry. The refresh has to learn of the failed write in
        // another way.
        m_work();
        return FakeSync::sync(root);
    }

private:
    ClientConfig &m_config;
    std::function<void()> m_work;
};

// One refresh whose sync writes a single cache entry; writeFails chooses whether the database
// refuses it.
struct StoreWriteCase
{
    const char *name;
    bool firstSync;
    bool writeFails;
    OVSyncStatus syncResult;
    Status expected;
    std::vector<std::string> posted;
    int64_t lastSyncTimeAfter; // 0: the next refresh is a first sync again
};

void PrintTo(const StoreWriteCase &c, std::ostream *out)
{
    *out << c.name;
}

// Differs from the fixture above in that a user is set up, without whom there is no place for the
// last sync time.
class RefreshStoreWriteTest : public ::testing::TestWithParam<StoreWriteCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        config.reset(ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "sapi"));
        ASSERT_NE(config, nullptr);
        // The last sync time is kept per user.
        ASSERT_TRUE(config->setUpUser("user@example.com"));
    }
    std::unique_ptr<ClientConfig> config;
    QTemporaryDir m_dir;
};

// A cache write that fails while the sync goes on: the refresh is no success, and a first sync
// that could not record everything is made again rather than leaving later refreshes without the
// root folder's record.
TEST_P(RefreshStoreWriteTest, AFailedCacheWriteIsNoSuccess)
{
    const StoreWriteCase &c = GetParam();
    ASSERT_TRUE(config->setRootFolderPath(TestFiles::path(m_dir)));
    config->setGracePeriod(false);
    // The fake answers isFirstSync from its own field and not from this time, so both are set from
    // the same value to keep them in agreement.
    config->setLastFsSyncTime(c.firstSync ? 0 : 99);
    // Something has to be there for the sync to clear, otherwise restored and emptied watch
    // folders would look the same.
    ASSERT_TRUE(config->setWatchFolders(R"([["Old","Moved"]])"));

    const std::string path = TestFiles::path(m_dir) + "/cache.db";
    // Comes before the trigger, which can only be created on a table that already exists.
    Corvane::OVItemsStore store("media_items", path);
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Refuses only the guid 'refused', so the same database serves both kinds of case. A trigger
    // is stored in the database file, so it also holds for the store's own connection and remains
    // after this one is closed.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON media_items WHEN NEW.guid = 'refused' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Corvane::OVSyncItemInfo item;
    item.setGuid(c.writeFails ? "refused" : "stored");
    item.setLocalItemPath("/root/a.txt");

    SyncCalls calls;
    NotificationRecorder posted;
    // The write captures store and item by reference; both are declared earlier in the test and so
    // outlive the manager that runs it.
    TestRefreshManager manager(*config, posted,
                               std::make_unique<WritingSync>(calls, *config, c.firstSync, c.syncResult,
                                                             [&] { store.addEntry(&item); }),
                               Corvane::Success);
    LogCapture log;
    EXPECT_EQ(manager.refresh(), c.expected);
    // Checks both directions: the error must be there when the write was refused and must be
    // absent otherwise. The count is 1 because the sync adds one entry.
    EXPECT_EQ(log.contains(el::Level::Error, "refresh: 1 cache write(s) failed during the sync"), c.writeFails);
    EXPECT_EQ(posted.lines(), c.posted);
    // A first sync with a failed write must end at 0 although the sync had set 1234, while a later
    // sync keeps 1234 even when its write failed.
    EXPECT_EQ(config->getLastFsSyncTime(), c.lastSyncTimeAfter);
    // The watch folders serve the first sync made again.
    EXPECT_EQ(config->getWatchFolders(), c.lastSyncTimeAfter == 0 ? R"([["Old","Moved"]])" : "");
}

// A failed write turns only a success into GenericError, with status 2 in place of 1 or 16. A sync
// that already failed keeps its own status, here NetworkError with 9. The time is set back in both
// first-sync cases with a failed write, whatever the sync itself answered.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefreshStoreWriteTest,
    ::testing::Values(
        StoreWriteCase{"LaterSyncWritten", false, false, kSynced, Status::Success,
                       {"status 0", "start FileSystem", "status 1"}, 1234},
        StoreWriteCase{"FirstSyncWritten", true, false, kSynced, Status::Success,
                       {"status 15", "start FileSystem", "status 16"}, 1234},
        StoreWriteCase{"LaterSyncWriteFailed", false, true, kSynced, Status::GenericError,
                       {"status 0", "start FileSystem", "status 2"}, 1234},
        StoreWriteCase{"FirstSyncWriteFailed", true, true, kSynced, Status::GenericError,
                       {"status 15", "start FileSystem", "status 2"}, 0},
        StoreWriteCase{"FailedSyncKeepsItsStatus", false, true, OVSyncStatus::NetworkError, Status::NetworkError,
                       {"status 0", "start FileSystem", "status 9"}, 1234},
        StoreWriteCase{"FailedFirstSyncKeepsItsStatus", true, true, OVSyncStatus::NetworkError,
                       Status::NetworkError, {"status 15", "start FileSystem", "status 9"}, 0}),
    [](const ::testing::TestParamInfo<StoreWriteCase> &info) { return std::string(info.param.name); });

} // namespace
