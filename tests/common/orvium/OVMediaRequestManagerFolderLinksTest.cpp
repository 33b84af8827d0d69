/*
 * Covers links on folders: saving one, reading them by folder or by link, and deleting them. One
 * test follows a link through the server's real state, while the others script single answers or
 * check what is refused before sending. Ids are strings in the manager's calls but bare numbers in
 * the JSON bodies, so text that is not a fitting number can't be sent. The reads by folder and by
 * link share one request and differ in its body.
 */
#include "common/orvium/AnswerTable.h"
#include "common/orvium/RequestManagerFixture.h"

#include "support/LogCapture.h"

using namespace Corvane;

class FolderLinksTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        logIn();
        // The folder is made in the server's state and not through the manager. BadIdsSendNothing
        // expects an empty request list without clearing it first, so nothing done here may show
        // up in requests().
        folderId = std::to_string(server.state().createFolder(kUser, rootId, "shared").id);
    }

    // The flag and the password are set independently, so a row can combine values that don't
    // belong together, such as a password with passwordRequired false.
    static LinkPermissions permissions(uint32_t expires, bool passwordRequired, const std::string &password)
    {
        LinkPermissions result;
        result.expires = expires;
        result.passwordRequired = passwordRequired;
        result.password = password;
        return result;
    }

    std::string folderId;
};

TEST_F(FolderLinksTest, LinkCreatedReadByFolderAndByLinkAndDeleted)
{
    TestRequestManager manager(config);
    LinkInfo info;
    ASSERT_EQ(manager.saveFolderLink(info, folderId, true, permissions(30, true, "pw")), Success);
    EXPECT_GT(info.id, 0);
    EXPECT_NE(info.url.find("/link/"), std::string::npos);
    const auto save = requestsTo("/sapi/link/folder", "save");
    ASSERT_EQ(save.size(), 1u);
    EXPECT_EQ(save[0].jsonBody, R"({"data":{"folderid":)" + folderId + R"(,"expires":30,"password":"pw"}})");
    EXPECT_EQ(header(save[0], "Content-Type"), "application/json");
    EXPECT_TRUE(save[0].validationKeyLast);

    std::vector<FolderLink> byFolder;
    ASSERT_EQ(manager.getFolderLinksByFolderIds({folderId}, byFolder), Success);
    std::vector<FolderLink> byLink;
    ASSERT_EQ(manager.getFolderLinksByLinkIds({std::to_string(info.id)}, byLink), Success);
    const auto reads = requestsTo("/sapi/link", "get");
    // Both reads use the same path and action, so they are told apart by call order: the first
    // body lists folderids, the second ids.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].jsonBody, R"({"data":{"folderids":[)" + folderId + "]}}");
    EXPECT_EQ(reads[1].jsonBody, R"({"data":{"ids":[)" + std::to_string(info.id) + "]}}");
    for (const auto *links : {&byFolder, &byLink}) {
        ASSERT_EQ(links->size(), 1u);
        const FolderLink &link = links->front();
        EXPECT_EQ(link.folderName, "shared");
        EXPECT_EQ(link.folderId, folderId);
        EXPECT_EQ(link.info.id, info.id);
        EXPECT_EQ(link.info.url, info.url);
        EXPECT_EQ(link.permissions.expires, 30u);
        EXPECT_TRUE(link.permissions.passwordRequired);
        EXPECT_EQ(link.permissions.password, "") << "the server never hands a password back";
    }

    // The link is removed by the id of its folder, not by its own id.
    ASSERT_EQ(manager.deleteFolderLink(folderId), Success);
    EXPECT_EQ(requestsTo("/sapi/link", "delete").at(0).jsonBody, R"({"data":{"folderids":[)" + folderId + "]}}");
    // Emptied first, so the check below shows what this read found and not the entry left from the
    // earlier one. A folder without a link is Success with no entries, not an error.
    byFolder.clear();
    ASSERT_EQ(manager.getFolderLinksByFolderIds({folderId}, byFolder), Success);
    EXPECT_TRUE(byFolder.empty());
}

// Only what the flag and the permissions ask for goes out.
TEST_F(FolderLinksTest, SavedLinkCarriesOnlyTheAskedPermissions)
{
    TestRequestManager manager(config);
    const struct
    {
        // When false, neither expires nor password is sent, even if both are set. When true,
        // expires is sent even as 0, and the password depends on passwordRequired alone: "pw" is
        // held back when the flag is false, and an empty password is sent when it is true.
        bool withPermissions;
        LinkPermissions permissions;
        std::string body;
    } rows[] = {
        {false, permissions(30, true, "pw"), R"({"data":{"folderid":)" + folderId + "}}"},
        {true, permissions(30, false, "pw"), R"({"data":{"folderid":)" + folderId + R"(,"expires":30}})"},
        {true, permissions(0, true, ""), R"({"data":{"folderid":)" + folderId + R"(,"expires":0,"password":""}})"},
    };
    for (const auto &row : rows) {
        // Without this, at(0) below would find the first row's request again on each later round.
        server.requestLog().clear();
        LinkInfo info;
        ASSERT_EQ(manager.saveFolderLink(info, folderId, row.withPermissions, row.permissions), Success);
        EXPECT_EQ(requestsTo("/sapi/link/folder", "save").at(0).jsonBody, row.body);
    }
}

