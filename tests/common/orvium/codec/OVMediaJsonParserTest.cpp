/*
 * Checks how OVMediaJsonParser reads server replies and builds request bodies. Each reader table
 * gives runReaderTable the inputs, with the return value, status, error code and message expected
 * for each, and a lambda that calls one parse method. The lambdas write into variables of the test
 * that are checked after the table, so the row with the good reply comes last. The formatter tests
 * compare complete JSON texts, then try bad input and failing allocations.
 */
#include "common/orvium/codec/OVMediaJsonParser.h"

#include "common/base/cJSON.h"
#include "common/orvium/codec/CodecTestSupport.h"
#include "common/orvium/store/OVSyncItemInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Corvane;
using namespace CodecTest;

namespace {
using Texts = std::vector<std::string>;
}

// An "error" value counts as a server error once it is an object holding both "code" and
// "message"; otherwise the result is ESMP_MISSING_FIELD and isError is false. Presence decides,
// not type: the numeric code 17 still gives an error, with an empty code and the message kept.
TEST(OVMediaJsonParserTest, errorEnvelopeChecks)
{
    OVMediaJsonParser parser;
    const struct
    {
        const char *json;
        ESMPStatus result;
        bool isError;
        const char *code;
        const char *message;
    } rows[] = {
        {R"({"error":{"code":"SEC-1000","message":"x"}})", ESMP_NO_ERROR, true, "SEC-1000", "x"},
        {R"({"error":{"message":"x"}})", ESMP_MISSING_FIELD, false, "", ""},
        {R"({"error":{"code":"SEC-1000"}})", ESMP_MISSING_FIELD, false, "", ""},
        {R"({"error":"plain text"})", ESMP_MISSING_FIELD, false, "", ""},
        {R"({"error":{"code":17,"message":"numeric code"}})", ESMP_NO_ERROR, true, "", "numeric code"},
        {R"({"ok":1})", ESMP_NO_ERROR, false, "", ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.json);
        cJSON *root = cJSON_Parse(row.json);
        ASSERT_NE(root, nullptr);
        // Starts as the opposite of the expected flag, so a call that leaves isError alone fails
        // the row.
        bool isError = !row.isError;
        EXPECT_EQ(parser.checkErrorMessage(root, isError), row.result);
        EXPECT_EQ(isError, row.isError);
        // The rows share one parser, so this also shows that old error text is dropped: the first
        // row stores "SEC-1000" and "x", and the second expects both to be empty.
        EXPECT_EQ(parser.getErrorCode(), row.code);
        EXPECT_EQ(parser.getErrorMessage(), row.message);
        // The test owns the parsed tree. The checks above are EXPECTs, which do not leave the
        // function, so a failed row still gets here and frees it.
        cJSON_Delete(root);
    }
    bool isError = true;
    EXPECT_EQ(parser.checkErrorMessage(nullptr, isError), ESMP_EMPTY_MESSAGE);
    EXPECT_FALSE(isError);
}

