/*
 * Runs the request manager's folder save, trash, root folder, server information, media link and
 * validation status calls against the fixture's test server. A typical test puts items into the
 * server's state, makes the call on a manager built from the shared config, then checks the
 * returned status, the state and the logged requests. For error cases it queues an injected
 * answer, which has to happen before the call that is to receive it. The session comes from the
 * login in the set-up, so the calls start with a cookie and a validation key at hand.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "common/orvium/store/OVFolderItemInfo.h"
#include "support/LogCapture.h"

using namespace Corvane;
using testserver::FaultInjector;

namespace {

// One server error code and the status the call under test must return for it. The tables are kept
// per test because the mapping depends on the call: "MED-1000" is UnknownMediaException for the
// trash but InvalidResponse for server information.
struct CodeRow
{
    const char *code;
    OVRequestStatus expected;
};

} // namespace

class ItemOperationsTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        logIn();
    }

    // Builds a record without a guid, which saveFolder takes as a new folder; a test that wants an
    // update sets the guid itself. The parent's number becomes decimal text, the form in which
    // records hold ids.
    OVFolderItemInfo folderRecord(const std::string &name, qint64 parent)
    {
        OVFolderItemInfo folder;
        folder.setName(name);
        folder.setParentFolderGuid(std::to_string(parent));
        folder.setCreationDateSecs(1700000000);
        folder.setModificationDateSecs(1700000000);
        return folder;
    }
};

TEST_F(ItemOperationsTest, FolderSavedRenamedAndMoved)
{
    TestRequestManager manager(config);
    OVFolderItemInfo folder = folderRecord("docs", rootId);
    std::string id;
    uint64_t lastUpdate = 0;
    ASSERT_EQ(manager.saveFolder(&folder, id, lastUpdate), Success);
    const auto save = requestsTo("/sapi/media/folder", "save");
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(header(save[0], "Content-Type"), "application/json");
    EXPECT_TRUE(save[0].validationKeyLast);
    EXPECT_EQ(server.state().findItem(kUser, "/docs"), std::stoll(id));
    EXPECT_GT(lastUpdate, 0u);

    const qint64 other = server.state().createFolder(kUser, rootId, "other").id;
    // With a guid set, the same call updates the existing folder instead of creating one, and the
    // new name and new parent travel in one save. The answer goes into a fresh string, so the
    // comparison with the first id proves that the call filled it.
    folder.setGuid(id);
    folder.setName("renamed");
    folder.setParentFolderGuid(std::to_string(other));
    std::string sameId;
    ASSERT_EQ(manager.saveFolder(&folder, sameId, lastUpdate), Success);
    EXPECT_EQ(sameId, id);
    EXPECT_EQ(server.state().findItem(kUser, "/other/renamed"), std::stoll(id));

    // Emptied so that the check below covers the null record alone: it must be refused before
    // anything is sent.
    server.requestLog().clear();
    EXPECT_EQ(manager.saveFolder(nullptr, id, lastUpdate), InvalidParam);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ItemOperationsTest, FolderSaveErrorCodes)
{
    LogCapture log;
    // "FOL-1099" and "SEC-1003" stand for codes this call gives no status of their own; both end
    // as GenericError.
    const CodeRow rows[] = {
        {"FOL-1000", FolderSaveError},       {"FOL-1010", FolderSaveError},
        {"FOL-1024", FolderMoveSharedError}, {"FOL-1009", FolderDuplicateMagicError},
        {"FOL-1035", FolderMaxCountReached}, {"FOL-1015", FolderMaxNestingDepthReached},
        {"FOL-1099", GenericError},          {"SEC-1003", GenericError},
    };
    TestRequestManager manager(config);
    for (const CodeRow &row : rows) {
        // The HTTP status stays 200 and only the body carries the error, so this exercises the
        // reading of the code, not the transport mapping. One failure is queued per row and used
        // up by the call below; one left over would reach the next row.
        server.faults().failNext(failure("/sapi/media/folder", "save", 200, row.code));
        OVFolderItemInfo folder = folderRecord("f", rootId);
        std::string id;
        uint64_t lastUpdate = 0;
        EXPECT_EQ(manager.saveFolder(&folder, id, lastUpdate), row.expected) << row.code;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "parseSaveFolderResponse: sapi error FOL-1015 : Injected failure"));
    // A folder save never gives up the key: only the trash and server information do.
    EXPECT_FALSE(config->getValidationKey().empty());
}

TEST_F(ItemOperationsTest, ItemsMovedToTrash)
{
    const qint64 folder = server.state().createFolder(kUser, rootId, "docs").id;
    const qint64 file = server.state().createFile(kUser, rootId, "a.txt", "x").id;
    TestRequestManager manager(config);
    EXPECT_EQ(manager.deleteItemToTrash(std::to_string(file)), Success);
    EXPECT_EQ(manager.deleteFolderItemToTrash(std::to_string(folder)), Success);
    // findItem gives 0 when nothing is found at the path, so a trashed item no longer counts as
    // being there.
    EXPECT_EQ(server.state().findItem(kUser, "/a.txt"), 0);
    EXPECT_EQ(server.state().findItem(kUser, "/docs"), 0);

    const auto fileTrash = requestsTo("/sapi/media", "softdelete");
    ASSERT_EQ(fileTrash.size(), 1u);
    // The id travels in the query and the body stays empty, despite the form content type. The
    // logged query leaves out the validation key, which the log records separately.
    EXPECT_EQ(fileTrash[0].query, "action=softdelete&id=" + std::to_string(file));
    EXPECT_EQ(header(fileTrash[0], "Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(fileTrash[0].bodyLength, 0);
    EXPECT_EQ(requestsTo("/sapi/media/folder", "softdelete").size(), 1u);

    // An id is a parameter value, never more parameters.
    server.requestLog().clear();
    // With folder id 12 the argument is "5&id=12" and must arrive as "id=5%26id%3D12". Unescaped,
    // it would add a second id parameter naming the folder. Only the query matters here, so the
    // status is not checked.
    manager.deleteItemToTrash("5&id=" + std::to_string(folder));
    EXPECT_EQ(requestsTo("/sapi/media", "softdelete").at(0).query, "action=softdelete&id=5%26id%3D" + std::to_string(folder));

    server.requestLog().clear();
    EXPECT_EQ(manager.deleteItemToTrash(""), InvalidParam);
    // Called directly because the public method takes just the item id and gives no way to pass an
    // empty second argument.
    EXPECT_EQ(manager._deleteItemToTrash("1", ""), InvalidParam);
    EXPECT_TRUE(requests().empty());
}

TEST_F(ItemOperationsTest, TrashErrorCodes)
{
    LogCapture log;
    // The same table serves files and folders. An unlisted code such as "MED-1099" gives
    // InvalidResponse here, not the GenericError of a folder save. "SEC-1003" is left out because
    // it clears the key, which the check after the loop expects to find still set.
    const CodeRow rows[] = {
        {"SEC-1000", SecurityException},     {"COM-1005", NotSupported},
        {"FOL-1004", FolderInvalidFolderId}, {"MED-1033", MediaOwnerNotFound},
        {"MED-1000", UnknownMediaException}, {"MED-1005", ErrorRetrievingMediaItem},
        {"MED-1034", MediaAccessDenied},     {"MED-1022", ItemInTrash},
        {"MED-1099", InvalidResponse},
    };
    TestRequestManager manager(config);
    for (const CodeRow &row : rows) {
        server.faults().failNext(failure("/sapi/media", "softdelete", 200, row.code));
        EXPECT_EQ(manager.deleteItemToTrash("77"), row.expected) << row.code;
        server.faults().failNext(failure("/sapi/media/folder", "softdelete", 200, row.code));
        EXPECT_EQ(manager.deleteFolderItemToTrash("78"), row.expected) << row.code;
    }
    EXPECT_TRUE(log.contains(el::Level::Error, "_deleteItemToTrash: SAPI error MED-1022 : Injected failure"));
    EXPECT_FALSE(config->getValidationKey().empty());

    // Transport failures: the status of the transport, with the Error line.
    server.faults().failNext(failure("/sapi/media", "softdelete", 403));
    EXPECT_EQ(manager.deleteItemToTrash("77"), Forbidden);
    EXPECT_TRUE(log.contains(el::Level::Error, "_deleteItemToTrash: error sending delete to trash request"));
}

// Terms not accepted: every framed request answers 405 with "PRO-1137".
TEST_F(ItemOperationsTest, TermsNotAcceptedFromAnyRequest)
{
    // Set in the server's state rather than injected, so it holds for both calls below without
    // queuing a failure for each.
    ASSERT_TRUE(server.state().setTermsAccepted(kUser, false));
    TestRequestManager manager(config);
    OVFolderItemInfo folder = folderRecord("f", rootId);
    std::string id;
    uint64_t lastUpdate = 0;
    EXPECT_EQ(manager.saveFolder(&folder, id, lastUpdate), TAndCNotAccepted);
    EXPECT_EQ(requestsTo("/sapi/media/folder", "save").at(0).status, 405);
    EXPECT_EQ(manager.deleteItemToTrash("1"), TAndCNotAccepted);

    // 405 for another reason is a plain failure.
    server.faults().failNext(failure("/sapi/media/folder/root", "get", 405, "COM-1000"));
    std::string guid;
    // The terms are still not accepted at this point, so GenericError also shows that the injected
    // code decided the result, not the 405 alone.
    EXPECT_EQ(manager.getRootFolderGuid(guid), GenericError);
}

TEST_F(ItemOperationsTest, RootFolder)
{
    TestRequestManager manager(config);
    std::string guid;
    ASSERT_EQ(manager.getRootFolderGuid(guid), Success);
    EXPECT_EQ(guid, std::to_string(rootId));
    EXPECT_EQ(requestsTo("/sapi/media/folder/root", "get").at(0).method, "GET");

    server.faults().failNext(failure("/sapi/media/folder/root", "get", 200, "SEC-1000"));
    // This call does not tell "SEC-1000" apart, whereas the trash and server information calls
    // return SecurityException for it.
    EXPECT_EQ(manager.getRootFolderGuid(guid), GenericError);
}

// Server information goes straight to the connection: no cookie, no key, no relogin.
TEST_F(ItemOperationsTest, ServerInformationWithoutSession)
{
    TestRequestManager manager(config);
    ServerInfo info;
    ASSERT_EQ(manager.getServerInfo(info), Success);
    const auto sent = requestsTo("/sapi/system/information", "get");
    ASSERT_EQ(sent.size(), 1u);
    // The set-up has logged in, so a cookie and a key exist and their absence here means the call
    // left them out.
    EXPECT_FALSE(hasHeader(sent[0], "Cookie"));
    EXPECT_FALSE(sent[0].hasValidationKey);
    EXPECT_EQ(header(sent[0], "Accept"), "*/*");
    EXPECT_FALSE(info.sapiVersion.empty());
    EXPECT_FALSE(info.pictureExtensions.empty());

    // The "SEC-1003" row also clears the stored key, which the check after the loop relies on; the
    // row after it does not bring the key back.
    const CodeRow rows[] = {
        {"SEC-1000", SecurityException},
        {"COM-1008", InvalidDataTypeOrFormat},
        {"SEC-1003", InvalidValidationKey},
        {"MED-1000", InvalidResponse},
    };
    for (const CodeRow &row : rows) {
        server.faults().failNext(failure("/sapi/system/information", "get", 200, row.code));
        EXPECT_EQ(manager.getServerInfo(info), row.expected) << row.code;
    }
    EXPECT_TRUE(config->getValidationKey().empty());

    server.faults().failNext(failure("/sapi/system/information", "get", 401));
    server.requestLog().clear();
    // Elsewhere a 401 leads to a login and one repeat; here it must come straight back as
    // AccessDenied.
    EXPECT_EQ(manager.getServerInfo(info), AccessDenied);
    EXPECT_EQ(loginCount(), 0u);
}