// Refused before any request: nothing to ask for, or an id that is not a number.
TEST_F(FolderLinksTest, BadIdsSendNothing)
{
    LogCapture log;
    TestRequestManager manager(config);
    std::vector<FolderLink> links;
    LinkInfo info;
    const struct
    {
        std::function<OVRequestStatus()> operation;
        // A single id is checked up front and gives InvalidParam, as does an empty list. Ids in a
        // list are checked only while the body is built, so a bad one gives InternalError and
        // refuses the whole list, the valid "1" included. Digits alone are not enough: 4294967296
        // is 2 to the power of 32, one more than an unsigned 32-bit number can hold.
        OVRequestStatus expected;
        const char *logged;
    } rows[] = {
        {[&] { return manager.deleteFolderLink(""); }, InvalidParam, "deleteFolderLink: folder id is empty"},
        // Leading digits would name another folder, no digits at all folder 0.
        {[&] { return manager.deleteFolderLink(folderId + "abc"); }, InvalidParam,
         "deleteFolderLink: folder id is not a number"},
        {[&] { return manager.deleteFolderLink("abc"); }, InvalidParam, "deleteFolderLink: folder id is not a number"},
        {[&] { return manager.saveFolderLink(info, folderId + "x", false, {}); }, InvalidParam,
         "saveFolderLink: folder id is not a number"},
        {[&] { return manager.saveFolderLink(info, "", false, {}); }, InvalidParam,
         "saveFolderLink: folder id is not a number"},
        {[&] { return manager.getFolderLinksByLinkIds({}, links); }, InvalidParam,
         "getFolderLinksByLinkIds: no link id specified"},
        {[&] { return manager.getFolderLinksByFolderIds({}, links); }, InvalidParam,
         "getFolderLinksByFolderIds: no folder id specified"},
        {[&] { return manager.getFolderLinksByLinkIds({"1", "abc"}, links); }, InternalError,
         "getFolderLinks: error formatting json object for folder links: "},
        {[&] { return manager.getFolderLinksByFolderIds({"4294967296"}, links); }, InternalError,
         "getFolderLinks: error formatting json object for folder links: "},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.operation(), row.expected) << row.logged;
        EXPECT_TRUE(log.contains(el::Level::Error, row.logged)) << row.logged;
    }
    // The request log is not cleared between the rows, so this one check after the loop covers
    // them all.
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(links.empty());
}

TEST_F(FolderLinksTest, LinkAnswersAreReadElementByElement)
{
    TestRequestManager manager(config);
    // Without a folder the element is left out; a password that is not true is not required;
    // no expiry reads as 0.
    server.faults().failNext(answerWith("/sapi/link", "get", R"({"data":{"links":[
        {"id":1,"name":"a","url":"u1","password":"yes","folderid":11,"foldername":"A"},
        {"id":2,"name":"b","url":"u2","password":true,"folderid":12},
        {"id":3,"name":"c","url":"u3","password":false,"foldername":"C"},
        {"id":4,"name":"d","url":"u4","password":true,"folderid":14,"foldername":"D","expires":60}]}})"));
    std::vector<FolderLink> links;
    ASSERT_EQ(manager.getFolderLinksByLinkIds({"1", "2", "3", "4"}, links), Success);
    // Elements 1 and 4 remain. Element 2 has no folder name and element 3 no folder id, and
    // lacking either one is enough to be skipped without failing the call.
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].folderId, "11");
    EXPECT_FALSE(links[0].permissions.passwordRequired);
    EXPECT_EQ(links[0].permissions.expires, 0u);
    EXPECT_EQ(links[1].folderId, "14");
    EXPECT_EQ(links[1].folderName, "D");
    EXPECT_EQ(links[1].linkName, "d");
    EXPECT_TRUE(links[1].permissions.passwordRequired);
    EXPECT_EQ(links[1].permissions.expires, 60u);
    EXPECT_EQ(links[1].info.url, "u4");

    // One element without a url fails the whole answer; what was read before it stays.
    links.clear();
    server.faults().failNext(answerWith("/sapi/link", "get", R"({"data":{"links":[
        {"id":1,"name":"a","url":"u1","password":false,"folderid":11,"foldername":"A"},
        {"id":2,"name":"b","password":false,"folderid":12,"foldername":"B"}]}})"));
    // A missing url is treated more strictly than a missing folder: it ends the read with
    // GenericError. The caller then holds a partly filled list, here the first of two links, and
    // must not take it for the full answer.
    EXPECT_EQ(manager.getFolderLinksByFolderIds({"11", "12"}, links), GenericError);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].folderId, "11");
}

