/*
 * Checks which action a change leads to, first as the plain selection and then as the object
 * handed out. The selection tests call a static function and need no factory; the later ones build
 * a factory over the fixture's databases and look at the dynamic type of its result. The change
 * helper supplies input to both groups, with a cached item in place and the local or remote item
 * chosen by the location.
 */
#include "sync/propagation/PropagateActionFactory.h"

#include "sync/propagation/DeleteRemoteFolderAction.h"
#include "sync/propagation/DownloadFileAction.h"
#include "sync/propagation/PropagationFixture.h"
#include "sync/propagation/SelectiveSyncCacheUpdateAction.h"
#include "sync/propagation/UpdateRemoteFileAction.h"
#include "sync/propagation/UpdateRemoteFolderAction.h"

#include "common/client/OVSyncSourceInfo.h"
#include "sync/QuotaHandler.h"
#include "sync/SharedFolderHelper.h"
#include "sync/SyncFactory.h"
#include "support/LogCapture.h"

using namespace Corvane;
using namespace Sync;
using Kind = PropagateActionFactory::ActionKind;

namespace {

// A change with the items the location calls for; nothing on disk.
std::unique_ptr<ChangeSyncItem> change(bool cacheOnly, ChangeType type, ChangeLocation location, ItemType itemType)
{
    // The cast is needed because the two branches of the conditional yield pointers to different
    // classes, which have no common type until one of them is turned into the base pointer.
    auto cached = std::make_unique<CacheSyncItem>(
        itemType, std::unique_ptr<OVSyncableItem>(itemType == Dir ? static_cast<OVSyncableItem *>(new OVFolderItemInfo())
                                                                  : new OVSyncItemInfo()));
    std::unique_ptr<ChangeSyncItem> result;
    if (location == Local) {
        auto local = std::make_unique<LocalSyncItem>(itemType);
        local->setPath("/home/u/Cloud/x.jpg");
        local->setName("x.jpg");
        result = std::make_unique<ChangeSyncItem>(itemType, std::move(local), std::move(cached));
    } else {
        // The file's ETag is set here while the cached record gets none, so the Modified, Remote
        // row stands for a real change of the file and expects a download, not an update of the
        // upload status.
        auto remote = itemType == Dir ? RemoteTestItems::remoteFolder("1", "x.jpg", "0")
                                      : RemoteTestItems::remoteFile("1", "x.jpg", "0", 100, "new-etag");
        result = std::make_unique<ChangeSyncItem>(itemType, std::move(remote), std::move(cached));
    }
    // Type and location are set by hand instead of being worked out from the items, so that pairs
    // without an action, such as ReDownload with Remote, can be tried as well.
    result->setChangeDesc({type, location});
    result->setCacheOnlyUpdate(cacheOnly);
    return result;
}

} // namespace

TEST(PropagateActionFactorySelection, EveryChangeGetsTheActionOfItsRow)
{
    struct Row
    {
        bool cacheOnly;
        ChangeType type;
        ChangeLocation location;
        Kind file;
        Kind folder;
        // Tells CreatedDisabled from Created and ModifiedDisabled from Modified: the kinds are the
        // same, so a caller that looks at the kind alone would miss the difference.
        bool disable;
        bool sourceByPath;
    };
    // The cache-only flag outranks type and location: Deleted, Local gives
    // SelectiveSyncCacheUpdate with the flag, but DeleteRemoteFile or DeleteRemoteFolder without
    // it. Otherwise the location is the side where the change was seen, so a creation,
    // modification or deletion is carried out on the other side. ReDownload and Disabled differ:
    // seen locally, they also act locally.
    const Row rows[] = {
        {true, Deleted, Local, Kind::SelectiveSyncCacheUpdate, Kind::SelectiveSyncCacheUpdate, false, false},
        {true, Created, Remote, Kind::SelectiveSyncCacheUpdate, Kind::SelectiveSyncCacheUpdate, false, false},
        {false, Deleted, Local, Kind::DeleteRemoteFile, Kind::DeleteRemoteFolder, false, false},
        {false, Deleted, Remote, Kind::DeleteLocalFile, Kind::DeleteLocalFolder, false, false},
        {false, Created, Local, Kind::UploadFile, Kind::UploadFolder, false, false},
        {false, Created, Remote, Kind::DownloadFile, Kind::CreateLocalFolder, false, true},
        {false, ReDownload, Local, Kind::DownloadFile, Kind::CreateLocalFolder, false, true},
        {false, Modified, Local, Kind::UpdateRemoteFile, Kind::UpdateRemoteFolder, false, true},
        {false, RetryAdd, Local, Kind::UpdateRemoteFile, Kind::UpdateRemoteFolder, false, true},
        {false, Modified, Remote, Kind::DownloadFile, Kind::UpdateLocalFolder, false, true},
        {false, Disabled, Local, Kind::DisableLocalFile, Kind::DisableLocalFolder, false, false},
        {false, CreatedDisabled, Local, Kind::UploadFile, Kind::UploadFolder, true, false},
        {false, ModifiedDisabled, Local, Kind::UpdateRemoteFile, Kind::UpdateRemoteFolder, true, false},
        {false, NotDefined, Local, Kind::None, Kind::None, false, false},
        {false, NotChanged, Remote, Kind::None, Kind::None, false, false},
        {false, ReDownload, Remote, Kind::None, Kind::None, false, false},
        {false, RetryAdd, Remote, Kind::None, Kind::None, false, false},
        {false, Disabled, Remote, Kind::None, Kind::None, false, false},
        {false, CreatedDisabled, Remote, Kind::None, Kind::None, false, false},
        {false, ModifiedDisabled, Remote, Kind::None, Kind::None, false, false},
    };
    for (const Row &row : rows) {
        for (ItemType itemType : {File, Dir}) {
            SCOPED_TRACE(::testing::Message() << row.type << " " << row.location << " " << itemType
                                              << (row.cacheOnly ? " cache-only" : ""));
            const auto selection = PropagateActionFactory::selectAction(*change(row.cacheOnly, row.type, row.location, itemType));
            EXPECT_EQ(selection.kind, itemType == File ? row.file : row.folder);
            EXPECT_EQ(selection.disable, row.disable);
            // For folders, cache-only rows and changes without an action the column is not
            // compared, so the true beside CreateLocalFolder is an expectation for DownloadFile
            // only.
            if (itemType == File && selection.kind != Kind::None && !row.cacheOnly)
                EXPECT_EQ(selection.sourceByPath, row.sourceByPath);
        }
    }
}

