/*
 * Fetches items by id, reads the server's change feed and carries out single operations such as
 * saving a folder, moving to trash and creating a link. The fetch by id is split into a request
 * half and a parse half, so a media answer can be fetched first and parsed later. The change
 * methods share one request, performGetChanges, and differ in how they read its body. Requests go
 * over m_connection, whose headers must be set before sending. Where a server code maps to
 * InvalidValidationKey, the trash, server information and item fetch paths also reset the key.
 */
#include "common/orvium/OVMediaRequestManager.h"

#include "common/ioStream/StringOutputStream.h"
#include "common/orvium/OVMediaRequestManagerParts.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "common/orvium/codec/OVFolderJsonParser.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpConnection.h"

#include <easylogging++.h>

// The request manager's item fetch, change feed and item operations.

namespace Corvane {

using RequestManagerParts::fillFormat;
using RequestManagerParts::kFormContentType;
using RequestManagerParts::kJsonContentType;

// These four formats have a single marker for the sync address and go straight to fillFormat.
// Formats that need more values are written where they are used.
const std::string getRootFolders = "%s/sapi/media/folder/root?action=get";
const std::string getMediaIdFmt = "%s/sapi/media?action=get";
const std::string createSet = "%s/sapi/media/set?action=save";
const std::string getValidationStatusFmt = "%s/sapi/media?action=get-validation-status";

namespace {

// The start of 1970 in the compact UTC form that the change feed takes. performGetChanges uses it
// when the caller has no earlier time, which amounts to asking for the full history.
const char *const kDefaultFromTime = "19700101T000000Z";

} // namespace

// Folders are fetched without a filter, so the count that getItemsFromId asks for is a local that
// is thrown away.
OVRequestStatus OVMediaRequestManager::getFolderItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids)
{
    std::size_t leftOut = 0;
    return getItemsFromId(items, ids, true, nullptr, leftOut);
}

// Plain media fetch: the null filter selects the parser call that leaves nothing out, and the
// count is not needed.
OVRequestStatus OVMediaRequestManager::getMediaItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids)
{
    std::size_t leftOut = 0;
    return getItemsFromId(items, ids, false, nullptr, leftOut);
}

// Media fetch in which leaveOut is handed to the parser and leftOut receives the parser's count.
// With an empty filter leftOut is not touched, so set it before calling.
OVRequestStatus OVMediaRequestManager::getMediaItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids,
                                                           const FetchedFileFilter &leaveOut, std::size_t &leftOut)
{
    return getItemsFromId(items, ids, false, leaveOut, leftOut);
}

// Joins the two halves: fetchItemsAnswer brings the text, then the folder or media parser fills
// items. A failed request returns its own status at once, and a failed parse goes through
// itemsAnswerFailure.
OVRequestStatus OVMediaRequestManager::getItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids,
                                                      bool folders, const FetchedFileFilter &leaveOut,
                                                      std::size_t &leftOut)
{
    std::string response;
    const OVRequestStatus status = fetchItemsAnswer(ids, folders, response);
    if (status != Success)
        return status;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // The folder branch uses neither leaveOut nor leftOut; filtering exists for media answers
    // alone.
    const bool parsed = folders ? m_itemParser->parseGetFolderListObject(response, items, parseStatus)
                                : parseMediaItemsAnswer(response, items, parseStatus, leaveOut, leftOut);
    return parsed ? Success : itemsAnswerFailure(response, parseStatus);
}

// First half of a media fetch, for callers that parse separately. Hand the answer to
// parseMediaItemsAnswer and, if that returns false, pass the same text and parse status to
// itemsAnswerFailure.
OVRequestStatus OVMediaRequestManager::fetchMediaItemsAnswer(const std::vector<std::string> &ids, std::string &answer)
{
    return fetchItemsAnswer(ids, false, answer);
}

// Chooses the parser overload by whether a filter is set. An empty filter must not reach the
// filtering overload, and without one leftOut keeps the value it had.
bool OVMediaRequestManager::parseMediaItemsAnswer(const std::string &answer, CacheItemsList &items, ESMPStatus &status,
                                                  const FetchedFileFilter &leaveOut, std::size_t &leftOut)
{
    return leaveOut ? m_itemParser->parseGetMediaListObject(answer, items, status, leaveOut, leftOut)
                    : m_itemParser->parseGetMediaListObject(answer, items, status);
}

