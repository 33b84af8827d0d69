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

namespace {

// A tree as the cache knows it, and changes on both sides of it.
struct MoveScenario
{
    CacheItemList cache;
    ChangeItemList local;
    ChangeItemList remote;
    std::vector<ChangeSyncItem *> localMoved;
    std::vector<ChangeSyncItem *> remoteMoved;

    explicit MoveScenario(bool withRoot = true)
    {
        if (withRoot)
            cache.addItem(cachedFolder("R", "root", "", "/r", true));
    }

    void cached(const std::string &guid, const std::string &path)
    {
        cache.addItem(cachedFolder(guid, path.substr(path.rfind('/') + 1), "", path));
    }

    ChangeSyncItem *localNew(ItemType type, const std::string &path)
    {
        auto item = std::make_unique<LocalSyncItem>(type);
        item->setPath(path);
        item->setName(path.substr(path.rfind('/') + 1));
        auto change = std::make_unique<ChangeSyncItem>(type, std::move(item), std::unique_ptr<CacheSyncItem>());
        change->setChangeDesc({Created, Local});
        ChangeSyncItem *raw = change.get();
        local.addItem(std::move(change));
        return raw;
    }

    // A cached folder now found at another path on disk.
    ChangeSyncItem *localMove(const std::string &guid, const std::string &from, const std::string &to)
    {
        auto item = std::make_unique<LocalSyncItem>(Dir);
        item->setPath(to);
        item->setName(to.substr(to.rfind('/') + 1));
        auto change = std::make_unique<ChangeSyncItem>(
            Dir, std::move(item), cachedFolder(guid, from.substr(from.rfind('/') + 1), "", from));
        change->setChangeDesc({Modified, Local});
        ChangeSyncItem *raw = change.get();
        local.addItem(std::move(change));
        localMoved.push_back(raw);
        return raw;
    }

    ChangeSyncItem *remoteNew(ItemType type, const std::string &guid, const std::string &path)
    {
        auto record = type == Dir ? std::unique_ptr<Corvane::OVSyncableItem>(folderRecord(guid, "", "", 1))
                                  : std::unique_ptr<Corvane::OVSyncableItem>(fileRecord(guid, "", "", 1, "e"));
        record->setName(path.substr(path.rfind('/') + 1));
        record->setLocalItemPath(path);
        auto change = std::make_unique<ChangeSyncItem>(type, std::make_unique<RemoteSyncItem>(type, std::move(record)),
                                                       std::unique_ptr<CacheSyncItem>());
        change->setChangeDesc({Created, Remote});
        ChangeSyncItem *raw = change.get();
        remote.addItem(std::move(change));
        return raw;
    }

    // A cached folder the server now has under another name or parent.
    ChangeSyncItem *remoteMove(const std::string &guid, const std::string &from, const std::string &to,
                               const std::string &name = std::string())
    {
        auto record = folderRecord(guid, name.empty() ? to.substr(to.rfind('/') + 1) : name, "", 1);
        record->setLocalItemPath(to);
        auto change = std::make_unique<ChangeSyncItem>(
            Dir, std::make_unique<RemoteSyncItem>(Dir, std::move(record)),
            cachedFolder(guid, from.substr(from.rfind('/') + 1), "", from));
        change->setChangeDesc({Modified, Remote});
        ChangeSyncItem *raw = change.get();
        remote.addItem(std::move(change));
        remoteMoved.push_back(raw);
        return raw;
    }

    // A cached folder the server no longer has.
    ChangeSyncItem *remoteDelete(const std::string &guid, const std::string &path)
    {
        auto change = std::make_unique<ChangeSyncItem>(Dir, std::unique_ptr<RemoteSyncItem>(),
                                                       cachedFolder(guid, path.substr(path.rfind('/') + 1), "", path));
        change->setChangeDesc({Deleted, Remote});
        ChangeSyncItem *raw = change.get();
        remote.addItem(std::move(change));
        return raw;
    }

    void rebuild()
    {
        PathReconstruction::rebuildPathesForChangeItems(localMoved, remoteMoved, local, remote, cache);
    }
};

} // namespace

