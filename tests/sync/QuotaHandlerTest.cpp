/*
 * Tests whether a file fits into the cloud quota or onto the local disk, and how uploads change
 * the used space. The QuotaRules tests give plain values to the static functions of QuotaHandler.
 * The fixture tests run the same decisions through a ClientConfig and a temporary root folder. The
 * handler works on that configuration, so what updateQuotaWithItem writes there counts in the next
 * check.
 */
#include "sync/QuotaHandler.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"
#include "support/LogCapture.h"
#include "sync/ChangeSyncItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using namespace Sync;

namespace {

// Being a constexpr, it can be multiplied inside the braces that fill unsigned fields; a signed
// value not known at compile time would be a narrowing error there.
constexpr int64_t kMiB = 1048576;
// The largest counter value, where adding even one byte would wrap around to zero.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// The state last recorded for the file that upload changes; its size is what a modification is
// measured against.
std::unique_ptr<CacheSyncItem> cachedFile(int64_t size)
{
    auto record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setGuid("5");
    record->setLocalItemPath("/root/a.bin");
    record->setSize(size);
    return std::make_unique<CacheSyncItem>(File, std::move(record));
}

// A local change of a file of the given size; cachedSize -1: no cache item.
std::unique_ptr<ChangeSyncItem> upload(ChangeType type, int64_t localSize, int64_t cachedSize = -1)
{
    auto local = std::make_unique<LocalSyncItem>(File);
    local->setPath("/root/a.bin");
    local->setSize(localSize);
    // A cachedSize of 0 still makes a cache item, that of an empty file; only negative values
    // leave it out.
    auto change = std::make_unique<ChangeSyncItem>(File, std::move(local),
                                                   cachedSize >= 0 ? cachedFile(cachedSize) : nullptr);
    change->setChangeDesc({type, Local});
    return change;
}

std::unique_ptr<ChangeSyncItem> download(int64_t size)
{
    auto record = std::make_unique<Corvane::OVSyncItemInfo>();
    record->setGuid("6");
    record->setLocalItemPath("/root/b.bin");
    record->setSize(size);
    auto change = std::make_unique<ChangeSyncItem>(File, std::make_unique<RemoteSyncItem>(File, std::move(record)),
                                                   nullptr);
    change->setChangeDesc({Created, Remote});
    return change;
}

// Gives each test a configuration named after it and a root folder of its own. The fixture deletes
// the configuration, so handlers must not outlive the test body; as locals there they are gone
// before TearDown.
class QuotaHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        config = ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "sapi");
        ASSERT_NE(config, nullptr);
        ASSERT_TRUE(config->setRootFolderPath(root.path().toStdString()));
    }
    // Runs even after a failed assertion in SetUp, when config may still be null, which delete
    // accepts.
    void TearDown() override { delete config; }

    // Sets all four values together. Leaving out userUsed resets the user's counter to 0.
    void setQuota(int64_t quota, bool unlimited, uint64_t groupUsed, uint64_t userUsed = 0)
    {
        config->setQuota(quota);
        config->setIsUnlimitedQuota(unlimited);
        config->setGroupUsedSpace(groupUsed);
        config->setUserUsedSpace(userUsed);
    }

    // Created anew for each test and removed with the fixture; the X characters are replaced to
    // make the name unique.
    QTemporaryDir root{QDir::homePath() + "/root-XXXXXX"};
    ClientConfig *config = nullptr;
};

} // namespace