// Explains an answer that parsing refused. It uses the item fetch table instead of the common one,
// and through answerFailure it also resets a refused validation key.
OVRequestStatus OVMediaRequestManager::itemsAnswerFailure(const std::string &answer, ESMPStatus status)
{
    return answerFailure("getItemsFromId", answer, status, ": error parsing sapi return message",
                         OVRequestStatusMapping::fromItemFetchError);
}

// Request half for folders and media alike; the flag changes the URL and nothing else. answer is
// written once the HTTP status is OK, so after a transport failure it still holds what the caller
// put there.
OVRequestStatus OVMediaRequestManager::fetchItemsAnswer(const std::vector<std::string> &ids, bool folders,
                                                        std::string &answer)
{
    // An empty id list is a caller error and is refused before a request is built.
    if (ids.empty()) {
        LOG(ERROR) << "getItemsFromId" << ": list of items id is empty";
        return InvalidParam;
    }
    std::string body;
    m_mediaParser.formatItemsListForGetIds(ids, body);
    const std::string url = fillFormat(folders ? "%s/sapi/media/folder?action=get" : getMediaIdFmt, {syncUrl()});
    m_connection->setRequestHeader("Content-Type", kJsonContentType);

    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getItemsFromId", status))
            LOG(ERROR) << "getItemsFromId" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    // The text is taken out of output, which is not read after this line. Error handling that
    // needs output therefore has to stay above it.
    answer = output.takeString();
    if (answer.empty()) {
        LOG(ERROR) << "getItemsFromId" << ": invalid sapi media count response";
        return InvalidResponse;
    }
    return Success;
}

// Sends the one request behind getSourcesWithPendingChanges, getPendingChanges and getChanges and
// returns the raw body. It does not look inside the body, so a server error in it comes back as
// Success and is left to the caller's parser.
OVRequestStatus OVMediaRequestManager::performGetChanges(const std::vector<std::string> &sources,
                                                         const std::string &from, int64_t &requestTime,
                                                         std::string &body)
{
    // Set before the first return, so a caller sees 0 after each failure here. The real time is
    // filled in later by the parser that reads the body.
    requestTime = 0;
    if (sources.empty())
        return InvalidParam;
    std::string fromTime = from;
    // An empty from means that there is no earlier synchronisation point, so the feed is asked for
    // from the default start time.
    if (fromTime.empty()) {
        LOG(INFO) << "Getting all changes from server";
        fromTime = kDefaultFromTime;
    }
    std::string types;
    // The comma goes before each source but the first: the sources "file" and "picture" give
    // "file,picture", and a single source gives no comma.
    for (size_t i = 0; i < sources.size(); ++i)
        types += (i ? "," : "") + sources[i];
    // The values are matched to the four markers by position: address, start time, types, sort
    // field. With an empty from and the sources above, the query has from=19700101T000000Z,
    // type=file,picture and sortby=creationdate. Adding a marker means adding a value at the same
    // place in the list.
    const std::string url = fillFormat(
        "%s/sapi/profile/changes?action=get&from=%s&type=%s&responsetime=true&sortby=%s&sortorder=descending",
        {syncUrl(), fromTime, types, "creationdate"});

    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, GET, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("performGetChanges", status))
            LOG(ERROR) << "performGetChanges" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    body = output.getString();
    if (body.empty()) {
        LOG(ERROR) << "performGetChanges" << ": invalid sapi response";
        return InvalidResponse;
    }
    LOG(INFO) << "Changed items: " << body;
    return Success;
}

