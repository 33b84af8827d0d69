/*
 * Pins down how StoreItemsUtils turns local, remote and cached sync items into store records,
 * download and upload holders, spool paths, history results and parent guids. Where both sides
 * describe the same file, localItem() and serverFile() are given different names, paths, checksums
 * and times, so an assertion on the combined record shows which side a field was taken from. Files
 * and the cache database live in temporary directories, and the tests share no state. Refused
 * input is expected to give an empty result and usually a log entry, so a LogCapture is created
 * ahead of the calls whose messages are checked.
 */
#include "sync/StoreItemsUtils.h"

#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/OutputStreamObserver.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/ChangeSyncItem.h"
#include "sync/RemoteTestItems.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Sync;
using Corvane::EItemInfoStatus;
using Corvane::HistoryEvent;
using Corvane::OVFolderItemInfo;
using Corvane::OVSyncItemInfo;

namespace {

// Times are in seconds and lie 100 apart, so a swap of creation and modification time shows up.
// The luid is built from the name, "Box" giving "luid-Box". Size and checksum are set for files
// alone; a folder keeps what LocalSyncItem starts with.
std::unique_ptr<LocalSyncItem> localItem(ItemType type, const std::string &path, const std::string &name)
{
    auto item = std::make_unique<LocalSyncItem>(type);
    item->setPath(path);
    item->setName(name);
    item->setModificationTime(1700000200);
    item->setCreationTime(1700000100);
    item->setLuid("luid-" + name);
    if (type == File) {
        item->setSize(3);
        item->setChecksum("local-md5");
    }
    return item;
}

// A file as the server describes it after an upload or in the changes feed.
std::unique_ptr<OVSyncItemInfo> serverFile()
{
    // Later tests look for these values again: "42" as the guid, 900 as the last server update and
    // "etag-2" as the etag.
    auto record = RemoteTestItems::fileRecord("42", "Report.PDF", "7", 900, "etag-2");
    record->setLocalItemPath("/root/docs/Report.PDF");
    record->setChecksum("server-md5");
    // The test of a finished upload expects status 1 in the cached record, which therefore cannot
    // be a copy of this 'U'.
    record->setUploadStatus('U');
    record->setServerUrl("https://cloud.example");
    record->setRemoteItemUrl("/sapi/download/42");
    // This one is in milliseconds while localItem() sets seconds. It lies 799 seconds after the
    // local modification time, so the two cannot be mistaken for each other.
    record->setServerModificationDate(1700000999000);
    return record;
}

// Adds up the counts passed to written(), which lets a test see that a stream reports its writes.
// Position changes are ignored on purpose, as they move no data.
struct CountingObserver : Corvane::OutputStreamObserver
{
    int64_t bytes = 0;
    void written(int64_t count) override { bytes += count; }
    void movedToPosition(int64_t) override {}
};

} // namespace

// The spool file name comes from the server's guid and name; nothing they hold may lead the
// file out of the spool folder.
TEST(StoreItemsUtilsTest, SpoolPathIsGuidAndExtensionInsideTheSpoolFolder)
{
    // The extension starts at the last dot and includes it: "archive.tar.gz" gives ".gz", "name."
    // a lone "." and ".profile" is extension from end to end. An empty path means the record was
    // refused, here for an empty guid, a guid with a letter or path characters, or an extension
    // with a slash or a NUL byte. In "x./../../evil" the last dot is followed by "/evil", so the
    // slash ends up in the extension.
    const struct {
        const char *guid;
        // A std::string and not a plain pointer, because one row holds a NUL byte. That row passes
        // its length of 6; without it the name would end at "x.jp" and look acceptable.
        std::string name;
        const char *path;
    } rows[] = {
        {"42", "photo.jpeg", "/spool/42.jpeg"},
        {"42", "archive.tar.gz", "/spool/42.gz"},
        {"42", "README", "/spool/42"},
        {"42", ".profile", "/spool/42.profile"},
        {"42", "name.", "/spool/42."},
        {"42", "", "/spool/42"},
        {"", "photo.jpeg", ""},
        {"4a2", "photo.jpeg", ""},
        {"../../etc/x", "photo.jpeg", ""},
        {"42", "x./../../evil", ""},
        {"42", std::string("x.jp\0g", 6), ""},
    };
    for (const auto &row : rows) {
        OVSyncItemInfo record;
        record.setGuid(row.guid);
        record.setName(row.name);
        EXPECT_EQ(StoreItemsUtils::getSpoolItemPath(record, "/spool"), row.path) << row.guid << " " << row.name;
    }
}

