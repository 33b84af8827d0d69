/*
 * Exercises the values OVSyncItemInfo derives from its stored fields: a numeric upload status from
 * a letter, local and remote availability, sync state and an absolute remote URL. Each test builds
 * its own items, and several change one field at a time on the same item, so the order of setter
 * calls and expectations matters. The copy test reads raw text fields to see what was really
 * stored.
 */
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <memory>

using Corvane::EItemInfoStatus;
using Corvane::OVSyncItemInfo;

TEST(OVSyncItemInfo, UploadStatusLetters)
{
    // Matching is case-sensitive: 'U' gives 1 but 'u' gives -1, the same as an unknown letter.
    const struct { char letter; int value; } cases[] = {
        {'V', 0}, {'U', 1}, {'C', 2}, {'I', 3}, {'X', 4}, {'A', 5}, {'F', 6}, {'u', -1}, {'?', -1},
    };
    for (const auto &c : cases) {
        OVSyncItemInfo item;
        item.setUploadStatus(c.letter);
        EXPECT_EQ(item.getUploadStatus(), c.value) << c.letter;
        // An unknown letter still leaves the field present, unlike the untouched item below, which
        // also reads -1.
        EXPECT_TRUE(item.hasInt32Field("validation_status"));
    }
    EXPECT_EQ(OVSyncItemInfo().getUploadStatus(), -1);
}

TEST(OVSyncItemInfo, AvailabilityAndSyncState)
{
    // A luid equal to the decimal id (7 and "7") does not count as local until a path is set.
    OVSyncItemInfo sameIdAndLuid;
    sameIdAndLuid.setId(7);
    sameIdAndLuid.setLuid("7");
    EXPECT_FALSE(sameIdAndLuid.isLocallyAvailable());
    sameIdAndLuid.setLocalItemPath("/root/a");
    EXPECT_TRUE(sameIdAndLuid.isLocallyAvailable());

    OVSyncItemInfo otherLuid;
    otherLuid.setId(7);
    otherLuid.setLuid("local-1");
    EXPECT_TRUE(otherLuid.isLocallyAvailable());
    EXPECT_FALSE(OVSyncItemInfo().isLocallyAvailable());

    OVSyncItemInfo downloaded;
    downloaded.setLuid("x");
    downloaded.setGuid("g");
    downloaded.setLocalItemPath("/root/a");
    downloaded.setStatus(Corvane::ItemWrittenLocally);
    EXPECT_TRUE(downloaded.isRemotelyAvailable());
    EXPECT_FALSE(downloaded.isSynced());
    // Guid and path stay unchanged here, so the status alone turns remote availability off.
    downloaded.setStatus(Corvane::ItemUploading);
    EXPECT_FALSE(downloaded.isRemotelyAvailable());
    EXPECT_FALSE(downloaded.isSynced());
    downloaded.setStatus(Corvane::ItemInSync);
    EXPECT_TRUE(downloaded.isSynced());
}

TEST(OVSyncItemInfo, RemoteUrlIsMadeAbsolute)
{
    OVSyncItemInfo item;
    item.setRemoteItemUrl("/files/1");
    EXPECT_EQ(item.getRemoteItemUrl(), "");
    item.setServerUrl("https://host");
    EXPECT_EQ(item.getRemoteItemUrl(), "https://host/files/1");
    item.setRemoteItemUrl("x-https://other/f");
    EXPECT_EQ(item.getRemoteItemUrl(), "x-https://other/f");
}

TEST(OVSyncItemInfo, CopyResolvesRemoteUrlAndKeepsOtherFields)
{
    OVSyncItemInfo source;
    source.setServerUrl("https://host");
    source.setRemoteItemUrl("/files/1");
    source.setUploadStatus('A');
    source.setChecksum("abc");
    source.setNumUploadFailures(2);
    const std::unique_ptr<OVSyncItemInfo> copy(source.clone());
    // Reading the raw field shows that the copy stores the resolved URL; getRemoteItemUrl() could
    // resolve it on reading and hide the difference.
    EXPECT_EQ(copy->getTextField("remote_item_url"), "https://host/files/1");
    EXPECT_EQ(copy->getUploadStatus(), 5);
    EXPECT_EQ(copy->getChecksum(), "abc");
    EXPECT_EQ(copy->getNumUploadFailures(), 2);

    // Without a base the relative URL is kept rather than lost.
    OVSyncItemInfo relative;
    relative.setRemoteItemUrl("/files/2");
    EXPECT_EQ(OVSyncItemInfo(relative).getTextField("remote_item_url"), "/files/2");
}