// Answers which of the given sources have changes, without collecting ids. requestTime is 0 if the
// request fails and otherwise comes from the parser.
OVRequestStatus OVMediaRequestManager::getSourcesWithPendingChanges(const std::vector<std::string> &sources,
                                                                    const std::string &from, int64_t &requestTime,
                                                                    std::vector<std::string> &sourcesWithChanges)
{
    std::string body;
    const OVRequestStatus status = performGetChanges(sources, from, requestTime, body);
    if (status != Success)
        return status;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // A refused body is mapped from the parse status alone; this method does not look for a server
    // error code, unlike getChanges.
    if (!m_itemParser->parseItemsChangesObjectForPendingChanges(body, sources, sourcesWithChanges, requestTime,
                                                                parseStatus)) {
        LOG(ERROR) << "getSourcesWithPendingChanges" << ": error parsing sapi json object";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    return Success;
}

// Reads the same body in two stages: first to find which sources have changes, then once per such
// source to collect its new, updated and deleted ids. This costs repeated parsing but a single
// request.
OVRequestStatus OVMediaRequestManager::getPendingChanges(const std::vector<std::string> &sources,
                                                         const std::string &from, int64_t &requestTime,
                                                         IdsBySource &newIds, IdsBySource &updatedIds,
                                                         IdsBySource &deletedIds)
{
    // The maps are cleared before the request, so a failed call does not leave ids of an earlier
    // one behind to be processed again.
    newIds.clear();
    updatedIds.clear();
    deletedIds.clear();
    std::string body;
    const OVRequestStatus status = performGetChanges(sources, from, requestTime, body);
    if (status != Success)
        return status;

    std::vector<std::string> changedSources;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // This pass also sets requestTime for the caller. The time read for each source further down
    // is kept apart so that it does not overwrite this one.
    if (!m_itemParser->parseItemsChangesObjectForPendingChanges(body, sources, changedSources, requestTime,
                                                                parseStatus)) {
        LOG(ERROR) << "getPendingChanges" << ": error parsing sapi json object";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    for (const std::string &source : changedSources) {
        std::vector<std::string> added;
        std::vector<std::string> updated;
        std::vector<std::string> deleted;
        int64_t sourceTime = 0;
        // A failure here ends the whole call, though earlier sources may already be in the maps.
        // Their content is complete only when Success is returned.
        if (!m_itemParser->parseItemsChangesObject(body, source, added, updated, deleted, sourceTime, parseStatus)) {
            LOG(ERROR) << "getPendingChanges" << ": error parsing sapi json object";
            return OVRequestStatusMapping::fromParseStatus(parseStatus);
        }
        // Empty lists get no entry, so a key in one of the maps means at least one id. If "file"
        // has the new ids 4 and 5 and nothing else, it appears in newIds and is absent from the
        // other two. The move is possible because the lists are local to this round of the loop.
        if (!added.empty())
            newIds[source] = std::move(added);
        if (!updated.empty())
            updatedIds[source] = std::move(updated);
        if (!deleted.empty())
            deletedIds[source] = std::move(deleted);
    }
    return Success;
}

// Hands the body to one parser that fills a whole GetChangesResponse. serverTime may be null when
// the caller has no use for it, and it is written only on success.
OVRequestStatus OVMediaRequestManager::getChanges(const std::vector<std::string> &sources, const std::string &from,
                                                  long *serverTime, GetChangesResponse &changes)
{
    int64_t requestTime = 0;
    std::string body;
    const OVRequestStatus status = performGetChanges(sources, from, requestTime, body);
    if (status != Success)
        return status;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    int64_t parsedTime = 0;
    if (m_itemParser->parseGetChanges(body, changes, parsedTime, parseStatus)) {
        // The time comes from this parse, not from requestTime, which performGetChanges leaves at
        // 0.
        if (serverTime)
            *serverTime = static_cast<long>(parsedTime);
        return Success;
    }
    std::string code;
    std::string message;
    // A server refusal becomes GenericError; otherwise the parse status tells what was wrong with
    // the text.
    if (readServerError(body, code, message)) {
        LOG(ERROR) << "getChanges" << ": sapi error " << code << " : " << message;
        return GenericError;
    }
    LOG(ERROR) << "getChanges" << ": error parsing save folder response:" << int(parseStatus);
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// ---- item operations ----

OVRequestStatus OVMediaRequestManager::saveFolder(OVFolderItemInfo *folder, std::string &folderId,
                                                  uint64_t &lastUpdate)
{
    // The null check has to come before formatting, which works on the item behind the pointer.
    if (!folder) {
        LOG(ERROR) << "saveFolder" << ": invalid folder sapi item";
        return InvalidParam;
    }
    std::string body;
    OVFolderJsonParser formatter;
    // A folder that cannot be turned into JSON is reported as InvalidParam, because the cause lies
    // in the item passed in and not in the connection.
    if (!formatter.formatItem(folder, body)) {
        LOG(ERROR) << "saveFolder" << ": error formatting folder as json object";
        return InvalidParam;
    }
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat("%s/sapi/media/folder?action=save", {syncUrl()}), POST, body.c_str(), output, true,
                       false);
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    // folderId and lastUpdate are filled from the server's answer, so they are valid only when
    // this returns Success.
    return parseSaveFolderResponse(output.getString(), folderId, lastUpdate);
}

// Reads the answer to a folder save. It tries the success shape first, then a server code, then
// the parse status.
OVRequestStatus OVMediaRequestManager::parseSaveFolderResponse(const std::string &response, std::string &folderId,
                                                               uint64_t &lastUpdate)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_itemParser->parseSaveFolder(response, folderId, &lastUpdate, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseSaveFolderResponse" << ": sapi error " << code << " : " << message;
        // Folder saves have their own code table, so the caller can get a more specific status
        // than the GenericError that most other parse methods give for a server code.
        return OVRequestStatusMapping::fromFolderSaveError(code);
    }
    LOG(ERROR) << "parseSaveFolderResponse" << ": error parsing save folder response:" << int(parseStatus);
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// Asks for the root folder and passes the body on to parseGetMagicFolderGuidResponse, which
// extracts the guid.
OVRequestStatus OVMediaRequestManager::getRootFolderGuid(std::string &guid)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat(getRootFolders, {syncUrl()}), GET, nullptr, output, true, false);
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    return parseGetMagicFolderGuidResponse(output.getString(), guid);
}

