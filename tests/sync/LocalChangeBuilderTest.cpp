/*
 * Compares a scanned folder tree with cached records and checks the exact list of local changes
 * built from them. The scenario table works on a real temporary tree: files are written, a cache
 * is seeded from a scan and passed through a database, the tree is altered, and a second scan is
 * compared with that cache. The later tests use items made in memory where digests and luids have
 * to be chosen freely, or look at logs and Unicode names. Changes are compared as printed text, so
 * wording, guids, paths and order all count.
 */
#include "sync/LocalChangeBuilder.h"

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/LogCapture.h"
#include "common/utils/Obfuscator.h"
#include "sync/FsStoreHelper.h"
#include "sync/SyncTestTree.h"
#include "sync/filters/ExcludedFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Sync;
using Corvane::EItemInfoStatus;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;
using Corvane::OVSyncableItem;

namespace {

// The path must begin with the root, as it is cut by length alone; the root itself gives an empty
// string.
std::string relative(const SyncTestTree &tree, const std::string &path)
{
    return path.substr(tree.root().size());
}

// The cache as a finished refresh leaves it for what the scanner lists (every file, whatever its
// size or type): guids "g" + relative path, status 1, uploaded.
CacheItemList seedCache(const SyncTestTree &tree)
{
    // Has its own short filter list and not the engine's, so files the engine would skip, such as
    // hidden or temporary ones, get a record as well. The scenario on files the filters now leave
    // out depends on this.
    LocalScanner everything;
    std::vector<std::unique_ptr<Filter>> filters;
    filters.push_back(std::make_unique<ExcludedFilter>(File, std::vector<std::string>{"\\.syncmetadata"}));
    everything.setFilters(std::move(filters));

    CacheItemList cache;
    for (const auto &entry : everything.scan(tree.root())) {
        const LocalSyncItem &item = *entry.second;
        const std::string rel = relative(tree, item.getPath());
        std::unique_ptr<OVSyncableItem> record;
        if (item.isFolder()) {
            auto folder = std::make_unique<OVFolderItemInfo>();
            // An empty relative path means the root folder, the one record that is given a folder
            // type.
            if (rel.empty())
                folder->setFolderType(OVFolderItemInfo::FolderType(1));
            record = std::move(folder);
        } else {
            auto file = std::make_unique<OVSyncItemInfo>();
            file->setSize(item.getSize());
            file->setChecksum(item.getChecksum());
            file->setUploadStatus(Corvane::UploadStatus(1));
            record = std::move(file);
        }
        record->setLocalItemPath(item.getPath());
        record->setName(item.getName());
        // Whole seconds only; the scenario that needs milliseconds overwrites the value through
        // setRecordedTime.
        record->setModificationDateSecs(long(item.getModificationTime()));
        record->setCreationDateSecs(long(item.getCreationTime()));
        record->setGuid("g" + rel);
        // The parent is the path cut at its last slash: "/a/f.txt" has guid "g/a/f.txt" and parent
        // "g/a", while "/a.txt" is cut to nothing and gets "g", the root's guid. The root has no
        // parent.
        record->setParentFolderGuid(rel.empty() ? "" : "g" + rel.substr(0, rel.rfind('/')));
        // The luid stays with a folder when it is renamed, which lets a moved folder be matched to
        // its record.
        record->setLuid(item.getLuid());
        record->setStatus(Corvane::ItemInSync);
        cache.addItem(std::make_unique<CacheSyncItem>(item.getType(), std::move(record)));
    }
    return cache;
}

// The items written to a real cache database and read back the way a refresh reads them.
CacheItemList throughTheCache(const CacheItemList &items, const std::string &database)
{
    Corvane::FileSystemStore store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", database),
                                   std::make_unique<Corvane::OVItemsStore>("media_items", database));
    // These vectors borrow the records from the items passed in, which must therefore outlive both
    // add calls.
    std::vector<Corvane::OVStoreEntry *> folders;
    std::vector<Corvane::OVStoreEntry *> files;
    for (const CacheSyncItem *item : items.getItems())
        (item->isFolder() ? folders : files).push_back(item->getStoreItem());
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. The caller compares the sizes afterwards and stops there if records were lost.
    EXPECT_TRUE(store.addFolders(folders));
    EXPECT_TRUE(store.addFiles(files));
    return FsStoreHelper(store).getCacheItems();
}

// "{ Modified Local FILE (g/a: /r/b)} parent g", plus " cache-only 15" for a cache-only change.
std::vector<std::string> printed(const ChangeItemList &changes, const SyncTestTree &tree)
{
    std::vector<std::string> lines;
    for (const ChangeSyncItem *change : changes.getItems()) {
        std::ostringstream out;
        out << *change << " parent " << change->getParentGuid();
        if (change->isCacheOnlyUpdate())
            out << " cache-only " << int(change->getItemStatus());
        std::string line = out.str();
        // The temporary root differs from run to run, so each occurrence is replaced by "/r" until
        // none is left and the expected lines can be fixed text.
        for (size_t at; (at = line.find(tree.root())) != std::string::npos;)
            line.replace(at, tree.root().size(), "/r");
        lines.push_back(line);
    }
    return lines;
}

// The status is taken as a plain number so that scenarios can name it directly. A missing record
// fails the test but ends only this helper, not the lambda that called it.
void setStatus(CacheItemList &cache, const SyncTestTree &tree, const std::string &rel, int status)
{
    CacheSyncItem *item = cache.getItem(tree.path(rel));
    ASSERT_NE(item, nullptr) << rel;
    item->getStoreItem()->setStatus(EItemInfoStatus(status));
}

