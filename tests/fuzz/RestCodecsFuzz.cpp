// The server API's codecs on any answer: every parse either succeeds or reports a failure, never
// crashes, hangs or reads past the answer; and what a successful parse of the change feed hands
// on is a plausible time.

#include "FuzzSupport.h"

#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/orvium/codec/OVFolderJsonParser.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/codec/OVMediaJsonParser.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Corvane;

namespace {

// Gives one answer to the item and folder parsers in turn. Failure is a normal outcome for
// arbitrary text, so most results are dropped: a crash or a sanitizer report is what would show a
// problem. Only the two feed parses that return a request time have their result judged.
void itemAnswers(const std::string &answer)
{
    ESMPStatus status = ESMP_NO_ERROR;
    OVItemJsonParser files;
    OVFolderJsonParser folders;
    {
        // Seconds from 1970 to the end of the year 9999: the next query writes it as a date.
        const auto plausible = [](int64_t seconds) { return seconds >= 0 && seconds <= 253402300799; };
        GetChangesResponse changes;
        int64_t requestTime = 0;
        // The time counts only when the parse reports success. An answer that parses with -1 or
        // 253402300800 stops the run, while 0 and 253402300799 still pass.
        if (files.parseGetChanges(answer, changes, requestTime, status))
            fuzz::check(plausible(requestTime), "the feed's time is a plausible time");
        std::vector<std::string> withChanges;
        // Cleared so that a time left by the parse before cannot be mistaken for one this parse
        // delivered.
        requestTime = 0;
        if (files.parseItemsChangesObjectForPendingChanges(
                answer, {"picture", "video", "audio", "file", "folder", "link"}, withChanges, requestTime, status))
            fuzz::check(plausible(requestTime), "the pending feed's time is a plausible time");
        std::vector<std::string> added, updated, deleted;
        // Run for its handling of the text alone; neither the lists nor the time are looked at
        // afterwards.
        files.parseItemsChangesObject(answer, "file", added, updated, deleted, requestTime, status);
    }
    {
        CacheItemsList items;
        files.parseGetMediaListObject(answer, items, status);
        OVItemJsonParser::isSureMediaList(answer);
    }
    {
        // A list of its own, so the folder parser does not start with items the media list parser
        // added.
        CacheItemsList items;
        folders.parseGetFolderListObject(answer, items, status);
    }
    std::string guid;
    uint64_t lastUpdateMs = 0;
    folders.parseSaveFolder(answer, guid, &lastUpdateMs, status);
    files.parseGetMagicFolderGuid(answer, guid, status);
}

// Does the same for login, quota, links, roles, subscriptions and tokens, without judging any
// result. The status is shared by the calls, so each parser starts with whatever the one before
// left in it.
void accountAnswers(const std::string &answer)
{
    ESMPStatus status = ESMP_NO_ERROR;
    OVMediaJsonParser media;
    std::string sessionId, validationKey, url;
    int64_t responseTime = 0;
    int32_t authStatus = 0;
    media.parseLogin(answer, sessionId, validationKey, responseTime, status, authStatus);
    media.parseLogout(answer, status);
    ServerInfo info;
    media.parseServerInfoJson(answer, info, status);
    OVUserProfile profile;
    media.parseJsonUserProfileObject(answer, profile, status);
    uint64_t userUsed = 0, groupUsed = 0;
    int64_t quota = 0;
    bool unlimited = false;
    media.parseQuotaInfoObject(answer, userUsed, groupUsed, quota, unlimited, status);
    media.parseGetMediaLinkResponse(answer, url, status);
    std::map<std::string, std::string> statuses;
    media.parseGetValidationResponse(answer, statuses, status);
    media.parseDeleteFolderLinkResponse(answer, status);
    std::vector<FolderLink> links;
    media.parseGetFolderLinksResponse(answer, links, status);
    LinkInfo link;
    media.parseSaveFolderLinkResponse(answer, link, status);
    std::set<std::string> roles;
    media.parseGetUserRoles(answer, roles, status);
    Subscription subscription;
    media.parseCurrentSubscription(answer, subscription, status);
    std::vector<SubscriptionPlan> plans;
    media.parseSubscriptionPlans(answer, plans, status);
    media.checkErrorMessages(answer);

    OAuth2JsonParser oauth;
    // The access, refresh and expiry strings go to two parsers in a row, so the second one also
    // meets outputs that are already filled.
    std::string access, refresh, expires, idToken, msisdn, platform, nonce, algorithm, keyId;
    int64_t refreshed = 0;
    oauth.parseAccessTokenResponse(answer, access, refresh, expires, idToken, status);
    oauth.parseValidateResponse(answer, access, refresh, expires, refreshed, msisdn, platform, status);
    oauth.parseIdTokenNonce(answer, nonce, status);
    oauth.parseIdTokenHeader(answer, algorithm, keyId, status);
    OAuth2Credentials credentials;
    oauth.parseOAuth2Credentials(answer, credentials);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The comma expression runs the preparation and yields true, and being static it does so on
    // the first input only.
    static const bool ready = (fuzz::prepareProcess(), true);
    (void)ready;
    // Built with an explicit size, so zero bytes inside the input stay part of the answer instead
    // of ending it.
    const std::string answer(reinterpret_cast<const char *>(data), size);
    itemAnswers(answer);
    accountAnswers(answer);
    return 0;
}
