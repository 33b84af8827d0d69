#include "common/client/ClientConfig.h"
#include "common/client/SyncEngineConfiguration.h"
#include "common/orvium/codec/OVMediaJsonParser.h"
#include "sync/SyncUtils.h"

#include <gtest/gtest.h>

// The server names its media extensions in its own way (with or without a dot, any case); the
// engine must still put each file into the source the server expects it in.
TEST(ServerExtensionsSource, ServerAnswerDecidesTheSourceOfAFile)
{
    const std::string answer = R"({"sapiversion":"2.7","mediainfo":{"supportedtypes":{)"
                               R"("picture":["jpg",".PNG"],"video":["MKV"],"audio":[".mp3"]}}})";
    Corvane::ServerInfo info;
    Corvane::ESMPStatus status;
    ASSERT_TRUE(Corvane::OVMediaJsonParser().parseServerInfoJson(answer, info, status));

    ClientConfig *config = ClientConfig::getInstance("Corvane Test/ServerExtensions", "sapi");
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(config->setPictureExtensions(info.pictureExtensions));
    ASSERT_TRUE(config->setVideoExtensions(info.videoExtensions));
    ASSERT_TRUE(config->setAudioExtensions(info.audioExtensions));
    const std::vector<Corvane::OVSyncSourceInfo> sources = SyncEngineConfiguration::getFileSourceInfo(
        config->getPictureExtensions(), config->getVideoExtensions(), config->getAudioExtensions());
    delete config;

    const struct {
        const char *name;
        const char *source;
    } rows[] = {
        {"Holiday.JPG", "picture"}, {"scan.png", "picture"}, {"film.mkv", "video"},
        {"song.MP3", "audio"},      {"notes.txt", "file"},   {"archive.tar.jpg", "picture"},
        {"jpg", "file"},            {"movie.mp4", "file"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem(row.name, sources).getSapiUri(), row.source) << row.name;
}