void setModificationTime(const SyncTestTree &tree, const std::string &rel, time_t seconds, long milliseconds = 0)
{
    // Access and modification time are set alike. The milliseconds become nanoseconds, 600 giving
    // 600000000, and must stay below 1000, since utimensat refuses a full second in that field.
    const struct timespec times[2] = {{seconds, milliseconds * 1000000L}, {seconds, milliseconds * 1000000L}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path(rel).c_str(), times, 0), 0);
}

// The record's modification date in milliseconds, as the cache stores it.
void setRecordedTime(CacheItemList &cache, const SyncTestTree &tree, const std::string &rel, int64_t milliseconds)
{
    CacheSyncItem *item = cache.getItem(tree.path(rel));
    ASSERT_NE(item, nullptr) << rel;
    item->getStoreItem()->setModificationDate(milliseconds);
}

void setETags(CacheItemList &cache, const SyncTestTree &tree, const std::string &rel, const std::string &remote,
              const std::string &local)
{
    CacheSyncItem *item = cache.getItem(tree.path(rel));
    ASSERT_NE(item, nullptr) << rel;
    item->getFileStoreItem()->setRemoteItemETag(remote);
    // An empty local etag is not written at all, so the record stays as if it had never had one;
    // an empty remote etag is written.
    if (!local.empty())
        item->getFileStoreItem()->setLocalItemETag(local);
}

// A fixed second, so that a scenario can make file and record differ in milliseconds alone.
constexpr time_t someSecond = 1700000000;

// One row of the table. The steps run in the order of the fields: the tree is filled, the records
// are seeded and adjusted, the tree is changed, and only then is it scanned and compared.
struct Scenario
{
    const char *name;
    std::function<void(const SyncTestTree &)> before;
    // Adjusts the seeded records in memory, before they are written to the database and read back.
    std::function<void(const SyncTestTree &, CacheItemList &)> seeded;
    // Alters the disk after the cache is complete, so whatever it does is what the builder has to
    // discover.
    std::function<void(const SyncTestTree &)> change;
    std::vector<std::string> disabled;
    // A folder the scan cannot read, relative to the root.
    std::string unreadable;
    // Compared as a whole, so the order counts: lines are in byte order of the path, which puts
    // "/s12" before "/s4" and a folder before its content.
    std::vector<std::string> expected;
};

// Stand in for a step with nothing to do. The steps are called without a check, and calling an
// empty std::function would throw.
const auto nothing = [](const SyncTestTree &) {};
const auto asSeeded = [](const SyncTestTree &, CacheItemList &) {};

