/*
 * Checks how SharedFolderHelper answers questions about a local path from a list of shares:
 * whether it lies in a read-only folder, whether it may be shared or linked, and which share info
 * describes it. Three fixed shares, one read-only, one writable and one with a link, serve as
 * input, and paths at, below, beside and above them are tried. Further tests replace the list,
 * leave a share without a local path, and check how FolderShareInfo compares and prints.
 */
#include "sync/SharedFolderHelper.h"

#include "common/utils/Obfuscator.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace Sync;
using Corvane::OVFolderItemInfo;

namespace {

FolderShareInfo share(const std::string &path, const std::string &guid, OVFolderItemInfo::FolderShareType type,
                      OVFolderItemInfo::FolderAccess access, bool shareAllowed, bool linkAllowed, bool hasLink = false)
{
    FolderShareInfo info;
    info.path = path;
    info.guid = guid;
    info.shareType = type;
    info.access = access;
    info.shareAllowed = shareAllowed;
    info.linkAllowed = linkAllowed;
    info.hasLink = hasLink;
    return info;
}

// Neither sharing nor linking is allowed here, so a refusal below this folder can come from the
// share's own flags.
const FolderShareInfo kReadOnly =
    share("/home/u/Cloud/Team", "10", OVFolderItemInfo::SHARE, OVFolderItemInfo::READ_ONLY, false, false);
const FolderShareInfo kWritable =
    share("/home/u/Cloud/Mine", "11", OVFolderItemInfo::SHARE, OVFolderItemInfo::READ_WRITE, true, true);
// Lies two levels below the Cloud folder, which makes "Pics" a folder that contains a share
// without being one.
const FolderShareInfo kLinked =
    share("/home/u/Cloud/Pics/Trip", "12", OVFolderItemInfo::LINK, OVFolderItemInfo::READ_WRITE, false, true, true);

} // namespace

TEST(SharedFolderHelper, WithoutSharesEverythingIsPlainAndWritable)
{
    const SharedFolderHelper helper({});
    // The empty path is included to show that it gets the same defaults as a real one and is not
    // taken for a share.
    for (const std::string path : {"/home/u/Cloud", "/home/u/Cloud/a/b.txt", ""}) {
        EXPECT_FALSE(helper.belongsToReadOnlyFolder(path)) << path;
        EXPECT_EQ(helper.getShareInfo(path), helper.getDefaultShareInfo(path)) << path;
        EXPECT_TRUE(helper.isLinkAllowed(path)) << path;
    }
    EXPECT_TRUE(helper.isShareAllowed("/home/u/Cloud/a"));
    const FolderShareInfo defaults = helper.getDefaultShareInfo("/home/u/Cloud/a");
    EXPECT_EQ(defaults.path, "/home/u/Cloud/a");
    EXPECT_EQ(defaults.guid, "");
    EXPECT_EQ(defaults.shareType, OVFolderItemInfo::PLAIN);
    EXPECT_EQ(defaults.access, OVFolderItemInfo::READ_WRITE);
    EXPECT_TRUE(defaults.shareAllowed);
    EXPECT_TRUE(defaults.linkAllowed);
    EXPECT_FALSE(defaults.hasLink);
}

// Sharing follows the share's own flag at its exact path and is refused below and above it, since
// shares do not nest: Mine may be shared, Mine/sub and Cloud may not. Links are refused only for
// Team and what lies in it.
TEST(SharedFolderHelper, RulesOfAPathAgainstTheShares)
{
    const SharedFolderHelper helper({kReadOnly, kWritable, kLinked});
    struct Row
    {
        const char *path;
        bool readOnly;
        bool shareAllowed;
        bool linkAllowed;
    };
    const Row rows[] = {
        // The read-only share itself is not inside it; what lies in it is.
        {"/home/u/Cloud/Team", false, false, false},
        {"/home/u/Cloud/Team/", false, false, false},
        {"/home/u/Cloud/Team/plan.txt", true, false, false},
        {"/home/u/Cloud/Team/a/b/c.txt", true, false, false},
        // A sibling whose name starts with the share's is outside it.
        {"/home/u/Cloud/Teamwork/x.txt", false, true, true},
        {"/home/u/Cloud/Mine", false, true, true},
        {"/home/u/Cloud/Mine/sub", false, false, true},
        {"/home/u/Cloud/Pics/Trip", false, false, true},
        {"/home/u/Cloud/Pics/Trip/day1", false, false, true},
        // Around a share: no share of its own, links as anywhere else.
        {"/home/u/Cloud/Pics", false, false, true},
        {"/home/u/Cloud", false, false, true},
        {"/home/u/Other", false, true, true},
    };
    // Each row puts all three questions to the same helper, and the path in the message tells
    // which row failed.
    for (const Row &row : rows) {
        EXPECT_EQ(helper.belongsToReadOnlyFolder(row.path), row.readOnly) << row.path;
        EXPECT_EQ(helper.isShareAllowed(row.path), row.shareAllowed) << row.path;
        EXPECT_EQ(helper.isLinkAllowed(row.path), row.linkAllowed) << row.path;
    }
}