// checkErrorMessages has no status parameter and the lambda drops the one it is offered, which is
// why Untouched is expected as the status throughout.
TEST(OVMediaJsonParserTest, checkErrorMessagesReaderTable)
{
    OVMediaJsonParser parser;
    runReaderTable(parser,
                   withEnvelopeRows({Untouched, Untouched, Untouched, Untouched},
                                    {
                                        {EmptyObject, true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &) { return parser.checkErrorMessages(text); });
}

TEST(OVMediaJsonParserTest, loginReaderTable)
{
    OVMediaJsonParser parser;
    // These starting values differ from what the good reply gives, so the checks after the table
    // prove that the parser wrote all four.
    std::string sessionId = "old", validationKey = "old-key";
    int64_t responseTime = -1;
    int32_t authStatus = -1;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, 0},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"login/no-responsetime.json", false, 4, "", ""},
                                        {"login/no-session.json", false, 4, "", ""},
                                        {"login/number-session.json", false, 3, "", ""},
                                        {"login/empty-session.json", false, 3, "", ""},
                                        {"login/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseLogin(text, sessionId, validationKey, responseTime, status, authStatus);
                   });
    EXPECT_EQ(sessionId, "S1");
    EXPECT_EQ(validationKey, "K1");
    EXPECT_EQ(responseTime, 1);
    EXPECT_EQ(authStatus, 0);

    auto status = static_cast<ESMPStatus>(Untouched);
    // A readable reply can still be a refused login. The method returns false although the status
    // is ESMP_NO_ERROR, and the reason is in authStatus, so a caller that looks at the status
    // alone would miss it. The session id goes from "S1" to empty, which keeps an old session from
    // outliving the refusal.
    EXPECT_FALSE(parser.parseLogin(fixture("login/auth-status.json"), sessionId, validationKey, responseTime,
                                   status, authStatus));
    EXPECT_EQ(status, ESMP_NO_ERROR);
    EXPECT_EQ(authStatus, 403);
    EXPECT_EQ(sessionId, "");

    // The validation key is optional, unlike the session id: the login succeeds and the key comes
    // back empty.
    EXPECT_TRUE(parser.parseLogin(fixture("login/null-key.json"), sessionId, validationKey, responseTime, status,
                                  authStatus));
    EXPECT_EQ(sessionId, "S1");
    EXPECT_EQ(validationKey, "");
}

// Logout needs nothing from the reply, so even an empty object succeeds. The other tables that
// have a NoData row expect false for it.
TEST(OVMediaJsonParserTest, logoutReaderTable)
{
    OVMediaJsonParser parser;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, 0},
                                    {
                                        {NoData, true, Untouched, "", ""},
                                        {EmptyObject, true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) { return parser.parseLogout(text, status); });
}

// The rows are written out because an error envelope succeeds here, just as an empty object does.
// A true result therefore does not mean that info was filled.
TEST(OVMediaJsonParserTest, serverInfoReaderTable)
{
    OVMediaJsonParser parser;
    ServerInfo info;
    runReaderTable(parser,
                   {
                       {EmptyText, false, 3, "", ""},
                       {NotJson, false, 2, "", ""},
                       {ErrorEnvelope, true, Untouched, "", ""},  // no envelope check here
                       {EmptyObject, true, Untouched, "", ""},
                       {"serverinfo/valid.json", true, Untouched, "", ""},
                   },
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseServerInfoJson(text, info, status);
                   });
    EXPECT_EQ(info.sapiVersion, "2.7");
    EXPECT_EQ(info.uploadEndpoint, "https://upload.example/sapi");
    // The engine's extension tables' form: lower case with the leading dot.
    EXPECT_EQ(info.videoExtensions, (Texts{".mp4", ".mkv"}));
    EXPECT_EQ(info.audioExtensions, (Texts{".mp3"}));
    EXPECT_EQ(info.pictureExtensions, (Texts{".jpg", ".png"}));

    // The reply is merged into the struct. The audio list and the version get values first, so
    // that the checks can tell a field left alone from one that was cleared.
    ServerInfo partial;
    partial.audioExtensions = {".wav"};
    partial.sapiVersion = "kept";
    auto status = static_cast<ESMPStatus>(Untouched);
    ASSERT_TRUE(parser.parseServerInfoJson(fixture("serverinfo/video-only.json"), partial, status));
    EXPECT_EQ(partial.videoExtensions, Texts{".mp4"});
    EXPECT_EQ(partial.audioExtensions, Texts{".wav"}) << "a type the server leaves out keeps its list";
    EXPECT_EQ(partial.sapiVersion, "kept");
}

