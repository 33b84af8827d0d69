// Times a refresh's local side with nothing changed: the scan of the root folder, the read of
// the cache and the local change build, beside `find ROOT -printf '%p %s %T@ %i\n'` on the same
// warm tree, with the peak memory of the timed part. A tree of N files in N/20 folders is built
// for 10 000 and 100 000 files (or the counts given as arguments); the cache is seeded from a
// first scan into a real SQLite cache.

#include "BenchSupport.h"

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/FsStoreHelper.h"
#include "sync/LocalChangeBuilder.h"
#include "sync/LocalScanner.h"
#include "sync/filters/ExcludedFilter.h"
#include "sync/filters/FileSizeFilter.h"
#include "sync/filters/FileTypeFilter.h"
#include "sync/filters/HiddenItemsFilter.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Sync;
using Bench::seconds;

namespace {

// A "Vm..." line of /proc/self/status in MiB: VmRSS the resident memory now, VmHWM its peak
// since the last reset.
double statusMiB(const char *key)
{
    // The kernel writes such a line as "VmRSS:   20480 kB". strtod starts right after the key,
    // skips the blanks and stops at the unit, so this line gives 20480 / 1024 = 20 MiB. When no
    // line starts with the key the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match at the start of the line only, so a key
        // that turns up later in a line does not count. The key has to include its colon, or
        // strtod would stop at the colon and return 0.
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    }
    return -1;
}

