/*
 * Translates between the server's JSON texts and the program's own types, on top of cJSON and the
 * JsonCodecUtils helpers. The parse methods open a response into a tree owned by a local
 * JsonTreePtr, walk down to the members they need and copy the values out, reporting failure by a
 * false result and a status. The format methods build a tree and print it, and fail either with
 * false, leaving the body as it was, or by throwing. The calls need no order among themselves;
 * what the object carries from call to call is the last error code and message, handed to the
 * envelope check.
 */
#include "common/orvium/codec/OVMediaJsonParser.h"

#include "common/base/cJSON.h"
#include "common/orvium/codec/JsonCodecUtils.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/TimeUtils.h"

#include <easylogging++.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

namespace Corvane {

namespace {

using Json = JsonCodecUtils;
// Marks a step that has no status of its own in the tables below.
constexpr int NotWritten = JsonCodecUtils::StatusNotWritten;

// Statuses at the first steps (empty text, not JSON, malformed envelope, error envelope).
constexpr Json::ResponseStatuses loginStatuses{3, 2, 2, 0};
constexpr Json::ResponseStatuses logoutStatuses{3, 2, 2, 0};
// The server info and validation responses are opened with openResponse and no parser object, so
// the two envelope steps carry no status in their tables.
constexpr Json::ResponseStatuses serverInfoStatuses{3, 2, NotWritten, NotWritten};
constexpr Json::ResponseStatuses profileStatuses{3, 2, 2, 0};
// Quota has its own numbering: text that is not JSON gives 4 here where the other tables with a
// status for that step give 2, and a malformed envelope gives 3. Copying another row over this one
// would change what callers of parseQuotaInfoObject receive.
constexpr Json::ResponseStatuses quotaStatuses{3, 4, 3, 2};
constexpr Json::ResponseStatuses mediaLinkStatuses{3, 2, 2, NotWritten};
constexpr Json::ResponseStatuses validationStatuses{3, 2, NotWritten, NotWritten};
constexpr Json::ResponseStatuses deleteLinkStatuses{3, 2, 3, 2};
constexpr Json::ResponseStatuses folderLinksStatuses{3, 2, 3, 2};
constexpr Json::ResponseStatuses saveLinkStatuses{3, 2, 2, NotWritten};
constexpr Json::ResponseStatuses rolesStatuses{3, 2, 2, NotWritten};
constexpr Json::ResponseStatuses subscriptionStatuses{3, 2, 2, NotWritten};
// The empty-text step has no status because parseSubscriptionPlans answers an empty response
// itself, before this table is used.
constexpr Json::ResponseStatuses plansStatuses{NotWritten, 2, 2, NotWritten};
// For checkErrorMessages, which throws its status away and reports by its result alone.
constexpr Json::ResponseStatuses checkOnlyStatuses{NotWritten, NotWritten, NotWritten, NotWritten};

void logNodeCreationError()
{
    LOG(ERROR) << "error creating JSON object";
}

// The engine matches extensions lower case with their dot (".jpg"); the server lists them
// without the dot ("jpg"), so one form is chosen here. A dot the server adds anyway is dropped
// first, so ".JPG" and "jpg" both become ".jpg".
std::vector<std::string> readExtensions(const cJSON *array)
{
    // A null array, as for an absent member, gives an empty list. Order and duplicates are kept as
    // the server sent them.
    std::vector<std::string> extensions;
    for (const cJSON *element = array ? array->child : nullptr; element; element = element->next) {
        std::string extension = Json::text(element);
        // Only leading dots go: "..JPG" becomes "JPG", while the inner dot of "tar.GZ" stays and
        // the result is ".tar.gz". An entry that is empty or made of dots alone finds no other
        // character and is skipped, since it would otherwise end up as a bare "." in the list.
        const std::size_t start = extension.find_first_not_of('.');
        if (start == std::string::npos)
            continue;
        extension.erase(0, start);
        for (char &c : extension) {
            // Plain ASCII folding, independent of the locale. Bytes outside A to Z, including
            // those of multibyte characters, pass through unchanged.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        extensions.push_back("." + extension);
    }
    return extensions;
}

// The body of a formatter that reports failure by its result: written only when the whole tree
// was built and printed.
bool printBody(bool built, const cJSON *root, std::string &body)
{
    if (!built) {
        logNodeCreationError();
        return false;
    }
    // Empty text from the printer counts as failure. It is checked before body is assigned, so the
    // caller's string keeps its old content whenever the result is false.
    const std::string text = Json::print(root);
    if (text.empty())
        return false;
    body = text;
    return true;
}

// The body of a formatter that throws. A body that cannot be printed must not go out as an
// empty request.
std::string printRequest(bool built, const cJSON *root)
{
    // A tree that was not fully built is treated like one that failed to print: both leave text
    // empty and end in the same exception. Callers hold the tree in a JsonTreePtr, so it is
    // released while the exception passes through them.
    std::string text = built ? Json::print(root) : std::string();
    if (text.empty()) {
        logNodeCreationError();
        throw std::bad_alloc();
    }
    return text;
}

// The match is exact and case-sensitive, so "valid" gives 0 but "Valid" gives 3. The value 3 is
// also the answer for empty text and for wording the server may add later.
int32_t emailStatusFromText(const std::string &text)
{
    if (text == "valid")
        return 0;
    if (text == "not yet validated")
        return 1;
    if (text == "validating")
        return 2;
    return 3;
}

} // namespace

// The outcome is spread over the returned status, isError and the two last-error members, which
// are passed to the helper by name. The cast requires the helper's numbers to match those of
// ESMPStatus.
ESMPStatus OVMediaJsonParser::checkErrorMessage(const cJSON *node, bool &isError)
{
    return static_cast<ESMPStatus>(Json::checkErrorEnvelope(node, isError, m_lastErrorCode, m_lastErrorMessage));
}

// True means the response opened as a tree. The tree is released on return, so a caller that also
// needs data has to parse the response again with the matching parse method.
bool OVMediaJsonParser::checkErrorMessages(const std::string &response)
{
    ESMPStatus unused = ESMP_NO_ERROR;
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "checkErrorMessages", checkOnlyStatuses, unused,
                                                       Json::EmptyParameterLine);
    return root != nullptr;
}

// A false result has two meanings. With a status other than ESMP_NO_ERROR set here the response
// lacked something; when the server sent an auth_status_code, the status is ESMP_NO_ERROR and the
// code is in authStatusCode.
bool OVMediaJsonParser::parseLogin(const std::string &response, std::string &sessionId,
                                   std::string &validationKey, int64_t &responseTime, ESMPStatus &status,
                                   int32_t &authStatusCode)
{
    // Cleared before anything can fail, so a session id or code from an earlier login cannot be
    // taken for the result of this one. The validation key and response time are not reset here
    // and keep their old values on an early return.
    sessionId.clear();
    authStatusCode = 0;
    // The cJSON pointers taken below point into the tree that root owns. They are valid only until
    // this method returns, which is why values leave as copies in strings and numbers.
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseLogin", loginStatuses, status);
    if (!root)
        return false;

    const cJSON *data = Json::requireMember(root.get(), "data", "parseLogin", Json::MissingDataLine, status);
    if (!data)
        return false;
    // Looked at before the session id, because its mere presence decides the outcome: even if a
    // jsessionid came along, no session is handed out.
    if (const cJSON *authStatus = Json::member(data, "auth_status_code")) {
        authStatusCode = static_cast<int32_t>(Json::integer(authStatus));
        status = ESMP_NO_ERROR;
        return false;
    }
    const cJSON *time = Json::member(root.get(), "responsetime");
    if (!time) {
        status = ESMP_MISSING_FIELD;
        return false;
    }
    // Integer division drops the last three digits, so 1700000000123 becomes 1700000000. The value
    // is stored before the session id is checked and may therefore have changed even when the
    // login fails below.
    responseTime = Json::integer(time) / 1000;

    const cJSON *session =
        Json::requireMember(data, "jsessionid", "parseLogin", ": no session id in JSON object", status);
    if (!session)
        return false;
    // An empty session id would pass as a login and then fail every request with 401.
    if (Json::text(session).empty()) {
        LOG(ERROR) << "parseLogin" << ": invalid session id in JSON object";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    sessionId = Json::text(session);

    // The key is optional: a login without one still succeeds. It is cleared in both odd cases so
    // that a key from a previous session does not stay paired with the new session id.
    const cJSON *key = Json::member(data, "validationkey");
    if (!key) {
        LOG(INFO) << "Missing validation key in Login response!";
        validationKey.clear();
    } else if (!Json::isText(key)) {
        LOG(INFO) << "Empty validation key in Login response!";
        validationKey.clear();
    } else {
        validationKey = Json::text(key);
    }
    return true;
}

// Nothing in the body is needed beyond its passing the opening checks, so the result is simply
// whether a tree came back.
bool OVMediaJsonParser::parseLogout(const std::string &response, ESMPStatus &status)
{
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseLogout", logoutStatuses, status);
    return root != nullptr;
}

// Updates serverInfo member by member rather than filling it afresh. Members the server leaves out
// keep their earlier values, so a caller may pass in defaults.
bool OVMediaJsonParser::parseServerInfoJson(const std::string &response, ServerInfo &serverInfo,
                                            ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openResponse(response, "parseServerInfoJson", Json::InvalidJsonLine, serverInfoStatuses, status, nullptr);
    if (!root)
        return false;

    // A member without text keeps the field as it was.
    const cJSON *version = Json::member(root.get(), "sapiversion");
    if (Json::isText(version))
        serverInfo.sapiVersion = Json::text(version);
    // The dots belong to one flat member name. Real nesting is written as chained member calls, as
    // for mediainfo and supportedtypes below.
    const cJSON *endpoint = Json::member(root.get(), "sapi.upload.endpoint");
    if (Json::isText(endpoint))
        serverInfo.uploadEndpoint = Json::text(endpoint);

    // The inner lookup may yield null, and the outer call is given that null as its parent, so one
    // test of types covers both levels being absent.
    const cJSON *types = Json::member(Json::member(root.get(), "mediainfo"), "supportedtypes");
    if (types) {
        // A list that is present replaces the old one as a whole, even with an empty one. A list
        // that is absent leaves the old one in place, and the three kinds are decided separately.
        if (const cJSON *video = Json::member(types, "video"))
            serverInfo.videoExtensions = readExtensions(video);
        if (const cJSON *audio = Json::member(types, "audio"))
            serverInfo.audioExtensions = readExtensions(audio);
        if (const cJSON *picture = Json::member(types, "picture"))
            serverInfo.pictureExtensions = readExtensions(picture);
    }
    return true;
}

// The data sits at data.user.generic, and each level is required. All mandatory checks come before
// the first write to profile, so a false result leaves it untouched.
bool OVMediaJsonParser::parseJsonUserProfileObject(const std::string &response, OVUserProfile &profile,
                                                   ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseJsonUserProfileObject", profileStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseJsonUserProfileObject", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *user =
        Json::requireMember(data, "user", "parseJsonUserProfileObject", ": no user field in data JSON object", status);
    if (!user)
        return false;
    const cJSON *generic = Json::requireMember(user, "generic", "parseJsonUserProfileObject",
                                               ": no generic field in user JSON object", status);
    if (!generic)
        return false;
    const cJSON *userId = Json::requireMember(generic, "userid", "parseJsonUserProfileObject",
                                              ": no mandatory userid field in generic JSON object", status);
    if (!userId)
        return false;
    // A userid that is absent was already reported by requireMember. This branch is for one that
    // is there but holds no usable text, and it gets a different status so the two can be told
    // apart.
    if (!Json::isText(userId)) {
        LOG(ERROR) << "parseJsonUserProfileObject" << ": invalid mandatory user id in JSON object";
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }

    profile.userId = Json::text(userId);
    // The email list is replaced in every successful parse, so a response without "emails" empties
    // it. The names and the terms flag below are optional and keep their old values when absent.
    profile.emails = parseUserEmails(Json::member(generic, "emails"));
    if (const cJSON *firstName = Json::member(generic, "firstname"))
        profile.firstName = Json::text(firstName);
    if (const cJSON *lastName = Json::member(generic, "lastname"))
        profile.lastName = Json::text(lastName);
    if (const cJSON *accepted = Json::member(generic, "acceptedtermsandconditions"))
        profile.acceptedTermsAndConditions = Json::isTrue(accepted);
    return true;
}

std::vector<UserEmailInfo> OVMediaJsonParser::parseUserEmails(const cJSON *emails)
{
    std::vector<UserEmailInfo> result;
    for (const cJSON *element = emails ? emails->child : nullptr; element; element = element->next) {
        // The try block is inside the loop so that one malformed entry costs only itself. With
        // three entries of which the second lacks "status", the result holds the first and the
        // third.
        try {
            result.push_back(createUserEmailInfoFromJsonItem(element));
        } catch (const std::exception &exception) {
            LOG(ERROR) << "parseUserEmails" << ": " << exception.what();
        }
    }
    return result;
}

// Reports a bad entry by throwing std::invalid_argument, which parseUserEmails catches and logs.
// Another caller would have to catch it as well.
UserEmailInfo OVMediaJsonParser::createUserEmailInfoFromJsonItem(const cJSON *item)
{
    if (!item)
        throw std::invalid_argument("user email json item is empty");
    const cJSON *address = Json::member(item, "address");
    const cJSON *emailStatus = Json::member(item, "status");
    const cJSON *principal = Json::member(item, "principal");
    // Only presence is required. A status with unknown wording is accepted and becomes 3 through
    // emailStatusFromText.
    if (!address || !emailStatus || !principal)
        throw std::invalid_argument("missing field in user email json item");

    UserEmailInfo info;
    info.address = Json::text(address);
    info.status = emailStatusFromText(Json::text(emailStatus));
    info.principal = Json::isTrue(principal);
    return info;
}

// Builds {"data":{"email":{"address":...}}}. An empty address throws std::invalid_argument before
// a tree exists; a tree that cannot be built or printed throws std::bad_alloc from printRequest.
std::string OVMediaJsonParser::formatUserEmail(const std::string &address)
{
    if (address.empty())
        throw std::invalid_argument("user email is empty");

    JsonTreePtr root(cJSON_CreateObject());
    cJSON *email = Json::addObject(Json::addObject(root.get(), "data"), "email");
    // The inner results are not tested one by one: a parent that could not be made is passed down
    // as null, and this last step is relied on to fail for it.
    const bool built = Json::addMember(email, "address", cJSON_CreateString(address.c_str()));
    return printRequest(built, root.get());
}

bool OVMediaJsonParser::parseQuotaInfoObject(const std::string &response, uint64_t &userUsedSpace,
                                             uint64_t &groupUsedSpace, int64_t &quota, bool &unlimited,
                                             ESMPStatus &status)
{
    // The four outputs are zeroed first and written again only after every required member has
    // been found. A failed call therefore leaves zeros and false, never a mix of new and old
    // figures.
    userUsedSpace = 0;
    groupUsedSpace = 0;
    quota = 0;
    unlimited = false;
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseQuotaInfoObject", quotaStatuses, status);
    if (!root)
        return false;

    // Returns false itself, so a check can log, set the status and leave the method in a single
    // return statement.
    auto missing = [&status](const char *message) {
        LOG(ERROR) << "parseQuotaInfoObject" << message;
        status = ESMP_MISSING_FIELD;
        return false;
    };
    const cJSON *data = Json::member(root.get(), "data");
    if (!data)
        return missing(Json::MissingDataLine);
    const cJSON *individual = Json::member(data, "individual");
    if (!individual)
        return missing(": missing individual field in json object");
    const cJSON *individualUsed = Json::member(individual, "used");
    if (!individualUsed)
        return missing(": missing \"individual used\" field in json object");
    const cJSON *used = Json::member(data, "used");
    if (!used)
        return missing(": missing \"used\" field in json object");
    const cJSON *noLimit = Json::member(data, "nolimit");
    if (!noLimit)
        return missing(": missing \"nolimit\" field in json object");
    // The flag is read before "quota" is looked up because it decides whether that member is
    // required. With "nolimit" true and no "quota" the call succeeds with unlimited true and quota
    // 0, so a quota of 0 means nothing until unlimited has been checked.
    const bool isUnlimited = Json::isTrue(noLimit);
    const cJSON *quotaNode = Json::member(data, "quota");
    if (!isUnlimited && !quotaNode)
        return missing(": missing \"quota\" field in json object");

    // The two "used" members differ by level: the one inside "individual" is the user's own
    // figure, the one directly under "data" goes to groupUsedSpace.
    userUsedSpace = static_cast<uint64_t>(Json::integer(individualUsed));
    groupUsedSpace = static_cast<uint64_t>(Json::integer(used));
    unlimited = isUnlimited;
    if (!isUnlimited)
        quota = Json::integer(quotaNode);
    status = ESMP_NO_ERROR;
    return true;
}

// Asks for a fixed set of fields for the given items, with the ids sent as numbers. An empty id
// list is refused with false, leaving body alone.
bool OVMediaJsonParser::formatItemsListForGetIds(const std::vector<std::string> &ids, std::string &body)
{
    if (ids.empty())
        return false;

    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = Json::addObject(root.get(), "data");
    // Built in one pass: appending to the array one by one walks it each time, and a page holds
    // a thousand ids.
    std::vector<int64_t> numbers;
    numbers.reserve(ids.size());
    // Empty ids are dropped, so numbers may be shorter than ids: "12", "" and "34" give 12 and 34.
    // The array below must therefore be sized by numbers, not by ids.
    for (const std::string &id : ids) {
        if (!id.empty())
            numbers.push_back(Json::leadingInteger(id));
    }
    cJSON *idArray = nullptr;
    // The array is made only when there is a data object to take it. Once added it belongs to the
    // tree and is released with root.
    if (data) {
        idArray = cJSON_CreateIntArray(numbers.data(), int(numbers.size()));
        if (idArray)
            cJSON_AddItemToObject(data, "ids", idArray);
    }
    bool built = idArray != nullptr;
    cJSON *fields = Json::addArray(data, "fields");
    // The new result stands left of &&, so the step runs whatever happened before, while one
    // failure keeps built false to the end. The same pattern is used in the other format methods.
    built = fields != nullptr && built;
    for (const char *field : {"name", "url", "creationdate", "modificationdate", "size", "etag", "folderid"})
        built = Json::addElement(fields, cJSON_CreateString(field)) && built;
    return printBody(built, root.get(), body);
}

// With metadataOnly the body carries no size and no creation date, and neither is checked. Name
// and modification date are required in both modes. The early returns need no cleanup, since root
// releases the partly built tree, and body is written only at the end.
bool OVMediaJsonParser::formatMediaItemMetaData(const OVSyncItemInfo *item, std::string &body, bool metadataOnly)
{
    if (!item)
        return false;

    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = Json::addObject(root.get(), "data");
    bool built = data != nullptr;

    // The guid, content type and parent folder are optional: an empty one is left out of the body
    // instead of being sent as an empty string.
    const std::string guid = item->getGuid();
    if (!guid.empty())
        built = Json::addMember(data, "id", cJSON_CreateString(guid.c_str())) && built;
    const std::string name = item->getName();
    if (name.empty()) {
        LOG(ERROR) << "formatMediaItemMetaData" << ": missing name in item info";
        return false;
    }
    built = Json::addMember(data, "name", cJSON_CreateString(name.c_str())) && built;
    const std::string contentType = item->getContentType();
    if (!contentType.empty())
        built = Json::addMember(data, "contenttype", cJSON_CreateString(contentType.c_str())) && built;
    if (!metadataOnly) {
        const int64_t size = item->getSize();
        // A size of 0 is refused only when the size is to be sent, so an empty file fails here in
        // full mode but passes with metadataOnly.
        if (size == 0) {
            LOG(ERROR) << "formatMediaItemMetaData" << ": invalid size parameter in item info";
            return false;
        }
        built = Json::addMember(data, "size", cJSON_CreateInt(size)) && built;
        const std::string created =
            TimeUtils::unixTimeLocalToString(static_cast<uint64_t>(item->getCreationDateSecs()));
        // An empty string is how a failed date conversion shows. It stops the request instead of
        // sending a blank date.
        if (created.empty()) {
            LOG(ERROR) << "formatMediaItemMetaData" << ": error convering item creation date in string";
            return false;
        }
        built = Json::addMember(data, "creationdate", cJSON_CreateString(created.c_str())) && built;
    }
    const std::string modified =
        TimeUtils::unixTimeLocalToString(static_cast<uint64_t>(item->getModificationDateSecs()));
    if (modified.empty()) {
        LOG(ERROR) << "formatMediaItemMetaData" << ": error converting item modification date in UTC string";
        return false;
    }
    built = Json::addMember(data, "modificationdate", cJSON_CreateString(modified.c_str())) && built;
    // The parent folder goes out as a number, while the item's own id above goes out as a string.
    const std::string parent = item->getParentFolderGuid();
    if (!parent.empty())
        built = Json::addMember(data, "folderid", cJSON_CreateInt(Json::leadingInteger(parent))) && built;

    return printBody(built, root.get(), body);
}

// Builds {"data":{"set":{"items":["12","34"]}}} for the ids 12 and 34. Ids are sent as strings,
// unlike in formatItemsListForGetIds, and an empty list is not refused: it gives an empty items
// array.
bool OVMediaJsonParser::formatGetMediaLink(std::string &body, const std::vector<std::string> &ids)
{
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *items = Json::addArray(Json::addObject(Json::addObject(root.get(), "data"), "set"), "items");
    // One test covers all three levels above it, since a level that could not be made leaves items
    // null.
    bool built = items != nullptr;
    for (const std::string &id : ids)
        built = Json::addElement(items, cJSON_CreateString(id.c_str())) && built;
    return printBody(built, root.get(), body);
}

bool OVMediaJsonParser::parseGetMediaLinkResponse(const std::string &response, std::string &url,
                                                  ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseGetMediaLinkResponse", mediaLinkStatuses, status);
    if (!root)
        return false;

    // Both members are read at the top level; "success" only needs to be there.
    if (!Json::requireMember(root.get(), "success", "parseGetMediaLinkResponse",
                             ": Missing 'success' field in response!", status))
        return false;
    // Unlike "success", the url must hold text. The output is assigned only after this check, so
    // url keeps its old value on failure.
    const cJSON *urlNode =
        Json::requireText(root.get(), "url", "parseGetMediaLinkResponse", ": Missing 'url' in response!", status);
    if (!urlNode)
        return false;
    url = Json::text(urlNode);
    return true;
}

// Each map entry becomes one element, the key as "id" and the value as "folder_id": the pair 7 and
// 3 gives {"id":"7","folder_id":"3"}. An empty map gives false and no body.
bool OVMediaJsonParser::formatGetValidationStatus(std::string &body, const std::map<std::string, std::string> &items)
{
    if (items.empty())
        return false;

    JsonTreePtr root(cJSON_CreateObject());
    cJSON *ids = Json::addArray(Json::addObject(root.get(), "data"), "ids");
    bool built = ids != nullptr;
    for (const auto &entry : items) {
        // The null name is there because elements of an array have none; the members are then
        // added to the new element.
        cJSON *element = Json::addObject(ids, nullptr);
        built = Json::addMember(element, "id", cJSON_CreateString(entry.first.c_str())) && built;
        built = Json::addMember(element, "folder_id", cJSON_CreateString(entry.second.c_str())) && built;
    }
    return printBody(built, root.get(), body);
}

// Results are merged into statuses, which is not cleared: entries for other ids stay, and an id
// already in the map gets the new value. Callers that want only this answer must pass an empty
// map.
bool OVMediaJsonParser::parseGetValidationResponse(const std::string &response,
                                                   std::map<std::string, std::string> &statuses,
                                                   ESMPStatus &status)
{
    const JsonTreePtr root = Json::openResponse(response, "parseGetValidationResponse", Json::InvalidJsonLine,
                                                validationStatuses, status, nullptr);
    if (!root)
        return false;

    const cJSON *data = Json::requireMember(root.get(), "data", "parseGetValidationResponse",
                                            ": Missing 'data' field in response!", status);
    if (!data)
        return false;
    const cJSON *ids =
        Json::requireMember(data, "ids", "parseGetValidationResponse", ": Missing 'ids' field in response!", status);
    if (!ids)
        return false;
    for (const cJSON *element = ids->child; element; element = element->next) {
        const cJSON *letter = Json::member(element, "status");
        const cJSON *id = Json::member(element, "id");
        // An incomplete element is skipped without failing the call, so a true result does not
        // promise an entry for each item asked about.
        if (!letter || !id)
            continue;
        // An id sent as a string of digits is still that item; reading it as 0 would leave the
        // item out of the answer and mark it local only.
        const std::string key = Json::idText(id);
        if (key.empty())
            continue;
        statuses[key] = Json::text(letter);
    }
    return true;
}

// The request takes an array, but only one folder is put in it: folder 42 gives
// {"data":{"folderids":[42]}}. Failure to build or print throws std::bad_alloc.
std::string OVMediaJsonParser::formatDeleteFolderLinkRequest(const std::string &folderId)
{
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *folderIds = Json::addArray(Json::addObject(root.get(), "data"), "folderids");
    const bool built = Json::addElement(folderIds, cJSON_CreateInt(Json::leadingInteger(folderId)));
    return printRequest(built, root.get());
}

bool OVMediaJsonParser::parseDeleteFolderLinkResponse(const std::string &response, ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseDeleteFolderLinkResponse", deleteLinkStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseDeleteFolderLinkResponse", Json::MissingDataLine, status);
    if (!data)
        return false;
    // Both members need only be present. Their values are not read, so a deletedcount of 0 is a
    // success too, and a caller cannot learn from this method how many links went away.
    if (!Json::member(data, "success") || !Json::member(data, "deletedcount")) {
        LOG(ERROR) << "parseDeleteFolderLinkResponse" << ": missing success or deletedcount field in json object";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    return true;
}

std::string OVMediaJsonParser::formatGetLinkRequest(const std::vector<std::string> &ids,
                                                    const std::string &memberName)
{
    // Converted before any node is made, so a bad id throws without a tree to release.
    std::vector<int> numbers;
    numbers.reserve(ids.size());
    // std::stoi throws std::invalid_argument for text without a leading number, the empty string
    // included, and std::out_of_range for one that does not fit an int. It stops at the first
    // character that is not a digit, so "12abc" gives 12.
    for (const std::string &id : ids)
        numbers.push_back(std::stoi(id, nullptr, 10));

    JsonTreePtr root(cJSON_CreateObject());
    // The caller picks the array's name, so one method serves requests that differ only in that
    // member. An empty id list gives an empty array.
    cJSON *array = Json::addArray(Json::addObject(root.get(), "data"), memberName.c_str());
    bool built = array != nullptr;
    for (int number : numbers)
        built = Json::addElement(array, cJSON_CreateInt(number)) && built;
    return printRequest(built, root.get());
}

// Links are appended to whatever the vector already holds. If a malformed element ends the call
// with false, the links read before it remain in the vector, so the caller must not use them as a
// full list.
bool OVMediaJsonParser::parseGetFolderLinksResponse(const std::string &response, std::vector<FolderLink> &links,
                                                    ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseGetFolderLinksResponse", folderLinksStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseGetFolderLinksResponse", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *array =
        Json::requireMember(data, "links", "parseGetFolderLinksResponse", ": no links field in JSON object", status);
    if (!array)
        return false;
    for (const cJSON *element = array->child; element; element = element->next) {
        if (Json::type(element) == cJSON_NULL)
            continue;
        const cJSON *id = Json::member(element, "id");
        const cJSON *name = Json::member(element, "name");
        const cJSON *url = Json::member(element, "url");
        const cJSON *folderId = Json::member(element, "folderid");
        const cJSON *folderName = Json::member(element, "foldername");
        const cJSON *expires = Json::member(element, "expires");
        const cJSON *password = Json::member(element, "password");
        // These four members are what makes a link, and lacking one fails the whole response. A
        // link without folder details is merely skipped below, and a missing "expires" is read as
        // 0.
        if (!id || !name || !url || !password) {
            LOG(ERROR) << "parseGetFolderLinksResponse" << ": malformed link JSON object";
            status = ESMP_MISSING_FIELD;
            return false;
        }
        if (!folderId || !folderName)
            continue;
        // The folder id is matched against folder guids: a string of digits is taken as it is,
        // anything that is not an id leaves nothing to match.
        const std::string folderGuid = Json::idText(folderId);
        if (folderGuid.empty())
            continue;

        LinkPermissions permissions;
        permissions.expires = expires ? static_cast<uint32_t>(Json::integer(expires)) : 0;
        // Only the fact that a password is required is read from the response; the password field
        // of permissions is not filled in.
        permissions.passwordRequired = Json::isTrue(password);
        LinkInfo info;
        info.id = Json::integer(id);
        info.url = Json::text(url);
        links.emplace_back(Json::text(folderName), folderGuid, Json::text(name), permissions, info);
    }
    return true;
}

// Without permissions the body holds the folder id alone. With them, "expires" is sent whatever
// its value, 0 included, while the password is sent only when passwordRequired is set, so a
// password left in the struct does not go out by accident.
std::string OVMediaJsonParser::formatSaveFolderLinkRequest(const std::string &folderId, bool withPermissions,
                                                           const LinkPermissions &permissions)
{
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = Json::addObject(root.get(), "data");
    bool built = Json::addMember(data, "folderid", cJSON_CreateInt(Json::leadingInteger(folderId)));
    if (withPermissions) {
        built = Json::addMember(data, "expires", cJSON_CreateInt(permissions.expires)) && built;
        if (permissions.passwordRequired)
            built = Json::addMember(data, "password", cJSON_CreateString(permissions.password.c_str())) && built;
    }
    return printRequest(built, root.get());
}

// All checks come before the two assignments at the end, so linkInfo is unchanged when the result
// is false.
bool OVMediaJsonParser::parseSaveFolderLinkResponse(const std::string &response, LinkInfo &linkInfo,
                                                    ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseSaveFolderLinkResponse", saveLinkStatuses, status);
    if (!root)
        return false;

    auto missing = [&status](const char *message) {
        LOG(ERROR) << "parseSaveFolderLinkResponse" << message;
        status = ESMP_MISSING_FIELD;
        return false;
    };
    const cJSON *data = Json::member(root.get(), "data");
    if (!data)
        return missing(Json::MissingDataLine);
    if (!Json::member(data, "success"))
        return missing(": Missing 'success' in response!");
    const cJSON *id = Json::member(data, "id");
    if (!id)
        return missing(": Missing 'id' in response!");
    const cJSON *url = Json::member(data, "url");
    // Covers a url that is absent as well as one without text; both are reported as a missing
    // field.
    if (!Json::isText(url))
        return missing(" Missing 'url' in response!");
    linkInfo.id = Json::integer(id);
    linkInfo.url = Json::text(url);
    return true;
}

// Role names are added to the set as it stands, so repeated names collapse into one and roles from
// an earlier call remain unless the caller clears them.
bool OVMediaJsonParser::parseGetUserRoles(const std::string &response, std::set<std::string> &roles,
                                          ESMPStatus &status)
{
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseGetUserRoles", rolesStatuses, status);
    if (!root)
        return false;

    const cJSON *data = Json::requireMember(root.get(), "data", "parseGetUserRoles", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *array =
        Json::requireMember(data, "roles", "parseGetUserRoles", ": Missing 'roles' in response!", status);
    if (!array)
        return false;
    for (const cJSON *element = array->child; element; element = element->next) {
        const cJSON *name = Json::member(element, "name");
        // A role without a usable name is logged and passed over; the rest still count and the
        // call still succeeds.
        if (!Json::isText(name)) {
            LOG(ERROR) << "parseGetUserRoles" << ": could not get role name item";
            continue;
        }
        roles.insert(Json::text(name));
    }
    return true;
}

bool OVMediaJsonParser::parseCurrentSubscription(const std::string &response, Subscription &subscription,
                                                 ESMPStatus &status)
{
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseCurrentSubscription", subscriptionStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseCurrentSubscription", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *current = Json::requireMember(data, "subscription", "parseCurrentSubscription",
                                               ": Missing 'subscription' in response!", status);
    if (!current)
        return false;
    const cJSON *plan =
        Json::requireText(current, "plan", "parseCurrentSubscription", ": Missing 'plan' field in response!", status);
    if (!plan)
        return false;
    // Stored before "status" is checked, so a response with a plan but no status returns false
    // with subscription.plan already changed.
    subscription.plan = Json::text(plan);
    const cJSON *state =
        Json::requireText(current, "status", "parseCurrentSubscription", ": Missing 'status' in response!", status);
    if (!state)
        return false;
    subscription.status = Json::text(state);
    // The delete date is optional, and its absence is not an error. The old value then stays, so a
    // subscription object used again may still show a date from an earlier response.
    const cJSON *deleteDate = Json::member(current, "deletedate");
    if (Json::isText(deleteDate))
        subscription.deleteDate = Json::text(deleteDate);
    return true;
}

// Plans are appended to the vector, and an empty response returns true without touching it. A
// caller that reuses the vector must clear it first to tell no plans from old ones.
bool OVMediaJsonParser::parseSubscriptionPlans(const std::string &response, std::vector<SubscriptionPlan> &plans,
                                               ESMPStatus &status)
{
    // No plans at all is an answer too.
    if (response.empty()) {
        status = ESMP_NO_ERROR;
        return true;
    }
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseSubscriptionPlans", plansStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseSubscriptionPlans", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *array =
        Json::requireMember(data, "plans", "parseSubscriptionPlans", ": Missing 'plans' field in response!", status);
    if (!array)
        return false;
    // A plan without a name is dropped with a log line, while one without "maxlicenses" is kept
    // with the value a new SubscriptionPlan starts with.
    for (const cJSON *element = array->child; element; element = element->next) {
        const cJSON *name = Json::member(element, "name");
        if (!Json::isText(name)) {
            LOG(ERROR) << "parseSubscriptionPlans" << ": missing plan name in json object";
            continue;
        }
        SubscriptionPlan plan;
        plan.name = Json::text(name);
        if (const cJSON *licenses = Json::member(element, "maxlicenses"))
            plan.maxLicenses = static_cast<int32_t>(Json::integer(licenses));
        plans.push_back(plan);
    }
    return true;
}

} // namespace Corvane