TEST(OVMediaJsonParserTest, profileReaderTable)
{
    OVMediaJsonParser parser;
    OVUserProfile profile;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, 0},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"profile/no-generic.json", false, 4, "", ""},
                                        {"profile/no-userid.json", false, 4, "", ""},
                                        {"profile/number-userid.json", false, 3, "", ""},
                                        {"profile/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       // Reset before each call, so the "Ada" expected below has to come from the
                       // last row.
                       profile.firstName = "unchanged";
                       return parser.parseJsonUserProfileObject(text, profile, status);
                   });
    EXPECT_EQ(profile.userId, "u-42");
    EXPECT_EQ(profile.firstName, "Ada");
    EXPECT_EQ(profile.lastName, "") << "present without text gives empty";
    EXPECT_TRUE(profile.acceptedTermsAndConditions);
    // An ASSERT, because the lines below index the vector and would read past its end if entries
    // were lacking.
    ASSERT_EQ(profile.emails.size(), 2u) << "the address without \"principal\" is skipped";
    EXPECT_EQ(profile.emails[0].address, "a@example.org");
    EXPECT_EQ(profile.emails[0].status, 0);
    EXPECT_TRUE(profile.emails[0].principal);
    EXPECT_EQ(profile.emails[1].address, "c@example.org");
    // A null status also gives 3 in userEmailElements, so 3 is the result for a status that is not
    // recognised.
    EXPECT_EQ(profile.emails[1].status, 3) << "status words are case-sensitive";
    EXPECT_FALSE(profile.emails[1].principal) << "only the literal true is true";
}

TEST(OVMediaJsonParserTest, quotaReaderTable)
{
    OVMediaJsonParser parser;
    uint64_t userUsed = 9, groupUsed = 9;
    int64_t quota = 9;
    bool unlimited = true;
    // The good reply expects status 0 here and not Untouched: this method writes the status on
    // success too, while parseLogin leaves it as it was for its good row.
    runReaderTable(parser,
                   withEnvelopeRows({3, 4, 3, 2},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"quota/no-used.json", false, 4, "", ""},
                                        {"quota/nolimit-number.json", false, 4, "", ""},
                                        {"quota/valid.json", true, 0, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseQuotaInfoObject(text, userUsed, groupUsed, quota, unlimited, status);
                   });
    EXPECT_EQ(userUsed, 100u);
    EXPECT_EQ(groupUsed, 250u);
    EXPECT_EQ(quota, 1000);
    EXPECT_FALSE(unlimited);

    auto status = static_cast<ESMPStatus>(Untouched);
    // quota still holds 1000 from the table, so the 0 expected below shows that the old limit is
    // overwritten. Callers have to test unlimited before they use quota, since this 0 is not a
    // limit of zero.
    ASSERT_TRUE(parser.parseQuotaInfoObject(fixture("quota/unlimited.json"), userUsed, groupUsed, quota, unlimited,
                                            status));
    EXPECT_TRUE(unlimited);
    EXPECT_EQ(quota, 0) << "no quota is read when there is no limit";
}

TEST(OVMediaJsonParserTest, mediaLinkReaderTable)
{
    OVMediaJsonParser parser;
    std::string url;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, Untouched},
                                    {
                                        {"medialink/under-data.json", false, 4, "", ""},
                                        {"medialink/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseGetMediaLinkResponse(text, url, status);
                   });
    EXPECT_EQ(url, "https://links.example/s/abc");
}

TEST(OVMediaJsonParserTest, validationReaderTable)
{
    OVMediaJsonParser parser;
    std::map<std::string, std::string> statuses;
    // An error envelope fails here for its lack of "data", and the server's code and message are
    // not stored: both are expected to be empty.
    runReaderTable(parser,
                   {
                       {EmptyText, false, 3, "", ""},
                       {NotJson, false, 2, "", ""},
                       {ErrorEnvelope, false, 4, "", ""},  // no envelope check: no "data"
                       {NoData, false, 4, "", ""},
                       {"validation/no-ids.json", false, 4, "", ""},
                       {"validation/valid.json", true, Untouched, "", ""},
                   },
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseGetValidationResponse(text, statuses, status);
                   });
    // A string of digits names the item as a number does; "x9" names none.
    const std::map<std::string, std::string> expected{{"12", "V"}, {"13", "U"}, {"15", ""}};
    // Comparing whole maps also rules out extra entries. Item "15" is expected with an empty
    // status, so callers have to cope with empty text as well as with missing keys.
    EXPECT_EQ(statuses, expected);
}

TEST(OVMediaJsonParserTest, deleteFolderLinkReaderTable)
{
    OVMediaJsonParser parser;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 3, 2},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"deletelink/no-count.json", false, 4, "", ""},
                                        {"deletelink/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseDeleteFolderLinkResponse(text, status);
                   });
}