// Hands freed memory back first, so that the peak of one run does not carry the last one's.
void resetPeak()
{
    malloc_trim(0);
    // Writing 5 sets VmHWM back to the memory resident at this moment. The stream is a temporary,
    // so it is flushed and closed when the statement ends and the reset is done before the caller
    // starts its timer.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Each call builds a new scanner with its own filters, so no run inherits state from an earlier
// one. The seeding scan and the timed scans must use the same filters: otherwise they would see
// different items and the change build would find changes.
std::unique_ptr<LocalScanner> engineScanner()
{
    auto scanner = std::make_unique<LocalScanner>();
    std::vector<std::unique_ptr<Filter>> filters;
    // After C++ escaping the text is ^\..+, which as a regular expression matches a name that
    // starts with a dot and has at least one more character.
    filters.push_back(std::make_unique<ExcludedFilter>(Dir, std::vector<std::string>{"^\\..+"}));
    filters.push_back(std::make_unique<ExcludedFilter>(
        File, std::vector<std::string>{".DS_Store", "Icon\r", "^\\..+", ".syncmetadata"}));
    // buildTree writes files of 1 to 64 bytes, which lie inside this range.
    filters.push_back(std::make_unique<FileSizeFilter>(1, 4294967296));
    filters.push_back(std::make_unique<FileTypeFilter>(
        std::vector<std::string>{".tmp", ".lnk", ".partial", ".part", ".crdownload"}));
    scanner->setFilters(std::move(filters));
    std::vector<std::unique_ptr<LocalItemFilter>> localFilters;
    localFilters.push_back(std::make_unique<HiddenItemsFilter>());
    scanner->setLocalItemFilters(std::move(localFilters));
    return scanner;
}

// folders / 50 top folders, each with its share of subfolders, 20 files per subfolder.
void buildTree(const std::string &root, int files)
{
    // The division rounds down, so counts that are multiples of 20 are met exactly. A count below
    // 20 still gets one folder.
    const int folders = std::max(1, files / 20);
    for (int folder = 0; folder < folders; ++folder) {
        // The remainder spreads the folders over at most 50 top folders: folder 123 becomes
        // top23/folder123. With 10 000 files there are 500 folders, ten in each top folder.
        const std::string dir = root + "/top" + std::to_string(folder % 50) + "/folder" + std::to_string(folder);
        QDir().mkpath(QString::fromStdString(dir));
        // The second condition matters only for counts below 20: with 7 files the single folder
        // gets 7 and the loop stops.
        for (int file = 0; file < 20 && folder * 20 + file < files; ++file) {
            QFile out(QString::fromStdString(dir + "/photo_" + std::to_string(file) + ".jpg"));
            out.open(QIODevice::WriteOnly);
            // The size runs from 1 to 64 bytes, so no file is empty. Folder 70 with file 5 gives 1
            // + 75 % 64 = 12 bytes.
            out.write(std::string(size_t(1 + (folder + file) % 64), 'x').c_str());
        }
    }
}

// The cache as a finished refresh leaves it: one record per scanned item, written in two batches.
void seedCache(Corvane::FileSystemStoreInterface &store, const LocalItemList &items)
{
    // This vector owns the records, while the two lists below hold plain pointers to them for the
    // store calls. Growing the vector moves the owners and not the records, so the pointers stay
    // good until the function returns.
    std::vector<std::unique_ptr<Corvane::OVSyncableItem>> records;
    std::vector<Corvane::OVStoreEntry *> folders;
    std::vector<Corvane::OVStoreEntry *> files;
    int guid = 0;
    for (const auto &entry : items) {
        const LocalSyncItem &item = *entry.second;
        std::unique_ptr<Corvane::OVSyncableItem> record;
        if (item.isFolder()) {
            record = std::make_unique<Corvane::OVFolderItemInfo>();
        } else {
            // The file keeps its own type until the fields that are set on files alone are filled
            // in, then moves into the common pointer.
            auto file = std::make_unique<Corvane::OVSyncItemInfo>();
            file->setSize(item.getSize());
            file->setChecksum(item.getChecksum());
            file->setUploadStatus(Corvane::UploadStatus(1));
            file->setContentType("image/jpeg");
            file->setRemoteItemETag("etag-" + std::to_string(guid));
            record = std::move(file);
        }
        // The counter goes up here, after the ETag was made, so a file that comes first gets
        // etag-0 and guid-1. Both stay unique within the cache.
        record->setGuid("guid-" + std::to_string(++guid));
        // Name, path, luid and times come straight from the scan. They have to agree with what the
        // next scan reports, because measure stops the program when the change build finds a
        // difference.
        record->setName(item.getName());
        record->setLocalItemPath(item.getPath());
        record->setLuid(item.getLuid());
        record->setModificationDateSecs(long(item.getModificationTime()));
        record->setCreationDateSecs(long(item.getCreationTime()));
        record->setStatus(Corvane::ItemInSync);
        record->setServerLastUpdate(1700000000);
        record->setParentFolderGuid("guid-parent");
        (item.isFolder() ? folders : files).push_back(record.get());
        records.push_back(std::move(record));
    }
    // Folders go in first, and if that fails the files are not tried. Timing against a half-filled
    // cache would mean nothing, so the program ends.
    if (!store.addFolders(folders) || !store.addFiles(files)) {
        std::fprintf(stderr, "cannot seed the cache\n");
        std::exit(1);
    }
}

// Takes the best of three runs, as measure does for the scan, to keep disturbances by other
// processes out of the comparison. The time includes starting the process.
double timeFind(const std::string &root)
{
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        find.start("find", {QString::fromStdString(root), "-printf", "%p %s %T@ %i\n"});
        // -1 waits without a limit; the default of 30 seconds could cut a run on a large tree
        // short.
        find.waitForFinished(-1);
        best = std::min(best, seconds(timer));
    }
    return best;
}

// Times are in seconds and the best of three runs, memory is in MiB. The peak is the highest of
// the runs, while the two memory shares are those of the last run.
struct Figures
{
    int files = 0;
    size_t items = 0;
    double find = 0;
    double scan = 0;
    double build = 0;
    double cacheRead = 0;
    double peak = 0;
    // Resident memory the local items and the cache items add.
    double localMemory = 0;
    double cacheMemory = 0;
};