const std::vector<Scenario> &scenarios()
{
    // Built on the first call and kept for the whole run, because the tests refer to rows by
    // index. In the expected lines the brackets hold the record's guid and the path; a created
    // item has no guid yet, hence "(: /r/b/x)".
    static const std::vector<Scenario> table = {
        {"unchanged",
         [](const SyncTestTree &t) { t.write("/a.txt", "abc"); t.write("/d/f.txt", "f"); t.mkdir("/empty"); },
         asSeeded, nothing, {}, "", {}},
        {"edited",
         [](const SyncTestTree &t) { t.write("/a.txt", "abc"); t.write("/b.txt", "abc"); },
         asSeeded,
         [](const SyncTestTree &t) {
             // Three bytes become four, so the size alone gives this edit away.
             t.write("/a.txt", "abcd");
             // Same size, other content and time.
             t.write("/b.txt", "xyz");
             // The write may fall in the same second as the first one, so a time far in the past
             // is set to make sure that it differs from the recorded one.
             setModificationTime(t, "/b.txt", 1000000000);
         },
         {}, "",
         {"{ Modified Local FILE (g/a.txt: /r/a.txt)} parent g", "{ Modified Local FILE (g/b.txt: /r/b.txt)} parent g"}},
        {"moved file with a new name",
         [](const SyncTestTree &t) { t.write("/a/f.txt", "content"); t.write("/b/keep.txt", "k"); },
         asSeeded, [](const SyncTestTree &t) { t.rename("/a/f.txt", "/b/g.txt"); }, {}, "",
         {"{ Modified Local FILE (g/a/f.txt: /r/b/g.txt)} parent g/b"}},
        {"moved folder with one changed child and one new",
         [](const SyncTestTree &t) { t.write("/a/x", "x"); t.write("/a/y/z", "z"); },
         asSeeded,
         [](const SyncTestTree &t) {
             // The folder keeps its luid, so record g/a is matched to "/b" and one Modified line
             // covers the move. "/b/y" and "/b/y/z" are unchanged and get no line of their own.
             t.rename("/a", "/b");
             // A changed child is not carried along by the move: its old record is deleted and the
             // file is created anew. Its parent is g/a, the guid the moved folder keeps, and not
             // one made from the new path.
             t.write("/b/x", "xx");
             // The subfolder "y" came along unchanged and still has guid g/a/y, which is what the
             // new file gets as parent.
             t.write("/b/y/n.txt", "n");
         },
         {}, "",
         {"{ Deleted Local FILE (g/a/x: /r/a/x)} parent g/a", "{ Modified Local DIR (g/a: /r/b)} parent g",
          "{ Created Local FILE (: /r/b/x)} parent g/a", "{ Created Local FILE (: /r/b/y/n.txt)} parent g/a/y"}},
        // q renamed to w, then p to q: each folder keeps its own record, and so does what each
        // holds under names both have; a folder deleted and another renamed to its name is still
        // taken as the folder at that path.
        {"folder names passed along",
         [](const SyncTestTree &t) {
             // Files with the same name in p and q differ in size, 1 against 2 bytes for x.txt and
             // 2 against 3 for sub/y.txt, so a record matched to the wrong folder would show up as
             // an extra change.
             t.write("/p/a.txt", "a");
             t.write("/p/x.txt", "p");
             t.write("/p/sub/y.txt", "py");
             t.write("/q/b.txt", "bb");
             t.write("/q/x.txt", "qq");
             t.write("/q/sub/y.txt", "qqy");
             t.write("/s/c.txt", "ccc");
             t.write("/t/d.txt", "dddd");
         },
         asSeeded,
         [](const SyncTestTree &t) {
             // The name "/q" has to be free before p can take it, and "/t" has to be gone before s
             // is renamed to it.
             t.rename("/q", "/w");
             t.rename("/p", "/q");
             t.remove("/t");
             // Unlike p and q, this folder lands on a path whose own folder is gone. The folder
             // there stays g/t, g/s is deleted, and c.txt is reported as moved from one to the
             // other.
             t.rename("/s", "/t");
         },
         {}, "",
         {"{ Modified Local DIR (g/p: /r/q)} parent g", "{ Deleted Local DIR (g/s: /r/s)} parent g",
          "{ Modified Local FILE (g/s/c.txt: /r/t/c.txt)} parent g/t",
          "{ Deleted Local FILE (g/t/d.txt: /r/t/d.txt)} parent g/t",
          "{ Modified Local DIR (g/q: /r/w)} parent g"}},
        // ... and an edit or a deletion in the folder that left its name is no file left out at
        // the other folder's path.
        {"folder names passed along, with changes inside",
         [](const SyncTestTree &t) {
             t.write("/p/x.txt", "p");
             t.write("/q/x.txt", "qq");
             t.write("/q/b.txt", "bb");
         },
         asSeeded,
         [](const SyncTestTree &t) {
             t.rename("/q", "/w");
             t.rename("/p", "/q");
             // Edited in the folder that was q, so the old record g/q/x.txt is deleted at its
             // recorded path and the new file gets parent g/q. The x.txt that came along with p
             // now stands at exactly that path and is still unchanged.
             t.write("/w/x.txt", "edited");
             t.remove("/w/b.txt");
             // The path "/q/b.txt" has a record, but it belongs to the folder now called w. The
             // file is therefore new, with parent g/p, and the record is deleted separately.
             t.write("/q/b.txt", "new");
         },
         {}, "",
         {"{ Modified Local DIR (g/p: /r/q)} parent g", "{ Created Local FILE (: /r/q/b.txt)} parent g/p",
          "{ Deleted Local FILE (g/q/b.txt: /r/q/b.txt)} parent g/q",
          "{ Deleted Local FILE (g/q/x.txt: /r/q/x.txt)} parent g/q", "{ Modified Local DIR (g/q: /r/w)} parent g",
          "{ Created Local FILE (: /r/w/x.txt)} parent g/q"}},
        // p moved into q, then a new p made: p's record goes with the folder that has its luid.
        {"folder moved away and a new one made under its name",
         [](const SyncTestTree &t) { t.write("/p/a.txt", "a"); t.mkdir("/q"); },
         asSeeded,
         [](const SyncTestTree &t) {
             t.rename("/p", "/q/p");
             // Writing the file makes a second folder "/p" with no record. As that folder has no
             // guid yet, its file prints an empty parent, while a.txt moves along with the old
             // folder without a line.
             t.write("/p/n.txt", "n");
         },
         {}, "",
         {"{ Created Local DIR (: /r/p)} parent g", "{ Created Local FILE (: /r/p/n.txt)} parent ",
          "{ Modified Local DIR (g/p: /r/q/p)} parent g/q"}},
        // The root folder made anew, a folder in it given the old one's luid (inodes are reused):
        // the root keeps its record; taken for another folder, it would be sent up as a new one
        // at every refresh.
        {"root folder made anew, its old luid on a new folder in it",
         [](const SyncTestTree &t) { t.write("/a.txt", "a"); t.mkdir("/d"); },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // Rebuilds the cache without the record of "/d", so that this folder looks new to the
             // builder.
             CacheItemList kept;
             for (const CacheSyncItem *item : cache.getItems()) {
                 if (item->getPath() != t.path("/d"))
                     kept.addItem(item->clone());
             }
             // The luid is read from the old list, which still has "/d", so this must come before
             // the list is replaced. Afterwards the root's record has a luid that on disk belongs
             // to "/d", and matching by luid alone would take the root for that folder.
             kept.getItem(t.root())->setLuid(cache.getItem(t.path("/d"))->getLuid());
             cache = std::move(kept);
         },
         nothing, {}, "", {"{ Created Local DIR (: /r/d)} parent g"}},
        {"extension change",
         [](const SyncTestTree &t) { t.write("/f.txt", "abc"); },
         asSeeded, [](const SyncTestTree &t) { t.rename("/f.txt", "/f.doc"); }, {}, "",
         {"{ Created Local FILE (: /r/f.doc)} parent g", "{ Deleted Local FILE (g/f.txt: /r/f.txt)} parent g"}},
        {"disabled folder",
         [](const SyncTestTree &t) { t.write("/d/u.txt", "u"); t.write("/d/v.txt", "v"); },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // The folder is disabled in its record and also in the list given to the builder. A
             // new file in it then becomes CreatedDisabled, and u.txt, which still counts as
             // uploaded, becomes Disabled.
             setStatus(cache, t, "/d", 13);
             // Upload status 5 sets this file apart from u.txt, and it gets no line.
             cache.getItem(t.path("/d/v.txt"))->getFileStoreItem()->setUploadStatus(Corvane::UploadStatus(5));
         },
         [](const SyncTestTree &t) { t.write("/d/n.txt", "n"); }, {"/d"}, "",
         {"{ Disabled Local DIR (g/d: /r/d)} parent g", "{ CreatedDisabled Local FILE (: /r/d/n.txt)} parent g/d",
          "{ Disabled Local FILE (g/d/u.txt: /r/d/u.txt)} parent g/d"}},
        {"statuses of files on disk",
         [](const SyncTestTree &t) {
             t.write("/s4", "4");
             t.write("/s12", "c");
             t.write("/s15", "f");
             t.write("/s15-local-only", "f");
         },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // Nothing on disk changes in this scenario, so the Modified lines come from the
             // recorded statuses 4, 12 and 15 alone.
             setStatus(cache, t, "/s4", 4);
             setStatus(cache, t, "/s12", 12);
             setStatus(cache, t, "/s15", 15);
             // Kept here and never sent, like a new file in a read-only share: no change.
             setStatus(cache, t, "/s15-local-only", 15);
             cache.getItem(t.path("/s15-local-only"))->setGuid("");
         },
         nothing, {}, "",
         {"{ Modified Local FILE (g/s12: /r/s12)} parent g", "{ Modified Local FILE (g/s15: /r/s15)} parent g",
          "{ Modified Local FILE (g/s4: /r/s4)} parent g"}},
        {"statuses of folders on disk",
         [](const SyncTestTree &t) { t.mkdir("/f1"); t.mkdir("/f8"); t.mkdir("/f13"); t.mkdir("/f17"); },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // "/f1" keeps its seeded status and gives no line. The folder with status 13 is
             // printed as Disabled although the list of disabled folders is empty here: the record
             // is enough.
             setStatus(cache, t, "/f8", 8);
             setStatus(cache, t, "/f13", 13);
             setStatus(cache, t, "/f17", 17);
         },
         nothing, {}, "",
         {"{ Disabled Local DIR (g/f13: /r/f13)} parent g", "{ Modified Local DIR (g/f17: /r/f17)} parent g",
          "{ RetryAdd Local DIR (g/f8: /r/f8)} parent g"}},
        {"statuses of vanished files",
         [](const SyncTestTree &t) {
             for (const char *name : {"/m1", "/m13", "/m15", "/m17", "/m18"})
                 t.write(name, "m");
         },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // The number in the name is the status. Once all five files are gone, the one still
             // in sync is a deletion and the one with 17 is fetched again, while 13, 15 and 18
             // give no line.
             for (int status : {13, 15, 17, 18})
                 setStatus(cache, t, "/m" + std::to_string(status), status);
         },
         [](const SyncTestTree &t) {
             for (const char *name : {"/m1", "/m13", "/m15", "/m17", "/m18"})
                 t.remove(name);
         },
         {}, "",
         {"{ Deleted Local FILE (g/m1: /r/m1)} parent g", "{ ReDownload Local FILE (g/m17: /r/m17)} parent g"}},
        // Their records outlived their deletion: what stands at the path, or moved away with the
        // same content, is new.
        {"records whose deletion was sent",
         [](const SyncTestTree &t) { t.write("/back.doc", "b"); t.write("/moved.doc", "m"); },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // With status 20 a record matches nothing on disk. "/back.doc" is untouched and still
             // gives a deletion and a creation, and "/moved.doc" is not paired with
             // "/elsewhere.doc" although the content is the same.
             setStatus(cache, t, "/back.doc", 20);
             setStatus(cache, t, "/moved.doc", 20);
         },
         [](const SyncTestTree &t) { t.rename("/moved.doc", "/elsewhere.doc"); }, {}, "",
         {"{ Created Local FILE (: /r/back.doc)} parent g", "{ Deleted Local FILE (g/back.doc: /r/back.doc)} parent g",
          "{ Created Local FILE (: /r/elsewhere.doc)} parent g",
          "{ Deleted Local FILE (g/moved.doc: /r/moved.doc)} parent g"}},
        {"upload in progress when its folder moved",
         [](const SyncTestTree &t) { t.write("/d/f.mp3", "edited"); t.write("/d/g.mp3", "synced"); },
         [](const SyncTestTree &t, CacheItemList &cache) { setStatus(cache, t, "/d/f.mp3", 4); },
         [](const SyncTestTree &t) { t.rename("/d", "/e"); }, {}, "",
         {"{ Modified Local DIR (g/d: /r/e)} parent g", "{ Modified Local FILE (g/d/f.mp3: /r/e/f.mp3)} parent g/d"}},
        {"same size, same second, other milliseconds",
         [](const SyncTestTree &t) {
             for (const char *name : {"/edited.txt", "/touched.txt", "/kept.txt", "/whole-second-record.txt"}) {
                 t.write(name, "aaaa");
                 // All four files start with 4 bytes and the time 1700000000.100, so later
                 // differences come only from what the change step does.
                 setModificationTime(t, name, someSecond, 100);
             }
         },
         [](const SyncTestTree &t, CacheItemList &cache) {
             // The seeded records have whole seconds; these three now match the file to the
             // millisecond, at 1700000000100.
             for (const char *name : {"/edited.txt", "/touched.txt", "/kept.txt"})
                 setRecordedTime(cache, t, name, someSecond * 1000 + 100);
             // As caches kept times before milliseconds were recorded.
             setRecordedTime(cache, t, "/whole-second-record.txt", someSecond * 1000);
         },
         [](const SyncTestTree &t) {
             t.write("/edited.txt", "bbbb");
             // Has to follow the write, which sets the modification time to the present.
             setModificationTime(t, "/edited.txt", someSecond, 600);
             // The content is the same, yet the step from 100 to 700 milliseconds is enough for a
             // Modified line.
             setModificationTime(t, "/touched.txt", someSecond, 700);
             // Also moved by milliseconds alone, but its record has none, so only the second is
             // compared and no change results. Otherwise each file recorded in that way would be
             // taken for edited.
             setModificationTime(t, "/whole-second-record.txt", someSecond, 800);
         },
         {}, "",
         {"{ Modified Local FILE (g/edited.txt: /r/edited.txt)} parent g",
          "{ Modified Local FILE (g/touched.txt: /r/touched.txt)} parent g"}},
        {"files left out by the filters, then deleted",
         [](const SyncTestTree &t) {
             for (const char *name : {"/emptied.txt", "/server-filtered.bin", "/never-sent.txt", "/changed-on-server.txt"})
                 t.write(name, "abc");
         },
         [](const SyncTestTree &t, CacheItemList &cache) {
             for (const char *name : {"/emptied.txt", "/server-filtered.bin", "/never-sent.txt", "/changed-on-server.txt"})
                 setStatus(cache, t, name, 15);
             // Synced, then left out here: the record holds the server's version as the local one.
             setETags(cache, t, "/emptied.txt", "e1", "e1");
             // Left out when the server sent it: never on this disk.
             setETags(cache, t, "/server-filtered.bin", "e2", "");
             cache.getItem(t.path("/never-sent.txt"))->setGuid("");
             setETags(cache, t, "/never-sent.txt", "", "");
             // Left out when the server sent a new version: the server's is not the one deleted.
             setETags(cache, t, "/changed-on-server.txt", "e4-new", "e4");
         },
         [](const SyncTestTree &t) {
             // All four vanish with status 15, and just one counts as deleted here:
             // "/emptied.txt", which has a guid and equal remote and local etags. Each of the
             // others lacks one of these: no local etag, no guid, or "e4" against "e4-new".
             for (const char *name : {"/emptied.txt", "/server-filtered.bin", "/never-sent.txt", "/changed-on-server.txt"})
                 t.remove(name);
         },
         {}, "", {"{ Deleted Local FILE (g/emptied.txt: /r/emptied.txt)} parent g"}},
        // Synced, then the server gave their folder a name this side hides and it left this side
        // with them: what left with its folder is not deleted here.
        {"files that left with their folder",
         [](const SyncTestTree &t) {
             t.write("/.docs/a.txt", "abc");
             t.write("/.docs/sub/b.txt", "b");
         },
         [](const SyncTestTree &t, CacheItemList &cache) {
             for (const char *name : {"/.docs", "/.docs/a.txt", "/.docs/sub", "/.docs/sub/b.txt"})
                 setStatus(cache, t, name, 15);
             // Equal etags would make this file a deletion, as with "/emptied.txt" above. What
             // prevents it is that its folder has status 15 and is gone as well.
             setETags(cache, t, "/.docs/a.txt", "e1", "e1");
             setETags(cache, t, "/.docs/sub/b.txt", "e2", "e2");
         },
         [](const SyncTestTree &t) { t.remove("/.docs"); }, {}, "", {}},
        {"vanished file and folder",
         [](const SyncTestTree &t) { t.write("/a.txt", "a"); t.write("/d/f.txt", "f"); t.write("/keep", "k"); },
         asSeeded, [](const SyncTestTree &t) { t.remove("/a.txt"); t.remove("/d"); }, {}, "",
         {"{ Deleted Local FILE (g/a.txt: /r/a.txt)} parent g", "{ Deleted Local DIR (g/d: /r/d)} parent g",
          "{ Deleted Local FILE (g/d/f.txt: /r/d/f.txt)} parent g/d"}},
        {"unreadable folder",
         [](const SyncTestTree &t) { t.write("/locked/f.txt", "f"); t.write("/locked/sub/g.txt", "g"); },
         asSeeded, nothing, {}, "/locked", {}},
        {"unreadable folder that moved",
         [](const SyncTestTree &t) { t.write("/locked/f.txt", "f"); t.write("/locked/sub/g.txt", "g"); },
         asSeeded, [](const SyncTestTree &t) { t.rename("/locked", "/moved"); }, {}, "/moved",
         {"{ Modified Local DIR (g/locked: /r/moved)} parent g"}},
        {"link loop (never sent), folder replaced by a link, link with a missing target",
         [](const SyncTestTree &t) { t.write("/a/f.txt", "f"); t.write("/c/f.txt", "f"); t.write("/e.txt", "e"); },
         asSeeded,
         [](const SyncTestTree &t) {
             // Leads back to the root, so a scan that followed it blindly would not come to an
             // end.
             t.symlink(t.root(), "/a/loop");
             // Calls rename directly because the target lies outside the tree, while the tree's
             // own rename takes two paths below the root.
             ASSERT_EQ(::rename(t.path("/c").c_str(), t.outside("c").c_str()), 0);
             t.symlink(t.outside("c"), "/c");
             t.remove("/e.txt");
             // The link's target does not exist, but the link itself still stands at the path, and
             // that is enough for the record not to be deleted.
             t.symlink(t.outside("gone"), "/e.txt");
         },
         {}, "", {}},
        {"folder replaced by a link whose target is gone, as on a drive not mounted",
         [](const SyncTestTree &t) { t.write("/photos/p.jpg", "p"); t.write("/photos/y/q.jpg", "q"); },
         asSeeded,
         [](const SyncTestTree &t) {
             t.remove("/photos");
             // Nothing exists at the target. The folder's files can't be seen, which must not be
             // read as a deletion of everything recorded below "/photos".
             t.symlink(t.outside("drive/photos"), "/photos");
         },
         {}, "", {}},
        {"file and folder replaced by links to files, inside and outside",
         [](const SyncTestTree &t) { t.write("/f.txt", "f"); t.write("/d/g.txt", "g"); t.write("/t.txt", "t"); },
         asSeeded,
         [](const SyncTestTree &t) {
             t.remove("/f.txt");
             // The target is a synced file of the same tree. The link must be reported neither as
             // an edit of "/f.txt" nor as its deletion.
             t.symlink(t.path("/t.txt"), "/f.txt");
             t.remove("/d");
             t.writeAbsolute(t.outside("o.txt"), "outside");
             // Here a folder's place is taken by a link to a file. Its record, and that of g.txt
             // below it, still give no deletion.
             t.symlink(t.outside("o.txt"), "/d");
         },
         {}, "", {}},
        {"file moved away, a link to it left in its place",
         [](const SyncTestTree &t) { t.write("/m.txt", "m"); },
         asSeeded,
         [](const SyncTestTree &t) {
             t.rename("/m.txt", "/moved.txt");
             // The path of the old record is occupied again, but only by a link, so the move to
             // "/moved.txt" must still be recognized and not end up as a new file.
             t.symlink(t.path("/moved.txt"), "/m.txt");
         },
         {}, "", {"{ Modified Local FILE (g/m.txt: /r/moved.txt)} parent g"}},
        {"files the filters now leave out",
         [](const SyncTestTree &t) {
             t.write("/emptied.txt", "abc");
             t.write("/big.bin", "abc");
             t.write("/x.tmp", "abc");
             t.write("/.hidden", "abc");
         },
         asSeeded,
         [](const SyncTestTree &t) {
             ASSERT_EQ(truncate(t.path("/emptied.txt").c_str(), 0), 0);
             // 4294967297 is one more than 2 to the power of 32, so a size cut to 32 bits would
             // read as 1 byte and pass for a small file. Extending a file this way normally leaves
             // a hole and takes up hardly any disk space. The other two, "/x.tmp" and "/.hidden",
             // are not touched: their names alone keep them out of the engine's scan.
             ASSERT_EQ(truncate(t.path("/big.bin").c_str(), 4294967297LL), 0);
         },
         {}, "",
         {"{ Modified Local FILE (g/.hidden: /r/.hidden)} parent g cache-only 15",
          "{ Modified Local FILE (g/big.bin: /r/big.bin)} parent g cache-only 15",
          "{ Modified Local FILE (g/emptied.txt: /r/emptied.txt)} parent g cache-only 15",
          "{ Modified Local FILE (g/x.tmp: /r/x.tmp)} parent g cache-only 15"}},
    };
    return table;
}

} // namespace