TEST(OVMediaJsonParserTest, folderLinksReaderTable)
{
    OVMediaJsonParser parser;
    std::vector<FolderLink> links;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 3, 2},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"folderlinks/no-links.json", false, 4, "", ""},
                                        {"folderlinks/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       // The rows share the vector, so it is emptied before each call and the size
                       // checked below counts the links of the last row alone.
                       links.clear();
                       return parser.parseGetFolderLinksResponse(text, links, status);
                   });
    ASSERT_EQ(links.size(), 2u) << "the link without a folder id is skipped";
    EXPECT_EQ(links[0].folderName, "Photos");
    EXPECT_EQ(links[0].folderId, "1002");
    EXPECT_EQ(links[0].linkName, "Holiday");
    EXPECT_EQ(links[0].permissions.expires, 30u);
    EXPECT_TRUE(links[0].permissions.passwordRequired);
    // The link is marked as needing a password, yet the password itself stays empty after reading.
    EXPECT_EQ(links[0].permissions.password, "");
    EXPECT_EQ(links[0].info.id, 7);
    EXPECT_EQ(links[0].info.url, "https://links.example/7");
    EXPECT_EQ(links[1].folderId, "1003");
    EXPECT_FALSE(links[1].permissions.passwordRequired);
    EXPECT_EQ(links[1].permissions.expires, 1u) << "the expiry is a 32-bit value";

    // A malformed link stops the walk; what was read before stays.
    links.clear();
    auto status = static_cast<ESMPStatus>(Untouched);
    EXPECT_FALSE(parser.parseGetFolderLinksResponse(fixture("folderlinks/malformed.json"), links, status));
    EXPECT_EQ(status, ESMP_MISSING_FIELD);
    // After a failure the vector can still hold links, so a caller must go by the return value and
    // not by whether the vector is empty.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].linkName, "one");
}

TEST(OVMediaJsonParserTest, saveFolderLinkReaderTable)
{
    OVMediaJsonParser parser;
    LinkInfo info;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, Untouched},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"savelink/no-url.json", false, 4, "", ""},
                                        {"savelink/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseSaveFolderLinkResponse(text, info, status);
                   });
    EXPECT_EQ(info.id, 77);
    EXPECT_EQ(info.url, "https://links.example/77");
}

TEST(OVMediaJsonParserTest, rolesReaderTable)
{
    OVMediaJsonParser parser;
    // As a set, the result depends neither on the order of the roles in the reply nor on repeats.
    std::set<std::string> roles;
    runReaderTable(
        parser,
        withEnvelopeRows({3, 2, 2, Untouched},
                         {
                             {NoData, false, 4, "", ""},
                             {"roles/no-roles.json", false, 4, "", ""},
                             {"roles/valid.json", true, Untouched, "", ""},
                         }),
        [&](const std::string &text, ESMPStatus &status) { return parser.parseGetUserRoles(text, roles, status); });
    EXPECT_EQ(roles, (std::set<std::string>{"a", "b"}));
}

// A plan of the wrong type gets status 4, the same as a reply without data. Login is stricter
// about the difference: a numeric session id gives 3 there and a missing one 4.
TEST(OVMediaJsonParserTest, subscriptionReaderTable)
{
    OVMediaJsonParser parser;
    Subscription subscription;
    runReaderTable(parser,
                   withEnvelopeRows({3, 2, 2, Untouched},
                                    {
                                        {NoData, false, 4, "", ""},
                                        {"subscription/number-plan.json", false, 4, "", ""},
                                        {"subscription/valid.json", true, Untouched, "", ""},
                                    }),
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseCurrentSubscription(text, subscription, status);
                   });
    EXPECT_EQ(subscription.plan, "premium");
    EXPECT_EQ(subscription.status, "active");
    EXPECT_EQ(subscription.deleteDate, "20270101");

    // Fields are written as they are read, so a failure can leave the struct half filled. A fresh
    // object keeps "premium" from the table out of this check.
    Subscription partial;
    auto status = static_cast<ESMPStatus>(Untouched);
    EXPECT_FALSE(parser.parseCurrentSubscription(fixture("subscription/no-status.json"), partial, status));
    EXPECT_EQ(status, ESMP_MISSING_FIELD);
    EXPECT_EQ(partial.plan, "basic") << "the plan is written before the missing status is found";
}