// Each change ends where both sides' folder moves put it: local changes below a folder the
// server moved (and renamed), server changes below a folder moved on disk.
TEST(PathReconstructionTest, ChangesFollowTheFolderMovesOfBothSides)
{
    MoveScenario s;
    s.cached("A", "/r/A");
    s.cached("S", "/r/A/Sub");
    s.cached("B", "/r/B");
    s.cached("X", "/r/X");
    s.cached("Y", "/r/Y");
    ChangeSyncItem *a = s.remoteMove("A", "/r/A", "/r/B/A2");
    ChangeSyncItem *x = s.localMove("X", "/r/X", "/r/Y/X");
    ChangeSyncItem *inSub = s.localNew(File, "/r/A/Sub/new.txt");
    ChangeSyncItem *fresh = s.localNew(Dir, "/r/A/Fresh");
    ChangeSyncItem *inFresh = s.localNew(File, "/r/A/Fresh/x.txt");
    ChangeSyncItem *elsewhere = s.localNew(File, "/r/B/b.txt");
    ChangeSyncItem *inX = s.remoteNew(File, "100", "/r/X/n.txt");
    ChangeSyncItem *inA = s.remoteNew(File, "101", "/r/B/A2/g.txt");

    LogCapture log;
    s.rebuild();
    const struct {
        ChangeSyncItem *change;
        const char *path;
    } rows[] = {
        {a, "/r/B/A2"},
        {x, "/r/Y/X"},
        {inSub, "/r/B/A2/Sub/new.txt"},
        {fresh, "/r/B/A2/Fresh"},
        {inFresh, "/r/B/A2/Fresh/x.txt"},
        {elsewhere, "/r/B/b.txt"},
        {inX, "/r/Y/X/n.txt"},
        {inA, "/r/B/A2/g.txt"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.change->getPath(), row.path);
        EXPECT_TRUE(row.change->isVisited()) << row.path;
    }
    EXPECT_TRUE(log.contains(el::Level::Info, "MOVED folder "));
    EXPECT_TRUE(log.contains(el::Level::Info, "MOVED item "));

    // The lists find the changes under their new paths once re-keyed.
    s.local.update();
    EXPECT_EQ(s.local.getItemsByPath("/r/B/A2/Sub/new.txt"), std::vector<ChangeSyncItem *>{inSub});
}

// A level that neither the changes nor the cache know, and a cache without the root folder,
// still spell the whole path: nothing below them moves up a level or off the root.
TEST(PathReconstructionTest, UnknownLevelsKeepTheirPlaceInThePath)
{
    MoveScenario s;
    s.cached("A", "/r/A");
    s.cached("B", "/r/B");
    s.remoteMove("A", "/r/A", "/r/B/A");
    ChangeSyncItem *below = s.localNew(File, "/r/A/Unknown/f.txt");
    ChangeSyncItem *aside = s.localNew(File, "/r/C/D/g.txt");

    LogCapture log;
    s.rebuild();
    EXPECT_EQ(below->getPath(), "/r/B/A/Unknown/f.txt");
    EXPECT_EQ(aside->getPath(), "/r/C/D/g.txt");
    EXPECT_TRUE(log.contains(el::Level::Warning, "getItemsParentGuid: no parent in cache "));

    MoveScenario rootless(false);
    ChangeSyncItem *file = rootless.localNew(File, "/home/u/r/a/f.txt");
    rootless.rebuild();
    EXPECT_EQ(file->getPath(), "/home/u/r/a/f.txt");
}

// The server renamed S to T and added a file to P below it, while P was renamed here: under its
// server path the cache knows no P, but the file's folder is P all the same. A level known to
// nobody keeps its name.
TEST(PathReconstructionTest, AServerItemFollowsItsFolderMovedHereBelowAFolderMovedThere)
{
    MoveScenario s;
    s.cached("S", "/r/S");
    s.cached("P", "/r/S/P");
    s.remoteMove("S", "/r/S", "/r/T");
    s.localMove("P", "/r/S/P", "/r/S/Q");
    ChangeSyncItem *inP = s.remoteNew(File, "100", "/r/T/P/n.txt");
    inP->setParentGuid("P");
    ChangeSyncItem *inUnknown = s.remoteNew(File, "101", "/r/T/U/m.txt");
    inUnknown->setParentGuid("U");

    s.rebuild();
    EXPECT_EQ(inP->getPath(), "/r/T/Q/n.txt");
    EXPECT_EQ(inUnknown->getPath(), "/r/T/U/m.txt");
}

// The server renamed P to Q, made a new P and deleted Sub, which was in the old P, while a folder
// was made in Sub here: the deletion and the new folder both follow Sub into Q, not into the new P.
TEST(PathReconstructionTest, ADeletedItemFollowsItsRecordedFolderNotANewOneOfItsName)
{
    MoveScenario s;
    s.cached("P", "/r/P");
    s.cached("Sub", "/r/P/Sub");
    s.remoteMove("P", "/r/P", "/r/Q");
    s.remoteNew(Dir, "P2", "/r/P");
    ChangeSyncItem *gone = s.remoteDelete("Sub", "/r/P/Sub");
    ChangeSyncItem *made = s.localNew(Dir, "/r/P/Sub/docs");

    s.rebuild();
    EXPECT_EQ(gone->getPath(), "/r/Q/Sub");
    EXPECT_EQ(made->getPath(), "/r/Q/Sub/docs");
}

