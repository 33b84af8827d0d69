/*
 * Checks how SapiRemoteChangesProvider asks the test server for changes since the stored sync time
 * and what it does with the answer. Changed sources and a changed profile are reported separately,
 * and the sync time moves only after a check that succeeds and finds no changed source. Further
 * tests cover the mapping of request statuses to check codes and the path of a new folder link
 * from the server into the local folder record. Server-side changes are made directly on the
 * server's state, as another device would cause them.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "common/orvium/store/FileSystemStoreInterface.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "core/coreFactory/CoreFactory.h"
#include "core/coreUtils/CoreUtils.h"
#include "core/remoteChanges/SapiRemoteChangesProvider.h"
#include "core/sync/SourcePluginManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>

namespace {

class SapiRemoteChangesProviderTest : public RequestManagerFixture
{
protected:
    // Each call builds a provider with a request manager of its own, but all share the fixture's
    // config, which is where the tests read the sync time back.
    SapiRemoteChangesProvider provider()
    {
        return SapiRemoteChangesProvider(*config, std::make_unique<TestRequestManager>(config),
                                         {"folder", "picture", "video", "audio", "file"}, "contact");
    }
};

// A check that finds nothing advances the last sync time; a change made elsewhere is reported and
// keeps it, so the refresh it asks for fetches from the same time.
TEST_F(SapiRemoteChangesProviderTest, ReportsChangedSourcesAndAdvancesTheSyncTimeOnlyWithoutThem)
{
    logIn();
    ASSERT_TRUE(config->setUpUser(kUser));
    SapiRemoteChangesProvider check = provider();
    // The division turns milliseconds into seconds and drops the rest, so one second is added to
    // land after everything the set-up did: 5400 ms gives 5, then 6.
    config->setLastSyncTime(server.state().now() / 1000 + 1);

    RemoteChangesRequestStatusInfo info = check.getChanges();
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.sourcesWithChanges.empty());
    EXPECT_FALSE(info.profileChanged);
    const int64_t advanced = config->getLastSyncTime();
    EXPECT_GT(advanced, 0);
    EXPECT_EQ(config->readLastSyncTime(), advanced) << "the advanced time reached the disk";
    const auto asked = requestsTo("/sapi/profile/changes", "get");
    // Stops the test here when no request was made, since the next lines index the first one.
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].query.find("folder"), std::string::npos) << asked[0].query;
    EXPECT_NE(asked[0].query.find("profile"), std::string::npos) << asked[0].query;
    EXPECT_EQ(asked[0].query.find("contact"), std::string::npos) << "contacts sync is off: " << asked[0].query;

    ASSERT_TRUE(server.state().createFile(kUser, rootId, "other.txt", "from another device").ok());
    info = check.getChanges();
    EXPECT_EQ(info.status, 0);
    EXPECT_FALSE(info.sourcesWithChanges.empty());
    EXPECT_EQ(config->getLastSyncTime(), advanced);
}

TEST_F(SapiRemoteChangesProviderTest, ProfileChangeIsReportedApart)
{
    logIn();
    ASSERT_TRUE(config->setUpUser(kUser));
    SapiRemoteChangesProvider check = provider();
    // One second before the server's present time, so that the change made next falls after it:
    // 5400 ms gives 5, then 4.
    config->setLastSyncTime(server.state().now() / 1000 - 1);
    server.state().markEmailValidating(kUser);
    const RemoteChangesRequestStatusInfo info = check.getChanges();
    EXPECT_EQ(info.status, 0);
    EXPECT_TRUE(info.profileChanged);
    EXPECT_TRUE(std::find(info.sourcesWithChanges.begin(), info.sourcesWithChanges.end(), "profile")
                == info.sourcesWithChanges.end());
}

TEST_F(SapiRemoteChangesProviderTest, FailedCheckKeepsTheSyncTime)
{
    logIn();
    ASSERT_TRUE(config->setUpUser(kUser));
    SapiRemoteChangesProvider check = provider();
    config->setLastSyncTime(1000);
    LogCapture log;
    // The faulty answer has HTTP status 200 and carries its error as a code, so the check must
    // look past the HTTP status to notice the failure.
    server.faults().failNext(failure("/sapi/profile/changes", "get", 200, "COM-1008"));
    const RemoteChangesRequestStatusInfo info = check.getChanges();
    EXPECT_NE(info.status, 0);
    EXPECT_NE(info.status, 8);
    EXPECT_EQ(config->getLastSyncTime(), 1000);
    EXPECT_TRUE(log.contains(el::Level::Error, "getChanges: Error getting remote content (code "));
}

TEST(RemoteChangesStatusTest, RequestStatusesBecomeCheckCodes)
{
    using namespace Corvane;
    // Several statuses share a code: InternalError and GenericError both become 2, InvalidResponse
    // and InvalidParam both become 4.
    const std::pair<OVRequestStatus, int32_t> cases[] = {
        {Success, 0},       {NetworkError, 1}, {InternalError, 2},    {GenericError, 2},    {AccessDenied, 3},
        {InvalidResponse, 4}, {InvalidParam, 4}, {TAndCNotAccepted, 7}, {NotSupported, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SapiRemoteChangesProvider::convertToRemoteChangesRequest(c.first), c.second) << c.first;
}

} // namespace

namespace {

// A link made for a folder elsewhere reaches the folder's record, and its path is reported. The
// store the update writes to belongs to a factory of the check's own, which must live as long.
TEST_F(SapiRemoteChangesProviderTest, ANewFolderLinkReachesTheFoldersRecord)
{
    logIn();
    ASSERT_TRUE(config->setUpUser(kUser));
    QTemporaryDir root;
    const std::string folderPath = root.path().toStdString() + "/Shared";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folderPath)));
    config->setRootFolderPath(root.path().toStdString());
    config->setLoggedInFlag(true);
    const qint64 folderId = server.state().createFolder(kUser, rootId, "Shared").id;
    {
        // This factory lives only for the block, so the record has to be in the store on disk for
        // the later factories to find it.
        KVX::CoreFactory factory(*config);
        const std::shared_ptr<Corvane::SourcePluginManager> manager = factory.getSourcePluginManager();
        ASSERT_NE(manager, nullptr);
        Corvane::OVFolderItemInfo record;
        record.setLocalItemPath(folderPath);
        // The guid holds the server's folder id and so ties the local record to the folder that
        // gets the link.
        record.setGuid(std::to_string(folderId));
        // Differs from the id of the link made below, so the final comparison can only hold if the
        // update wrote the record.
        record.setLinkId(-1);
        ASSERT_TRUE(manager->getFileSystemStore()->addFolder(&record));
    }
    const auto link = server.state().saveFolderLink(kUser, folderId, std::nullopt, std::nullopt, server.baseUrl());
    ASSERT_TRUE(link.error.ok());

    std::vector<std::string> paths;
    provider().processFolderLinksUpdates(paths);
    EXPECT_EQ(paths, std::vector<std::string>{folderPath});
    // The temporary provider is gone by now; a new factory reads the record again, which shows
    // that the link id was stored and not just held in memory.
    KVX::CoreFactory factory(*config);
    const std::unique_ptr<KVX::CoreUtils> utils = factory.getCoreUtils();
    ASSERT_NE(utils, nullptr);
    const std::unique_ptr<Corvane::OVFolderItemInfo> updated = utils->getFolderItem(folderPath);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->getLinkId(), link.id);
}

} // namespace