TEST(OVMediaJsonParserTest, subscriptionPlansReaderTable)
{
    OVMediaJsonParser parser;
    std::vector<SubscriptionPlan> plans;
    // Empty text succeeds with status 0 here, while the other tables that list EmptyText
    // themselves expect false and 3.
    runReaderTable(parser,
                   {
                       {EmptyText, true, 0, "", ""},
                       {NotJson, false, 2, "", ""},
                       {MalformedEnvelope, false, 2, "", ""},
                       {ErrorEnvelope, false, Untouched, ServerCode, ServerMessage},
                       {NoData, false, 4, "", ""},
                       {"plans/no-plans.json", false, 4, "", ""},
                       {"plans/valid.json", true, Untouched, "", ""},
                   },
                   [&](const std::string &text, ESMPStatus &status) {
                       return parser.parseSubscriptionPlans(text, plans, status);
                   });
    // The lambda does not clear plans, so the size of 2 also shows that nothing from earlier rows
    // is left in it.
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].name, "p");
    EXPECT_EQ(plans[0].maxLicenses, 5);
    EXPECT_EQ(plans[1].name, "q");
}

TEST(OVMediaJsonParserTest, formatterOutputs)
{
    // The expected dates depend on the time zone, so it is fixed before anything is formatted.
    // They are two hours ahead of UTC: 1700000000000 ms is 2023-11-14 22:13:20 UTC and is sent as
    // 20231115T001320.
    useFixedTimeZone();
    OVMediaJsonParser parser;

    OVSyncItemInfo file;
    file.setGuid("5");
    file.setName("a \"b\".txt");
    file.setSize(3);
    file.setCreationDate(1700000000000);
    // This is 60.999 seconds after the creation date, but the body has 20231115T001420, exactly
    // one minute later: milliseconds are cut off, not rounded.
    file.setModificationDate(1700000060999);
    file.setParentFolderGuid("9");
    // A copy with three changes that show in the "new file" row: the empty guid drops "id", the
    // content type adds "contenttype", and the size of -1 is still sent, although
    // formattersRefuseBadInput expects a size of 0 to be refused.
    OVSyncItemInfo typed = file;
    typed.setGuid("");
    typed.setContentType("text/plain");
    typed.setSize(-1);

    // Turns a bool formatter into one that returns text, so both kinds fit one table. A failure
    // gives "false:" plus the current body, which matches no expected JSON and shows whether the
    // body was touched.
    auto boolFormatter = [](std::function<bool(std::string &)> format) {
        std::string body = "untouched";
        return format(body) ? body : "false:" + body;
    };
    // Whole texts are compared, so key order and spacing count too. In the save link rows the
    // second argument decides first: with false, the expiry and password are left out; with true,
    // the expiry is sent, and the password only if the struct requires one. 4294967295 is the
    // largest unsigned 32-bit value and must not turn into -1.
    const struct
    {
        const char *name;
        std::function<std::string()> format;
        const char *expected;
    } rows[] = {
        {"user email", [&] { return parser.formatUserEmail("name"); }, R"({"data":{"email":{"address":"name"}}})"},
        {"ids for fetch",
         [&] {
             // Three ids give two numbers: one of the two that are not numeric is dropped and the
             // other is sent as 0.
             return boolFormatter([&](std::string &b) { return parser.formatItemsListForGetIds({"12", "", "x7"}, b); });
         },
         R"({"data":{"ids":[12,0],"fields":["name","url","creationdate","modificationdate","size","etag","folderid"]}})"},
        {"upload metadata",
         [&] { return boolFormatter([&](std::string &b) { return parser.formatMediaItemMetaData(&file, b, false); }); },
         R"({"data":{"id":"5","name":"a \"b\".txt","size":3,"creationdate":"20231115T001320",)"
         R"("modificationdate":"20231115T001420","folderid":9}})"},
        {"metadata only",
         [&] { return boolFormatter([&](std::string &b) { return parser.formatMediaItemMetaData(&file, b, true); }); },
         R"({"data":{"id":"5","name":"a \"b\".txt","modificationdate":"20231115T001420","folderid":9}})"},
        {"new file with content type",
         [&] { return boolFormatter([&](std::string &b) { return parser.formatMediaItemMetaData(&typed, b, false); }); },
         R"({"data":{"name":"a \"b\".txt","contenttype":"text/plain","size":-1,"creationdate":"20231115T001320",)"
         R"("modificationdate":"20231115T001420","folderid":9}})"},
        {"media link",
         [&] { return boolFormatter([&](std::string &b) { return parser.formatGetMediaLink(b, {"12", "34"}); }); },
         R"({"data":{"set":{"items":["12","34"]}}})"},
        {"media link without ids",
         [&] { return boolFormatter([&](std::string &b) { return parser.formatGetMediaLink(b, {}); }); },
         R"({"data":{"set":{"items":[]}}})"},
        {"validation status",
         [&] {
             // The pairs come out in text order, "100" before "20", although they are given the
             // other way round. Ids stay strings here, while the folder link requests send
             // numbers.
             return boolFormatter(
                 [&](std::string &b) { return parser.formatGetValidationStatus(b, {{"20", "3"}, {"100", "4"}}); });
         },
         R"({"data":{"ids":[{"id":"100","folder_id":"4"},{"id":"20","folder_id":"3"}]}})"},
        {"delete folder link", [&] { return parser.formatDeleteFolderLinkRequest("123"); },
         R"({"data":{"folderids":[123]}})"},
        {"links by folder", [&] { return parser.formatGetLinkRequest({"7", "9"}, "folderids"); },
         R"({"data":{"folderids":[7,9]}})"},
        {"links by id", [&] { return parser.formatGetLinkRequest({"2147483647"}, "ids"); },
         R"({"data":{"ids":[2147483647]}})"},
        {"save link", [&] { return parser.formatSaveFolderLinkRequest("42", false, {30, true, "pw"}); },
         R"({"data":{"folderid":42}})"},
        {"save link with expiry", [&] { return parser.formatSaveFolderLinkRequest("42", true, {30, false, "pw"}); },
         R"({"data":{"folderid":42,"expires":30}})"},
        {"save link with password",
         [&] { return parser.formatSaveFolderLinkRequest("42", true, {4294967295u, true, "p\"w"}); },
         R"({"data":{"folderid":42,"expires":4294967295,"password":"p\"w"}})"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.format(), row.expected);
    }
}