// The parameter is an index into scenarios(), from which the test and its printed name both look
// up their row.
class LocalChangeScenario : public ::testing::TestWithParam<size_t>
{
};

TEST_P(LocalChangeScenario, PrintedChanges)
{
    const Scenario &scenario = scenarios()[GetParam()];
    // The expected lines show names and paths as they are, so this has to be set before anything
    // is printed.
    Obfuscator::setAnonimize(false);
    SyncTestTree tree;
    scenario.before(tree);
    CacheItemList seeded = seedCache(tree);
    scenario.seeded(tree, seeded);
    // The database lies outside the scanned root; inside it, the file would itself turn up as a
    // new local item.
    CacheItemList cache = throughTheCache(seeded, tree.outside("cache.db"));
    // Makes sure that no record was lost on the way through the database, since a missing one
    // would look like a newly created file further on.
    ASSERT_EQ(cache.size(), seeded.size());
    scenario.change(tree);

    std::unique_ptr<LocalScanner> scanner;
    // Most scenarios use the scanner set up as the engine's; the other one stands in for a folder
    // that can't be read, whose recorded content must not be taken for deleted.
    if (scenario.unreadable.empty())
        scanner = SyncTestTree::engineScanner();
    else
        scanner = std::make_unique<ScannerWithUnreadableFolder>(tree.path(scenario.unreadable));
    LocalItemList local = scanner->scan(tree.root());
    // The table gives paths below the root, but the builder compares them with full paths.
    std::vector<std::string> disabled;
    for (const std::string &rel : scenario.disabled)
        disabled.push_back(tree.path(rel));

    const ChangeItemList changes = LocalChangeBuilder().build(local, cache, {}, disabled);
    EXPECT_EQ(printed(changes, tree), scenario.expected) << scenario.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LocalChangeScenario, ::testing::Range(size_t(0), scenarios().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             std::string name = scenarios()[info.param].name;
                             // Test names may contain only letters, digits and underscores, so
                             // "moved file with a new name" becomes "moved_file_with_a_new_name".
                             // They must also be unique: two scenario names that differ only in
                             // punctuation would clash.
                             for (char &c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

namespace {

// In-memory items below a root that is not on disk: nothing here asks the disk for a digest or
// a luid, and every vanished item is absent.
const std::string memoryRoot = "/nonexistent-sync-root";

// The last argument is a checksum for a file and a luid for a folder, the two values by which a
// move is recognized.
std::unique_ptr<LocalSyncItem> localItem(ItemType type, const std::string &rel, int64_t size = -1,
                                         const std::string &digestOrLuid = "")
{
    auto item = std::make_unique<LocalSyncItem>(type);
    item->setPath(memoryRoot + rel);
    // For the root the relative path is empty and rfind finds nothing; adding 1 wraps around to 0,
    // so the name is empty too.
    item->setName(rel.substr(rel.rfind('/') + 1));
    item->setSize(size);
    // The same 100 and 200 as in cacheItem, so times don't tell the two sides apart and a
    // difference has to come from type, size, digest, luid or status.
    item->setCreationTime(100);
    item->setModificationTime(200);
    if (type == File)
        item->setChecksum(digestOrLuid);
    else
        item->setLuid(digestOrLuid);
    return item;
}

// The counterpart of localItem: a record below the same root with guid "g" plus the relative path,
// and with a status of the caller's choice. No parent guid is set, which is why printedMemory
// leaves the parent out.
std::unique_ptr<CacheSyncItem> cacheItem(ItemType type, const std::string &rel, int status, int64_t size = -1,
                                         const std::string &digestOrLuid = "")
{
    std::unique_ptr<OVSyncableItem> record;
    if (type == File) {
        auto file = std::make_unique<OVSyncItemInfo>();
        file->setChecksum(digestOrLuid);
        file->setSize(size);
        record = std::move(file);
    } else {
        record = std::make_unique<OVFolderItemInfo>();
        record->setLuid(digestOrLuid);
    }
    record->setLocalItemPath(memoryRoot + rel);
    record->setName(rel.substr(rel.rfind('/') + 1));
    record->setGuid("g" + rel);
    record->setStatus(EItemInfoStatus(status));
    record->setCreationDateSecs(100);
    record->setModificationDateSecs(200);
    return std::make_unique<CacheSyncItem>(type, std::move(record));
}

std::vector<std::string> printedMemory(const ChangeItemList &changes)
{
    std::vector<std::string> lines;
    for (const ChangeSyncItem *change : changes.getItems()) {
        std::ostringstream out;
        out << *change;
        std::string line = out.str();
        // Replaces one occurrence and relies on it being there: without the root in the line, find
        // gives npos and replace throws.
        line.replace(line.find(memoryRoot), memoryRoot.size(), "/r");
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST(LocalChangeBuilder, MoveCandidates)
{
    Obfuscator::setAnonimize(false);
    LocalItemList local;
    local.addItem(localItem(Dir, "", -1, "root"));
    // Both this file and the next match the record of "/a.txt" in size and digest. One record can
    // be moved only once, so the first in path order takes it and "/b2.txt" is new.
    local.addItem(localItem(File, "/b1.txt", 5, "md5"));
    local.addItem(localItem(File, "/b2.txt", 5, "md5"));
    local.addItem(localItem(File, "/c.txt", 5, "md5-c"));
    local.addItem(localItem(File, "/e.txt", 5, ""));
    local.addItem(localItem(Dir, "/nf", -1, ""));
    // Its luid is that of the cached "/s13", but a record with status 13 is no source for a move:
    // the folder is created, and the vanished record gives no line.
    local.addItem(localItem(Dir, "/t", -1, "luid-13"));
    local.addItem(localItem(File, "/x", 1, "md5-x"));
    CacheItemList cache;
    cache.addItem(cacheItem(Dir, "", 1, -1, "root"));
    // The only record here that may serve as the source of a move.
    cache.addItem(cacheItem(File, "/a.txt", 1, 5, "md5"));
    // Never a move source.
    cache.addItem(cacheItem(File, "/c17.txt", 17, 5, "md5-c"));
    // Empty digests on both sides prove nothing; nor do empty luids.
    cache.addItem(cacheItem(File, "/e0.txt", 1, 5, ""));
    cache.addItem(cacheItem(Dir, "/of", 1, -1, ""));
    cache.addItem(cacheItem(Dir, "/s13", 13, -1, "luid-13"));
    // A cached folder where a local file now is.
    cache.addItem(cacheItem(Dir, "/x", 1));

    const ChangeItemList changes = LocalChangeBuilder().build(local, cache, {}, {});
    EXPECT_EQ(printedMemory(changes), (std::vector<std::string>{
                                          "{ Modified Local FILE (g/a.txt: /r/b1.txt)}",
                                          "{ Created Local FILE (: /r/b2.txt)}",
                                          "{ Created Local FILE (: /r/c.txt)}",
                                          "{ ReDownload Local FILE (g/c17.txt: /r/c17.txt)}",
                                          "{ Created Local FILE (: /r/e.txt)}",
                                          "{ Deleted Local FILE (g/e0.txt: /r/e0.txt)}",
                                          "{ Created Local DIR (: /r/nf)}",
                                          "{ Deleted Local DIR (g/of: /r/of)}",
                                          "{ Created Local DIR (: /r/t)}",
                                          "{ Created Local FILE (: /r/x)}",
                                          "{ Deleted Local DIR (g/x: /r/x)}",
                                      }));
    // A match marks both sides as visited, so neither the file nor the record is used a second
    // time; the duplicate that found no partner stays unmarked.
    EXPECT_TRUE(local.getItem(memoryRoot + "/b1.txt")->isVisited());
    EXPECT_TRUE(cache.getItem(memoryRoot + "/a.txt")->isVisited());
    EXPECT_FALSE(local.getItem(memoryRoot + "/b2.txt")->isVisited());
}

TEST(LocalChangeBuilder, NoDeletionWithoutTheRootFolder)
{
    LogCapture log;
    // Not even the root folder is listed, which points to a failed scan and not to an emptied
    // folder. Compared plainly, each record in the cache would look deleted.
    LocalItemList local;
    CacheItemList cache;
    cache.addItem(cacheItem(Dir, "", 1));
    cache.addItem(cacheItem(File, "/a.txt", 1, 5, "md5"));
    EXPECT_TRUE(LocalChangeBuilder().build(local, cache, {}, {}).empty());
    // The empty result must not pass silently, so an error is logged along with it.
    EXPECT_TRUE(log.contains(el::Level::Error, "the local scan holds nothing"));
}

TEST(LocalChangeBuilder, DecomposedNameOnDiskMatchesComposedRecord)
{
    SyncTestTree tree;
    // The name on disk is "e" followed by the combining accent U+0301, bytes cc 81. The record
    // below uses the single character U+00E9, bytes c3 a9. Both read the same, but they differ
    // byte by byte.
    tree.write("/cafe\xcc\x81.txt", "hello");
    LocalItemList local = SyncTestTree::engineScanner()->scan(tree.root());
    const LocalSyncItem *file = local.getItem(tree.path("/caf\xc3\xa9.txt"));
    // Finding the file under the composed path shows that the scan lists it in that form.
    ASSERT_NE(file, nullptr);

    CacheItemList cache;
    auto root = std::make_unique<OVFolderItemInfo>();
    root->setLocalItemPath(tree.root());
    root->setStatus(Corvane::ItemInSync);
    cache.addItem(std::make_unique<CacheSyncItem>(Dir, std::move(root)));
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setLocalItemPath(tree.path("/caf\xc3\xa9.txt"));
    record->setName("caf\xc3\xa9.txt");
    record->setSize(5);
    // Time and size are those of the file, so a difference could come only from the spelling of
    // the name.
    record->setModificationDateSecs(long(file->getModificationTime()));
    record->setStatus(Corvane::ItemInSync);
    cache.addItem(std::make_unique<CacheSyncItem>(File, std::move(record)));

    EXPECT_TRUE(LocalChangeBuilder().build(local, cache, {}, {}).empty());

    // Emptied, the file is left out by the scan, and found on disk under its decomposed name.
    for (CacheSyncItem *item : cache.getItems())
        item->setVisited(false);
    // The marks from the first build were cleared above, since the same cache is used again and
    // visited records would be passed over. The file is emptied through the path as spelled on
    // disk, because a file system that keeps names byte by byte would not find it under the
    // composed one.
    ASSERT_EQ(truncate(file->getFileSystemPath().c_str(), 0), 0);
    LocalItemList emptied = SyncTestTree::engineScanner()->scan(tree.root());
    const ChangeItemList changes = LocalChangeBuilder().build(emptied, cache, {}, {});
    // Has to hold before the first element is accessed below.
    ASSERT_EQ(changes.size(), 1u);
    // The file still exists and is merely left out, so its record is updated and no deletion is
    // sent. If the name on disk were not recognized, the file would count as vanished.
    EXPECT_TRUE(changes.getItems()[0]->isCacheOnlyUpdate());
    EXPECT_EQ(changes.getItems()[0]->getChangeType(), Modified);
}

TEST(LocalChangeBuilder, LogLines)
{
    Obfuscator::setAnonimize(false);
    SyncTestTree tree;
    tree.write("/a/x", "x");
    tree.write("/a/y/z", "z");
    tree.write("/e.txt", "e");
    tree.write("/f.txt", "f");
    // Taken before the renames and the edit below, so it describes the old state; here the records
    // go to the builder without passing through a database.
    CacheItemList cache = seedCache(tree);
    tree.rename("/a", "/b");
    tree.write("/e.txt", "ee");
    tree.rename("/f.txt", "/f.doc");

    LogCapture log;
    LocalItemList local = SyncTestTree::engineScanner()->scan(tree.root());
    // The returned changes are dropped, as this test is only about what is logged on the way.
    LocalChangeBuilder().build(local, cache, {}, {});
    EXPECT_TRUE(log.contains(el::Level::Info, "Found local moved item: " + tree.path("/a") + " --> " + tree.path("/b")));
    // Each item below the moved folder is logged under its new path, nested ones included.
    for (const char *rel : {"/b/x", "/b/y", "/b/y/z"})
        EXPECT_TRUE(log.contains(el::Level::Info, std::string("No update for item, because it belongs to moved folder ")
                                                      + tree.path(rel)));
    // Stops before the checksum's value, so the new digest itself is not checked; the size goes
    // from 1 to 2.
    EXPECT_TRUE(log.contains(el::Level::Info, "Item g/e.txt updated - size: 2 checksum: "));
    // The previous values come from the cached record, which the build must not have overwritten
    // with the new ones by then.
    EXPECT_TRUE(log.contains(el::Level::Info, " - prev size: 1 checksum: " + cache.getItem(tree.path("/e.txt"))->getChecksum()));
    // A rename that changes the extension is not treated as a move, and this line gives the reason
    // for the deletion and creation that come of it.
    EXPECT_TRUE(log.contains(el::Level::Info, "Extension change detected: f.txt --> f.doc"));
}