TEST(StoreItemsUtilsTest, DownloadHolderWritesTheSpoolFileThroughTheObserver)
{
    QTemporaryDir spool;
    const std::string folder = TestFiles::path(spool);
    std::unique_ptr<OVSyncItemInfo> record = serverFile();
    CountingObserver observer;

    {
        // The inner scope destroys the holder before the file is read back, so the content is
        // compared only once the holder has finished with it.
        std::unique_ptr<Corvane::DownloadOVSyncItem> holder =
            StoreItemsUtils::createDownloadItem(*record, &observer, folder);
        ASSERT_TRUE(holder);
        ASSERT_TRUE(holder->getStream());
        EXPECT_EQ(holder->getStream()->getObserver(), &observer);
        // The holder carries its own copy of the record: another address, but the same guid. The
        // caller's record stays usable and can be changed afterwards, as is done below.
        EXPECT_NE(holder->getItem(), record.get());
        EXPECT_EQ(holder->getItem()->getGuid(), "42");
        EXPECT_EQ(holder->getItem()->getSize(), 3);
        EXPECT_EQ(holder->getStream()->write("abc", 3), 3);
    }
    // The three bytes written have to agree in three places: the count returned by write(), the
    // observer's total and the file itself.
    EXPECT_EQ(observer.bytes, 3);
    // The name is made of guid "42" and the ".PDF" of "Report.PDF"; the case of the extension is
    // kept.
    EXPECT_EQ(TestFiles::read(folder + "/42.PDF"), "abc");

    // With no acceptable spool path there is no holder at all. The logged name shows that the
    // refusal came from getSpoolItemPath() and not from opening the file.
    record->setGuid("42/../../x");
    LogCapture log;
    EXPECT_FALSE(StoreItemsUtils::createDownloadItem(*record, &observer, folder));
    EXPECT_TRUE(log.contains(el::Level::Error, "getSpoolItemPath"));
}

TEST(StoreItemsUtilsTest, UploadHolderWithAndWithoutTheFile)
{
    QTemporaryDir dir;
    const std::string path = TestFiles::path(dir) + "/a.txt";
    TestFiles::write(path, "hello");
    OVSyncItemInfo record;
    record.setLocalItemPath(path);
    record.setName("a.txt");

    std::unique_ptr<Corvane::UploadOVSyncItem> holder = StoreItemsUtils::createUploadItem(record);
    ASSERT_TRUE(holder && holder->getStream() && holder->getItem());
    // The total size is that of the five bytes of "hello" on disk; the record was never given a
    // size.
    EXPECT_EQ(holder->getStream()->getTotalSize(), 5);
    EXPECT_EQ(holder->getItem()->getName(), "a.txt");

    // Gone from disk, or never named: metadata can still go out.
    LogCapture log;
    record.setLocalItemPath(path + ".gone");
    holder = StoreItemsUtils::createUploadItem(record);
    ASSERT_TRUE(holder && holder->getItem());
    // A holder without a stream is a regular result, so callers have to check getStream() before
    // they read from it.
    EXPECT_FALSE(holder->getStream());
    EXPECT_EQ(holder->getItem()->getName(), "a.txt");
    // The message is checked in two pieces because the path between them lies in a temporary
    // directory and changes with each run. The second piece is the system's text for ENOENT.
    EXPECT_TRUE(log.contains(el::Level::Error, "createInputStream: can't stat "));
    EXPECT_TRUE(log.contains(el::Level::Error, " : No such file or directory"));
    EXPECT_TRUE(log.contains(el::Level::Warning, "createUploadItem: Creating an upload item without actual file"));

    // An empty path has a message of its own, so it can be told apart from a path that does not
    // exist.
    record.setLocalItemPath("");
    EXPECT_FALSE(StoreItemsUtils::createInputStream(record));
    EXPECT_TRUE(log.contains(el::Level::Error, "createInputStream: can't get local item path"));
}

