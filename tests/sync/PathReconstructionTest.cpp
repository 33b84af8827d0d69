#include "sync/PathReconstruction.h"

#include "sync/RemoteTestItems.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace Sync;
using namespace RemoteTestItems;

namespace {

std::unique_ptr<CacheSyncItem> cachedFolder(const std::string &guid, const std::string &name, const std::string &parent,
                                            const std::string &path, bool magic = false)
{
    auto record = folderRecord(guid, name, parent, 100);
    record->setLocalItemPath(path);
    if (magic)
        record->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    return std::make_unique<CacheSyncItem>(Dir, std::move(record));
}

} // namespace

TEST(PathReconstructionTest, ChainsThroughFoldersOfThisRunAndTheCache)
{
    CacheItemList cache;
    cache.addItem(cachedFolder("1", "root", "", "/r", true));
    cache.addItem(cachedFolder("10", "docs", "1", "/r/docs"));
    RemoteItemList remote;
    remote.addItem(remoteFolder("20", "new", "10"));
    auto file = remoteFile("200", "n.txt", "20");
    PathReconstruction::GuidItemList remoteFolders = PathReconstruction::convertToGuidFolderList(remote);
    PathReconstruction::GuidItemList cachedFolders = PathReconstruction::convertToGuidFolderList(cache);
    std::vector<WatchFolder> watchFolders;

    EXPECT_EQ(PathReconstruction::getRemoteItemPath(*file, remoteFolders, cachedFolders, "/r", watchFolders),
              "/r/docs/new/n.txt");
    // The folder of this run learns its path on the way; the cache stays as it is.
    EXPECT_EQ(remoteFolders.at("20")->getPath(), "/r/docs/new");
    EXPECT_EQ(file->getPath(), "");
    EXPECT_EQ(cachedFolders.at("1")->getPath(), "/r");

    auto orphan = remoteFile("300", "o.txt", "99");
    EXPECT_EQ(PathReconstruction::getRemoteItemPath(*orphan, remoteFolders, cachedFolders, "/r", watchFolders), "");
}

TEST(PathReconstructionTest, AWatchFolderPlacesOneParentlessFolderOnly)
{
    RemoteItemList remote;
    auto rootRecord = folderRecord("1", "root", "", 100);
    rootRecord->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    remote.addItem(std::make_unique<RemoteSyncItem>(Dir, std::move(rootRecord)));
    remote.addItem(remoteFolder("50", "Photos", ""));
    remote.addItem(remoteFolder("51", "Photos", ""));
    PathReconstruction::GuidItemList remoteFolders = PathReconstruction::convertToGuidFolderList(remote);
    PathReconstruction::GuidItemList cachedFolders;
    std::vector<WatchFolder> watchFolders{{"Photos", "Pictures"}, {"Music", "Music"}};

    CacheSyncItem &first = *remoteFolders.at("50");
    EXPECT_EQ(PathReconstruction::getRemoteItemPath(first, remoteFolders, cachedFolders, "/r", watchFolders),
              "/r/Pictures");
    EXPECT_EQ(first.getName(), "Pictures");
    EXPECT_EQ(first.getParentGuid(), "1");
    EXPECT_EQ(watchFolders, (std::vector<WatchFolder>{{"Music", "Music"}}));

    LogCapture log;
    EXPECT_EQ(PathReconstruction::getRemoteItemPath(*remoteFolders.at("51"), remoteFolders, cachedFolders, "/r",
                                                    watchFolders),
              "");
    EXPECT_TRUE(log.contains("parent guid empty for item: "));
    EXPECT_EQ(PathReconstruction::getRemoteItemPath(*remoteFolders.at("1"), remoteFolders, cachedFolders, "/r",
                                                    watchFolders),
              "/r");
}

// A server that nests folders deeper than any path could reach (or any stack would hold), or in
// a circle.
TEST(PathReconstructionTest, TooDeepAndCircularChainsAreRefused)
{
    constexpr int depth = 200000;
    RemoteItemList remote;
    auto rootRecord = folderRecord("0", "root", "", 100);
    rootRecord->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    remote.addItem(std::make_unique<RemoteSyncItem>(Dir, std::move(rootRecord)));
    for (int i = 1; i <= depth; ++i)
        remote.addItem(remoteFolder(std::to_string(i), "d", std::to_string(i - 1)));
    remote.addItem(remoteFolder("c1", "x", "c2"));
    remote.addItem(remoteFolder("c2", "y", "c1"));
    remote.addItem(remoteFolder("self", "z", "self"));
    PathReconstruction::GuidItemList remoteFolders = PathReconstruction::convertToGuidFolderList(remote);
    PathReconstruction::GuidItemList cachedFolders;
    std::vector<WatchFolder> watchFolders;

    // 1000 levels still spell a path the file system takes.
    auto deep = remoteFile("deep", "f", "1000");
    const PathReconstruction::RemoteItemPath built =
        PathReconstruction::resolveRemoteItemPath(*deep, remoteFolders, cachedFolders, "/r", watchFolders);
    EXPECT_FALSE(built.refused);
    EXPECT_EQ(built.path.size(), std::string("/r").size() + 2 * 1000 + 2);

    for (const char *parent : {"200000", "c1", "self"}) {
        auto item = remoteFile("in-" + std::string(parent), "f", parent);
        const PathReconstruction::RemoteItemPath circular =
            PathReconstruction::resolveRemoteItemPath(*item, remoteFolders, cachedFolders, "/r", watchFolders);
        EXPECT_TRUE(circular.refused) << parent;
        EXPECT_EQ(circular.path, "") << parent;
    }
}
