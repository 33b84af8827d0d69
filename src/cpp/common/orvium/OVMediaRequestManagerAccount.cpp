/*
 * Runs the account-side requests against the server and folds transport, server and parse outcomes
 * into one OVRequestStatus. Most methods build a URL from the sync address, call performRequest
 * into a StringOutputStream, pass a non-OK HTTP status to handleHttpError and otherwise give the
 * body to m_mediaParser. When the parser refuses the body, readServerError looks for an error
 * code, which decides the status; where the parse status is used, it counts if no such code is
 * found. The methods share m_connection, so request headers have to be set before the call that
 * sends them. The log upload works on that connection directly and closes it itself.
 */
#include "common/orvium/OVMediaRequestManager.h"

#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/orvium/OVMediaRequestManagerParts.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Base64Utils.h"
#include "qt/http/HttpConnection.h"
#include "sapi/base/ErrorResponse.h"

#include <easylogging++.h>

#include <QJsonDocument>
#include <QJsonObject>

// The request manager's account, subscription, quota and folder-link requests.

namespace Corvane {

using RequestManagerParts::fillFormat;
using RequestManagerParts::kJsonContentType;

// The formats down to SUBSCRIPTION_PLAN_FMT hold one %s each, which getRequestUrl fills with the
// sync address. The path and query follow it directly, so with base B the first one becomes
// B/sapi/profile/email?action=validate.
const std::string validateEmailUrl = "%s/sapi/profile/email?action=validate";
const std::string saveEmailUrl = "%s/sapi/profile/email?action=save";
const std::string acceptTermsUrl = "%s/sapi/profile/terms?action=accept";
const std::string deleteLinkUrl = "%s/sapi/link?action=delete";
const std::string getLinkUrl = "%s/sapi/link?action=get";
const std::string saveFolderLinkUrl = "%s/sapi/link/folder?action=save";
const std::string USER_ROLE_FMT = "%s/sapi/profile/role?action=get";
const std::string SUBSCRIPTION_FMT = "%s/sapi/subscription?action=get";
const std::string SUBSCRIPTION_PLAN_FMT = "%s/sapi/subscription/plan?action=get";
// A server error code, not a URL format. parseCurrentSubscriptionResponse compares against it to
// tell a missing subscription from other refusals.
const std::string SubscriptionNotFound = "SUB-1002";

namespace {

const char *const kZipContentType = "application/zip";
// saveEmail turns this code into EmailAlreadyExisting; without the comparison the caller would get
// a plain GenericError.
const char *const kEmailAlreadyExisting = "PRO-1107";
// performGetRequest looks for this code inside a body that arrived with an OK HTTP status.
const char *const kNotSupportedCode = "COM-1005";

// Ids go out as JSON numbers made from their leading digits: a text that is not a whole decimal id
// would name another folder (or folder 0) and act on it.
bool isDecimalIdText(const std::string &text)
{
    // Eighteen digits is the longest length at which each value fits a signed 64-bit integer:
    // 999999999999999999 is below the limit of 9223372036854775807, while some 19-digit numbers
    // are above it. The empty text has to be refused here because the loop below would let it
    // through.
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text) {
        // Signs, spaces, dots and letters are all refused, so "-5", " 7" and "12a" fail. Leading
        // zeros pass: "007" counts as a decimal id.
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The link answers' "success" is taken as the server gives it, whatever its type; only an
// explicit false says the change was not made.
bool answerSaysNotDone(const std::string &response)
{
    // Text that is not valid JSON gives a null document, whose object is empty, so the lookups end
    // in an undefined value instead of failing. The function then returns false and leaves the
    // verdict on a malformed answer to the parser that is called beside it.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(response));
    const QJsonValue success = document.object().value("data").toObject().value("success");
    // {"data":{"success":false}} gives true. A missing member, the string "false" or the number 0
    // gives false, because none of them is a JSON boolean.
    return success.isBool() && !success.toBool();
}

} // namespace

std::string OVMediaRequestManager::getRequestUrl(const std::string &format) const
{
    // Only the first marker is filled: a format with a second one must not read an argument that
    // is not there.
    return fillFormat(format, {syncUrl()});
}

// Streams the file as the body of a POST straight through m_connection instead of performRequest,
// so this method sets its own authorization and closes the connection. The HTTP status alone
// decides success; the answer text is read just to explain a failure.
OVRequestStatus OVMediaRequestManager::sendLog(const std::string &zipPath)
{
    FileInputStream input(zipPath);
    const int64_t size = input.getTotalSize();
    // A zero or negative total ends the call before a header is set, so the size header below
    // carries a positive number.
    if (size <= 0) {
        LOG(ERROR) << "sendLog" << ": no data to transfer";
        return InvalidParam;
    }
    m_connection->setRequestHeader("Accept", "*/*");
    m_connection->setRequestHeader("Content-Type", kZipContentType);
    m_connection->setRequestHeader("X-corvane-file-size", std::to_string(size));
    // The Basic scheme encodes user and password joined by a colon. The password part is empty
    // here, so user u1 is encoded from the text "u1:" and the colon has to stay.
    m_connection->setRequestHeader("Authorization", "Basic " + Base64Utils::encode(m_config->getUserId() + ":"));
    StringOutputStream output;
    const HttpRequestStatus status = m_connection->request(syncUrl() + "/client-log", POST, input, output);
    // Closing comes before the status check so that success and failure both leave the connection
    // closed. The answer is already held in output by then.
    m_connection->close();
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    return Success;
}

// Common path of validateEmail, saveEmail and acceptTerms. A null body sends a POST without
// content, and emptyAnswerIsSuccess settles whether a blank reply means done or InvalidResponse.
// errorCode is filled only when the server's answer itself was refused, so it has to be read
// together with a GenericError status.
OVRequestStatus OVMediaRequestManager::postProfileRequest(const char *operation, const std::string &urlFormat,
                                                          const char *body, bool emptyAnswerIsSuccess,
                                                          std::string &errorCode)
{
    // Clearing first keeps a code from an earlier call from being taken for this one when the
    // request fails at HTTP level.
    errorCode.clear();
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(getRequestUrl(urlFormat), POST, body, output, true, false);
    if (status != HttpOk) {
        // An abort that toldAsAborted recognises gets no second error line. This affects the log
        // alone: the status returned still comes from handleHttpError.
        if (!toldAsAborted(operation, status))
            LOG(ERROR) << operation << ": error sending sapi request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        // acceptTerms passes true here; the two e-mail requests pass false and report
        // InvalidResponse for the same blank reply.
        if (emptyAnswerIsSuccess)
            return Success;
        LOG(ERROR) << operation << ": invalid sapi response";
        return InvalidResponse;
    }
    // True is the good result, although the name could suggest the opposite: it ends the call with
    // Success.
    if (m_mediaParser.checkErrorMessages(response))
        return Success;
    std::string message;
    // The return value is not used, since the answer already counts as failed. The call is made
    // for the code, which goes back to the caller, and for the message in the log.
    readServerError(response, errorCode, message);
    LOG(ERROR) << operation << ": SAPI error " << errorCode << " : " << message;
    return GenericError;
}

// Sends no body, and a blank reply is a failure. The server's code is dropped, so a refusal
// reaches the caller as GenericError.
OVRequestStatus OVMediaRequestManager::validateEmail()
{
    std::string code;
    return postProfileRequest("validateEmail", validateEmailUrl, nullptr, false, code);
}

// Formats the address into JSON, posts it through postProfileRequest and then refines one server
// refusal into a status of its own.
OVRequestStatus OVMediaRequestManager::saveEmail(const std::string &address)
{
    std::string body;
    try {
        // The formatter may throw. Catching it here turns a formatting failure into InternalError
        // before anything is sent.
        body = m_mediaParser.formatUserEmail(address);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "saveEmail" << ": error formatting json object for save user email: " << exception.what();
        return InternalError;
    }
    std::string code;
    const OVRequestStatus status = postProfileRequest("saveEmail", saveEmailUrl, body.c_str(), false, code);
    // Both conditions matter: the code has a meaning only for an answer the server refused.
    // GenericError with PRO-1107 becomes EmailAlreadyExisting, while GenericError with another
    // code passes through unchanged.
    if (status == GenericError && code == kEmailAlreadyExisting)
        return EmailAlreadyExisting;
    return status;
}

// Unlike the e-mail requests, a blank reply with an OK HTTP status means the terms were accepted.
OVRequestStatus OVMediaRequestManager::acceptTerms()
{
    std::string code;
    return postProfileRequest("acceptTerms", acceptTermsUrl, nullptr, true, code);
}

// Covers the transport half; parseUserRolesResponse judges the body. A blank body is not singled
// out here and goes to the parser like any other.
OVRequestStatus OVMediaRequestManager::getUserRoles(std::set<std::string> &roles)
{
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(getRequestUrl(USER_ROLE_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getUserRoles", status))
            LOG(ERROR) << "getUserRoles" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseUserRolesResponse(output.getString(), roles);
}

// Tries the expected shape first and looks for an error envelope after that fails. A server code
// gives GenericError; without one, the parser's own status is mapped, so a malformed answer can be
// told from a refusal.
OVRequestStatus OVMediaRequestManager::parseUserRolesResponse(const std::string &response,
                                                              std::set<std::string> &roles)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseGetUserRoles(response, roles, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseUserRolesResponse" << ": sapi error " << code << " : " << message;
        return GenericError;
    }
    LOG(ERROR) << "parseUserRolesResponse" << ": error parsing user role response: " << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// Splits the work as getUserRoles does: HTTP failures end here, and the body is interpreted by
// parseCurrentSubscriptionResponse.
OVRequestStatus OVMediaRequestManager::getCurrentSubsciption(Subscription &subscription)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl(SUBSCRIPTION_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getCurrentSubsciption", status))
            LOG(ERROR) << "getCurrentSubsciption" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseCurrentSubscriptionResponse(output.getString(), subscription);
}

OVRequestStatus OVMediaRequestManager::parseCurrentSubscriptionResponse(const std::string &response,
                                                                        Subscription &subscription)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseCurrentSubscription(response, subscription, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseCurrentSubscriptionResponse" << ": sapi error " << code << " : " << message;
        // A user without a subscription is an expected state, so it gets its own status: SUB-1002
        // gives PaymentRequired, and another code gives GenericError.
        return code == SubscriptionNotFound ? PaymentRequired : GenericError;
    }
    LOG(ERROR) << "parseCurrentSubscriptionResponse" << ": error parsing subscription response: " << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// Asks for the plans on offer, not the user's current one, and leaves the reading of the body to
// parseCurrentSubscriptionPlansResponse.
OVRequestStatus OVMediaRequestManager::getSubcriptionPlans(std::vector<SubscriptionPlan> &plans)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl(SUBSCRIPTION_PLAN_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getSubcriptionPlans", status))
            LOG(ERROR) << "getSubcriptionPlans" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseCurrentSubscriptionPlansResponse(output.getString(), plans);
}

// Here the missing-subscription code gets no special treatment: each server code ends as
// GenericError, and PaymentRequired does not come from this method.
OVRequestStatus OVMediaRequestManager::parseCurrentSubscriptionPlansResponse(const std::string &response,
                                                                             std::vector<SubscriptionPlan> &plans)
{
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseSubscriptionPlans(response, plans, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "parseCurrentSubscriptionPlansResponse" << ": sapi error " << code << " : " << message;
        return GenericError;
    }
    LOG(ERROR) << "parseCurrentSubscriptionPlansResponse" << ": error parsing subscription response: " << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// Shared ending for answers the parser has refused. A server code goes through mapCode, which lets
// each request choose its own table; without a code, parseStatus decides the result. Call it after
// a failed parse, because it has no success path of its own.
OVRequestStatus OVMediaRequestManager::answerFailure(const char *operation, const std::string &response,
                                                     int parseStatus, const char *parseErrorLine,
                                                     OVRequestStatus (*mapCode)(const std::string &code))
{
    std::string code;
    std::string message;
    if (!readServerError(response, code, message)) {
        // A null parseErrorLine turns off this log line and nothing else; the mapped parse status
        // is still returned.
        if (parseErrorLine)
            LOG(ERROR) << operation << parseErrorLine;
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << operation << ": sapi error " << code << " : " << message;
    const OVRequestStatus result = mapCode(code);
    // The key is reset here, before returning, so callers of answerFailure do not have to handle a
    // refused key themselves. Code that maps server errors without this helper needs its own
    // reset.
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

// The four output values come from the parser, so they are to be used only after Success. A blank
// body is stopped before parsing and reported as InvalidResponse.
OVRequestStatus OVMediaRequestManager::getQuotaInfo(uint64_t &userUsedSpace, uint64_t &groupUsedSpace,
                                                    int64_t &quota, bool &unlimited)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl("%s/sapi/media?action=get-storage-space&softdeleted=true"), GET, nullptr, output,
                       true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getQuotaInfo", status))
            LOG(ERROR) << "getQuotaInfo" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "getQuotaInfo" << ": invalid sapi response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseQuotaInfoObject(response, userUsedSpace, groupUsedSpace, quota, unlimited, parseStatus))
        return Success;
    // A refusal is mapped through the common server table, which may also lead to a reset of the
    // validation key.
    return answerFailure("getQuotaInfo", response, parseStatus, ": error parsing sapi json object",
                         OVRequestStatusMapping::fromCommonServerError);
}

// Follows the same steps as getQuotaInfo, but is the one request here that passes true as the last
// argument of performRequest. Keep that difference when merging or copying these calls.
OVRequestStatus OVMediaRequestManager::getUserProfile(OVUserProfile &profile)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl("%s/sapi/profile?action=get"), GET, nullptr, output, true, true);
    if (status != HttpOk) {
        if (!toldAsAborted("getUserProfile", status))
            LOG(ERROR) << "getUserProfile" << ": error sending sapi request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "getUserProfile" << ": invalid sapi response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseJsonUserProfileObject(response, profile, parseStatus))
        return Success;
    // The null argument means that an unreadable profile is not logged by answerFailure; the
    // caller learns of it from the status.
    return answerFailure("getUserProfile", response, parseStatus, nullptr, OVRequestStatusMapping::fromCommonServerError);
}

// Generic GET for callers that read the answer themselves. The path is appended to the sync
// address as it stands, with no marker filled and nothing encoded, so it has to bring its leading
// slash and a finished query.
OVRequestStatus OVMediaRequestManager::performGetRequest(const std::string &path, std::string &body)
{
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(syncUrl() + path, GET, nullptr, output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("performGetRequest", status))
            LOG(ERROR) << "performGetRequest" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    body = output.getString();
    // Just this one code is singled out. An answer with another server error still returns
    // Success, so the caller has to examine body; body is also filled when NotSupported is
    // returned.
    if (Sapi::ErrorResponse::errorCodeOf(body) == kNotSupportedCode)
        return NotSupported;
    return Success;
}

// ---- folder links ----

OVRequestStatus OVMediaRequestManager::deleteFolderLink(const std::string &folderId)
{
    // The digit check below would refuse an empty id as well; testing it first gives the log a
    // more exact reason.
    if (folderId.empty()) {
        LOG(ERROR) << "deleteFolderLink" << ": folder id is empty";
        return InvalidParam;
    }
    // Without this check an id such as "12x" could be sent as 12 and remove the link of a
    // different folder.
    if (!isDecimalIdText(folderId)) {
        LOG(ERROR) << "deleteFolderLink" << ": folder id is not a number";
        return InvalidParam;
    }
    std::string body;
    try {
        body = m_mediaParser.formatDeleteFolderLinkRequest(folderId);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "deleteFolderLink" << ": error formatting json object for folder link delete: "
                   << exception.what();
        return InternalError;
    }
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl(deleteLinkUrl), POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("deleteFolderLink", status))
            LOG(ERROR) << "deleteFolderLink" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "deleteFolderLink" << ": invalid sapi media count response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // Success needs both: an answer the parser accepts and no explicit false in it. An answer with
    // the right shape that says false falls through to GenericError.
    if (m_mediaParser.parseDeleteFolderLinkResponse(response, parseStatus) && !answerSaysNotDone(response))
        return Success;
    std::string code;
    std::string message;
    // Parse failures and server refusals share one result here. parseStatus is not mapped, so the
    // code and message in the log are what tells them apart.
    readServerError(response, code, message);
    LOG(ERROR) << "deleteFolderLink" << ": sapi error " << code << " : " << message;
    return GenericError;
}

// Looks links up by their own ids. The key "ids" is what separates this request from the lookup by
// folder, as both post to the same URL.
OVRequestStatus OVMediaRequestManager::getFolderLinksByLinkIds(const std::vector<std::string> &linkIds,
                                                               std::vector<FolderLink> &links)
{
    if (linkIds.empty()) {
        LOG(ERROR) << "getFolderLinksByLinkIds" << ": no link id specified";
        return InvalidParam;
    }
    return getFolderLinks(linkIds, "ids", links);
}

// Looks links up by the folders they belong to, under the key "folderids". Passing link ids here
// would ask the server about folders with those numbers.
OVRequestStatus OVMediaRequestManager::getFolderLinksByFolderIds(const std::vector<std::string> &folderIds,
                                                                 std::vector<FolderLink> &links)
{
    if (folderIds.empty()) {
        LOG(ERROR) << "getFolderLinksByFolderIds" << ": no folder id specified";
        return InvalidParam;
    }
    return getFolderLinks(folderIds, "folderids", links);
}

// Shared body of the two lookups, which have already refused an empty list. The key is handed to
// the formatter with the ids, and a formatting exception ends as InternalError with no request
// made.
OVRequestStatus OVMediaRequestManager::getFolderLinks(const std::vector<std::string> &ids, const std::string &key,
                                                      std::vector<FolderLink> &links)
{
    std::string body;
    try {
        body = m_mediaParser.formatGetLinkRequest(ids, key);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "getFolderLinks" << ": error formatting json object for folder links: " << exception.what();
        return InternalError;
    }
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(getRequestUrl(getLinkUrl), POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("getFolderLinks", status))
            LOG(ERROR) << "getFolderLinks" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "getFolderLinks" << ": invalid sapi media count response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseGetFolderLinksResponse(response, links, parseStatus))
        return Success;
    std::string code;
    std::string message;
    // As with link deletion, each refused answer ends as GenericError, whether the server sent a
    // code or the text could not be parsed.
    readServerError(response, code, message);
    LOG(ERROR) << "getFolderLinks" << ": sapi error " << code << " : " << message;
    return GenericError;
}

OVRequestStatus OVMediaRequestManager::saveFolderLink(LinkInfo &linkInfo, const std::string &folderId,
                                                      bool withPermissions, const LinkPermissions &permissions)
{
    const std::string url = getRequestUrl(saveFolderLinkUrl);
    // An empty id is caught by this check too, so it needs no test of its own. Nothing has been
    // sent at this point.
    if (!isDecimalIdText(folderId)) {
        LOG(ERROR) << "saveFolderLink" << ": folder id is not a number";
        return InvalidParam;
    }
    std::string body;
    try {
        // The formatter receives withPermissions next to the permissions, so the caller can pass a
        // permissions object even when it is not meant to apply.
        body = m_mediaParser.formatSaveFolderLinkRequest(folderId, withPermissions, permissions);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "saveFolderLink" << ": error formatting json object for folder link save: " << exception.what();
        return InternalError;
    }
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        if (!toldAsAborted("saveFolderLink", status))
            LOG(ERROR) << "saveFolderLink" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    // The parser runs before the check for an explicit false, so linkInfo may already have been
    // written when GenericError is returned. Read it only after Success. A blank body is not
    // tested separately and goes to the parser.
    if (m_mediaParser.parseSaveFolderLinkResponse(response, linkInfo, parseStatus) && !answerSaysNotDone(response))
        return Success;
    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "saveFolderLink" << ": sapi error " << code << " : " << message;
    return GenericError;
}

} // namespace Corvane