TEST(OVMediaJsonParserTest, formattersRefuseBadInput)
{
    OVMediaJsonParser parser;
    OVSyncItemInfo unnamed;
    unnamed.setSize(3);
    OVSyncItemInfo empty;
    empty.setName("empty.txt");
    empty.setSize(0);

    // The five refused calls share this body, so one check after them covers them all. The
    // accepted call has to follow that check because it may replace the text.
    std::string body = "untouched";
    EXPECT_FALSE(parser.formatItemsListForGetIds({}, body));
    EXPECT_FALSE(parser.formatMediaItemMetaData(nullptr, body, false));
    EXPECT_FALSE(parser.formatMediaItemMetaData(&unnamed, body, false));
    EXPECT_FALSE(parser.formatMediaItemMetaData(&empty, body, false));
    EXPECT_FALSE(parser.formatGetValidationStatus(body, {}));
    EXPECT_EQ(body, "untouched");
    EXPECT_TRUE(parser.formatMediaItemMetaData(&empty, body, true)) << "a metadata-only update sends no size";

    // Written out instead of using EXPECT_THROW because the message is checked too. Without
    // ADD_FAILURE, a call that returns normally would pass unnoticed.
    try {
        parser.formatUserEmail("");
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument &exception) {
        EXPECT_STREQ(exception.what(), "user email is empty");
    }
    // One bad id refuses the whole request, even after a good "7". 2147483648 is one above the
    // largest signed 32-bit value, which formatterOutputs expects to go through. An id that is not
    // a number throws a different type, so callers have to handle both.
    EXPECT_THROW(parser.formatGetLinkRequest({"7", "2147483648"}, "ids"), std::out_of_range);
    EXPECT_THROW(parser.formatGetLinkRequest({"a7"}, "ids"), std::invalid_argument);
}