// Local A moved into B while the server moved B into A.
TEST(PathReconstructionTest, FoldersMovedIntoEachOther)
{
    MoveScenario s;
    s.cached("A", "/r/A");
    s.cached("B", "/r/B");
    ChangeSyncItem *a = s.localMove("A", "/r/A", "/r/B/A");
    ChangeSyncItem *b = s.remoteMove("B", "/r/B", "/r/A/B");
    ChangeSyncItem *inA = s.localNew(File, "/r/B/A/f.txt");

    LogCapture log;
    EXPECT_TRUE(PathReconstruction::hasCircularMove(*a, s.remoteMoved, s.remote, s.cache));
    EXPECT_TRUE(log.contains(el::Level::Warning, "Circular folder move detected, folder with guid: A is parent of itself"));
    EXPECT_FALSE(PathReconstruction::hasCircularMove(*a, {}, s.remote, s.cache));
    EXPECT_TRUE(PathReconstruction::hasCircularMove(*b, s.localMoved, s.local, s.cache));

    // Were they not undone, rebuilding ends and leaves them where they are.
    s.rebuild();
    EXPECT_EQ(a->getPath(), "/r/B/A");
    EXPECT_EQ(b->getPath(), "/r/A/B");
    EXPECT_EQ(inA->getPath(), "/r/B/A/f.txt");
    EXPECT_TRUE(log.contains(el::Level::Warning, "folder moves lead into each other"));
}

// Folders never uploaded have no guid, nor has a level only the path knows: sharing an empty
// guid is no circle.
TEST(PathReconstructionTest, FoldersWithoutGuidAreNoCircle)
{
    MoveScenario s;
    s.cache.addItem(cachedFolder("", "L", "", "/r/L"));
    s.cache.addItem(cachedFolder("", "N", "", "/r/N"));
    s.cached("M", "/r/M");
    s.cached("Q", "/r/Q");
    ChangeSyncItem *l = s.localMove("", "/r/L", "/r/Q/L");
    ChangeSyncItem *m = s.remoteMove("M", "/r/M", "/r/N/M");
    ChangeSyncItem *inN = s.localNew(File, "/r/N/f.txt");

    EXPECT_FALSE(PathReconstruction::hasCircularMove(*l, s.remoteMoved, s.remote, s.cache));
    s.rebuild();
    EXPECT_EQ(l->getPath(), "/r/Q/L");
    EXPECT_EQ(m->getPath(), "/r/N/M");
    EXPECT_EQ(inN->getPath(), "/r/N/f.txt");
}

// A server name that is no path component never becomes part of a path.
TEST(PathReconstructionTest, AMovedFolderWithAnUnsafeNameMovesNothing)
{
    MoveScenario s;
    s.cached("A", "/r/A");
    s.remoteMove("A", "/r/A", "/r/B/x", "..");
    ChangeSyncItem *below = s.localNew(File, "/r/A/f.txt");

    LogCapture log;
    s.rebuild();
    EXPECT_EQ(below->getPath(), "/r/A/f.txt");
    EXPECT_TRUE(log.contains(el::Level::Error, "is no path component, the path stays"));
}

TEST(PathReconstructionTest, ChainsResolvedAgainstMovedFolders)
{
    using PathReconstruction::PathSegments;
    const PathSegments root{{"/r", "R", true}};
    EXPECT_EQ(PathReconstruction::segmentsToPath({{"b", "B"}, {"a", "A"}, {"/r", "R", true}}), "/r/a/b");
    EXPECT_EQ(PathReconstruction::segmentsToPath({{"a", "A"}, {"", "", true}}), "/a");
    EXPECT_EQ(PathReconstruction::segmentsToPath({}), "");

    ChangeSyncItem a(Dir, std::make_unique<RemoteSyncItem>(Dir, folderRecord("A", "a2", "", 1)), nullptr);
    ChangeSyncItem b(Dir, std::make_unique<RemoteSyncItem>(Dir, folderRecord("B", "b2", "", 1)), nullptr);
    ChangeSyncItem file(File, std::make_unique<RemoteSyncItem>(File, fileRecord("F", "f", "", 1, "e")), nullptr);

    // B lies in A, which moved below C.
    std::vector<PathReconstruction::ChangeChain> moved{{&a, {{"c", "C"}, {"/r", "R", true}}}};
    const PathSegments resolved =
        PathReconstruction::getItemPathSegment({&file, {{"b", "B"}, {"a", "A"}, {"/r", "R", true}}}, moved);
    EXPECT_EQ(PathReconstruction::segmentsToPath(resolved), "/r/c/a2/b");

    // A moved into B and B into A: the resolution ends where A comes round again, taking that
    // level as it stands.
    moved = {{&a, {{"b", "B"}, {"/r", "R", true}}}, {&b, {{"a", "A"}, {"/r", "R", true}}}};
    const PathSegments circular = PathReconstruction::getItemPathSegment({&file, {{"a", "A"}, root[0]}}, moved);
    EXPECT_EQ(PathReconstruction::segmentsToPath(circular), "/r/a/b2/a2");
}
