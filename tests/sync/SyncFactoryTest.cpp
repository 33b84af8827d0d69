/*
 * Checks that SyncFactory hands out request managers bound to the source that fits an item's name,
 * to the folder source, or to none. engineSources() supplies the engine's own extension lists, so
 * the expected routing depends on them as well as on the factory. The fixture creates the
 * ClientConfig before each test and deletes it afterwards; each factory is a local of its test and
 * is gone by then.
 */
#include "sync/SyncFactory.h"

#include "common/client/ClientConfig.h"
#include "common/orvium/OVMediaRequestManager.h"
#include "common/client/SyncEngineConfiguration.h"
#include "sync/SyncEngineConfigurationCompat.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using Corvane::OVSyncSourceInfo;

class SyncFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture owns this object and deletes it in TearDown(). If it is null, the fatal
        // check keeps the test body from running and dereferencing it, and deleting a null pointer
        // does nothing.
        config = ClientConfig::getInstance("Corvane Test/SyncFactory", "sapi");
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override { delete config; }

    std::vector<OVSyncSourceInfo> engineSources() const
    {
        return SyncEngineConfiguration::getFileSourceInfo(SyncEngineConfigurationCompat::getPictureExtensions(),
                                                          SyncEngineConfigurationCompat::getVideoExtensions(),
                                                          SyncEngineConfigurationCompat::getAudioExtensions());
    }

    ClientConfig *config = nullptr;
};

TEST_F(SyncFactoryTest, ManagerPerSource)
{
    const Sync::SyncFactory factory(engineSources(), SyncEngineConfiguration::getFolderSourceInfo(), *config);
    // "photo.JPG" shows that the case of the extension does not matter. In "a.b/README" the dot
    // belongs to the folder, so the name has no extension and goes to "file", as does one that no
    // media list holds.
    const struct {
        const char *name;
        const char *uri;
        const char *key;
    } rows[] = {
        {"clip.mov", "video", "videos"},   {"photo.JPG", "picture", "pictures"}, {"song.m4a", "audio", "audios"},
        {"notes.txt", "file", "files"},   {"README", "file", "files"},          {"a.b/README", "file", "files"},
        {"/root/pics/x.png", "picture", "pictures"},
    };
    for (const auto &row : rows) {
        const auto manager = factory.createFileRequestManagerForItem(row.name);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->getSapiUri(), row.uri) << row.name;
        EXPECT_EQ(manager->getSapiArrayKey(), row.key) << row.name;
    }

    const auto folders = factory.createFolderRequestManager();
    EXPECT_EQ(folders->getSapiUri(), "folder");
    EXPECT_EQ(folders->getSapiArrayKey(), "folders");
    const auto plain = factory.createRequestManager();
    EXPECT_EQ(plain->getSapiUri(), "");
    EXPECT_EQ(plain->getSapiArrayKey(), "");
    // The first manager is still held here, so a different address proves that each call makes a
    // new one.
    EXPECT_NE(factory.createRequestManager(), plain);
}

TEST_F(SyncFactoryTest, EmptyNameGetsManagerWithoutSource)
{
    LogCapture log;
    const Sync::SyncFactory factory(engineSources(), SyncEngineConfiguration::getFolderSourceInfo(), *config);
    // An empty name is logged as an error but still yields a manager, only without uri and key. A
    // null check would not reveal the mistake to a caller.
    const auto manager = factory.createFileRequestManagerForItem("");
    EXPECT_EQ(manager->getSapiUri(), "");
    EXPECT_EQ(manager->getSapiArrayKey(), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "getSourceInfoForItem item name is empty; cannot get syncSourceInfo"));
}

TEST_F(SyncFactoryTest, KeepsItsOwnCopyOfTheSources)
{
    std::vector<OVSyncSourceInfo> sources = engineSources();
    OVSyncSourceInfo folder = SyncEngineConfiguration::getFolderSourceInfo();
    const Sync::SyncFactory factory(sources, folder, *config);
    // Both originals change after the factory was built. Had it kept references to them,
    // "clip.mov" would find no video source and the folder uri would read "changed".
    sources.clear();
    folder = OVSyncSourceInfo("changed", "changed", {}, true);
    EXPECT_EQ(factory.createFileRequestManagerForItem("clip.mov")->getSapiUri(), "video");
    EXPECT_EQ(factory.createFolderRequestManager()->getSapiUri(), "folder");
}