// A file fits if its delta is strictly below quota minus groupUsed. With 1000 and 900 the room is
// 100, so 99 fits and 100 does not. With 1200 used the room is -200: a delta of -100 is still
// above it, while -201 is below.
TEST(QuotaRules, AnUploadFitsIntoWhatTheGroupHasLeft)
{
    struct Row
    {
        const char *what;
        // A value of -1 means that no quota is known and lets any delta through, whereas 0 is a
        // real quota without room.
        int64_t quota;
        bool unlimited;
        uint64_t groupUsed;
        int64_t delta;
        bool fits;
    };
    const Row rows[] = {
        {"no quota known", -1, false, kMax, int64_t(1) << 60, true},
        {"unlimited account", 0, true, 5000, int64_t(1) << 60, true},
        {"one byte below the room", 1000, false, 900, 99, true},
        {"exactly the room", 1000, false, 900, 100, false},
        {"a shrinking file when full", 1000, false, 1000, -1, true},
        {"no quota at all", 0, false, 0, 1, false},
        {"an empty file when full", 1000, false, 1000, 0, false},
        // Over the quota the room is negative, not a wrapped-around huge number.
        {"group over its quota", 1000, false, 1200, 1, false},
        {"shrinks less than the excess", 1000, false, 1200, -100, false},
        {"shrinks more than the excess", 1000, false, 1200, -201, true},
        {"used space beyond any quota", 1000, false, kMax, 1, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(QuotaHandler::fitsInCloud(row.quota, row.unlimited, row.groupUsed, row.delta), row.fits) << row.what;
}

TEST(QuotaRules, ADownloadLeavesTheSpaceThatMustStayFree)
{
    struct Row
    {
        // A text ending in % is a share of the total; a plain number is a reserve in MiB. With
        // 1024 and 1024 MiB + 101 bytes available, 101 bytes remain, so 100 fit and 101 do not.
        const char *limit;
        uint64_t total;
        // Used space is total minus available: 1000 - 200 = 800, to which the size is added before
        // the comparison with a percentage limit.
        uint64_t available;
        int64_t size;
        bool fits;
    };
    const Row rows[] = {
        // Share of the disk that may be used.
        {"90%", 1000, 200, 90, true},   // used 890, limit 900
        {"90%", 1000, 200, 100, false}, // used 900 is not below 900
        {"150%", 1000, 200, 199, true}, // at most the whole disk
        {"150%", 1000, 200, 200, false},
        {"-5%", 1000, 1000, 0, false}, // nothing may be used
        {"abc%", 1000, 1000, 0, false},
        {"100%", kMax, kMax / 2, 0, true}, // a percentage of a huge disk does not overflow
        // MiB that must stay free.
        {"1024", 1024 * kMiB + 101, 1024 * kMiB + 101, 100, true},
        {"1024", 1024 * kMiB + 101, 1024 * kMiB + 101, 101, false},
        {"", 1000, 100, 99, true},
        {"", 1000, 100, 100, false},
        // A file larger than the free space never fits, whatever the arithmetic of the limit.
        {"0", 1000, 100, 200, false},
        {"-5", 1000, 100, 200, false},
        {"-5", 1000, 100, 99, true},
    };
    for (const Row &row : rows) {
        // All rows share this line, so the inputs are printed to tell which one failed.
        EXPECT_EQ(QuotaHandler::fitsOnDisk(row.limit, row.total, row.available, row.size), row.fits)
            << "limit " << row.limit << ", available " << row.available << ", size " << row.size;
    }
}

TEST(QuotaRules, UploadDeltaAndUsedSpace)
{
    EXPECT_EQ(QuotaHandler::uploadDelta(*upload(Created, 10)), 10);
    EXPECT_EQ(QuotaHandler::uploadDelta(*upload(Modified, 600, 500)), 100);
    EXPECT_EQ(QuotaHandler::uploadDelta(*upload(Modified, 100, 600)), -500);
    // Only a modification replaces what the server holds.
    EXPECT_EQ(QuotaHandler::uploadDelta(*upload(RetryAdd, 600, 500)), 600);
    // Without a cache item there is no old size to subtract, so the whole 600 bytes count.
    EXPECT_EQ(QuotaHandler::uploadDelta(*upload(Modified, 600)), 600);

    EXPECT_EQ(QuotaHandler::usedSpaceAfter(300, 10), 310u);
    EXPECT_EQ(QuotaHandler::usedSpaceAfter(300, -300), 0u);
    // Space freed beyond what was counted leaves zero, not a wrapped-around huge number.
    EXPECT_EQ(QuotaHandler::usedSpaceAfter(300, -500), 0u);
    // The sum stops at the largest value; plain unsigned addition would wrap around to 9 and make
    // a full account look empty.
    EXPECT_EQ(QuotaHandler::usedSpaceAfter(kMax, 10), kMax);
}

TEST_F(QuotaHandlerTest, CloudCheckReadsTheQuotaOfTheConfiguration)
{
    // Built before the quota is set, so the checks below also show that the handler reads the
    // current values at each call.
    QuotaHandler handler(*config);
    setQuota(1000, false, 900);
    EXPECT_TRUE(handler.fitsInTheCloud(*upload(Created, 99)));
    EXPECT_FALSE(handler.fitsInTheCloud(*upload(Created, 100)));
    // A file that grew from 500 to 600 bytes needs 100 more.
    EXPECT_FALSE(handler.fitsInTheCloud(*upload(Modified, 600, 500)));
    // One byte less used makes the room 101, and the same growth of 100 now fits.
    setQuota(1000, false, 899);
    EXPECT_TRUE(handler.fitsInTheCloud(*upload(Modified, 600, 500)));

    setQuota(-1, false, 900);
    EXPECT_TRUE(handler.fitsInTheCloud(*upload(Created, int64_t(1) << 50)));
    setQuota(1000, true, 900);
    EXPECT_TRUE(handler.fitsInTheCloud(*upload(Created, int64_t(1) << 50)));

    setQuota(1000, false, 1000);
    LogCapture log;
    // Has a cache item but no local item, so there is no size to check. The answer is true
    // although the group is full, and the error is logged.
    ChangeSyncItem noLocal(File, std::unique_ptr<LocalSyncItem>(), cachedFile(5));
    EXPECT_TRUE(handler.fitsInTheCloud(noLocal));
    EXPECT_TRUE(log.contains(el::Level::Error, "fitsInTheCloud: wrong input parameters"));
}

TEST_F(QuotaHandlerTest, AnUploadIsCountedInBothUsedSpaces)
{
    QuotaHandler handler(*config);
    setQuota(1000, false, 900, 300);
    handler.updateQuotaWithItem(*upload(Created, 10));
    EXPECT_EQ(config->getUserUsedSpace(), 310u);
    EXPECT_EQ(config->getGroupUsedSpace(), 910u);
    // The next check of the same refresh sees the upload.
    EXPECT_FALSE(handler.fitsInTheCloud(*upload(Created, 90)));
    // After the upload 1000 - 910 = 90 bytes are left, and the size must stay below that.
    EXPECT_TRUE(handler.fitsInTheCloud(*upload(Created, 89)));

    // The delta is 100 - 600 = -500. The user's 310 stops at 0 while the group's 910 drops to 410:
    // each counter is limited on its own.
    handler.updateQuotaWithItem(*upload(Modified, 100, 600));
    EXPECT_EQ(config->getUserUsedSpace(), 0u);
    EXPECT_EQ(config->getGroupUsedSpace(), 410u);

    LogCapture log;
    ChangeSyncItem noLocal(File, std::unique_ptr<LocalSyncItem>(), cachedFile(5));
    // Without a local item both counters must stay as they were.
    handler.updateQuotaWithItem(noLocal);
    EXPECT_EQ(config->getUserUsedSpace(), 0u);
    EXPECT_EQ(config->getGroupUsedSpace(), 410u);
    EXPECT_TRUE(log.contains(el::Level::Error, "updateQuotaWithItem: wrong input parameters"));
}

TEST_F(QuotaHandlerTest, DiskCheckMeasuresTheDiskOfTheRootFolder)
{
    QuotaHandler handler(*config);
    uint64_t total = 0;
    uint64_t available = 0;
    ASSERT_EQ(Corvane::FileSystem::getFreeDiskSpace(root.path().toUtf8().constData(), total, available), 0);

    // The configuration keeps 1024 MiB free. Other programs write to the same disk meanwhile,
    // so only a free space far from that limit gives a certain answer.
    const uint64_t limit = 1024 * kMiB;
    // Between 768 and 1280 MiB of free space neither branch runs. The margin is added rather than
    // subtracted, so the unsigned values cannot wrap below zero.
    if (available > limit + 256 * kMiB)
        EXPECT_TRUE(handler.fitsOnLocalStorage(*download(0)));
    else if (available + 256 * kMiB < limit)
        EXPECT_FALSE(handler.fitsOnLocalStorage(*download(0)));

    LogCapture log;
    // One byte more than the whole disk, so no space freed meanwhile can make it fit.
    const int64_t tooLarge = int64_t(total) + 1;
    EXPECT_FALSE(handler.fitsOnLocalStorage(*download(tooLarge)));
    // Free space itself is never negative; the minus sign shows that the item's size is already
    // taken off.
    EXPECT_TRUE(log.contains(el::Level::Error, "Local storage full: available = -"));
    // The default reserve in bytes: 1024 * 1048576 = 1073741824.
    EXPECT_TRUE(log.contains(el::Level::Error, ", limit = 1073741824 [bytes]"));
    EXPECT_TRUE(log.contains(el::Level::Info, "Can't download item "));
    EXPECT_TRUE(log.contains(el::Level::Info,
                             " : not enough space on local storage; item size = " + std::to_string(tooLarge)));
}

TEST_F(QuotaHandlerTest, ADiskThatCannotBeMeasuredTakesNoDownload)
{
    // The setter accepts a folder that does not exist, so the failure comes only when the disk is
    // measured.
    ASSERT_TRUE(config->setRootFolderPath(root.path().toStdString() + "/gone"));
    QuotaHandler handler(*config);
    LogCapture log;
    // Even an empty file is refused when the free space is unknown.
    EXPECT_FALSE(handler.fitsOnLocalStorage(*download(0)));
    EXPECT_TRUE(log.contains(el::Level::Info,
                             "isLocalStorageAvailable can't get the free space on disk, items are rejected. Code "));
    EXPECT_TRUE(log.contains(el::Level::Info, "Can't download item "));

    // The root still cannot be measured, so the true answer shows that a change without a remote
    // item is settled before any measuring.
    ChangeSyncItem noRemote(File, std::unique_ptr<RemoteSyncItem>(), cachedFile(5));
    EXPECT_TRUE(handler.fitsOnLocalStorage(noRemote));
    EXPECT_TRUE(log.contains(el::Level::Error, "fitsOnLocalStorage: wrong input parameters"));
}