Figures measure(const std::string &base, int fileCount)
{
    Figures figures;
    figures.files = fileCount;
    const std::string root = base + "/root" + std::to_string(fileCount);
    buildTree(root, fileCount);

    const std::string database = base + "/cache" + std::to_string(fileCount) + ".db";
    Corvane::FileSystemStore store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", database),
                                   std::make_unique<Corvane::OVItemsStore>("media_items", database));
    {
        // The inner block frees this list before any memory is measured. The scan also warms the
        // file system's cache, so find and the timed scans start on equal terms.
        const LocalItemList first = engineScanner()->scan(root);
        seedCache(store, first);
    }
    figures.find = timeFind(root);

    figures.scan = figures.build = figures.cacheRead = 1e9;
    for (int run = 0; run < 3; ++run) {
        resetPeak();
        const double start = statusMiB("VmRSS:");
        QElapsedTimer timer;
        timer.start();
        // The timer covers setting up the filters as well as the scan. The temporary scanner is
        // gone before the memory is read, while the list stays alive for the change build.
        LocalItemList local = engineScanner()->scan(root);
        const double scan = seconds(timer);
        const double afterScan = statusMiB("VmRSS:");
        // Restarting here keeps the reading of /proc out of the next figure.
        timer.restart();
        CacheItemList cache = FsStoreHelper(store).getCacheItems();
        const double cacheRead = seconds(timer);
        const double afterCache = statusMiB("VmRSS:");
        timer.restart();
        const ChangeItemList changes = LocalChangeBuilder().build(local, cache, {}, {});
        const double build = seconds(timer);
        if (!changes.empty()) {
            std::fprintf(stderr, "unexpected changes: %zu\n", changes.size());
            std::exit(1);
        }
        figures.items = local.size();
        figures.scan = std::min(figures.scan, scan);
        figures.build = std::min(figures.build, build);
        figures.cacheRead = std::min(figures.cacheRead, cacheRead);
        // Read while both lists and the changes are still alive. The peak covers the whole
        // process, including what was resident before the run.
        figures.peak = std::max(figures.peak, statusMiB("VmHWM:"));
        // With 30 MiB at the start, 42 after the scan and 60 after the cache read, the items take
        // 12 and the cache 18.
        figures.localMemory = afterScan - start;
        figures.cacheMemory = afterCache - afterScan;
    }
    QDir(QString::fromStdString(root)).removeRecursively();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Logging is switched off so that its output does not count in the times.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");

    const std::vector<int> counts = Bench::counts(argc, argv);

    QTemporaryDir base(QDir::tempPath() + "/bench-local-scan-XXXXXX");
    std::printf("%8s %8s | %7s | %7s %7s %7s %6s %8s | %7s %6s | %8s %8s %8s\n", "files", "items", "find s",
                "scan s", "build s", "sum s", "x find", "us/item", "cache s", "x find", "peak MiB", "local", "cache");
    for (int count : counts) {
        const Figures f = measure(base.path().toStdString(), count);
        // With 0.3 s of scan, 0.1 s of build and 0.2 s of find, the row shows a sum of 0.400 and
        // 2.00 times find; over 100 000 items that is 4.00 us each.
        const double sum = f.scan + f.build;
        std::printf("%8d %8zu | %7.3f | %7.3f %7.3f %7.3f %6.2f %8.2f | %7.3f %6.2f | %8.1f %8.1f %8.1f\n", f.files,
                    f.items, f.find, f.scan, f.build, sum, sum / f.find, sum * 1e6 / double(f.items), f.cacheRead,
                    (sum + f.cacheRead) / f.find, f.peak, f.localMemory, f.cacheMemory);
        std::fflush(stdout);
    }
    std::printf("sum = scan + local change build (best of 3); cache = reading the cache from SQLite into items,\n"
                "apart, and its x find counts scan + cache + build; peak = resident memory of the timed part,\n"
                "of which local = the scanned items, cache = the cache items\n");
    return 0;
}