// guid is filled by the parser. A server code of whatever kind gives GenericError, and an
// unreadable answer gives the mapped parse status.
OVRequestStatus OVMediaRequestManager::parseGetMagicFolderGuidResponse(const std::string &response,
                                                                       std::string &guid)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_itemParser->parseGetMagicFolderGuid(response, guid, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseGetMagicFolderGuidResponse" << ": sapi error " << code << " : " << message;
        return GenericError;
    }
    LOG(ERROR) << "parseGetMagicFolderGuidResponse" << ": error parsing save folder response:" << int(parseStatus);
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// Differs from the folder variant below in the URL path alone. The id has to be that of a media
// item, since the path tells the server which kind it is.
OVRequestStatus OVMediaRequestManager::deleteItemToTrash(const std::string &itemId)
{
    return _deleteItemToTrash(itemId, "%s/sapi/media?action=softdelete&id=%s");
}

// Uses the folder path, so a folder id must come through here and not through deleteItemToTrash.
OVRequestStatus OVMediaRequestManager::deleteFolderItemToTrash(const std::string &folderId)
{
    return _deleteItemToTrash(folderId, "%s/sapi/media/folder?action=softdelete&id=%s");
}

// Shared by the two trash methods. urlFormat needs two markers, the address first and the id
// second, in the order in which the values are passed to fillFormat.
OVRequestStatus OVMediaRequestManager::_deleteItemToTrash(const std::string &id, const std::string &urlFormat)
{
    // Without an id the query would end in a bare "id=", so the call stops before sending.
    if (id.empty()) {
        LOG(ERROR) << "_deleteItemToTrash" << ": no guid found in item info";
        return InvalidParam;
    }
    if (urlFormat.empty()) {
        LOG(ERROR) << "_deleteItemToTrash" << ": invalid url format parameter";
        return InvalidParam;
    }
    // Ids are decimal; encoding keeps them as they are and keeps anything else from adding
    // parameters to the request.
    const std::string url = fillFormat(urlFormat, {syncUrl(), StringsUtils::urlEncode(id)});
    // The POST has no body, as the id travels in the query.
    m_connection->setRequestHeader("Content-Type", kFormContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("_deleteItemToTrash", status))
            LOG(ERROR) << "_deleteItemToTrash" << ": error sending delete to trash request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    // A blank reply counts as done. The order matters: testing for empty first keeps a blank text
    // away from checkErrorMessages.
    if (response.empty() || m_mediaParser.checkErrorMessages(response))
        return Success;

    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "_deleteItemToTrash" << ": SAPI error " << code << " : " << message;
    // Trash requests have a code table of their own. This path does not go through answerFailure,
    // so it has to reset a refused validation key itself.
    const OVRequestStatus result = OVRequestStatusMapping::fromTrashError(code);
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

// Sends its request directly on m_connection instead of through performRequest, and so sets its
// header and closes the connection itself.
OVRequestStatus OVMediaRequestManager::getServerInfo(ServerInfo &info)
{
    const std::string url = fillFormat("%s/sapi/system/information?action=get", {syncUrl()});
    m_connection->setRequestHeader("Accept", "*/*");
    StringOutputStream output;
    const HttpRequestStatus status = m_connection->request(url, GET, nullptr, output);
    // Closed before the status is looked at, so each return below leaves the connection closed.
    m_connection->close();
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "getServerInfo" << ": NULL sapi response";
        return InvalidResponse;
    }
    // The information reader takes every member as optional and would read an error envelope as
    // an empty document: the envelope is looked for first.
    std::string code;
    std::string message;
    // The order is the reverse of the other methods here: the answer is parsed only if no server
    // error is found in it. Swapping the two steps would turn a refusal into Success with an empty
    // ServerInfo.
    if (!readServerError(response, code, message)) {
        ESMPStatus parseStatus = ESMP_NO_ERROR;
        if (m_mediaParser.parseServerInfoJson(response, info, parseStatus))
            return Success;
        LOG(ERROR) << "getServerInfo" << ": error parsing sapi return message";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << "getServerInfo" << ": sapi error " << code << " : " << message;
    // Uses the common server table and repeats the key reset, because this method does not end in
    // answerFailure.
    const OVRequestStatus result = OVRequestStatusMapping::fromCommonServerError(code);
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

// Posts the ids to the set-saving URL and reads the link out of the answer. The output comes first
// in the parameter list, and it is filled by parseGetMediaLinkResponse, not here.
OVRequestStatus OVMediaRequestManager::getMediaLink(std::string &url, const std::vector<std::string> &ids)
{
    std::string body;
    m_mediaParser.formatGetMediaLink(body, ids);
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat(createSet, {syncUrl()}), POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getMediaLink", status))
            LOG(ERROR) << "getMediaLink" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseGetMediaLinkResponse(output.getString(), url);
}

// url is valid only after Success. A server code gives GenericError and is checked before the
// parse status, so a refusal is not reported as a malformed answer.
OVRequestStatus OVMediaRequestManager::parseGetMediaLinkResponse(const std::string &response, std::string &url)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseGetMediaLinkResponse(response, url, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseGetMediaLinkResponse" << ": sapi error " << code << " : " << message;
        return GenericError;
    }
    LOG(ERROR) << "parseGetMediaLinkResponse" << ": error parsing sapi login response";
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// The whole ids map goes to the formatter in one request, and the results come back through
// statuses, filled by parseGetValidationStatusResponse.
OVRequestStatus OVMediaRequestManager::getValidationStatus(const std::map<std::string, std::string> &ids,
                                                           std::map<std::string, std::string> &statuses)
{
    std::string body;
    m_mediaParser.formatGetValidationStatus(body, ids);
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat(getValidationStatusFmt, {syncUrl()}), POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getValidationStatus", status))
            LOG(ERROR) << "getValidationStatus" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseGetValidationStatusResponse(output.getString(), statuses);
}

// Follows the same sequence as the other parse methods: expected shape, server code, parse status.
OVRequestStatus OVMediaRequestManager::parseGetValidationStatusResponse(const std::string &response,
                                                                        std::map<std::string, std::string> &statuses)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseGetValidationResponse(response, statuses, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseGetValidationStatusResponse" << ": sapi error " << code << " : " << message;
        // Validation status has its own code table instead of a flat GenericError, so callers can
        // react to individual server codes.
        return OVRequestStatusMapping::fromValidationStatusError(code);
    }
    LOG(ERROR) << "parseGetValidationStatusResponse" << ": error parsing sapi login response" << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

} // namespace Corvane
