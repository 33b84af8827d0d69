/*
 * Checks the helper that reads and rewrites the stored records of folders and files, against a
 * real SQLite database in a temporary directory. The tests add records with chosen paths and
 * statuses, call the helper and compare path and status of everything stored afterwards. They
 * cover children following a folder that moves, is left out or is given back, single records by
 * type, and a read that sets some records aside. That last read must, once completed, equal the
 * whole read, and it has to run before it, since the whole read can change the store.
 */
#include "sync/FsStoreHelper.h"
#include "sync/RecordsLeftAside.h"

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace Sync;
using Corvane::EItemInfoStatus;
using Corvane::FileSystemStore;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;

namespace {

// A real cache in a temporary SQLite file.
class Cache
{
public:
    // Both stores are given the same database file, one table each for folders and files.
    Cache()
        : m_database(QDir(m_dir.path()).filePath("cache.db").toStdString())
        , m_store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", m_database),
                  std::make_unique<Corvane::OVItemsStore>("media_items", m_database))
    {}

    FileSystemStore &store() { return m_store; }
    // A folder that exists, for a root folder whose file system is asked for its limits.
    std::string root() const
    {
        // The path is returned whether or not the directory was there before, so this can be
        // called repeatedly.
        QDir(m_dir.path()).mkpath("root");
        return QDir(m_dir.path()).filePath("root").toStdString();
    }
    // Differs from addFolder in the folder type, which marks the record as the root, and in its
    // fixed guid.
    void addRoot(const std::string &path)
    {
        OVFolderItemInfo folder;
        folder.setLocalItemPath(path);
        folder.setGuid("root");
        folder.setFolderType(OVFolderItemInfo::FolderType(1));
        folder.setStatus(Corvane::ItemInSync);
        // An ASSERT only leaves the function it stands in, and that must return void; the calling
        // test would go on after a failure here.
        ASSERT_TRUE(m_store.addFolder(&folder));
    }

    void addFolder(const std::string &path, int status = 1)
    {
        OVFolderItemInfo folder;
        folder.setLocalItemPath(path);
        // The guid is derived from the path, so "/r/a" gets "g/r/a". After a move it still shows
        // the path the record was added with. A folder and a file added at one path also share a
        // guid.
        folder.setGuid("g" + path);
        folder.setStatus(EItemInfoStatus(status));
        ASSERT_TRUE(m_store.addFolder(&folder)) << path;
    }
    void addFile(const std::string &path, int status = 1)
    {
        OVSyncItemInfo file;
        file.setLocalItemPath(path);
        file.setGuid("g" + path);
        file.setStatus(EItemInfoStatus(status));
        ASSERT_TRUE(m_store.addFile(&file)) << path;
    }

    // Path -> status of every record, folders and files alike, as the cache holds them.
    std::multimap<std::string, int> contents()
    {
        // A multimap, because a folder and a file may be stored under the same path and both must
        // show.
        std::multimap<std::string, int> result;
        // The list is held in a variable while its items are read, as the loop works on plain
        // pointers to what the list owns.
        const SyncItemMultiList<CacheSyncItem> items = FsStoreHelper(m_store).getCacheItemsWithCheck();
        for (CacheSyncItem *item : items.getItems())
            result.emplace(item->getPath(), int(item->getStatus()));
        return result;
    }

private:
    // The order of these members matters: the path is made from the directory and the store from
    // the path. Destruction runs the other way, so the store is gone before the directory is
    // removed.
    QTemporaryDir m_dir;
    std::string m_database;
    FileSystemStore m_store;
};

} // namespace

TEST(FsStoreHelper, CacheItemsOnePerPathOrAll)
{
    Cache cache;
    // Four records but three paths: the plain read keeps one item for each path, and for /r/same
    // the file wins over the folder.
    cache.addFolder("/r");
    cache.addFolder("/r/same");
    cache.addFile("/r/same");
    cache.addFile("/r/f");

    const CacheItemList items = FsStoreHelper(cache.store()).getCacheItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_TRUE(items.getItem("/r/same")->isFile());
    EXPECT_TRUE(items.getItem("/r")->isFolder());
    EXPECT_NE(items.getItem("/r")->getFolderStoreItem(), nullptr);
    EXPECT_NE(items.getItem("/r/f")->getFileStoreItem(), nullptr);

    // The other read keeps both records of a path, with the folder before the file.
    const auto all = FsStoreHelper(cache.store()).getCacheItemsWithCheck();
    const std::vector<CacheSyncItem *> same = all.getItemsByPath("/r/same");
    ASSERT_EQ(same.size(), 2u);
    EXPECT_TRUE(same[0]->isFolder());
    EXPECT_TRUE(same[1]->isFile());
}

