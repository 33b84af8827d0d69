/*
 * Checks CoreUtils from three sides: its server calls against a test server, its status
 * conversions as plain functions, and its lookups and link updates on a store backed by database
 * files in a temporary folder. The server tests queue a canned answer or a failure with failNext,
 * make the call, and then read the outcome from the shared config, the captured log and the
 * server's request log. Steps within a test build on each other, since config and the store keep
 * what earlier calls wrote. Expected log lines are compared by their text, so rewording one in the
 * code breaks a test here.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "core/coreUtils/CoreUtils.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "sync/SyncEngineConfigurationCompat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace Corvane;
using KVX::CoreUtils;

namespace {

const char kInfoPath[] = "/sapi/system/information";

// Both arguments are pasted into the JSON as they are. The pictures come with their own quotes:
// "JPG","png" becomes ["JPG","png"], and an empty string becomes an empty array. The video and
// audio lists are fixed, so two answers can differ only in the endpoint and the pictures.
std::string serverInfo(const std::string &uploadEndpoint, const std::string &pictures)
{
    return R"({"sapiversion":"1.0","sapi.upload.endpoint":")" + uploadEndpoint
        + R"(","mediainfo":{"supportedtypes":{"picture":[)" + pictures
        + R"(],"video":["mp4"],"audio":["mp3","wav"]}}})";
}

class CoreUtilsServerTest : public RequestManagerFixture
{
};

// The quota goes into the configuration on success; a failed request leaves it as it was.
TEST_F(CoreUtilsServerTest, QuotaUpdate)
{
    logIn();
    // The single figure of 1200 used is expected back as both the user's and the group's used
    // space.
    ASSERT_TRUE(server.state().setQuota(kUser, 5000, false, 1200));
    ASSERT_TRUE(CoreUtils::updateQuota(*config));
    EXPECT_EQ(config->getQuota(), 5000);
    EXPECT_EQ(config->getUserUsedSpace(), 1200u);
    EXPECT_EQ(config->getGroupUsedSpace(), 1200u);
    EXPECT_FALSE(config->getIsUnlimitedQuota());

    LogCapture log;
    // The values checked after this failure are those of the successful update above, so a failure
    // that reset or half wrote the quota would show.
    server.faults().failNext(failure("/sapi/media", "get-storage-space", 503));
    EXPECT_FALSE(CoreUtils::updateQuota(*config));
    EXPECT_TRUE(log.contains(el::Level::Warning, "Quota request failed: "));
    EXPECT_EQ(config->getQuota(), 5000);
    EXPECT_EQ(config->getUserUsedSpace(), 1200u);
}

// The poll stores the server's upload endpoint (saved) and its extension lists, in the form
// the engine compares them in.
TEST_F(CoreUtilsServerTest, PollStoresEndpointAndExtensions)
{
    // Starts from an address that is not the server's, so the match below can only come from the
    // poll.
    config->setUploadURL("http://127.0.0.1:1/old");
    ASSERT_EQ(CoreUtils::pollServer(*config), Success);
    EXPECT_EQ(config->getUploadURL(), server.baseUrl());
    const std::vector<std::string> pictures = config->getPictureExtensions();
    ASSERT_FALSE(pictures.empty());
    // The leading dot is part of the stored form.
    EXPECT_EQ(pictures.front(), ".jpg");
    EXPECT_FALSE(config->getVideoExtensions().empty());
    EXPECT_FALSE(config->getAudioExtensions().empty());

    // A new process reads the endpoint back.
    const std::string contextName = context();
    // The new instance is opened with the same context name and authentication type, so the
    // endpoint and the extensions have to come from what was stored. Assigning it to config also
    // keeps the fixture's pointer from dangling after the delete.
    delete config;
    config = ClientConfig::getInstance(contextName, authType());
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getUploadURL(), server.baseUrl());
    EXPECT_EQ(config->getPictureExtensions(), pictures);
}

// An empty list from the server gives the built-in list; another order counts as a change;
// the same lists again log nothing.
TEST_F(CoreUtilsServerTest, PollExtensionChanges)
{
    ASSERT_TRUE(config->setPictureExtensions({".png", ".jpg"}));
    {
        // Each poll gets a capture of its own, because the same picture line is expected all three
        // times and an earlier one would otherwise satisfy a later check.
        LogCapture log;
        server.faults().failNext(answerWith(kInfoPath, "get", serverInfo(server.baseUrl(), "")));
        ASSERT_EQ(CoreUtils::pollServer(*config), Success);
        EXPECT_EQ(config->getPictureExtensions(), SyncEngineConfigurationCompat::getPictureExtensions());
        EXPECT_EQ(config->getVideoExtensions(), std::vector<std::string>{".mp4"});
        EXPECT_TRUE(log.contains(el::Level::Info, "Picture extenstions: "));
    }
    {
        LogCapture log;
        // Entries are lowercased and given a dot, so "JPG" is stored as ".jpg".
        server.faults().failNext(answerWith(kInfoPath, "get", serverInfo(server.baseUrl(), R"("JPG","png")")));
        ASSERT_EQ(CoreUtils::pollServer(*config), Success);
        EXPECT_EQ(config->getPictureExtensions(), (std::vector<std::string>{".jpg", ".png"}));
        EXPECT_TRUE(log.contains(el::Level::Info, "Picture extenstions: "));
    }
    {
        LogCapture log;
        // The same two extensions as in the poll before, only swapped: the comparison respects
        // order, and the server's order is what gets stored.
        server.faults().failNext(answerWith(kInfoPath, "get", serverInfo(server.baseUrl(), R"("png","jpg")")));
        ASSERT_EQ(CoreUtils::pollServer(*config), Success);
        EXPECT_EQ(config->getPictureExtensions(), (std::vector<std::string>{".png", ".jpg"}));
        EXPECT_TRUE(log.contains(el::Level::Info, "Picture extenstions: "));
        // The audio list and the endpoint are the same in all three answers, so by now they match
        // the configuration and must not be reported again.
        EXPECT_FALSE(log.contains("Audio extenstions: "));
        EXPECT_FALSE(log.contains("Setting upload url"));
    }
}

// Without a server URL nothing is sent; a failed request is handed back with nothing changed.
TEST_F(CoreUtilsServerTest, PollFailures)
{
    ASSERT_TRUE(config->setPictureExtensions({".png"}));
    config->setUploadURL("http://127.0.0.1:1/up");

    // HTTP status 407 has a request status of its own, which the poll passes on instead of a
    // general error.
    server.faults().failNext(failure(kInfoPath, "get", 407));
    EXPECT_EQ(CoreUtils::pollServer(*config), ProxyAuthenticationRequired);
    EXPECT_EQ(config->getPictureExtensions(), std::vector<std::string>{".png"});
    EXPECT_EQ(config->getUploadURL(), "http://127.0.0.1:1/up");

    config->setSyncURL("");
    // Drops what the first poll left in the request log, so the check for no requests speaks for
    // the second poll alone.
    server.requestLog().clear();
    LogCapture log;
    EXPECT_EQ(CoreUtils::pollServer(*config), InvalidParam);
    EXPECT_TRUE(log.contains(el::Level::Info, "Could not poll server, server url is empty"));
    EXPECT_TRUE(requests().empty());
}

TEST(CoreUtils, ServerConnectionAvailability)
{
    // InvalidParam belongs with the unreachable cases: it is what pollServer returns when the
    // server URL is empty and nothing was sent.
    for (OVRequestStatus status : {InvalidParam, NetworkError, ProxyAuthenticationRequired, ServiceUnavailable})
        EXPECT_FALSE(CoreUtils::isServerConnectionAvailable(status)) << status;
    // A failed request does not have to mean a lost connection: AccessDenied and NotFound are
    // refusals that still count as a reachable server.
    for (OVRequestStatus status : {Success, GenericError, AccessDenied, NotFound})
        EXPECT_TRUE(CoreUtils::isServerConnectionAvailable(status)) << status;
}

// Every request status with a sync result of its own, and a few that fall back to the
// generic error with a warning.
TEST(CoreUtils, SyncStatusConversion)
{
    // The results are written as numbers, not enum names, so renumbering the sync statuses fails
    // here even if the conversion itself is untouched. NetworkError and ServiceUnavailable share
    // the result 3.
    const std::pair<OVRequestStatus, int> table[] = {
        {Success, 0}, {OperationCanceled, 1}, {NotSupported, 2}, {NetworkError, 3}, {ServiceUnavailable, 3},
        {AccessDenied, 4}, {QuotaExceeded, 5}, {LocalSpaceExceeded, 6}, {Forbidden, 8}, {PaymentRequired, 9},
        {UnknownMediaException, 10}, {ProxyAuthenticationRequired, 11}, {NotFound, 12},
        {FolderMaxCountReached, 14}, {FolderMaxNestingDepthReached, 15}, {TAndCNotAccepted, 16},
    };
    for (const auto &row : table) {
        LogCapture log;
        EXPECT_EQ(static_cast<int>(CoreUtils::convertToSyncStatus(row.first)), row.second) << row.first;
        EXPECT_FALSE(log.contains("Use default sync error")) << row.first;
    }
    // The warning has to carry the request status as its number, since std::to_string turns the
    // enum value into an integer.
    for (OVRequestStatus status : {InvalidParam, GenericError, InternalError, FolderSaveError}) {
        LogCapture log;
        EXPECT_EQ(CoreUtils::convertToSyncStatus(status), OVSyncStatus::GenericError) << status;
        EXPECT_TRUE(log.contains(el::Level::Warning,
                                 "Use default sync error for OVRequestStatus = " + std::to_string(status)));
    }
}

// The grace period: role "noquota" and a subscription exactly "canceled"; no plan on the
// server leaves the flag as it was.
TEST_F(CoreUtilsServerTest, SubscriptionAndGracePeriod)
{
    logIn();
    TestRequestManager manager(config);
    const struct
    {
        const char *status;
        const char *roles;
        bool grace;
    } cases[] = {
        {"canceled", R"([{"name":"user"},{"name":"noquota"}])", true},
        {"Canceled", R"([{"name":"noquota"}])", false},
        {"canceled", R"([{"name":"user"}])", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.roles);
        // Sets the opposite of the expected flag first, so an update that leaves the flag alone
        // fails in every case, including those that expect false.
        config->setGracePeriod(!c.grace);
        // The subscription and role answers are both queued before the call, because one
        // updateSubscriptionInfo makes both requests.
        server.faults().failNext(answerWith(
            "/sapi/subscription", "get",
            std::string(R"({"data":{"subscription":{"plan":"gold","status":")") + c.status
                + R"(","deletedate":"20270101"}}})"));
        server.faults().failNext(
            answerWith("/sapi/profile/role", "get", std::string(R"({"data":{"roles":)") + c.roles + "}}"));
        ASSERT_EQ(CoreUtils::updateSubscriptionInfo(*config, manager), Success);
        EXPECT_EQ(config->isGracePeriod(), c.grace);
    }

    // The last case left the flag false. Setting it to true shows that the two updates below keep
    // it rather than clear it.
    config->setGracePeriod(true);
    server.faults().failNext(answerWith("/sapi/subscription/plan", "get", R"({"data":{"plans":[]}})"));
    // The cases above asked for the subscription too. With the log cleared, the check below shows
    // that an empty plan list ends the update before that request.
    server.requestLog().clear();
    EXPECT_EQ(CoreUtils::updateSubscriptionInfo(*config, manager), Success);
    EXPECT_TRUE(config->isGracePeriod());
    EXPECT_TRUE(requestsTo("/sapi/subscription", "get").empty());

    // HTTP status 200 does not make this a success: the error code turns it into GenericError, and
    // the flag stays as it was.
    server.faults().failNext(failure("/sapi/subscription", "get", 200, "SUB-1000"));
    EXPECT_EQ(CoreUtils::updateSubscriptionInfo(*config, manager), GenericError);
    EXPECT_TRUE(config->isGracePeriod());
}

// Lookups and link updates on a real item store.
class CoreUtilsStoreTest : public ::testing::Test
{
protected:
    CoreUtilsStoreTest()
        : m_store(std::make_unique<OVFolderItemsStore>("folder_items", database("folder_items")),
                  std::make_unique<OVItemsStore>("media_items", database("media_items")))
    {}

    std::string database(const char *name) const { return TestFiles::path(m_dir) + "/" + name + ".db"; }
    std::string root() const { return TestFiles::path(m_dir) + "/root"; }
    // A failing ASSERT in this helper leaves only the helper. The test is marked as failed but
    // goes on with the folder missing from the store.
    void addFolder(const std::string &path, const std::string &guid, int64_t linkId = 0)
    {
        OVFolderItemInfo folder;
        folder.setLocalItemPath(path);
        folder.setGuid(guid);
        folder.setLinkId(linkId);
        ASSERT_TRUE(m_store.addFolder(&folder));
    }
    void addFile(const std::string &path, const std::string &guid)
    {
        OVSyncItemInfo file;
        file.setLocalItemPath(path);
        file.setGuid(guid);
        ASSERT_TRUE(m_store.addFile(&file));
    }

    // Has to stay declared before m_store. Members are built in this order and the store's
    // constructor arguments already need the folder's path; on destruction the store goes first,
    // before the folder with its databases is removed.
    QTemporaryDir m_dir;
    FileSystemStore m_store;
};

TEST_F(CoreUtilsStoreTest, PathLookups)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root() + "/docs")));
    addFolder(root() + "/docs", "10");
    addFile(root() + "/docs/a.txt", "20");
    CoreUtils utils(&m_store);

    // The store was filled with forward slashes. Lookups must find the same items through
    // backslashes, and through a mix of both as in the file lookup below.
    std::string windowsDocs = root() + "\\docs";
    std::string guid = "unchanged";
    ASSERT_TRUE(utils.getFolderGuid(guid, windowsDocs));
    EXPECT_EQ(guid, "10");
    ASSERT_TRUE(utils.getFileGuid(guid, root() + "/docs\\a.txt"));
    EXPECT_EQ(guid, "20");
    EXPECT_EQ(utils.getItemGuid(root() + "/docs"), "10");
    EXPECT_EQ(utils.getItemGuid(root() + "\\docs\\a.txt"), "20");

    LogCapture log;
    // A failed lookup must leave the output argument alone, so it gets a recognisable value first.
    // getItemGuid has no such argument and reports an unknown path with an empty string.
    guid = "unchanged";
    EXPECT_FALSE(utils.getFolderGuid(guid, root() + "/none"));
    EXPECT_EQ(guid, "unchanged");
    EXPECT_TRUE(log.contains(el::Level::Error, "getFolderGuid: Could not get folderInfo for : "));
    EXPECT_EQ(utils.getItemGuid(root() + "/none"), "");
    EXPECT_TRUE(log.contains(el::Level::Error, "Could not get info for: "));

    // Written through a backslash path and read back from the store through the forward slash one,
    // so both must reach the same record.
    ASSERT_TRUE(utils.updateFolderLinkId(root() + "\\docs", 77));
    EXPECT_EQ(m_store.getFolderByPath(root() + "/docs")->getLinkId(), 77);
    EXPECT_FALSE(utils.updateFolderLinkId(root() + "/none", 1));
}

TEST_F(CoreUtilsStoreTest, FolderLinks)
{
    addFolder(root() + "/a", "1");
    addFolder(root() + "/b", "2", 500);
    CoreUtils utils(&m_store);

    // The first link names the guid of a stored folder, the second a guid the store does not have.
    // The unknown one is skipped without failing the call, which leaves one entry for two links.
    const std::vector<FolderLink> links = {
        FolderLink("a", "1", "link a", LinkPermissions(), LinkInfo{41, "u"}),
        FolderLink("gone", "99", "link gone", LinkPermissions(), LinkInfo{42, "u"}),
    };
    std::vector<OVStoreEntry *> entries;
    ASSERT_TRUE(utils.updateFoldersLinkId(links, entries));
    EXPECT_EQ(entries.size(), 1u);
    // The entries handed out belong to the caller, who has to delete them.
    for (OVStoreEntry *entry : entries)
        delete entry;
    EXPECT_EQ(m_store.getFolderItemByGuid("1")->getLinkId(), 41);

    // The result follows the order of the links, not of the folders: 500 gives folder 2, 7 matches
    // nothing and is left out, and 41 gives folder 1. The last match relies on the update above
    // having stored 41.
    EXPECT_EQ(utils.getFolderIdsByLinks({"500", "7", "41"}), (std::vector<std::string>{"2", "1"}));

    // The pointers still in the vector were deleted above. Clearing it also lets the check below
    // speak for the second call alone.
    entries.clear();
    EXPECT_TRUE(utils.updateFoldersLinkId({links[1]}, entries));
    EXPECT_TRUE(entries.empty());
}

// Without a store every operation fails with its line instead of touching a null pointer.
TEST(CoreUtils, WithoutAStore)
{
    LogCapture log;
    CoreUtils utils(nullptr);
    std::string guid;
    EXPECT_EQ(utils.getFolderItem("/x"), nullptr);
    EXPECT_FALSE(utils.getFileGuid(guid, "/x"));
    EXPECT_FALSE(utils.updateFolderLinkId("/x", 1));
    std::vector<OVStoreEntry *> entries;
    // Even an empty list of links fails, so a missing store is not mistaken for having nothing to
    // update.
    EXPECT_FALSE(utils.updateFoldersLinkId({}, entries));
    EXPECT_TRUE(utils.getFolderIdsByLinks({"1"}).empty());
    EXPECT_TRUE(log.contains(el::Level::Error, "FileSystemStore is unavailable"));
}

} // namespace
