// Reconcile fed by the real change builders: a scan of a real folder against a real cache, and
// the incoming store's entries, as one refresh puts them together.
#include "sync/ReconcileChanges.h"

#include "common/utils/PathUtils.h"
#include "sync/FsStoreHelper.h"
#include "sync/LocalChangeBuilder.h"
#include "support/ReconcileHarness.h"
#include "sync/RemoteChangeBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

using namespace Sync;
using Strings = std::vector<std::string>;

namespace {

// The two times differ, so an edited file has another modification time than its cache record; the
// second also supplies the stamp in the expected conflict name.
const time_t cachedTime = 1600000000;
const time_t editTime = 1700000000;

void setModificationTime(const ReconcileHarness &h, const std::string &relative, time_t seconds)
{
    // Sets access and modification time to the same whole second. A failed ASSERT leaves only this
    // helper, not the test that called it.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, h.path(relative).c_str(), times, 0), 0);
}

// What the last refresh left: the root (1), /docs (10) and /docs/a.txt (30, "abc", ETag e1),
// on disk and in the cache alike.
void lastRefresh(ReconcileHarness &h)
{
    h.tree.write("/docs/a.txt", "abc");
    // Has to follow the write, which would reset the time, and precede the scans, whose values go
    // into the cache record.
    setModificationTime(h, "/docs/a.txt", cachedTime);
    const auto rootItem = LocalScanner::scanItem(h.tree.root());
    const auto docsItem = LocalScanner::scanItem(h.path("/docs"));
    const auto fileItem = LocalScanner::scanItem(h.path("/docs/a.txt"));

    auto root = RemoteTestItems::folderRecord("1", "root", "", 100);
    root->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    auto docs = RemoteTestItems::folderRecord("10", "docs", "1", 100);
    auto file = RemoteTestItems::fileRecord("30", "a.txt", "10", 100, "e1");
    // Times and checksum are copied from the scan rather than written out, so an untouched file
    // matches its record and the "nothing changed" row yields an empty list.
    file->setModificationDateSecs(long(fileItem->getModificationTime()));
    file->setCreationDateSecs(long(fileItem->getCreationTime()));
    file->setChecksum(fileItem->getChecksum());
    file->setUploadStatus(Corvane::UploadStatus(1));
    const std::pair<Corvane::OVSyncableItem *, const LocalSyncItem *> records[] = {
        {root.get(), rootItem.get()}, {docs.get(), docsItem.get()}, {file.get(), fileItem.get()}};
    for (const auto &entry : records) {
        entry.first->setLocalItemPath(entry.second->getPath());
        entry.first->setLuid(entry.second->getLuid());
        entry.first->setStatus(Corvane::ItemInSync);
    }
    ASSERT_TRUE(h.cacheStore().addFolder(root.get()));
    ASSERT_TRUE(h.cacheStore().addFolder(docs.get()));
    ASSERT_TRUE(h.cacheStore().addFile(file.get()));
}

void fetched(ReconcileHarness &h, std::unique_ptr<RemoteSyncItem> item)
{
    RemoteItemList list;
    list.addItem(std::move(item));
    ASSERT_TRUE(h.incomingStore().updateItems(list));
}

void editLocally(ReconcileHarness &h)
{
    h.tree.write("/docs/a.txt", "local edit");
    // Writing stamps the file with the current time, so the fixed time is set last; otherwise the
    // conflict name could not be predicted.
    setModificationTime(h, "/docs/a.txt", editTime);
}

void editOnTheServer(ReconcileHarness &h)
{
    // Same guid and name as the cached file but ETag e2 instead of e1, so it is an edit of item 30
    // and not a second file.
    auto item = RemoteTestItems::remoteFile("30", "a.txt", "10", 200, "e2");
    item->setSize(12);
    fetched(h, std::move(item));
}

// The builders' lists, then reconcile, as the engine runs them.
ChangeItemList refresh(ReconcileHarness &h)
{
    // The cache is read once, before either builder runs, so local and remote changes are both
    // measured against the same state.
    h.cacheItems = FsStoreHelper(h.cacheStore()).getCacheItems();
    LocalItemList localItems = SyncTestTree::engineScanner()->scan(h.tree.root());
    h.localChanges = LocalChangeBuilder().build(localItems, h.cacheItems, {}, {});
    RemoteItemList remoteItems = h.incomingStore().getItems();
    RemoteChangeBuilder remoteBuilder(h.tree.root(), h.incomingStore());
    h.remoteChanges = remoteBuilder.build(remoteItems, h.cacheItems);
    return h.run();
}

// One row: what happens after the last refresh, then the printed changes in exact order, then the
// cache content expected once reconcile has run.
struct Scenario
{
    const char *name;
    std::function<void(ReconcileHarness &)> change;
    Strings changes;
    Strings cache;
};

// GoogleTest finds this by argument lookup and prints the row's name on failure instead of the
// struct's raw bytes.
void PrintTo(const Scenario &scenario, std::ostream *out)
{
    *out << scenario.name;
}

// Printed paths start with /r where the harness root would be.
const std::string conflictCopy = "/r/docs/a" + PathUtils::generateConflictTimePrefix(editTime) + ".txt";

const std::vector<Scenario> &scenarios()
{
    static const std::vector<Scenario> table = {
        {"nothing changed", [](ReconcileHarness &) {}, {}, {"D:1", "D:10", "F:30"}},
        {"edited on both sides",
         [](ReconcileHarness &h) {
             // The conflict copy has an empty guid, as a new item; guid 30 stays with the original
             // path, which is fetched again, so its record remains.
             editLocally(h);
             editOnTheServer(h);
         },
         {"{ Created Local FILE (: " + conflictCopy + ")}", "{ ReDownload Local FILE (30: /r/docs/a.txt)}"},
         {"D:1", "D:10", "F:30"}},
        {"deleted locally, edited on the server",
         [](ReconcileHarness &h) {
             // The server's edit wins: the file comes down again and no deletion is listed.
             h.tree.remove("/docs/a.txt");
             editOnTheServer(h);
         },
         {"{ Modified Remote FILE (30: /r/docs/a.txt)}"}, {"D:1", "D:10", "F:30"}},
        {"edited locally, deleted on the server",
         [](ReconcileHarness &h) {
             // The edit outlives the deletion: record 30 leaves the cache and the file is listed
             // as created, without a guid.
             editLocally(h);
             fetched(h, RemoteTestItems::remoteDeleted(File, "30"));
         },
         {"{ Created Local FILE (: /r/docs/a.txt)}"}, {"D:1", "D:10"}},
        {"new on each side at other paths",
         [](ReconcileHarness &h) {
             // Neither new file shows in the expected cache, because reconcile only lists the
             // transfers here.
             h.tree.write("/docs/n.txt", "new");
             fetched(h, RemoteTestItems::remoteFile("40", "m.txt", "10", 200, "e4"));
         },
         {"{ Created Remote FILE (40: /r/docs/m.txt)}", "{ Created Local FILE (: /r/docs/n.txt)}"},
         {"D:1", "D:10", "F:30"}},
    };
    return table;
}

class ReconcileRefresh : public ::testing::TestWithParam<Scenario>
{};

TEST_P(ReconcileRefresh, BuildersAndReconcileAgree)
{
    const Scenario &scenario = GetParam();
    ReconcileHarness h;
    lastRefresh(h);
    scenario.change(h);

    // The refresh must finish before the cache is compared, since reconciling can itself drop
    // records, as in the row deleted on the server.
    const Strings changes = h.printed(refresh(h));

    EXPECT_EQ(changes, scenario.changes);
    EXPECT_EQ(h.cacheContent(), scenario.cache);
}

INSTANTIATE_TEST_SUITE_P(Reconcile, ReconcileRefresh, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index replaces the row's name: case0 is "nothing changed". A row
                             // inserted midway renumbers those after it.
                             return "case" + std::to_string(info.index);
                         });

// The local edit survives under the conflict name with its content; the server's version goes
// to the file's own path.
TEST(ReconcileRefreshContent, EditedOnBothSidesKeepsTheLocalEdit)
{
    ReconcileHarness h;
    lastRefresh(h);
    editLocally(h);
    editOnTheServer(h);

    refresh(h);

    // Dropping the first two characters turns /r/docs/... into /docs/..., which the harness
    // resolves against its real root. The copy is already on disk, because the move happens during
    // the refresh.
    EXPECT_EQ(TestFiles::read(h.path(conflictCopy.substr(2))), "local edit");
}

} // namespace