TEST(FsStoreHelper, ChildrenFollowAMovedFolder)
{
    Cache cache;
    cache.addFolder("/r/a");
    cache.addFile("/r/a/x");
    cache.addFolder("/r/a/y");
    cache.addFile("/r/a/y/z");
    // Begins with the text "/r/a" but does not lie in that folder, so it must not move.
    cache.addFile("/r/ab");
    // Holds "/r/a" a second time further on. Only the leading part may be replaced, giving
    // /r/b/r/a/f and not /r/b/r/b/f.
    cache.addFile("/r/a/r/a/f");

    // Rewrites what lies below the folder, at any depth, but not the folder's own record: /r/a is
    // still there afterwards, and updating it is left to the caller.
    ASSERT_TRUE(FsStoreHelper(cache.store()).updateChildrenWithParentPath("/r/a", "/r/b"));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r/a", 1}, {"/r/ab", 1}, {"/r/b/r/a/f", 1}, {"/r/b/x", 1}, {"/r/b/y", 1},
                                    {"/r/b/y/z", 1}}));

    // Works from the paths the previous call wrote, and sets status 13 on each child along with
    // the new path. Again /r/ab and /r/a stay untouched.
    ASSERT_TRUE(FsStoreHelper(cache.store()).updateChildrenWithParentPathAndStatus("/r/b", "/r/c", Corvane::ItemDisabled));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r/a", 1}, {"/r/ab", 1}, {"/r/c/r/a/f", 13}, {"/r/c/x", 13}, {"/r/c/y", 13},
                                    {"/r/c/y/z", 13}}));
    // The other fields stay as they were.
    EXPECT_EQ(cache.store().getFileByPath("/r/c/x")->getGuid(), "g/r/a/x");
}

// A folder that leaves this side (its name hidden or too long here) takes what it holds along
// left out, but an item left out for its own name or path keeps that reason; fetched again, all
// of it is.
TEST(FsStoreHelper, ChildrenLeftOutWithAFolderKeepTheirOwnReason)
{
    Cache cache;
    cache.addFolder("/r/a");
    cache.addFile("/r/a/x");
    // This file, the folder y and the file in y start with status 18, a reason of their own; only
    // x starts in sync.
    cache.addFile("/r/a/long", Corvane::ItemInvalidName);
    cache.addFolder("/r/a/y", Corvane::ItemInvalidName);
    cache.addFile("/r/a/y/z", Corvane::ItemInvalidName);

    // All children get the new path, but only x takes the status passed in, 15. Those that had 18
    // keep it, so the reason is not lost when the folder itself comes back.
    ASSERT_TRUE(FsStoreHelper(cache.store()).updateChildrenNotHere("/r/a", "/r/.a", Corvane::ItemExcluded));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{{"/r/.a/long", 18},
                                                                 {"/r/.a/x", 15},
                                                                 {"/r/.a/y", 18},
                                                                 {"/r/.a/y/z", 18},
                                                                 {"/r/a", 1}}));

    // Unlike the call above, this one sets the status without regard to the old one, so the
    // records with 18 also become 17 and are fetched again.
    ASSERT_TRUE(
        FsStoreHelper(cache.store()).updateChildrenWithParentPathAndStatus("/r/.a", "/r/a", Corvane::ItemToDownload));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r/a", 1}, {"/r/a/long", 17}, {"/r/a/x", 17}, {"/r/a/y", 17}, {"/r/a/y/z", 17}}));
}

TEST(FsStoreHelper, ReenabledFoldersAreMarkedForDownload)
{
    Cache cache;
    cache.addFolder("/r/a");
    cache.addFile("/r/a/f");
    // No record exists for the folder /r/a/s, so a child must be found by its path and not by
    // walking from folder to folder.
    cache.addFile("/r/a/s/g", 17);
    cache.addFolder("/r/b");
    cache.addFile("/r/ab");

    FsStoreHelper helper(cache.store());
    // Nothing to give back counts as success, not as a failure.
    EXPECT_TRUE(helper.updateChildrenOfReenabledFolders({}));
    // The trailing slash must not matter: the folder's own record, stored as /r/a, is marked too,
    // while /r/ab is not taken for a child.
    ASSERT_TRUE(helper.updateChildrenOfReenabledFolders({"/r/a/"}));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r/a", 17}, {"/r/a/f", 17}, {"/r/a/s/g", 17}, {"/r/ab", 1}, {"/r/b", 1}}));
}

