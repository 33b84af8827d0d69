/*
 * Checks the constant names, extension lists, exclusion patterns and source descriptions that the
 * sync configuration hands out. The getters need no set-up and the tests pass nothing on to one
 * another. Lists are compared exactly, order and duplicates included, because getFileSourceInfo()
 * joins the picture, video and audio lists in that order into the extensions of its fourth source.
 * Changing one of those lists therefore also moves the total and the positions checked further
 * down.
 */
#include <gtest/gtest.h>

#include "common/client/SyncEngineConfiguration.h"
#include "sync/SyncEngineConfigurationCompat.h"
#include "sync/SyncExcludedConfiguration.h"

#include <algorithm>
#include <functional>
#include <regex>

using Strings = std::vector<std::string>;
using Corvane::OVSyncSourceInfo;

// Stored folder metadata and the per-source configuration keys are found under these names.
TEST(SyncEngineConfiguration, NamesStoredDataReliesOn)
{
    EXPECT_EQ(SyncEngineConfiguration::getFsSources(), (std::vector<std::string>{"media", "folder"}));
    EXPECT_EQ(SyncEngineConfiguration::getMetadataFilename(), ".syncmetadata");
}

// Every list in its order, duplicates kept; a caller that changes its copy changes nothing else.
TEST(SyncEngineConfiguration, ListsInTheirOrder)
{
    const struct {
        const char *name;
        std::function<Strings()> get;
        Strings expected;
    } rows[] = {
        {"sapi uris", SyncEngineConfiguration::getFSSourcesSapiUri, {"folder", "picture", "video", "audio", "file"}},
        {"file uris", SyncEngineConfiguration::getFileSapiUris, {"picture", "video", "audio", "file"}},
        {"pictures", SyncEngineConfigurationCompat::getPictureExtensions,
         {".jpg", ".jpeg", ".jpe", ".gif", ".png", ".jfif", ".jif", ".tiff", ".bmp", ".heic", ".tif", ".tiff"}},
        {"videos", SyncEngineConfigurationCompat::getVideoExtensions,
         {".wmv", ".mp4", ".mov", ".3g2", ".3gp", ".3gpp", ".mpeg", ".mpg", ".mpe", ".asf", ".movie", ".avi",
          ".mpa", ".mp2", ".m4u", ".m4v", ".flv", ".ogv", ".ogg", ".webm", ".mkv"}},
        {"audios", SyncEngineConfigurationCompat::getAudioExtensions, {".mp3", ".aac", ".m4a", ".wav"}},
        {"excluded files", SyncExcludedConfiguration::getExcludedFiles,
         {".DS_Store", "Icon\r", "^\\..+", ".syncmetadata"}},
        {"os excluded files", SyncExcludedConfiguration::getOsExcludedFiles, {".DS_Store", "Icon\r"}},
        {"excluded dirs", SyncExcludedConfiguration::getExcludedDirs, {"^\\..+"}},
        {"os excluded dirs", SyncExcludedConfiguration::getOsExcludedDirs, {}},
        {"excluded types", SyncExcludedConfiguration::getExcludedFileTypes,
         {".tmp", ".lnk", ".partial", ".part", ".crdownload"}},
    };
    for (const auto &row : rows) {
        Strings first = row.get();
        EXPECT_EQ(first, row.expected) << row.name;
        // Changing the first result and asking again shows that the getter starts from the same
        // values on each call.
        first.push_back("changed");
        EXPECT_EQ(row.get(), row.expected) << row.name;
    }
    EXPECT_EQ(SyncEngineConfiguration::getContactSourceSapiUri(), "contact");
    EXPECT_EQ(SyncEngineConfiguration::getFolderSapiUri(), "folder");
    EXPECT_EQ(SyncExcludedConfiguration::getExcludedFilesList(), "^\\..+");
    EXPECT_EQ(SyncExcludedConfiguration::getExcludedDirsList(), "^\\..+");
}

// The filters match each entry as a regular expression over the whole name.
TEST(SyncEngineConfiguration, HiddenNamePatternTakesDotNamesOnly)
{
    // The pattern wants a dot at the start and at least one more character. ".a" and ".." match,
    // "." has nothing after its dot, and "a.hidden" has its dot in the wrong place.
    const std::regex hidden(SyncExcludedConfiguration::getExcludedFilesList());
    for (const char *name : {".hidden", ".a", "..", ".syncmetadata"})
        EXPECT_TRUE(std::regex_match(name, hidden)) << name;
    for (const char *name : {".", "a.hidden", "visible", ""})
        EXPECT_FALSE(std::regex_match(name, hidden)) << name;
}

TEST(SyncEngineConfiguration, FileSourcesFromCompiledLists)
{
    const std::vector<OVSyncSourceInfo> sources = SyncEngineConfiguration::getFileSourceInfo(
        SyncEngineConfigurationCompat::getPictureExtensions(), SyncEngineConfigurationCompat::getVideoExtensions(),
        SyncEngineConfigurationCompat::getAudioExtensions());
    // A fatal check, because the lines below index the vector and would read past its end if a
    // source were missing.
    ASSERT_EQ(sources.size(), 4u);
    EXPECT_EQ(sources[0], OVSyncSourceInfo("picture", "pictures", PICT_EXTENSION, true));
    EXPECT_EQ(sources[1], OVSyncSourceInfo("video", "videos", VIDEO_EXTENSION, true));
    EXPECT_EQ(sources[2], OVSyncSourceInfo("audio", "audios", AUDIO_EXTENSION, true));

    const OVSyncSourceInfo &file = sources[3];
    EXPECT_EQ(file.getSapiUri(), "file");
    EXPECT_EQ(file.getSapiArrayKey(), "files");
    // Not allowed turns the meaning of the list around: it names the extensions this source leaves
    // to the other three, and the rest are its own.
    EXPECT_FALSE(file.isAllowed());
    const Strings all = file.getExtensions();
    // 12 picture, 21 video and 4 audio extensions make 37. The videos therefore begin at index 12,
    // right after the pictures.
    ASSERT_EQ(all.size(), 37u);
    // The picture list holds ".tiff" twice, and joining the lists does not remove the repetition.
    EXPECT_EQ(std::count(all.begin(), all.end(), ".tiff"), 2);
    EXPECT_EQ(all.front(), ".jpg");
    EXPECT_EQ(all[12], ".wmv");
    EXPECT_EQ(all.back(), ".wav");
}

TEST(SyncEngineConfiguration, EmptyMediaListsLeaveEverythingToFileSource)
{
    // There are still four sources, so their positions hold even without media extensions. The
    // last one then has nothing to exclude and takes every name.
    const std::vector<OVSyncSourceInfo> sources = SyncEngineConfiguration::getFileSourceInfo({}, {}, {});
    ASSERT_EQ(sources.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sources[i].getExtensions().empty());
    EXPECT_TRUE(sources[3].getExtensions().empty());
    EXPECT_FALSE(sources[3].isAllowed());
}

// Never an empty list: an empty list would take every name.
TEST(SyncEngineConfiguration, FolderSourceHoldsOneEmptyExtension)
{
    EXPECT_EQ(SyncEngineConfiguration::getFolderSourceInfo(), OVSyncSourceInfo("folder", "folders", {""}, true));
}