TEST(StoreItemsUtilsTest, RecordsOfItemsPresentOnBothSides)
{
    // Path and name differ from the server's "Report.PDF" only in case, which is enough to see
    // which side supplied them.
    auto local = localItem(File, "/root/docs/report.pdf", "report.pdf");
    RemoteSyncItem remote(File, serverFile());
    OVSyncItemInfo cached;
    cached.setId(77);

    // The cached record lends its id, 77, so that the new record still stands for the same stored
    // entry.
    std::unique_ptr<OVSyncItemInfo> record = StoreItemsUtils::createFileCacheItemToUpdate(*local, remote, cached);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getId(), 77);
    EXPECT_EQ(record->getGuid(), "42");
    EXPECT_EQ(record->getName(), "Report.PDF");
    // The path stays the server record's; identity and times are the local file's.
    EXPECT_EQ(record->getLocalItemPath(), "/root/docs/Report.PDF");
    EXPECT_EQ(record->getLuid(), "luid-report.pdf");
    EXPECT_EQ(record->getModificationDateSecs(), 1700000200);
    EXPECT_EQ(record->getCreationDateSecs(), 1700000100);
    EXPECT_EQ(record->getStatus(), Corvane::ItemInSync);
    EXPECT_EQ(record->getChecksum(), "local-md5");
    // The local etag is taken from the server record: once both sides are in sync, the local
    // content stands for that server version.
    EXPECT_EQ(record->getLocalItemETag(), "etag-2");
    EXPECT_EQ(record->getContentType(), "application/pdf");

    // This variant leaves the server's checksum in place where the call above put the local one.
    // It is given no cached record either, so the id stays at -1.
    record = StoreItemsUtils::createFileCacheItemWithoutChecksum(*local, remote);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getChecksum(), "server-md5");
    EXPECT_EQ(record->getId(), -1);

    auto localFolder = localItem(Dir, "/root/New", "New");
    RemoteSyncItem remoteFolder(Dir, RemoteTestItems::folderRecord("8", "New", "7", 900));
    // Guid and parent guid come from the server's folder, while luid and modification time come
    // from the local one.
    std::unique_ptr<OVFolderItemInfo> folder = StoreItemsUtils::createFolderCacheItem(*localFolder, remoteFolder);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->getGuid(), "8");
    EXPECT_EQ(folder->getParentFolderGuid(), "7");
    EXPECT_EQ(folder->getLocalItemPath(), "/root/New");
    EXPECT_EQ(folder->getLuid(), "luid-New");
    EXPECT_EQ(folder->getModificationDateSecs(), 1700000200);
    EXPECT_EQ(folder->getStatus(), Corvane::ItemInSync);

    // A folder on either side does not make a file record, and the other way round.
    LogCapture log;
    // Each argument is given the wrong type in turn, since checking only one of them would let the
    // other pass. One log entry is enough for contains(), so it is the two null results that prove
    // both refusals.
    EXPECT_FALSE(StoreItemsUtils::createFileCacheItem(*localFolder, remote));
    EXPECT_FALSE(StoreItemsUtils::createFileCacheItem(*local, remoteFolder));
    EXPECT_TRUE(log.contains(el::Level::Error, "createFileCacheItem: wrong items type"));
    EXPECT_FALSE(StoreItemsUtils::createFolderCacheItem(*local, remoteFolder));
    EXPECT_FALSE(StoreItemsUtils::createFolderCacheItem(*localFolder, remote));
    EXPECT_TRUE(log.contains(el::Level::Error, "createFolderCacheItem: wrong items type"));
    // A remote item without a record.
    RemoteSyncItem bare(File, std::unique_ptr<Corvane::OVSyncableItem>());
    // The type is right here but there is no record to copy from, and the answer is again null.
    EXPECT_FALSE(StoreItemsUtils::createFileCacheItem(*local, bare));
}

