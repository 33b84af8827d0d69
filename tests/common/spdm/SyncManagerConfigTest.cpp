#include "common/spdm/SyncManagerConfig.h"

#include <gtest/gtest.h>

using namespace Corvane;

namespace {

// The configuration records without storage; the abstract operations are not used here.
class RecordsOnly : public SyncManagerConfig
{
public:
    std::string getUserId() const override { return ""; }
    void setUsername(const std::string &) override {}
    void setPassword(const std::string &) override {}
    std::string getUserAgent() const override { return ""; }
    std::string getDevID() const override { return ""; }
    void setDevID(const std::string &) override {}
    void setQuota(int64_t) override {}
    void setUserUsedSpace(uint64_t) override {}
    void setIsUnlimitedQuota(bool) override {}
    int64_t getQuota() const override { return 0; }
    uint64_t getUserUsedSpace() const override { return 0; }
    bool getIsUnlimitedQuota() const override { return false; }
    std::string getLocalStorageLimit() const override { return ""; }
    std::string getRootFolderPath() const override { return ""; }
    void setGroupUsedSpace(uint64_t) override {}
    uint64_t getGroupUsedSpace() const override { return 0; }
    bool save() override { return false; }
    bool read() override { return false; }
    std::vector<std::string> getAudioExtensions() const override { return {}; }
    std::vector<std::string> getPictureExtensions() const override { return {}; }
    std::vector<std::string> getVideoExtensions() const override { return {}; }

    using SyncManagerConfig::setSourceCount;
};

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
    config.setAccessConfig(nullptr);
    EXPECT_EQ(config.getUsername(), "bob");
    EXPECT_EQ(config.getOAuth2ClientType(), "desktop");

    config.setOAuth2ExpiresIn("3600");
    config.setSyncURL("host");
    EXPECT_EQ(config.getAccessConfig().getOAuth2ExpiresIn(), "3600");
    EXPECT_EQ(config.getSyncURL(), "https://host");

    EXPECT_FALSE(config.isToAbort());
    config.setToAbort();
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
    original->setProperty("marker", "changed");
    EXPECT_EQ(copy.getProperty("marker"), "m");
}