// The upload status differs in each row, 5 in the cache against 1 on the server, so ETag and name
// decide. With "same" and "x.jpg" only the status is new and the cache is updated; "other" or
// "y.jpg" turns the change into a download.
TEST(PropagateActionFactorySelection, AServerFileWhoseOnlyNewsIsItsUploadStatusIsNotDownloaded)
{
    struct Row
    {
        const char *serverETag;
        const char *serverName;
        Kind expected;
    };
    // A rename on the server is carried out here, not taken for the status alone.
    const Row rows[] = {
        {"same", "x.jpg", Kind::UpdateCacheUploadStatus},
        {"other", "x.jpg", Kind::DownloadFile},
        {"same", "y.jpg", Kind::DownloadFile},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.serverETag) + " " + row.serverName);
        auto cachedRecord = std::make_unique<OVSyncItemInfo>();
        cachedRecord->setName("x.jpg");
        cachedRecord->setParentFolderGuid("0");
        cachedRecord->setRemoteItemETag("same");
        cachedRecord->setUploadStatus(UploadStatus(5));
        auto remote = RemoteTestItems::remoteFile("1", row.serverName, "0", 100, row.serverETag);
        remote->getFileStoreItem()->setUploadStatus(UploadStatus(1));
        ChangeSyncItem modified(File, std::move(remote), std::make_unique<CacheSyncItem>(File, std::move(cachedRecord)));
        modified.setChangeDesc({Modified, Remote});
        EXPECT_EQ(PropagateActionFactory::selectAction(modified).kind, row.expected);
    }
}

class PropagateActionFactoryTest : public PropagationFixture
{
protected:
    void SetUp() override
    {
        PropagationFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the lines below would go on and dereference a store that may never have been created.
        if (HasFatalFailure())
            return;
        quota = std::make_unique<QuotaHandler>(*config);
        syncFactory = std::make_unique<SyncFactory>(std::vector<OVSyncSourceInfo>{}, OVSyncSourceInfo(), *config);
        factory = std::make_unique<PropagateActionFactory>(*store, outside("spool"), events, *quota, *syncFactory, shares,
                                                           incoming.store(), root);
    }

    SharedFolderHelper shares{{}};
    std::unique_ptr<QuotaHandler> quota;
    std::unique_ptr<SyncFactory> syncFactory;
    // Declared last and therefore destroyed first, ahead of the quota handler, sync factory and
    // shares passed to its constructor, and of the store and events in the base class.
    std::unique_ptr<PropagateActionFactory> factory;
};

TEST_F(PropagateActionFactoryTest, HandsOutANewActionPerChange)
{
    const auto cacheOnly = change(true, Deleted, Local, File);
    const auto first = factory->getPropagateAction(*cacheOnly);
    const auto second = factory->getPropagateAction(*cacheOnly);
    ASSERT_NE(first, nullptr);
    // Both actions are still alive here, so different addresses do mean different objects; had the
    // first been freed, the second could have landed on its address.
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(dynamic_cast<SelectiveSyncCacheUpdateAction *>(first.get()), nullptr);
    // The temporary action lives until the end of the full expression, long enough for the cast. A
    // null result from the factory casts to null, so a missing action fails this check too.
    EXPECT_NE(dynamic_cast<DeleteRemoteFolderAction *>(factory->getPropagateAction(*change(false, Deleted, Local, Dir)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<UpdateRemoteFolderAction *>(factory->getPropagateAction(*change(false, RetryAdd, Local, Dir)).get()),
              nullptr);
}

TEST_F(PropagateActionFactoryTest, ChangesWithoutAnActionAreSkippedWithALineTransfersGetTheirs)
{
    LogCapture log;
    EXPECT_EQ(factory->getPropagateAction(*change(false, ReDownload, Remote, File)), nullptr);
    EXPECT_TRUE(log.contains(el::Level::Error, "getPropagateAction: no propagation action found for such changes: "
                                               "type = ReDownload; location = Remote"));
    // File transfers get their actions; choosing one asks the server nothing.
    const auto upload = factory->getPropagateAction(*change(false, Created, Local, File));
    EXPECT_NE(dynamic_cast<UploadFileAction *>(upload.get()), nullptr);
    // A dynamic_cast to UploadFileAction would also succeed for a class derived from it, so the
    // update action is ruled out separately.
    EXPECT_EQ(dynamic_cast<UpdateRemoteFileAction *>(upload.get()), nullptr);
    EXPECT_NE(dynamic_cast<UploadFileAction *>(factory->getPropagateAction(*change(false, CreatedDisabled, Local, File)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<UpdateRemoteFileAction *>(factory->getPropagateAction(*change(false, Modified, Local, File)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<DownloadFileAction *>(factory->getPropagateAction(*change(false, Created, Remote, File)).get()),
              nullptr);
    // Read last, so that it covers each selection above, including the one that ended without an
    // action.
    EXPECT_TRUE(requests().empty());
}
