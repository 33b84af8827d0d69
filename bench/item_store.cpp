// Times the media store on a cache of 10 000 and 100 000 file records, beside a raw
// prepared-statement insert, to show that every operation grows linearly and that the store's
// batch insert stays close to what SQLite can do. BENCH_ITEM_CACHE=1 gives the store the item
// cache's rule of one record per local path and server id, as the application opens it.

#include "common/orvium/store/ItemsList.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <easylogging++.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Corvane;

namespace {

// One run's times in milliseconds, a field per operation. The best-of-three step in main walks
// these fields through a list of member pointers, so a field added here must join that list too,
// or it keeps the first run's time.
struct Figures
{
    double insert = 0;
    double rawInsert = 0;
    double rawInsertBatched = 0;
    double loadAll = 0;
    double updateAll = 0;
    double lookup = 0;
    double removeAll = 0;
    double removeAllAtOnce = 0;
};

// Files come folder by folder, as a scan of the local tree hands them to the cache.
std::string pathOf(int i)
{
    // Twenty files share a sub folder and ten sub folders share a folder, so a folder holds 200
    // files. For i = 4567: 4567 / 200 = 22 and (4567 / 20) % 10 = 228 % 10 = 8, giving
    // folder22/sub8/file-4567.jpg. The index in the file name keeps every path distinct.
    return "/home/user/Cloud/folder" + std::to_string(i / 200) + "/sub" + std::to_string((i / 20) % 10) + "/file-"
           + std::to_string(i) + ".jpg";
}

// Every value follows from the index, so each run gets the same records. Guid and path both differ
// from record to record, so the rule of unique columns finds no duplicates to act on. The parent
// folder number, i / 200, agrees with the folder in pathOf.
std::unique_ptr<OVSyncItemInfo> makeFile(int i)
{
    std::unique_ptr<OVSyncItemInfo> file(new OVSyncItemInfo);
    file->setLuid(std::to_string(i));
    file->setGuid("guid-" + std::to_string(1000000 + i));
    file->setName("file-" + std::to_string(i) + ".jpg");
    // Sizes wrap every 4096 records: i = 4095 gives 4193280 and i = 4096 gives 0 again, so the
    // product stays small at any count.
    file->setSize(1024 * (i % 4096));
    file->setCreationDate(1700000000000LL + i);
    file->setModificationDate(1700000000000LL + i);
    file->setContentType("image/jpeg");
    file->setStatus(ItemInSync);
    file->setServerLastUpdate(1700000000LL + i);
    file->setServerUrl("https://cloud.example.com");
    file->setParentFolderGuid("folder-" + std::to_string(i / 200));
    file->setRemoteItemUrl("/sapi/media/" + std::to_string(i));
    file->setNumUploadFailures(0);
    file->setLocalItemPath(pathOf(i));
    file->setRemoteItemETag("etag-r-" + std::to_string(i));
    file->setLocalItemETag("etag-l-" + std::to_string(i));
    file->setUploadStatus(UploadStatus(1));
    file->setParentFolderId(i / 200);
    file->setServerModificationDate(1700000000000LL + i);
    file->setChecksum("d41d8cd98f00b204e9800998ecf8427e");
    return file;
}

double elapsedMs(const QElapsedTimer &timer)
{
    // Counted from nanoseconds to keep fractions of a millisecond: 1500000 ns gives 1.5.
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One prepared statement, bound per row, all rows in one transaction: what SQLite can do.
double rawInsert(const std::string &databasePath, const std::vector<std::unique_ptr<OVSyncItemInfo>> &files,
                 std::size_t commitEvery = 0)
{
    {
        // Same table and indexes as the store's.
        OVItemsStore schema("media_items", databasePath);
    }
    // Opened without the create flag, so the file must already exist: the store in the block above
    // made it, and is destroyed before this connection opens.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The order of the 20 columns is the contract with the bind calls below, which go by position
    // alone. A column added or moved here needs the same change there.
    const char *sql = "INSERT INTO media_items (luid,guid,name,size,creation_date,modification_date,content_type,"
                      "status,server_last_update,url,parent_guid,remote_item_url,num_upload_failures,local_item_path,"
                      "remote_item_etag,local_item_etag,validation_status,parent_folder_id,server_modification_date,"
                      "checksum) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    // The clock starts after the schema is made and the database opened, so the figure holds
    // preparing, binding, stepping and committing.
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // Without an open transaction SQLite would commit each INSERT by itself, and the commits would
    // outweigh the inserts.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::size_t row = 0;
    for (const auto &file : files) {
        // SQLite numbers parameters from 1. Both lambdas share this counter and advance it, so the
        // order of the calls decides which column a value lands in.
        int i = 1;
        // SQLITE_TRANSIENT has SQLite copy the text at once: a string that a getter returns by
        // value is gone before the statement is stepped.
        auto text = [&](const std::string &value) { sqlite3_bind_text(statement, i++, value.c_str(), -1, SQLITE_TRANSIENT); };
        auto int64 = [&](int64_t value) { sqlite3_bind_int64(statement, i++, value); };
        text(file->getLuid());
        text(file->getGuid());
        text(file->getName());
        int64(file->getSize());
        int64(file->getCreationDate());
        int64(file->getModificationDate());
        text(file->getContentType());
        int64(file->getStatus());
        int64(file->getServerLastUpdate());
        text(file->getServerUrl());
        text(file->getParentFolderGuid());
        text(file->getTextField("remote_item_url"));
        int64(file->getNumUploadFailures());
        text(file->getLocalItemPath());
        text(file->getRemoteItemETag());
        text(file->getLocalItemETag());
        int64(file->getUploadStatus());
        int64(file->getParentFolderId());
        int64(file->getServerModificationDate());
        text(file->getChecksum());
        if (sqlite3_step(statement) != SQLITE_DONE)
            std::fprintf(stderr, "raw insert failed: %s\n", sqlite3_errmsg(db));
        // A stepped statement must be reset before it can be bound again. Reset keeps the old
        // bindings, but the next row overwrites all 20.
        sqlite3_reset(statement);
        // With commitEvery 0 the test stops at once and all rows stay in one transaction. With
        // 250, 10000 rows commit 40 times, the last time after row 10000, and the COMMIT below
        // then closes an empty transaction.
        if (commitEvery && ++row % commitEvery == 0) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // The statement goes before the connection, as sqlite3_close refuses to close while one is
    // unfinalized.
    sqlite3_finalize(statement);
    const double ms = elapsedMs(timer);
    sqlite3_close(db);
    return ms;
}

Figures run(const QString &folder, int count)
{
    Figures figures;
    std::vector<std::unique_ptr<OVSyncItemInfo>> files;
    files.reserve(count);
    for (int i = 0; i < count; ++i)
        files.push_back(makeFile(i));

    // Runs share the folder and the file names carry only the count, so a database left by an
    // earlier run would be filled a second time.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
    const std::string rawPath = QDir(folder).filePath(QString("raw-%1.db").arg(count)).toStdString();
    figures.rawInsert = rawInsert(rawPath, files);
    const std::string batchedPath = QDir(folder).filePath(QString("raw-batched-%1.db").arg(count)).toStdString();
    figures.rawInsertBatched = rawInsert(batchedPath, files, 250);

    const std::string path = QDir(folder).filePath(QString("media-%1.db").arg(count)).toStdString();
    OVItemsStore store("media_items", path);
    // BENCH_ITEM_CACHE=1: with the item cache's rule of one record per local path and server id.
    if (qEnvironmentVariableIntValue("BENCH_ITEM_CACHE") == 1)
        store.setUniqueColumns({"local_item_path", "guid"}, "guid");
    // Borrowed pointers: `files` keeps ownership and must outlive every use of `entries`, which
    // serves the insert, the update and the refill.
    std::vector<OVStoreEntry *> entries;
    entries.reserve(files.size());
    for (const auto &file : files)
        entries.push_back(file.get());

    QElapsedTimer timer;
    timer.start();
    if (!store.addEntries(entries))
        std::fprintf(stderr, "batch insert reported a failure\n");
    figures.insert = elapsedMs(timer);

    timer.restart();
    {
        // The inner block ends before the clock is read, so destroying the list counts as part of
        // the load.
        CacheItemsList all;
        store.getAllEntries(all, "", false, nullptr);
        if (all.size() != files.size())
            std::fprintf(stderr, "load all read %zu records\n", all.size());
    }
    figures.loadAll = elapsedMs(timer);

    // Gives each record a changed value to write, before the clock restarts.
    for (const auto &file : files)
        file->setModificationDate(file->getModificationDate() + 1000);
    timer.restart();
    if (!store.updateEntries(entries))
        std::fprintf(stderr, "update all reported a failure\n");
    figures.updateAll = elapsedMs(timer);

    timer.restart();
    const int lookups = 10000;
    int found = 0;
    for (int k = 0; k < lookups; ++k) {
        // The stride 7919 shares no factor with 10000 or 100000, so no index repeats and
        // neighbouring lookups lie far apart. At count 10000, k = 2 gives 15838 % 10000 = 5838,
        // and each record is looked up once; at 100000 a tenth of them are.
        const int i = static_cast<int>((static_cast<long long>(k) * 7919) % count);
        // The caller owns the entry returned, so freeing it is part of each lookup's time.
        std::unique_ptr<OVStoreEntry> entry(store.getEntry("local_item_path", pathOf(i)));
        found += entry ? 1 : 0;
    }
    figures.lookup = elapsedMs(timer);
    if (found != lookups)
        std::fprintf(stderr, "lookup found %d of %d\n", found, lookups);

    std::vector<uint32_t> ids;
    ids.reserve(files.size());
    // makeFile sets no id: the removal relies on the store having put one into each object at the
    // insert.
    for (const auto &file : files)
        ids.push_back(static_cast<uint32_t>(file->getId()));
    timer.restart();
    if (!store.removeEntries(ids))
        std::fprintf(stderr, "remove all reported a failure\n");
    figures.removeAll = elapsedMs(timer);

    // The one-statement form, on a refilled table.
    store.addEntries(entries);
    // Restarted after the refill, so only the removal is timed.
    timer.restart();
    store.removeAllEntries();
    figures.removeAllAtOnce = elapsedMs(timer);
    return figures;
}

} // namespace

int main()
{
    el::Configurations quiet;
    quiet.setToDefault();
    // Keeps info lines of the logging library out of the timings; the other levels stay at their
    // defaults.
    quiet.set(el::Level::Info, el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureAllLoggers(quiet);

    // The folder and the databases in it are removed when this object is destroyed at the end of
    // main.
    QTemporaryDir folder(QDir::tempPath() + "/bench-item-store-XXXXXX");
    if (!folder.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }

    // The best of three runs, so that a busy machine does not pass for growth.
    auto best = [&](int count) {
        Figures result = run(folder.path(), count);
        for (int attempt = 1; attempt < 3; ++attempt) {
            const Figures next = run(folder.path(), count);
            // The minimum is taken field by field, so a printed column may mix times from
            // different runs.
            for (double Figures::*field : {&Figures::insert, &Figures::rawInsert, &Figures::rawInsertBatched,
                                           &Figures::loadAll, &Figures::updateAll, &Figures::lookup,
                                           &Figures::removeAll, &Figures::removeAllAtOnce})
                result.*field = std::min(result.*field, next.*field);
        }
        return result;
    };
    const Figures small = best(10000);
    const Figures large = best(100000);

    std::printf("media store, SQLite %s, best of 3 runs, times in ms\n", sqlite3_libversion());
    std::printf("%-42s %12s %12s %8s\n", "operation", "10k", "100k", "ratio");
    // The sizes differ tenfold, so linear growth shows as a ratio near 10. The lookup row does
    // 10000 lookups at both sizes, so there a ratio near 1 means the table's size hardly matters.
    // A zero first time prints 0.0 instead of dividing by it.
    auto line = [](const char *name, double a, double b) {
        std::printf("%-42s %12.1f %12.1f %8.1f\n", name, a, b, a > 0 ? b / a : 0.0);
    };
    line("batch insert (addEntries)", small.insert, large.insert);
    line("raw insert (prepared, one transaction)", small.rawInsert, large.rawInsert);
    line("raw insert (prepared, commit every 250)", small.rawInsertBatched, large.rawInsertBatched);
    line("load all (getAllEntries)", small.loadAll, large.loadAll);
    line("update all (updateEntries)", small.updateAll, large.updateAll);
    line("look up 10000 by path (getEntry)", small.lookup, large.lookup);
    line("remove all (removeEntries)", small.removeAll, large.removeAll);
    line("remove all (removeAllEntries)", small.removeAllAtOnce, large.removeAllAtOnce);
    // Measured against the single-transaction raw insert: 1.50 would mean the store took half as
    // long again.
    std::printf("batch insert / raw insert: %.2f (10k), %.2f (100k)\n", small.insert / small.rawInsert,
                large.insert / large.rawInsert);
    return 0;
}