// A folder still left out below one given back stays out with what is in it: the user gave back
// the folder, not the subfolder left out inside it. So does one left out below a restored root.
TEST(FsStoreHelper, FoldersLeftOutBelowAReenabledFolderStayOut)
{
    // Folders with status 13 are still left out and those with 17 were given back. The files all
    // start at 13, so whether one changes depends on the folders above it.
    Cache cache;
    cache.addFolder("/r", 1);
    cache.addFolder("/r/a", 17);
    cache.addFile("/r/a/f", 13);
    cache.addFolder("/r/a/in", 17);
    cache.addFile("/r/a/in/x", 13);
    cache.addFolder("/r/a/out", 13);
    cache.addFile("/r/a/out/g", 13);
    cache.addFolder("/r/a/out/deep", 13);
    cache.addFile("/r/a/out/deep/h", 13);
    // A file beside the folder /r/a/out whose name merely begins the same. It must be marked, so
    // the test for lying in a left-out folder has to stop at a slash.
    cache.addFile("/r/a/out-x", 13);
    cache.addFolder("/r/b", 13);
    cache.addFile("/r/b/y", 13);

    // The second folder lies in the first and has a trailing slash; the overlap must do no harm.
    // The folder deep stays at 13 with its file.
    ASSERT_TRUE(FsStoreHelper(cache.store()).updateChildrenOfReenabledFolders({"/r/a", "/r/a/in/"}));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r", 1}, {"/r/a", 17}, {"/r/a/f", 17}, {"/r/a/in", 17}, {"/r/a/in/x", 17},
                                    {"/r/a/out", 13}, {"/r/a/out-x", 17}, {"/r/a/out/deep", 13},
                                    {"/r/a/out/deep/h", 13}, {"/r/a/out/g", 13}, {"/r/b", 13}, {"/r/b/y", 13}}));

    // Giving back the root reaches everything below it except the two folders at 13, out and b,
    // and what they hold. The root's own record goes from 1 to 17.
    ASSERT_TRUE(FsStoreHelper(cache.store()).updateChildrenOfReenabledFolders({"/r"}));
    EXPECT_EQ(cache.contents(), (std::multimap<std::string, int>{
                                    {"/r", 17}, {"/r/a", 17}, {"/r/a/f", 17}, {"/r/a/in", 17}, {"/r/a/in/x", 17},
                                    {"/r/a/out", 13}, {"/r/a/out-x", 17}, {"/r/a/out/deep", 13},
                                    {"/r/a/out/deep/h", 13}, {"/r/a/out/g", 13}, {"/r/b", 13}, {"/r/b/y", 13}}));
}

TEST(FsStoreHelper, SingleRecordsByType)
{
    Cache cache;
    FsStoreHelper helper(cache.store());
    // The type passed to the helper chooses between the folder and the file store, so it has to
    // match the record handed in.
    OVFolderItemInfo folder;
    folder.setLocalItemPath("/r/d");
    OVSyncItemInfo file;
    file.setLocalItemPath("/r/f");
    ASSERT_TRUE(helper.addItem(Dir, &folder));
    ASSERT_TRUE(helper.addItem(File, &file));
    EXPECT_NE(cache.store().getFolderByPath("/r/d"), nullptr);
    EXPECT_NE(cache.store().getFileByPath("/r/f"), nullptr);

    // Changing the object alone does not touch the database; the new status is only stored by the
    // update that follows.
    file.setStatus(Corvane::ItemUploading);
    ASSERT_TRUE(helper.updateItem(File, &file));
    EXPECT_EQ(cache.store().getFileByPath("/r/f")->getStatus(), 4);
    ASSERT_TRUE(helper.removeItem(Dir, &folder));
    EXPECT_EQ(cache.store().getFolderByPath("/r/d"), nullptr);
    // Removing what is already gone is reported as false, so a caller can tell it from a removal
    // that took place.
    EXPECT_FALSE(helper.removeItem(Dir, &folder));
}

