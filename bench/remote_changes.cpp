// Times a refresh's remote side after the scanner returned: merging the fetched records into the
// incoming-changes store (first as new entries, then again as updates of the same entries),
// reading the store back, and building the remote changes against a cache that knows every
// second item. N items in N/20 folders of one level below the root, for 10 000 and 100 000 items
// (or the counts given as arguments), on real SQLite files.

#include "BenchSupport.h"

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/IncomingItemsStore.h"
#include "sync/RemoteChangeBuilder.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace Sync;
using Bench::seconds;

namespace {

// Everything in the record follows from the arguments, so two calls with the same ones give equal
// guid, name, parent, ETag, size and update time. The benchmark rests on this: the second fetch
// repeats the first, and a cached item looks unchanged beside the fetched one.
std::unique_ptr<Corvane::OVSyncableItem> record(bool folder, int id, int parent, int64_t lastUpdate)
{
    std::unique_ptr<Corvane::OVSyncableItem> result;
    if (folder) {
        result = std::make_unique<Corvane::OVFolderItemInfo>();
    } else {
        auto file = std::make_unique<Corvane::OVSyncItemInfo>();
        file->setRemoteItemETag("e" + std::to_string(id));
        file->setSize(id);
        result = std::move(file);
    }
    result->setGuid(std::to_string(id));
    result->setName((folder ? "folder" : "file") + std::to_string(id));
    result->setParentFolderGuid(std::to_string(parent));
    result->setServerLastUpdate(lastUpdate);
    return result;
}

// Guid 1 is the root; folders are 2 .. count/20 + 1, files follow.
RemoteItemList fetched(int count)
{
    RemoteItemList items;
    // count must be 20 or more, as the number of folders is the divisor that hands out parents
    // below. With 100 items there are 5 folders with ids 2 to 6, and the files take ids 7 to 101.
    const int folders = count / 20;
    for (int i = 0; i < count; ++i) {
        const bool folder = i < folders;
        const int id = i + 2;
        // Files go round the folders in turn: with 5 folders, item 5 gets parent 2, item 6 parent
        // 3, and item 10 parent 2 again.
        const int parent = folder ? 1 : 2 + (i % folders);
        items.addItem(std::make_unique<RemoteSyncItem>(folder ? Dir : File, record(folder, id, parent, 1000)));
    }
    return items;
}

// Starts with the root, whose guid 1 is the parent of the folders, then repeats the even-numbered
// items of fetched with the same ids, parents and update time. Numbering and parent rule must stay
// the same in both functions, or the cached items would no longer match.
CacheItemList cacheOfEverySecond(int count, const std::string &root)
{
    CacheItemList cache;
    auto rootRecord = std::make_unique<Corvane::OVFolderItemInfo>();
    rootRecord->setGuid("1");
    rootRecord->setFolderType(Corvane::OVFolderItemInfo::FolderType(1));
    rootRecord->setLocalItemPath(root);
    cache.addItem(std::make_unique<CacheSyncItem>(Dir, std::move(rootRecord)));
    const int folders = count / 20;
    // With an even number of folders, as for 10 000 items (500), an even i also has an even
    // remainder, so the parent of a cached file is itself cached: item 502 has parent 4, which is
    // item 2.
    for (int i = 0; i < count; i += 2) {
        const bool folder = i < folders;
        const int id = i + 2;
        const int parent = folder ? 1 : 2 + (i % folders);
        auto cached = record(folder, id, parent, 1000);
        // A folder lies directly under the root, as /r/folder4, and a file inside its parent, as
        // /r/folder4/file504. The middle part must be spelled like the folder names that record
        // makes.
        cached->setLocalItemPath(root + (folder ? "" : "/folder" + std::to_string(parent)) + "/" + cached->getName());
        cache.addItem(std::make_unique<CacheSyncItem>(folder ? Dir : File, std::move(cached)));
    }
    return cache;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");

    const std::vector<int> counts = Bench::counts(argc, argv);

    std::printf("%8s | %8s %8s %8s %8s | %8s %8s\n", "items", "add s", "update s", "read s", "build s", "changes",
                "us/item");
    for (int count : counts) {
        // A new directory for each count makes the first updateItems start from an empty store. It
        // is declared before the stores, so they are destroyed before the directory is removed.
        QTemporaryDir dir(QDir::tempPath() + "/bench-remote-changes-XXXXXX");
        const QDir folder(dir.path());
        Corvane::FileSystemStore stores(
            std::make_unique<Corvane::OVFolderItemsStore>("incoming_folder_items",
                                                          folder.filePath("incoming_folder_items.db").toStdString()),
            std::make_unique<Corvane::OVItemsStore>("incoming_media_items",
                                                    folder.filePath("incoming_media_items.db").toStdString()));
        IncomingItemsStore store(stores);
        RemoteItemList first = fetched(count);
        // Holds the same guids as the first list, so the second updateItems meets entries that
        // exist. Both lists are built before the timer starts.
        RemoteItemList again = fetched(count);

        QElapsedTimer timer;
        timer.start();
        if (!store.updateItems(first))
            std::printf("adding failed\n");
        const double add = seconds(timer);
        timer.restart();
        if (!store.updateItems(again))
            std::printf("updating failed\n");
        const double update = seconds(timer);
        timer.restart();
        RemoteItemList content = store.getItems();
        const double read = seconds(timer);

        // The cache and the builder are made before the timer restarts, so only build itself is
        // timed. Both get the same root, which puts the cached paths below the builder's root.
        const CacheItemList cache = cacheOfEverySecond(count, "/r");
        RemoteChangeBuilder builder("/r", store);
        timer.restart();
        const ChangeItemList changes = builder.build(content, cache);
        const double build = seconds(timer);
        // The last column adds the four steps: 2 s in all for 100 000 items gives 20.00 us.
        std::printf("%8d | %8.3f %8.3f %8.3f %8.3f | %8zu %8.2f\n", count, add, update, read, build, changes.size(),
                    (add + update + read + build) * 1e6 / count);
        std::fflush(stdout);
    }
    std::printf("add/update = updateItems of the fetched list into an empty / a filled store; read = getItems;\n"
                "build = remote change build (every second item is cached and unchanged, so it is pruned)\n");
    return 0;
}