TEST_F(FolderLinksTest, DeleteLinkAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    // The answer must carry deletedcount: success alone is GenericError, while success with a
    // count of 0 is Success. The success field fails the call when it is false, but a value of
    // another type, such as "yes", does not.
    expectStatuses(server.faults(), "/sapi/link", "delete",
                   {
                       {0, "FOL-1004", nullptr, GenericError},
                       {0, "SEC-1003", nullptr, GenericError},
                       {0, nullptr, R"({"data":{"success":true}})", GenericError},
                       // No link to delete is done too; a server that says it failed is believed.
                       {0, nullptr, R"({"data":{"success":true,"deletedcount":0}})", Success},
                       {0, nullptr, R"({"data":{"success":"yes","deletedcount":1}})", Success},
                       {0, nullptr, R"({"data":{"success":false,"deletedcount":0}})", GenericError},
                       {0, nullptr, "{}", GenericError},
                       {0, nullptr, "not json", GenericError},
                       {0, nullptr, "", InvalidResponse},
                       {401, nullptr, nullptr, Success},
                       {403, nullptr, nullptr, Forbidden},
                       {405, "PRO-1137", nullptr, TAndCNotAccepted},
                   },
                   [&] { return manager.deleteFolderLink(folderId); });
    EXPECT_TRUE(log.contains(el::Level::Error, "deleteFolderLink: sapi error FOL-1004 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "deleteFolderLink: invalid sapi media count response"));
    EXPECT_TRUE(log.contains(el::Level::Error, "deleteFolderLink: HTTP request failed with status code 10"));
    // SEC-1003 was among the rows, yet the key is still there. The quota and profile requests drop
    // it on that code, while deleteFolderLink treats it like its other SAPI errors.
    EXPECT_FALSE(config->getValidationKey().empty());
}

TEST_F(FolderLinksTest, ReadLinksAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    std::vector<FolderLink> links;
    // An empty links array is Success and data without the array is GenericError, which keeps "no
    // links" apart from an answer that can't be read. The vector is shared by the rows and not
    // checked, so only the statuses count here.
    expectStatuses(server.faults(), "/sapi/link", "get",
                   {
                       {0, "FOL-1004", nullptr, GenericError},
                       {0, nullptr, R"({"data":{}})", GenericError},
                       {0, nullptr, R"({"data":{"links":[]}})", Success},
                       {0, nullptr, "not json", GenericError},
                       {0, nullptr, "", InvalidResponse},
                       {401, nullptr, nullptr, Success},
                       {500, nullptr, nullptr, ServerInternalError},
                       {503, nullptr, nullptr, ServiceUnavailable},
                   },
                   [&] { return manager.getFolderLinksByFolderIds({folderId}, links); });
    EXPECT_TRUE(log.contains(el::Level::Error, "getFolderLinks: sapi error FOL-1004 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getFolderLinks: invalid sapi media count response"));
    EXPECT_TRUE(log.contains(el::Level::Error, "getFolderLinks: HTTP request failed with status code 7"));
}

TEST_F(FolderLinksTest, SaveLinkAnswers)
{
    LogCapture log;
    TestRequestManager manager(config);
    LinkInfo info;
    // The success field must be present and must not be false; the number 1 is accepted for true.
    // An empty body is GenericError here, whereas reading and deleting links answer
    // InvalidResponse to it.
    expectStatuses(server.faults(), "/sapi/link/folder", "save",
                   {
                       {0, "FOL-1004", nullptr, GenericError},
                       // A 200 without the link's url is no link.
                       {0, nullptr, R"({"data":{"success":true,"id":5}})", GenericError},
                       {0, nullptr, R"({"data":{"id":5,"url":"u"}})", GenericError},
                       {0, nullptr, R"({"data":{"success":false,"id":5,"url":"u"}})", GenericError},
                       {0, nullptr, R"({"data":{"success":1,"id":5,"url":"u"}})", Success},
                       {0, nullptr, "", GenericError},
                       {401, nullptr, nullptr, Success},
                       {404, nullptr, nullptr, NotFound},
                   },
                   [&] { return manager.saveFolderLink(info, folderId, false, {}); });
    EXPECT_TRUE(log.contains(el::Level::Error, "saveFolderLink: sapi error FOL-1004 : Injected failure"));
    EXPECT_TRUE(log.contains(el::Level::Error, "saveFolderLink: error sending request"));

    // The server refuses a link on the root folder.
    EXPECT_EQ(manager.saveFolderLink(info, std::to_string(rootId), false, {}), GenericError);
}