TEST(StoreItemsUtilsTest, RecordsOfLocalItemsToSend)
{
    QTemporaryDir dir;
    const std::string path = TestFiles::path(dir) + "/notes.txt";
    // The content matters: the checksum expected below is the MD5 of "abc". The local item is
    // given neither checksum nor luid, so both have to be worked out during the call.
    TestFiles::write(path, "abc");
    auto local = std::make_unique<LocalSyncItem>(File);
    local->setPath(path);
    local->setName("notes.txt");
    local->setSize(3);
    local->setModificationTime(1700000200);
    local->setModificationMillis(250);
    auto cachedRecord = std::make_unique<OVSyncItemInfo>();
    cachedRecord->setNumUploadFailures(3);
    ChangeSyncItem change(File, std::move(local), std::make_unique<CacheSyncItem>(File, std::move(cachedRecord)));
    change.setParentGuid("7");
    // No file exists under the new path. The content must therefore be read from the item's
    // present path, while the record already names the place it moves to.
    change.setNewPath(TestFiles::path(dir) + "/moved/notes.txt");

    std::unique_ptr<OVSyncItemInfo> record = StoreItemsUtils::createFileCacheItemToUpload(change);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->getParentFolderGuid(), "7");
    EXPECT_EQ(record->getName(), "notes.txt");
    EXPECT_EQ(record->getLocalItemPath(), TestFiles::path(dir) + "/moved/notes.txt");
    EXPECT_FALSE(record->getLuid().empty());
    EXPECT_EQ(record->getSize(), 3);
    EXPECT_EQ(record->getChecksum(), "900150983cd24fb0d6963f7d28e17f72");
    // The milliseconds are kept: an edit later in that second differs from the record.
    EXPECT_EQ(record->getModificationDate(), 1700000200250);
    EXPECT_EQ(record->getContentType(), "text/plain");
    // The count is carried over from the cached record; starting again at zero would keep a
    // failing file from ever reaching the limit.
    EXPECT_EQ(record->getNumUploadFailures(), 3);
    // The call assigns no guid, store id or status, so code that stores or sends the record cannot
    // rely on them yet.
    EXPECT_EQ(record->getGuid(), "");
    EXPECT_EQ(record->getId(), -1);
    EXPECT_EQ(int(record->getStatus()), -1);

    LogCapture log;
    EXPECT_FALSE(StoreItemsUtils::createFolderCacheItemToUpload(change));
    EXPECT_TRUE(log.contains(el::Level::Error, "createFolderCacheItemToUpload: local item is not a folder"));

    auto cachedFolder = RemoteTestItems::folderRecord("9", "Box", "7", 1);
    // The folder type is taken over from the cached folder, but its guid "9" is not: the record to
    // send has an empty one.
    cachedFolder->setFolderType(OVFolderItemInfo::FolderType(1));
    ChangeSyncItem folderChange(Dir, localItem(Dir, "/root/Box", "Box"),
                                std::make_unique<CacheSyncItem>(Dir, std::move(cachedFolder)));
    std::unique_ptr<OVFolderItemInfo> folder = StoreItemsUtils::createFolderCacheItemToUpload(folderChange);
    ASSERT_TRUE(folder);
    // No new path was set on this change, so the local item's own path is used.
    EXPECT_EQ(folder->getLocalItemPath(), "/root/Box");
    EXPECT_EQ(folder->getLuid(), "luid-Box");
    EXPECT_EQ(int(folder->getFolderType()), 1);
    EXPECT_EQ(folder->getGuid(), "");
    EXPECT_FALSE(StoreItemsUtils::createFileCacheItemToUpload(folderChange));
    EXPECT_TRUE(log.contains(el::Level::Error, "createFileCacheItemToUpload: local item is not a file"));

    // The change holds a remote item in place of a local one. This gets a different message from a
    // local item of the wrong type.
    ChangeSyncItem remoteOnly(File, std::make_unique<RemoteSyncItem>(File, "5"), nullptr);
    EXPECT_FALSE(StoreItemsUtils::createFileCacheItemToUpload(remoteOnly));
    EXPECT_TRUE(log.contains(el::Level::Error, "createFileCacheItemToUpload: local item not set"));
}

