#include "sync/SyncUtils.h"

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
