/*
 * Checks two yes-or-no questions about a ChangeSyncItem: whether a remote change is nothing but a
 * new upload status, and whether a local change concerns a file the server is still checking. Two
 * builders assemble the change in memory from a cached record and a remote or local side, without
 * a store or server. Most tests walk a table in which a few rows hold and the others break a
 * condition, with the row's text naming the failing case.
 */
#include "sync/validation/Validation.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "sync/ChangeSyncItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace Sync;
using Corvane::OVSyncItemInfo;

namespace {

// Kept apart from -1, which still builds a record but leaves its upload status unset.
constexpr int kNone = -2; // no record of that side

// Name and parent folder stay unset, so two records built here agree on both until a test sets
// them.
std::unique_ptr<OVSyncItemInfo> fileRecord(int uploadStatus, const std::string &etag, int status = 1)
{
    auto record = std::make_unique<OVSyncItemInfo>();
    record->setGuid("17");
    record->setLocalItemPath("/root/a.jpg");
    record->setStatus(Corvane::EItemInfoStatus(status));
    // With -1 the record keeps the upload status it was constructed with, which is the unknown
    // case of the first table.
    if (uploadStatus != -1)
        record->setUploadStatus(Corvane::UploadStatus(uploadStatus));
    record->setRemoteItemETag(etag);
    return record;
}

// A side given as kNone stays a null pointer, which is how a change without a cached or remote
// record is made. The change takes ownership of both sides.
std::unique_ptr<ChangeSyncItem> remoteChange(ChangeDescription description, ItemType type, int cachedUpload,
                                             const std::string &cachedEtag, int remoteUpload,
                                             const std::string &remoteEtag)
{
    std::unique_ptr<CacheSyncItem> cache;
    if (cachedUpload != kNone)
        cache = std::make_unique<CacheSyncItem>(type, fileRecord(cachedUpload, cachedEtag));
    std::unique_ptr<RemoteSyncItem> remote;
    if (remoteUpload != kNone)
        remote = std::make_unique<RemoteSyncItem>(type, fileRecord(remoteUpload, remoteEtag));
    auto change = std::make_unique<ChangeSyncItem>(type, std::move(remote), std::move(cache));
    change->setChangeDesc(description);
    return change;
}

// The local side is always present and carries just a path; what varies is the cached record,
// whose upload status and item status decide the answer.
std::unique_ptr<ChangeSyncItem> localChange(ChangeDescription description, ItemType type, int cachedUpload,
                                            int cachedStatus)
{
    auto local = std::make_unique<LocalSyncItem>(type);
    local->setPath("/root/a.jpg");
    std::unique_ptr<CacheSyncItem> cache;
    if (cachedUpload != kNone)
        cache = std::make_unique<CacheSyncItem>(type, fileRecord(cachedUpload, "e", cachedStatus));
    auto change = std::make_unique<ChangeSyncItem>(type, std::move(local), std::move(cache));
    change->setChangeDesc(description);
    return change;
}

} // namespace

// Holds for a remote modification of a file when both records exist, the cached upload status is 0
// or 5, the remote one is 0 or 1 in these rows, and the ETags are equal and not empty.
TEST(Validation, UploadStatusUpdateOnlyTellsAStatusChangeFromAContentChange)
{
    struct Row
    {
        const char *what;
        ChangeDescription description;
        ItemType type;
        int cachedUpload;
        const char *cachedEtag;
        int remoteUpload;
        const char *remoteEtag;
        bool expected;
    };
    // The first row is the base and the later ones vary it. Cached 0, remote 1 and e1 on both
    // sides gives true; with e2 on the remote side the content differs too, so the same status
    // change gives false. ETags are compared by case, and two empty ones prove nothing about the
    // content.
    const Row rows[] = {
        {"scanning, now uploaded", {Modified, Remote}, File, 0, "e1", 1, "e1", true},
        {"not validated, still scanning", {Modified, Remote}, File, 5, "e1", 0, "e1", true},
        {"content changed on the server", {Modified, Remote}, File, 0, "e1", 1, "e2", false},
        {"ETags differ only by case", {Modified, Remote}, File, 0, "abc", 1, "ABC", false},
        {"no ETag on either side", {Modified, Remote}, File, 0, "", 1, "", false},
        {"cached upload already validated", {Modified, Remote}, File, 1, "e1", 1, "e1", false},
        {"cached upload status unknown", {Modified, Remote}, File, -1, "e1", 1, "e1", false},
        {"remote verdict copyrighted", {Modified, Remote}, File, 0, "e1", 2, "e1", false},
        {"remote verdict failed", {Modified, Remote}, File, 5, "e1", 6, "e1", false},
        {"a creation, not a modification", {Created, Remote}, File, 0, "e1", 1, "e1", false},
        {"a local modification", {Modified, Local}, File, 0, "e1", 1, "e1", false},
        {"no cached record", {Modified, Remote}, File, kNone, "", 1, "e1", false},
        {"no remote record", {Modified, Remote}, File, 0, "e1", kNone, "", false},
    };
    for (const Row &row : rows) {
        const auto change =
            remoteChange(row.description, row.type, row.cachedUpload, row.cachedEtag, row.remoteUpload, row.remoteEtag);
        EXPECT_EQ(Validation::isUploadStatusUpdateOnly(*change), row.expected) << row.what;
    }
}

