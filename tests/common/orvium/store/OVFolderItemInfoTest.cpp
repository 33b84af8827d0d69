/*
 * Pins down what a folder record answers when its values are set, absent or cloned. A new record
 * carries its defaults as real fields. One whose fields were wiped reads -1 for access and share
 * type but true for the two permission flags, and cloning writes these fallbacks into the copy.
 */
#include "common/orvium/store/OVFolderItemInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using Corvane::OVFolderItemInfo;

TEST(OVFolderItemInfo, DefaultsAndAbsentValues)
{
    const OVFolderItemInfo folder;
    EXPECT_TRUE(folder.isShareAllowed());
    EXPECT_TRUE(folder.isLinkAllowed());
    EXPECT_EQ(folder.getAccess(), OVFolderItemInfo::READ_WRITE);
    EXPECT_EQ(folder.getShareType(), OVFolderItemInfo::PLAIN);
    EXPECT_EQ(folder.getLinkId(), -1);
    EXPECT_FALSE(folder.isMagic());
    EXPECT_EQ(folder.int32Fields().size() + folder.int64Fields().size(), 6u);

    // A bare entry read through the folder view.
    OVFolderItemInfo bare;
    Corvane::OVStoreEntry &asEntry = bare;
    // Assigning through the base reference replaces the fields alone: bare is still an
    // OVFolderItemInfo but has lost the defaults it was constructed with.
    asEntry = Corvane::OVStoreEntry();
    EXPECT_EQ(bare.getAccess(), -1);
    EXPECT_EQ(bare.getShareType(), -1);
    EXPECT_TRUE(bare.isShareAllowed());
    EXPECT_TRUE(bare.isLinkAllowed());

    bare.setShareAllowed(false);
    EXPECT_EQ(bare.getInt32Field("share_allowed"), 0);
    EXPECT_FALSE(bare.isShareAllowed());
    bare.setFolderType(OVFolderItemInfo::FolderType(1));
    EXPECT_TRUE(bare.isMagic());
}

TEST(OVFolderItemInfo, CopyAlwaysHoldsTheShareFields)
{
    OVFolderItemInfo source;
    Corvane::OVStoreEntry &asEntry = source;
    asEntry = Corvane::OVStoreEntry();
    source.setGuid("g");
    source.setDeviceName("laptop");
    const std::unique_ptr<OVFolderItemInfo> copy(source.clone());
    EXPECT_EQ(copy->getGuid(), "g");
    EXPECT_EQ(copy->getDeviceName(), "laptop");
    EXPECT_TRUE(copy->hasInt32Field("access"));
    EXPECT_EQ(copy->getAccess(), -1);
    EXPECT_EQ(copy->getShareType(), -1);
    EXPECT_EQ(copy->getInt32Field("share_allowed"), 1);
    EXPECT_EQ(copy->getLinkId(), -1);
    // The filling in does not extend to type, which was absent in the source and stays absent in
    // the copy.
    EXPECT_FALSE(copy->hasField("type"));
}

TEST(OVFolderItemInfo, EnumerationsPrintByName)
{
    std::ostringstream out;
    out << OVFolderItemInfo::PLAIN << " " << OVFolderItemInfo::SHARE << " " << OVFolderItemInfo::LINK << " "
        << OVFolderItemInfo::READ_ONLY << " " << OVFolderItemInfo::READ_WRITE;
    EXPECT_EQ(out.str(), "PLAIN SHARE LINK READ_ONLY READ_WRITE");
}