TEST_F(ItemOperationsTest, MediaLinkForItems)
{
    const qint64 file = server.state().createFile(kUser, rootId, "a.txt", "x").id;
    TestRequestManager manager(config);
    std::string url;
    ASSERT_EQ(manager.getMediaLink(url, {std::to_string(file)}), Success);
    EXPECT_FALSE(url.empty());
    const auto sent = requestsTo("/sapi/media/set", "save");
    ASSERT_EQ(sent.size(), 1u);
    // Ids go as JSON strings here: for file 42 the body is {"data":{"set":{"items":["42"]}}}. The
    // request for items by id sends them as bare numbers instead.
    EXPECT_EQ(sent[0].jsonBody, R"({"data":{"set":{"items":[")" + std::to_string(file) + R"("]}}})");

    server.faults().failNext(failure("/sapi/media/set", "save", 200, "MED-1000"));
    EXPECT_EQ(manager.getMediaLink(url, {std::to_string(file)}), GenericError);
}

TEST_F(ItemOperationsTest, ValidationStatusOfItems)
{
    const qint64 file = server.state().createFile(kUser, rootId, "a.jpg", "x").id;
    ASSERT_TRUE(server.state().setItemUploadStatus(kUser, file, "V"));
    TestRequestManager manager(config);
    std::map<std::string, std::string> statuses;
    // Each pair holds the item's id first and its parent folder's id second; the answer is keyed
    // by item id.
    ASSERT_EQ(manager.getValidationStatus({{std::to_string(file), std::to_string(rootId)}}, statuses), Success);
    // The server's status text must come through unchanged. Were the item missing from the answer,
    // the lookup would insert an empty string and the comparison would fail.
    EXPECT_EQ(statuses[std::to_string(file)], "V");
    const auto sent = requestsTo("/sapi/media", "get-validation-status");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");

    const CodeRow rows[] = {
        {"MED-1029", FolderAccessDenied},
        {"MED-1030", FolderNotFound},
        {"COM-1011", MissingRequiredParameter},
        {"SEC-1000", GenericError},
    };
    // The ids "1" and "2" need not exist, since the injected answer replaces the server's own.
    for (const CodeRow &row : rows) {
        server.faults().failNext(failure("/sapi/media", "get-validation-status", 200, row.code));
        EXPECT_EQ(manager.getValidationStatus({{"1", "2"}}, statuses), row.expected) << row.code;
    }
}