// Equal ETags alone aren't enough: a rename or a move leaves the content as it was, but must not
// pass as a mere status update.
TEST(Validation, UploadStatusUpdateOnlyIsNoMove)
{
    struct Row
    {
        const char *what;
        const char *remoteName;
        const char *remoteParent;
        bool expected;
    };
    const Row rows[] = {
        {"same name and folder", "a.jpg", "9", true},
        {"renamed on the server", "x.bin", "9", false},
        {"moved to another folder on the server", "a.jpg", "8", false},
    };
    for (const Row &row : rows) {
        // These values give true in the table above, so a false here can come only from the name
        // or the folder.
        const auto change = remoteChange({Modified, Remote}, File, 0, "e1", 1, "e1");
        // The setters reach the records inside the change, so the names and folders must be set
        // before the check.
        change->getCacheFileStoreItem()->setName("a.jpg");
        change->getCacheFileStoreItem()->setParentFolderGuid("9");
        change->getRemoteFileStoreItem()->setName(row.remoteName);
        change->getRemoteFileStoreItem()->setParentFolderGuid(row.remoteParent);
        EXPECT_EQ(Validation::isUploadStatusUpdateOnly(*change), row.expected) << row.what;
    }
}

// Covers a change with folder records on both sides, then one whose item type is Dir although its
// records are files.
TEST(Validation, UploadStatusUpdateOnlyNeverHoldsForAFolder)
{
    auto cache = std::make_unique<CacheSyncItem>(Dir, std::make_unique<Corvane::OVFolderItemInfo>());
    auto remote = std::make_unique<RemoteSyncItem>(Dir, std::make_unique<Corvane::OVFolderItemInfo>());
    ChangeSyncItem change(Dir, std::move(remote), std::move(cache));
    change.setChangeDesc({Modified, Remote});
    EXPECT_FALSE(Validation::isUploadStatusUpdateOnly(change));
    // A folder change that holds file records is still no file change.
    EXPECT_FALSE(Validation::isUploadStatusUpdateOnly(*remoteChange({Modified, Remote}, Dir, 0, "e", 1, "e")));
}

// Holds for a local modification or deletion of a file whose cached upload status is 0 or 5 and
// whose item status is 1. Both numbers count: upload status 0 with item status 1 gives true, but
// with item status 4 the upload hasn't finished and the answer is false.
TEST(Validation, FileUnderValidationWaitsForTheServersCheck)
{
    struct Row
    {
        const char *what;
        ChangeDescription description;
        ItemType type;
        int cachedUpload;
        int cachedStatus;
        bool expected;
    };
    // A creation is false even with a cached record that would otherwise qualify, and so is a
    // remote modification.
    const Row rows[] = {
        {"modified while scanning", {Modified, Local}, File, 0, 1, true},
        {"deleted while not validated", {Deleted, Local}, File, 5, 1, true},
        {"modified after the check ended", {Modified, Local}, File, 1, 1, false},
        {"modified after a failed upload", {Modified, Local}, File, 6, 1, false},
        {"upload still in progress (status 4)", {Modified, Local}, File, 0, 4, false},
        {"local only (status 9)", {Deleted, Local}, File, 5, 9, false},
        {"a local creation", {Created, Local}, File, 0, 1, false},
        {"a remote modification", {Modified, Remote}, File, 0, 1, false},
        {"no cached record", {Modified, Local}, File, kNone, 1, false},
        {"a folder", {Modified, Local}, Dir, 0, 1, false},
    };
    for (const Row &row : rows) {
        // The type goes to both sides and to the change itself, so the folder row is a Dir
        // throughout, though its cached record is a file record.
        const auto change = localChange(row.description, row.type, row.cachedUpload, row.cachedStatus);
        EXPECT_EQ(Validation::isFileUnderValidation(*change), row.expected) << row.what;
    }
}
