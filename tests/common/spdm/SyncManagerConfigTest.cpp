/*
 * Checks how a sync configuration keeps its source records, its access record and its abort flag,
 * and that a copied source record stands on its own. A small factory builds each source record,
 * and the tests hand it over as a unique pointer and then look it up by name or index through a
 * plain pointer. The steps within a test build on each other, because each lookup depends on the
 * records and the count left by the calls before it.
 */
#include "common/spdm/SyncManagerConfig.h"
#include "support/RecordsOnlyConfig.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace {

// The records alone; the source count is set directly by the tests.
class RecordsOnly : public RecordsOnlyConfig
{
public:
    using SyncManagerConfig::setSourceCount;
};

// The length of the marker becomes the server time, so "second" gives 6 and "m" gives 1. One
// argument thus changes two values, and a test can see that both were taken over.
std::unique_ptr<SyncSourceConfig> source(const std::string &name, const std::string &marker)
{
    auto config = std::make_unique<SyncSourceConfig>();
    config->setName(name);
    config->setProperty("marker", marker);
    config->setLastSyncServerTime(int64_t(marker.size()));
    return config;
}

} // namespace

TEST(SyncManagerConfig, SourceConfigurationsByNameAndIndex)
{
    RecordsOnly config;
    EXPECT_EQ(config.getSyncSourceConfig("", false), nullptr);
    EXPECT_EQ(config.getSyncSourceConfig(0u, false), nullptr);

    EXPECT_TRUE(config.setSyncSourceConfig(source("media", "first")));
    EXPECT_EQ(config.getSourceCount(), 1u);
    SyncSourceConfig *media = config.getSyncSourceConfig("media", false);
    // The pointer is dereferenced further down, so the test has to stop here if it is null.
    ASSERT_NE(media, nullptr);

    // Same name again: one entry, updated in place, so the earlier pointer shows the new values.
    EXPECT_TRUE(config.setSyncSourceConfig(source("media", "second")));
    EXPECT_EQ(config.getSourceCount(), 1u);
    EXPECT_EQ(config.getSyncSourceConfig("media", false), media);
    EXPECT_EQ(media->getProperty("marker"), "second");
    EXPECT_EQ(media->getLastSyncServerTime(), 6);

    EXPECT_TRUE(config.setSyncSourceConfig(source("folder", "f")));
    EXPECT_EQ(config.getSourceCount(), 2u);
    EXPECT_EQ(config.getSyncSourceConfig(1u, false)->getName(), "folder");

    // Entries beyond the count stay stored and are found by name, not by index.
    config.setSourceCount(1);
    EXPECT_EQ(config.getSyncSourceConfig(1u, false), nullptr);
    EXPECT_NE(config.getSyncSourceConfig("folder", false), nullptr);
    // A new name takes the stored entry at the count position; the count stays.
    EXPECT_TRUE(config.setSyncSourceConfig(source("contact", "c")));
    EXPECT_EQ(config.getSourceCount(), 1u);
    EXPECT_EQ(config.getSyncSourceConfig("folder", false), nullptr);
    EXPECT_NE(config.getSyncSourceConfig("contact", false), nullptr);
}

TEST(SyncManagerConfig, AccessRecordAndAbortFlag)
{
    RecordsOnly config;
    auto access = std::make_unique<AccessConfig>();
    access->setUsername("bob");
    access->setOAuth2ClientType("desktop");
    config.setAccessConfig(std::move(access));
    // A null record is ignored: the user name and client type set before must still be there.
    config.setAccessConfig(nullptr);
    EXPECT_EQ(config.getUsername(), "bob");
    EXPECT_EQ(config.getOAuth2ClientType(), "desktop");

    config.setOAuth2ExpiresIn("3600");
    config.setSyncURL("host");
    EXPECT_EQ(config.getAccessConfig().getOAuth2ExpiresIn(), "3600");
    EXPECT_EQ(config.getSyncURL(), "https://host");

    EXPECT_FALSE(config.isToAbort());
    config.setToAbort();
    // The second call shows that the flag is set and not toggled.
    config.setToAbort();
    EXPECT_TRUE(config.isToAbort());
}

TEST(SyncSourceConfig, CopyTakesNameTimeAndProperties)
{
    std::unique_ptr<SyncSourceConfig> original = source("media", "m");
    SyncSourceConfig copy(*original);
    EXPECT_EQ(copy.getName(), "media");
    EXPECT_EQ(copy.getLastSyncServerTime(), 1);
    EXPECT_EQ(copy.getProperty("marker"), "m");
    // Changing the original after the copy would show up in the copy if the two shared their
    // properties.
    original->setProperty("marker", "changed");
    EXPECT_EQ(copy.getProperty("marker"), "m");
}