TEST(SharedFolderHelper, ShareInfoOfTheShareOfAPathBelowItAndOfAnUnsharedPath)
{
    const SharedFolderHelper helper({kReadOnly, kWritable, kLinked});

    const FolderShareInfo own = helper.getShareInfo("/home/u/Cloud/Pics/Trip");
    EXPECT_EQ(own, kLinked);
    // Checked on its own because comparing two FolderShareInfo values ignores hasLink, so the line
    // before would pass without it.
    EXPECT_TRUE(own.hasLink);

    const FolderShareInfo below = helper.getShareInfo("/home/u/Cloud/Team/docs");
    // A path below a share takes over its access and its refusals, but not its identity: the guid
    // is empty and the type is PLAIN.
    EXPECT_EQ(below, share("/home/u/Cloud/Team/docs", "", OVFolderItemInfo::PLAIN, OVFolderItemInfo::READ_ONLY,
                           false, false));
    EXPECT_FALSE(below.hasLink);

    // Only the exact path is the share itself; with a trailing "/" it is neither the share nor
    // below it.
    EXPECT_EQ(helper.getShareInfo("/home/u/Cloud/Team/"), helper.getDefaultShareInfo("/home/u/Cloud/Team/"));
    // A folder above a share gets the plain defaults here, although isShareAllowed refuses it. The
    // two answers are worked out separately.
    EXPECT_EQ(helper.getShareInfo("/home/u/Cloud/Pics"), helper.getDefaultShareInfo("/home/u/Cloud/Pics"));
}

TEST(SharedFolderHelper, AShareWithoutLocalPathCoversNothing)
{
    // A read-only share whose place the client does not know must not make the whole tree
    // read-only: every local edit would be moved aside and replaced by the server's copy.
    const FolderShareInfo unplaced =
        share("", "99", OVFolderItemInfo::SHARE, OVFolderItemInfo::READ_ONLY, false, false);
    // The share without a path stands first here and last after the reset below, so the result
    // must not depend on its place in the list.
    SharedFolderHelper helper({unplaced, kWritable});
    for (const std::string path : {"/home/u/Cloud/a.txt", "/home/u/Cloud/Mine/b.txt", "/x"}) {
        EXPECT_FALSE(helper.belongsToReadOnlyFolder(path)) << path;
        EXPECT_TRUE(helper.isLinkAllowed(path)) << path;
    }
    EXPECT_EQ(helper.getShareInfo("/home/u/Cloud/new").access, OVFolderItemInfo::READ_WRITE);
    EXPECT_TRUE(helper.isShareAllowed("/home/u/Cloud/new"));
    // Finds the writable share behind the unplaced one, so an empty path neither matches nor ends
    // the search.
    EXPECT_EQ(helper.getShareInfo("/home/u/Cloud/Mine/sub").access, OVFolderItemInfo::READ_WRITE);

    helper.resetSharedFolders({kReadOnly, unplaced});
    EXPECT_TRUE(helper.belongsToReadOnlyFolder("/home/u/Cloud/Team/a.txt"));
    EXPECT_FALSE(helper.belongsToReadOnlyFolder("/home/u/Cloud/a.txt"));
}

TEST(SharedFolderHelper, ResetReplacesTheShares)
{
    SharedFolderHelper helper({kReadOnly});
    ASSERT_TRUE(helper.belongsToReadOnlyFolder("/home/u/Cloud/Team/a.txt"));
    helper.resetSharedFolders({kWritable});
    EXPECT_FALSE(helper.belongsToReadOnlyFolder("/home/u/Cloud/Team/a.txt"));
    // Refused because the path now lies inside the Mine share. With the empty list below the same
    // path is allowed, so nothing of the old shares may remain.
    EXPECT_FALSE(helper.isShareAllowed("/home/u/Cloud/Mine/sub"));
    helper.resetSharedFolders({});
    EXPECT_TRUE(helper.isShareAllowed("/home/u/Cloud/Mine/sub"));
}

TEST(FolderShareInfo, EqualityLeavesTheLinkOutAndPrintingHidesThePath)
{
    FolderShareInfo other = kLinked;
    other.hasLink = false;
    EXPECT_EQ(other, kLinked);
    // One added space is enough to differ, so guids are compared exactly.
    other.guid = "12 ";
    EXPECT_NE(other, kLinked);
    // Starts again from kLinked, so linkAllowed is the one field that can cause the difference.
    other = kLinked;
    other.linkAllowed = false;
    EXPECT_NE(other, kLinked);

    std::ostringstream printed;
    printed << kReadOnly;
    EXPECT_EQ(printed.str(), "Path: " + Obfuscator::filePath(kReadOnly.path)
                                 + "; guid: 10; shareType: SHARE; access type: READ_ONLY; shareAllowed: 0; link allowed: 0");
}