TEST(StoreItemsUtilsTest, CachedRecordAfterUploadDisableAndFailures)
{
    OVSyncItemInfo cached;
    cached.setName("a.txt");
    cached.setLocalItemPath("/root/a.txt");
    cached.setSize(5);
    cached.setChecksum("local-md5");
    cached.setLuid("l1");
    // Only the server's side of the record is brought up to date. The fields set above describe
    // the file on disk and must survive the call.
    StoreItemsUtils::updateFileCacheItemAfterUpload(cached, *serverFile());
    EXPECT_EQ(cached.getServerLastUpdate(), 900);
    EXPECT_EQ(cached.getStatus(), Corvane::ItemInSync);
    EXPECT_EQ(int(cached.getUploadStatus()), 1);
    EXPECT_EQ(cached.getRemoteItemETag(), "etag-2");
    EXPECT_EQ(cached.getLocalItemETag(), "etag-2");
    EXPECT_EQ(cached.getRemoteItemUrl(), serverFile()->getRemoteItemUrl());
    EXPECT_EQ(cached.getServerUrl(), "https://cloud.example");
    EXPECT_EQ(cached.getServerModificationDate(), 1700000999000);
    // What describes the local file stays.
    EXPECT_EQ(cached.getName(), "a.txt");
    EXPECT_EQ(cached.getLocalItemPath(), "/root/a.txt");
    EXPECT_EQ(cached.getSize(), 5);
    EXPECT_EQ(cached.getChecksum(), "local-md5");
    // The guid is not copied although the server record has "42", so a caller that needs it has to
    // set it separately.
    EXPECT_EQ(cached.getGuid(), "");

    // Works on the record just marked as in sync, so the status has to change and the luid has to
    // be emptied.
    StoreItemsUtils::updateFileCacheItemAfterDisable(cached);
    EXPECT_EQ(cached.getLuid(), "");
    EXPECT_EQ(cached.getStatus(), Corvane::ItemDisabled);

    // The fifth failure in a row gives up; a record without a count starts it.
    OVSyncItemInfo failing;
    // Starting from 0, the six calls bring the count to 1 through 6. Counts 1 to 4 give status 4,
    // count 5 gives 9, and count 6 gives 4 again: the limit applies to the fifth failure alone,
    // not to those after it.
    failing.setNumUploadFailures(0);
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        StoreItemsUtils::updateFileCacheItemAfterUploadError(failing);
        statuses.push_back(int(failing.getStatus()));
    }
    EXPECT_EQ(statuses, (std::vector<int>{4, 4, 4, 4, 9, 4}));
    EXPECT_EQ(failing.getNumUploadFailures(), 6);
    OVSyncItemInfo fresh;
    // The first error only sets the count to 0, so such a record reaches the limit one error later
    // than one that began at 0.
    StoreItemsUtils::updateFileCacheItemAfterUploadError(fresh);
    EXPECT_EQ(fresh.getNumUploadFailures(), 0);
    EXPECT_EQ(fresh.getStatus(), Corvane::ItemUploading);
}