// A refresh with nothing to do reads the cache without the records of server items left out here
// for the length of their name or path, and reads them back in as soon as it finds anything: the
// cache it then holds is the one the whole read gives, record for record. Records that share a
// path or a server id with another one are settled by the whole read, so they are never set aside.
TEST(FsStoreHelper, RecordsSetAsideAreReadBackAsTheWholeCache)
{
    // What a row stores for one item. The share type is only used for folders.
    struct Record
    {
        bool folder;
        std::string path; // below the root folder
        int status;
        std::string guid;
        int shareType = 0;
    };
    // 300 bytes are more than the 255 that common file systems allow for one name.
    const std::string tooLong(300, 'n');
    // The byte 0xff never occurs in valid UTF-8, so this name cannot be read as text.
    const std::string bad = "bad\xff";
    std::string deep;
    // Each pass adds a slash and 250 letters, so each single name stays within the usual limit and
    // only the whole path is too long. With a PATH_MAX of 4096, 16 passes give 4016 and the 17th
    // ends the loop at 4267.
    while (deep.size() <= PATH_MAX)
        deep += "/" + std::string(250, char('a' + deep.size() % 26));
    struct Case
    {
        const char *name;
        std::vector<Record> records;
        // How many of the row's records the first read must leave out; the root's record is never
        // among them.
        std::size_t setAside;
    };
    // A record is set aside only if all of this holds: status 18, a server id that no other record
    // has, a path of its own, readable text, no share, and a name or path too long. Most rows
    // break one condition and expect 0. In the last one the long file is set aside although synced
    // records lie beside it.
    const std::vector<Case> cases = {
        {"a server file whose name is too long", {{false, "/" + tooLong, 18, "1"}}, 1},
        {"a server folder whose name is too long, and a file below it",
         {{true, "/" + tooLong, 18, "1"}, {false, "/" + tooLong + "/f.txt", 18, "2"}}, 2},
        {"a server file deeper than a path can be", {{false, deep + "/f.txt", 18, "1"}}, 1},
        {"a server file left out that fits now", {{false, "/fits.txt", 18, "1"}}, 0},
        {"a file here whose name is not text", {{false, "/" + bad, 18, ""}}, 0},
        {"a server name too long that is not text", {{false, "/" + bad + tooLong, 18, "1"}}, 0},
        {"a share whose name is too long", {{true, "/" + tooLong, 18, "1", 1}}, 0},
        {"a name too long left out by the filters", {{false, "/" + tooLong, 15, "1"}}, 0},
        {"a name too long still to fetch", {{false, "/" + tooLong, 17, "1"}}, 0},
        {"one sharing its server id with a synced file",
         {{false, "/" + tooLong, 18, "7"}, {false, "/synced.txt", 1, "7"}}, 0},
        {"one sharing its server id with a synced folder",
         {{false, "/" + tooLong, 18, "7"}, {true, "/synced", 1, "7"}}, 0},
        {"a file sharing its path with a synced folder",
         {{false, "/" + tooLong, 18, "1"}, {true, "/" + tooLong, 1, "2"}}, 0},
        {"beside a folder and a file of one path",
         {{true, "/same", 1, "3"}, {false, "/same", 1, "4"}, {false, "/" + tooLong, 18, "1"}}, 0},
        {"two sharing a server id", {{false, "/a" + tooLong, 18, "7"}, {false, "/b" + tooLong, 18, "7"}}, 0},
        {"beside synced ones", {{true, "/d", 1, "1"}, {false, "/d/" + tooLong, 18, "2"}, {false, "/d/f.txt", 1, "3"}},
         1},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        Cache cache;
        const std::string root = cache.root();
        cache.addRoot(root);
        for (const Record &record : row.records) {
            std::unique_ptr<Corvane::OVSyncableItem> item;
            if (record.folder) {
                // The share type belongs to folders only, so it is set before the pointer is
                // turned into one to the common base.
                auto folder = std::make_unique<OVFolderItemInfo>();
                folder->setShareType(OVFolderItemInfo::FolderShareType(record.shareType));
                item = std::move(folder);
            } else {
                item = std::make_unique<OVSyncItemInfo>();
            }
            item->setLocalItemPath(root + record.path);
            // The name is what follows the last slash, so for "/d/f.txt" it is "f.txt".
            item->setName(record.path.substr(record.path.rfind('/') + 1));
            item->setGuid(record.guid);
            item->setStatus(EItemInfoStatus(record.status));
            // Both calls accept the base type, so the compiler would not notice a mix-up; the flag
            // that chose the type above must also choose the store.
            ASSERT_TRUE(record.folder ? cache.store().addFolder(item.get()) : cache.store().addFile(item.get()));
        }
        // Copies the paths into strings of its own, because the list for the whole read is a
        // temporary that is gone after its statement, and its keys with it.
        const auto contents = [](const CacheItemList &items) {
            std::map<std::string, std::tuple<bool, std::string, int>> result;
            for (const auto &entry : items)
                result[std::string(entry.first)] = {entry.second->isFolder(), entry.second->getGuid(),
                                                    int(entry.second->getStatus())};
            return result;
        };
        // First: a record the whole read forgets is gone from the cache after it.
        RecordsLeftAside aside(root);
        // This read leaves the records it skips in aside, which the call further down needs to
        // complete the same list.
        CacheItemList items = FsStoreHelper(cache.store()).getCacheItems(aside);
        const auto whole = contents(FsStoreHelper(cache.store()).getCacheItems());
        EXPECT_EQ(aside.count(), row.setAside);
        // Nothing may be lost or counted twice: what was read and what was set aside add up to the
        // whole. The loop then makes sure that no path was read which the whole read does not
        // have.
        EXPECT_EQ(items.size() + aside.count(), whole.size());
        for (const auto &entry : contents(items))
            EXPECT_EQ(whole.count(entry.first), 1u) << entry.first;
        // Completes the list in place and empties aside. After it, kind, guid and status must
        // agree for each path, not just the number of records.
        FsStoreHelper(cache.store()).addRecordsLeftAside(items, aside);
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(contents(items), whole);
    }
}
