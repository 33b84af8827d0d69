#include "sync/SyncUtils.h"

#include "sync/SyncEngineConfiguration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using Corvane::OVFolderItemInfo;

TEST(SyncUtils, FolderShareInfoFromRecord)
{
    OVFolderItemInfo folder;
    folder.setLocalItemPath("/root/Shared");
    folder.setGuid("g7");
    folder.setShareType(OVFolderItemInfo::SHARE);
    folder.setAccess(OVFolderItemInfo::READ_ONLY);
    folder.setShareAllowed(false);
    folder.setLinkAllowed(true);
    folder.setLinkId(0);

    const Sync::FolderShareInfo info = Sync::SyncUtils::getFolderShareInfo(folder);
    EXPECT_EQ(info.path, "/root/Shared");
    EXPECT_EQ(info.guid, "g7");
    EXPECT_EQ(info.shareType, OVFolderItemInfo::SHARE);
    EXPECT_EQ(info.access, OVFolderItemInfo::READ_ONLY);
    EXPECT_FALSE(info.shareAllowed);
    EXPECT_TRUE(info.linkAllowed);
    EXPECT_TRUE(info.hasLink);

    folder.setLinkId(-1);
    EXPECT_FALSE(Sync::SyncUtils::getFolderShareInfo(folder).hasLink);
}

// Only the text from the last "." decides, in lower case; a dot in a folder name followed by a
// file name without one yields an "extension" with a "/" that no media list holds.
TEST(SyncUtils, SourceOfAFileByItsExtension)
{
    const std::vector<Corvane::OVSyncSourceInfo> sources = SyncEngineConfiguration::getFileSourceInfo(
        PICT_EXTENSION, VIDEO_EXTENSION, AUDIO_EXTENSION);
    const struct {
        const char *name;
        const char *uri;
    } rows[] = {
        {"clip.mov", "video"},     {"CLIP.MOV", "video"},         {"photo.Jpeg", "picture"},
        {"song.wav", "audio"},     {"notes.txt", "file"},         {"README", "file"},
        {"a.b/README", "file"},    {"dir/photo.png", "picture"},  {"archive.tar.gz", "file"},
        {"name.", "file"},         {".jpg", "picture"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem(row.name, sources).getSapiUri(), row.uri) << row.name;

    // With empty media lists the media sources match at once, whatever the name.
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("notes.txt", SyncEngineConfiguration::getFileSourceInfo({}, {}, {}))
                  .getSapiUri(),
              "picture");
}

TEST(SyncUtils, SourceOfEmptyNameOrNoMatchIsDefault)
{
    LogCapture log;
    const auto sources = SyncEngineConfiguration::getFileSourceInfo(PICT_EXTENSION, VIDEO_EXTENSION, AUDIO_EXTENSION);
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("", sources), Corvane::OVSyncSourceInfo());
    EXPECT_TRUE(log.contains(el::Level::Error, "getSourceInfoForItem item name is empty; cannot get syncSourceInfo"));

    const std::vector<Corvane::OVSyncSourceInfo> picturesOnly = {sources[0]};
    EXPECT_EQ(Sync::SyncUtils::getSourceInfoForItem("notes.txt", picturesOnly), Corvane::OVSyncSourceInfo());
}