TEST(StoreItemsUtilsTest, HistoryResultOfARequestStatus)
{
    // The upload status counts only when the request status is Success: status 4 gives Infected
    // there but Succeeded for DownloadedFolderWasMoved, and AccessDenied with 0 is a failure, not
    // Scanning. Upload statuses outside the table's known range, 6 and -1, count as Succeeded.
    const struct {
        Corvane::OVRequestStatus status;
        int uploadStatus;
        HistoryEvent::Result result;
    } rows[] = {
        {Corvane::Success, 0, HistoryEvent::Scanning},
        {Corvane::Success, 1, HistoryEvent::Succeeded},
        {Corvane::Success, 2, HistoryEvent::Illicit},
        {Corvane::Success, 3, HistoryEvent::Illicit},
        {Corvane::Success, 4, HistoryEvent::Infected},
        {Corvane::Success, 5, HistoryEvent::NotValidated},
        {Corvane::Success, 6, HistoryEvent::Succeeded},
        {Corvane::Success, -1, HistoryEvent::Succeeded},
        {Corvane::DownloadedFolderWasMoved, 4, HistoryEvent::Succeeded},
        {Corvane::UnknownMediaException, 1, HistoryEvent::Failed},
        {Corvane::FolderMaxCountReached, 1, HistoryEvent::FolderMaxCountReached},
        {Corvane::FolderMaxNestingDepthReached, 1, HistoryEvent::FolderMaxNestingDepthReached},
        {Corvane::NetworkError, 1, HistoryEvent::OtherFailure},
        {Corvane::AccessDenied, 0, HistoryEvent::OtherFailure},
    };
    for (const auto &row : rows)
        EXPECT_EQ(StoreItemsUtils::convertStatusToActivityResult(row.status, row.uploadStatus), row.result)
            << row.status << " " << row.uploadStatus;
}

TEST(StoreItemsUtilsTest, ParentGuidFromTheChangeOrTheCachedParentFolder)
{
    // Declared before the store and so destroyed after it, which keeps the database's directory in
    // place for as long as the store exists.
    QTemporaryDir dir;
    const std::string database = QDir(dir.path()).filePath("cache.db").toStdString();
    Corvane::FileSystemStore store(std::make_unique<Corvane::OVFolderItemsStore>("folder_items", database),
                                   std::make_unique<Corvane::OVItemsStore>("media_items", database));
    OVFolderItemInfo docs;
    docs.setGuid("10");
    docs.setLocalItemPath("/root/docs");
    ASSERT_TRUE(store.addFolder(&docs));

    const auto change = [](const std::string &path, const std::string &parentGuid) {
        auto item = std::make_unique<ChangeSyncItem>(File, localItem(File, path, "f"), nullptr);
        item->setParentGuid(parentGuid);
        return item;
    };
    // The change names no parent, so the folder part of the path, "/root/docs", is looked up in
    // the cache and gives "10".
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root/docs/f", ""), store), "10");
    OVFolderItemInfo moved;
    moved.setGuid("11");
    moved.setLocalItemPath("/root/moved");
    ASSERT_TRUE(store.addFolder(&moved));
    // Now that "11" is cached, the guid in the change wins over the folder in the path, which
    // would give "10".
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root/docs/f", "11"), store), "11");
    // A parent the cache no longer knows (replaced on the server) gives way to the folder there.
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root/docs/f", "99"), store), "10");
    // Neither the guid nor "/root/other" is cached. The guid from the change is then returned as
    // it is, and an empty string is left for changes that have none.
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root/other/f", "99"), store), "99");
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root/other/f", ""), store), "");
    EXPECT_EQ(StoreItemsUtils::getParentGuid(*change("/root", ""), store), "");
}