// Running out of memory anywhere while a body is built gives a failure, never a crash, a
// half-built body or a leak.
TEST(OVMediaJsonParserTest, formattersSurviveEveryAllocationFailure)
{
    useFixedTimeZone();
    OVMediaJsonParser parser;
    OVSyncItemInfo file;
    file.setGuid("5");
    file.setName("a.txt");
    file.setSize(3);
    file.setCreationDate(1700000000000);
    file.setModificationDate(1700000060999);
    file.setParentFolderGuid("9");

    // A bool formatter either writes its whole body or leaves the output as it was.
    const std::vector<std::function<bool(std::string &)>> boolFormatters{
        [&](std::string &b) { return parser.formatItemsListForGetIds({"12", "34"}, b); },
        [&](std::string &b) { return parser.formatMediaItemMetaData(&file, b, false); },
        [&](std::string &b) { return parser.formatGetMediaLink(b, {"12", "34"}); },
        [&](std::string &b) { return parser.formatGetValidationStatus(b, {{"20", "3"}, {"100", "4"}}); },
    };
    for (std::size_t i = 0; i < boolFormatters.size(); ++i) {
        SCOPED_TRACE("bool formatter " + std::to_string(i));
        std::string complete;
        // A run without a planted failure comes first. It proves that the input is accepted, so a
        // false below is due to the allocation.
        ASSERT_TRUE(boolFormatters[i](complete));
        withEachJsonAllocationFailing([&] {
            std::string body = "untouched";
            if (!boolFormatters[i](body))
                EXPECT_EQ(body, "untouched");
        });
    }

    // A text formatter returns its whole body or throws std::bad_alloc.
    const std::vector<std::function<std::string()>> textFormatters{
        [&] { return parser.formatUserEmail("name"); },
        [&] { return parser.formatDeleteFolderLinkRequest("123"); },
        [&] { return parser.formatGetLinkRequest({"7", "9"}, "folderids"); },
        [&] { return parser.formatSaveFolderLinkRequest("42", true, {30, true, "pw"}); },
    };
    for (std::size_t i = 0; i < textFormatters.size(); ++i) {
        SCOPED_TRACE("text formatter " + std::to_string(i));
        // These formatters have no result flag, so an empty string would be a swallowed failure
        // and is rejected. Any exception other than std::bad_alloc escapes the handler and fails
        // the test.
        withEachJsonAllocationFailing([&] {
            try {
                EXPECT_FALSE(textFormatters[i]().empty());
            } catch (const std::bad_alloc &) {
            }
        });
    }
}

TEST(OVMediaJsonParserTest, userEmailElements)
{
    OVMediaJsonParser parser;
    // Null is treated in two ways: the reader of a single element throws, while the list reader
    // takes it as no emails.
    EXPECT_THROW(parser.createUserEmailInfoFromJsonItem(nullptr), std::invalid_argument);
    EXPECT_TRUE(parser.parseUserEmails(nullptr).empty());

    // Three elements give two results, because "y" has no "principal" and is dropped. The last one
    // is kept despite its numeric address and null status, which become empty text and 3, so
    // read[1] is the third element.
    cJSON *emails = cJSON_Parse(R"([{"address":"x","status":"not yet validated","principal":false},)"
                                R"({"address":"y","status":"validating"},{"address":5,"status":null,"principal":true}])");
    ASSERT_NE(emails, nullptr);
    const std::vector<UserEmailInfo> read = parser.parseUserEmails(emails);
    // The tree is freed before the results are checked, so they must hold their own copies of the
    // texts.
    cJSON_Delete(emails);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].status, 1);
    EXPECT_EQ(read[1].address, "");
    EXPECT_EQ(read[1].status, 3);
    EXPECT_TRUE(read[1].principal);
}
