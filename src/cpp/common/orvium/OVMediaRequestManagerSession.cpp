#include "common/orvium/OVMediaRequestManager.h"

#include "auth/LoginHandler.h"
#include "auth/OAuth2LoginHandler.h"
#include "auth/SapiLoginHandler.h"
#include "auth/UserCredentials.h"
#include "common/http/OAuth2HttpAuthentication.h"
#include "common/http/Proxy.h"
#include "common/http/SapiHttpAuthentication.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/FileOutputStream.h"
#include "common/ioStream/OutputStream.h"
#include "common/ioStream/StringOutputStream.h"
#include "common/ioStream/TransferProgress.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "common/orvium/codec/OVFolderJsonParser.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpConnection.h"
#include "sync/DownloadOVSyncItem.h"
#include "sync/EventSender.h"
#include "sync/UploadOVSyncItem.h"

#include "sapi/base/ErrorResponse.h"

#include <easylogging++.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <initializer_list>

namespace Corvane {

const std::string getRootFolders = "%s/sapi/media/folder/root?action=get";
const std::string getMediaIdFmt = "%s/sapi/media?action=get";
const std::string createSet = "%s/sapi/media/set?action=save";
const std::string getValidationStatusFmt = "%s/sapi/media?action=get-validation-status";
const std::string getThumbnailFmt = "%s/sapi/download/thumbnail?action=get&fdoid=%s&type=s";
const std::string validateEmailUrl = "%s/sapi/profile/email?action=validate";
const std::string saveEmailUrl = "%s/sapi/profile/email?action=save";
const std::string acceptTermsUrl = "%s/sapi/profile/terms?action=accept";
const std::string deleteLinkUrl = "%s/sapi/link?action=delete";
const std::string getLinkUrl = "%s/sapi/link?action=get";
const std::string saveFolderLinkUrl = "%s/sapi/link/folder?action=save";
const std::string USER_ROLE_FMT = "%s/sapi/profile/role?action=get";
const std::string SUBSCRIPTION_FMT = "%s/sapi/subscription?action=get";
const std::string SUBSCRIPTION_PLAN_FMT = "%s/sapi/subscription/plan?action=get";

const std::string OVConversionFailed = "MED-1051";
const std::string PROFILE_INVALID_TERMS_AND_CONDITIONS_CODE = "PRO-1137";
const std::string SubscriptionNotFound = "SUB-1002";

const char *const OVMediaRequestManager::OVSecurityException = "SEC-1000";
const char *const OVMediaRequestManager::OVUserIdMissing = "SEC-1001";
const char *const OVMediaRequestManager::OVSessionAlreadyOpen = "SEC-1002";
const char *const OVMediaRequestManager::OVInvalidValidationKey = "SEC-1003";
const char *const OVMediaRequestManager::OVInvalidAuthSchema = "SEC-1004";
const char *const OVMediaRequestManager::OVFolderUnknownException = "FOL-1000";
const char *const OVMediaRequestManager::OVFolderUnknownParentId = "FOL-1002";
const char *const OVMediaRequestManager::OVFolderUnknownMediaType = "FOL-1003";
const char *const OVMediaRequestManager::OVFolderInvalidFolderId = "FOL-1004";
const char *const OVMediaRequestManager::OVFolderDuplicateMagic = "FOL-1009";
const char *const OVMediaRequestManager::OVFolderCyclicRedundancy = "FOL-1010";
const char *const OVMediaRequestManager::OVFolderMaxDepth = "FOL-1015";
const char *const OVMediaRequestManager::OVFolderGuestCannotMove = "FOL-1023";
const char *const OVMediaRequestManager::OVFolderCannotMovedToShared = "FOL-1024";
const char *const OVMediaRequestManager::OVFolderCannotMovedFromShared = "FOL-1025";
const char *const OVMediaRequestManager::OVFolderMaxCountReached = "FOL-1035";
const char *const OVMediaRequestManager::OVMediaOwnerNotFound = "MED-1033";
const char *const OVMediaRequestManager::OVMediaAccessDenied = "MED-1034";

std::string OVMediaRequestManager::sessionID;
std::string OVMediaRequestManager::validationKey;
std::mutex OVMediaRequestManager::sessionIDAccessMutex;
std::mutex OVMediaRequestManager::sessionStateMutex;

namespace {

const char *const kOAuth2 = "oauth2";
const char *const kFormContentType = "application/x-www-form-urlencoded; charset=UTF-8";
const char *const kJsonContentType = "application/json";
const char *const kDefaultFromTime = "19700101T000000Z";
const int32_t kChunkSize = 10000;

// Puts the values, in order, in place of the "%s" markers of the format.
std::string fillFormat(const std::string &format, std::initializer_list<std::string> values)
{
    std::string result;
    size_t position = 0;
    for (const std::string &value : values) {
        const size_t marker = format.find("%s", position);
        if (marker == std::string::npos)
            break;
        result.append(format, position, marker - position);
        result += value;
        position = marker + 2;
    }
    result.append(format, position, std::string::npos);
    return result;
}

bool hasServerError(const std::string &code, const std::string &message)
{
    return !code.empty() && !message.empty();
}

// The caller's output stream as one attempt of the frame sees it. The transport closes the
// stream it is given once a request is over, and a file stream closed after a 401 could take no
// retried answer; the frame closes the caller's stream itself when its last attempt is done.
class AttemptOutputStream : public OutputStream
{
public:
    explicit AttemptOutputStream(OutputStream &target)
        : m_target(target)
    {
    }
    int64_t write(const void *data, int64_t length) override { return m_target.write(data, length); }
    int64_t writeBuffer(const void *data, int64_t length) override { return m_target.writeBuffer(data, length); }
    int close() override { return 0; }
    int64_t size() const override { return m_target.size(); }
    void setTotalSize(int64_t size) override { m_target.setTotalSize(size); }
    int64_t getTotalSize() const override { return m_target.getTotalSize(); }
    void reset() override { m_target.reset(); }
    bool isBlob() const override { return m_target.isBlob(); }

private:
    OutputStream &m_target;
};

struct CloseWhenDone
{
    OutputStream &stream;
    ~CloseWhenDone() { stream.close(); }
};

} // namespace

OVMediaRequestManager::OVMediaRequestManager(AbstractSyncConfig *config)
    : OVMediaRequestManager(std::string(), std::string(), std::make_unique<OVItemJsonParser>(), config)
{
}

OVMediaRequestManager::OVMediaRequestManager(const std::string &sapiUri, const std::string &sapiArrayKey,
                                             std::unique_ptr<OVItemJsonParser> itemParser,
                                             AbstractSyncConfig *config)
    : m_config(config)
    , m_itemParser(std::move(itemParser))
    , m_connection(std::make_unique<HttpConnection>(config))
    , m_sapiUri(sapiUri)
    , m_sapiArrayKey(sapiArrayKey)
{
    const bool oauth2 = m_config->getAuthenticationType() == kOAuth2;
    if (oauth2)
        m_loginHandler = std::make_unique<OAuth2LoginHandler>(m_config);
    else
        m_loginHandler = std::make_unique<SapiLoginHandler>(m_config);

    const std::string proxyUser = m_config->getProxyUsername();
    const std::string proxyPassword = m_config->getProxyPassword();
    m_connection->setProxy(Proxy(nullptr, 0, proxyUser.c_str(), proxyPassword.c_str()));
    m_connection->setRequestChunkSize(kChunkSize);
    m_connection->setResponseChunkSize(kChunkSize);

    if (m_config->getAuthenticationType() == kOAuth2)
        m_connection->setAuthentication(std::make_unique<OAuth2HttpAuthentication>(m_config));
    else
        m_connection->setAuthentication(std::make_unique<SapiHttpAuthentication>());
}

OVMediaRequestManager::~OVMediaRequestManager() = default;

std::string OVMediaRequestManager::syncUrl() const
{
    return m_config->getSyncURL();
}

std::string OVMediaRequestManager::currentSessionId()
{
    std::lock_guard<std::mutex> lock(sessionStateMutex);
    return sessionID;
}

std::string OVMediaRequestManager::currentValidationKey()
{
    std::lock_guard<std::mutex> lock(sessionStateMutex);
    return validationKey;
}

void OVMediaRequestManager::finishExchange()
{
    m_responseHeaders = m_connection->getResponseHeaders();
    m_connection->processAuthenticationResponse();
    m_connection->close();
}

// ---- request frame and session ----

HttpRequestStatus OVMediaRequestManager::performRequest(const std::string &url, const HttpMethod &method,
                                                        const char *body, OutputStream &output, bool authenticate,
                                                        bool noRetry)
{
    return performRequest(url, method, body, nullptr, output, authenticate, noRetry);
}

HttpRequestStatus OVMediaRequestManager::performRequest(const std::string &url, const HttpMethod &method,
                                                        FileInputStream &input, OutputStream &output,
                                                        bool authenticate, bool noRetry)
{
    return performRequest(url, method, nullptr, &input, output, authenticate, noRetry);
}

HttpRequestStatus OVMediaRequestManager::performRequest(const std::string &url, const HttpMethod &method,
                                                        const char *body, FileInputStream *input,
                                                        OutputStream &output, bool authenticate, bool noRetry)
{
    if (url.empty()) {
        LOG(ERROR) << "performRequest" << ": invalid empty url";
        return HttpInvalidParam;
    }
    m_responseHeaders.clear();
    CloseWhenDone closeOutput{output};
    AttemptOutputStream attemptOutput(output);

    std::string sessionUsed;
    {
        // Waits while another thread logs in, so a request never starts from half a session.
        std::lock_guard<std::mutex> loginLock(sessionIDAccessMutex);
        std::lock_guard<std::mutex> stateLock(sessionStateMutex);
        validationKey = m_config->getValidationKey();
        sessionID = m_config->getSessionId();
        if (validationKey.empty()) {
            LOG(INFO) << "Validation required but validation key is empty: resetting SessionID";
            sessionID.clear();
        }
        sessionUsed = sessionID;
    }

    setRequestSessionId(url);
    if (authenticate)
        m_connection->setRequestAuthentication();
    m_connection->setRequestHeader("Accept", "*/*");

    std::string requestUrl = url;
    if (authenticate)
        addValidationKey(requestUrl);
    http_headers_t savedHeaders = m_connection->getRequestHeaders();

    // Where the output stood before the first attempt: a download continues a partial file.
    const int64_t outputSizeBefore = output.size();
    int64_t inputPosition = 0;
    HttpRequestStatus status;
    if (input) {
        inputPosition = input->getPosition();
        status = m_connection->request(requestUrl, method, *input, attemptOutput);
    } else {
        status = m_connection->request(requestUrl, method, body, attemptOutput);
    }
    finishExchange();

    if (status != HttpUnauthorized || noRetry)
        return status;
    const http_headers_t firstResponseHeaders = m_responseHeaders;

    OVRequestStatus loginStatus = Success;
    {
        std::lock_guard<std::mutex> loginLock(sessionIDAccessMutex);
        const std::string current = currentSessionId();
        if (current.empty() || StringsUtils::isEqualCaseInsentive(current, sessionUsed)) {
            long serverTime = 0;
            loginStatus = login(&serverTime);
            if (loginStatus == AccessDenied || loginStatus == Forbidden) {
                std::lock_guard<std::mutex> stateLock(sessionStateMutex);
                sessionID.clear();
            }
        }
    }
    const HttpRequestStatus reloginFailure = OVRequestStatusMapping::transportStatusForFailedRelogin(loginStatus);
    if (reloginFailure != HttpOk) {
        m_responseHeaders = firstResponseHeaders;
        return reloginFailure;
    }

    // A file stream gets no body of an error answer, so after the 401 it still stands where it
    // stood: going back to its start would write the rest of a ranged download over the bytes
    // already there. Only a stream that did change is started again, then from its beginning.
    if (!output.isBlob()) {
        output.reset();
    } else if (output.size() != outputSizeBefore) {
        output.reset();
        if (outputSizeBefore > 0)
            savedHeaders.erase("Range");
    }

    m_connection->setRequestHeaders(savedHeaders);
    setRequestSessionId(url);
    if (authenticate)
        m_connection->setRequestAuthentication();
    std::string retryUrl = url;
    if (authenticate)
        addValidationKey(retryUrl);
    if (input) {
        input->setPosition(inputPosition);
        status = m_connection->request(retryUrl, method, *input, attemptOutput);
    } else {
        status = m_connection->request(retryUrl, method, body, attemptOutput);
    }
    // The caller reads the headers of the answer it gets, not those of the 401.
    finishExchange();

    if (status == HttpUnauthorized) {
        LOG(ERROR) << "Http 401 error performing a retry request, handling as server error";
        return HttpServerError;
    }
    return status;
}

void OVMediaRequestManager::setRequestSessionId(const std::string &url)
{
    if (!mayCarrySession(url))
        return;
    const std::string session = currentSessionId();
    if (!session.empty())
        m_connection->setRequestHeader("Cookie", "JSESSIONID=" + session);
}

bool OVMediaRequestManager::mayCarrySession(const std::string &url) const
{
    const QUrl target(QString::fromStdString(url));
    if (!target.isValid() || target.host().isEmpty())
        return false;
    for (const std::string &own : {syncUrl(), m_config->getUploadURL()}) {
        const QUrl server(QString::fromStdString(own));
        if (own.empty() || !server.isValid() || server.host().isEmpty())
            continue;
        const int defaultPort = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        if (target.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0
            && target.host().compare(server.host(), Qt::CaseInsensitive) == 0
            && target.port(defaultPort) == server.port(defaultPort))
            return true;
    }
    return false;
}

bool OVMediaRequestManager::addValidationKey(std::string &url)
{
    const std::string key = currentValidationKey();
    if (key.empty()) {
        LOG(WARNING) << "addValidationKey" << ": not using validation key: empty key";
        return false;
    }
    if (url.empty())
        return false;
    if (url.find('?') == std::string::npos) {
        url += "?validationkey=" + key;
        return true;
    }
    if (url.find("&validationkey") != std::string::npos)
        return true;
    url += "&validationkey=" + key;
    return true;
}

void OVMediaRequestManager::resetSessionID()
{
    std::lock_guard<std::mutex> lock(sessionStateMutex);
    sessionID.clear();
}

void OVMediaRequestManager::resetValidationKey()
{
    LOG(INFO) << "Resetting validation key";
    std::lock_guard<std::mutex> lock(sessionStateMutex);
    validationKey.clear();
    m_config->setValidationKey("");
}

OVRequestStatus OVMediaRequestManager::login(long *serverTime)
{
    const std::string previousSession = currentSessionId();
    const std::string previousKey = currentValidationKey();

    if (m_config->getDevID().empty()) {
        LOG(ERROR) << "login" << ": invalid device id parameter for sapi login";
        return InvalidParam;
    }
    resetValidationKey();

    if (!previousSession.empty())
        m_connection->setRequestHeader("Cookie", "JSESSIONID=" + previousSession);
    m_connection->setRequestHeader("Accept", "*/*");
    m_connection->setRequestHeader("Content-Type", kFormContentType);
    m_connection->setRequestAuthentication();
    const std::string deviceName = m_config->getDeviceName();
    if (!deviceName.empty())
        m_connection->setRequestHeader("X-devicename", Base64Utils::encode(deviceName));

    std::string response;
    const HttpRequestStatus status = m_loginHandler->performLogin(syncUrl(), m_connection.get(), response);
    finishExchange();

    if (status != HttpOk)
        return handleHttpError(status, response);
    if (response.empty()) {
        LOG(ERROR) << "login" << ": invalid sapi login response";
        return InvalidResponse;
    }

    std::string newSession;
    std::string newKey;
    int64_t responseTime = 0;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    int32_t authStatus = 0;
    const bool parsed = m_mediaParser.parseLogin(response, newSession, newKey, responseTime, parseStatus, authStatus);
    {
        std::lock_guard<std::mutex> lock(sessionStateMutex);
        // A failed login leaves no session (but see "session already open" below).
        sessionID = newSession;
        validationKey = newKey;
        if (parsed)
            m_loginHandler->updateConfig(newSession, newKey);
    }
    if (parsed) {
        if (serverTime)
            *serverTime = static_cast<long>(responseTime);
        return Success;
    }

    std::string code;
    std::string message;
    if (!readServerError(response, code, message)) {
        LOG(ERROR) << "login" << ": error parsing sapi login response";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << "login" << "sapi error " << code << " : " << message;
    if (code == OVSecurityException)
        return SecurityException;
    if (code == OVUserIdMissing)
        return UserIdMissing;
    if (code == OVSessionAlreadyOpen) {
        LOG(INFO) << "login" << ": session already opened - resetting session id...";
        // The old session stays in use, and it is useless without its key: both come back, in
        // memory and in the configuration, where the login began by clearing the key.
        std::lock_guard<std::mutex> lock(sessionStateMutex);
        sessionID = previousSession;
        validationKey = previousKey;
        m_config->setValidationKey(previousKey);
        return Success;
    }
    if (code == OVInvalidAuthSchema)
        return InvalidAuthSchema;
    return InvalidResponse;
}

OVRequestStatus OVMediaRequestManager::login(const UserCredentials &credentials, long *serverTime)
{
    std::lock_guard<std::mutex> lock(sessionIDAccessMutex);
    m_loginHandler->setCredentials(credentials);
    return login(serverTime);
}

OVRequestStatus OVMediaRequestManager::performRelogin(const std::string &failedSessionId)
{
    std::lock_guard<std::mutex> lock(sessionIDAccessMutex);
    const std::string current = currentSessionId();
    if (current.empty() || StringsUtils::isEqualCaseInsentive(current, failedSessionId)) {
        long serverTime = 0;
        return login(&serverTime);
    }
    return Success;
}

OVRequestStatus OVMediaRequestManager::logout()
{
    m_connection->setRequestHeader("Accept", "*/*");
    m_connection->setRequestHeader("Content-Type", kFormContentType);
    m_connection->setRequestAuthentication();
    setRequestSessionId(syncUrl());

    std::string response;
    const HttpRequestStatus status = m_loginHandler->performLogout(syncUrl(), m_connection.get(), response);
    finishExchange();

    resetValidationKey();
    m_loginHandler->resetCredentials();
    {
        std::lock_guard<std::mutex> lock(sessionStateMutex);
        m_config->setSessionId("");
    }

    if (status != HttpOk)
        return handleHttpError(status, response);
    if (response.empty())
        return Success;
    LOG(INFO) << "logout" << ": server response = " << response;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseLogout(response, parseStatus))
        return Success;
    std::string code;
    std::string message;
    if (readServerError(response, code, message)) {
        LOG(ERROR) << "sapi error " << code << " : " << message;
        return code == OVSecurityException ? SecurityException : GenericError;
    }
    return parseStatus == ESMP_EMPTY_MESSAGE ? NotSupported : InvalidResponse;
}

OVRequestStatus OVMediaRequestManager::handleHttpError(HttpRequestStatus status, const std::string &body)
{
    if (!body.empty())
        LOG(ERROR) << "Response returned: " << body;
    return OVRequestStatusMapping::fromTransportStatus(status, body);
}

bool OVMediaRequestManager::readServerError(const std::string &response, std::string &code, std::string &message)
{
    code.clear();
    message.clear();
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(response));
    const QJsonObject error = document.object().value("error").toObject();
    code = error.value("code").toString().toStdString();
    message = error.value("message").toString().toStdString();
    return hasServerError(code, message);
}

// ---- item fetch and change feed ----

OVRequestStatus OVMediaRequestManager::getFolderItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids)
{
    return getItemsFromId(items, ids, true);
}

OVRequestStatus OVMediaRequestManager::getMediaItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids)
{
    return getItemsFromId(items, ids, false);
}

OVRequestStatus OVMediaRequestManager::getItemsFromId(CacheItemsList &items, const std::vector<std::string> &ids,
                                                      bool folders)
{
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
        LOG(ERROR) << "getItemsFromId" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "getItemsFromId" << ": invalid sapi media count response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    const bool parsed = folders ? m_itemParser->parseGetFolderListObject(response, items, parseStatus)
                                : m_itemParser->parseGetMediaListObject(response, items, parseStatus);
    if (parsed)
        return Success;

    return answerFailure("getItemsFromId", response, parseStatus, ": error parsing sapi return message",
                         OVRequestStatusMapping::fromItemFetchError);
}

OVRequestStatus OVMediaRequestManager::performGetChanges(const std::vector<std::string> &sources,
                                                         const std::string &from, int64_t &requestTime,
                                                         std::string &body)
{
    requestTime = 0;
    if (sources.empty())
        return InvalidParam;
    std::string fromTime = from;
    if (fromTime.empty()) {
        LOG(INFO) << "Getting all changes from server";
        fromTime = kDefaultFromTime;
    }
    std::string types;
    for (size_t i = 0; i < sources.size(); ++i)
        types += (i ? "," : "") + sources[i];
    const std::string url = fillFormat(
        "%s/sapi/profile/changes?action=get&from=%s&type=%s&responsetime=true&sortby=%s&sortorder=descending",
        {syncUrl(), fromTime, types, "creationdate"});

    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, GET, nullptr, output, true, false);
    if (status != HttpOk) {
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

OVRequestStatus OVMediaRequestManager::getSourcesWithPendingChanges(const std::vector<std::string> &sources,
                                                                    const std::string &from, int64_t &requestTime,
                                                                    std::vector<std::string> &sourcesWithChanges)
{
    std::string body;
    const OVRequestStatus status = performGetChanges(sources, from, requestTime, body);
    if (status != Success)
        return status;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (!m_itemParser->parseItemsChangesObjectForPendingChanges(body, sources, sourcesWithChanges, requestTime,
                                                                parseStatus)) {
        LOG(ERROR) << "getSourcesWithPendingChanges" << ": error parsing sapi json object";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    return Success;
}

OVRequestStatus OVMediaRequestManager::getPendingChanges(const std::vector<std::string> &sources,
                                                         const std::string &from, int64_t &requestTime,
                                                         IdsBySource &newIds, IdsBySource &updatedIds,
                                                         IdsBySource &deletedIds)
{
    newIds.clear();
    updatedIds.clear();
    deletedIds.clear();
    std::string body;
    const OVRequestStatus status = performGetChanges(sources, from, requestTime, body);
    if (status != Success)
        return status;

    std::vector<std::string> changedSources;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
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
        if (!m_itemParser->parseItemsChangesObject(body, source, added, updated, deleted, sourceTime, parseStatus)) {
            LOG(ERROR) << "getPendingChanges" << ": error parsing sapi json object";
            return OVRequestStatusMapping::fromParseStatus(parseStatus);
        }
        if (!added.empty())
            newIds[source] = std::move(added);
        if (!updated.empty())
            updatedIds[source] = std::move(updated);
        if (!deleted.empty())
            deletedIds[source] = std::move(deleted);
    }
    return Success;
}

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
        if (serverTime)
            *serverTime = static_cast<long>(parsedTime);
        return Success;
    }
    std::string code;
    std::string message;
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
    if (!folder) {
        LOG(ERROR) << "saveFolder" << ": invalid folder sapi item";
        return InvalidParam;
    }
    std::string body;
    OVFolderJsonParser formatter;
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
    return parseSaveFolderResponse(output.getString(), folderId, lastUpdate);
}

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
        return OVRequestStatusMapping::fromFolderSaveError(code);
    }
    LOG(ERROR) << "parseSaveFolderResponse" << ": error parsing save folder response:" << int(parseStatus);
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

OVRequestStatus OVMediaRequestManager::getRootFolderGuid(std::string &guid)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat(getRootFolders, {syncUrl()}), GET, nullptr, output, true, false);
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    return parseGetMagicFolderGuidResponse(output.getString(), guid);
}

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

OVRequestStatus OVMediaRequestManager::deleteItemToTrash(const std::string &itemId)
{
    return _deleteItemToTrash(itemId, "%s/sapi/media?action=softdelete&id=%s");
}

OVRequestStatus OVMediaRequestManager::deleteFolderItemToTrash(const std::string &folderId)
{
    return _deleteItemToTrash(folderId, "%s/sapi/media/folder?action=softdelete&id=%s");
}

OVRequestStatus OVMediaRequestManager::_deleteItemToTrash(const std::string &id, const std::string &urlFormat)
{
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
    m_connection->setRequestHeader("Content-Type", kFormContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, nullptr, output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "_deleteItemToTrash" << ": error sending delete to trash request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty() || m_mediaParser.checkErrorMessages(response))
        return Success;

    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "_deleteItemToTrash" << ": SAPI error " << code << " : " << message;
    const OVRequestStatus result = OVRequestStatusMapping::fromTrashError(code);
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

OVRequestStatus OVMediaRequestManager::getServerInfo(ServerInfo &info)
{
    const std::string url = fillFormat("%s/sapi/system/information?action=get", {syncUrl()});
    m_connection->setRequestHeader("Accept", "*/*");
    StringOutputStream output;
    const HttpRequestStatus status = m_connection->request(url, GET, nullptr, output);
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
    if (!readServerError(response, code, message)) {
        ESMPStatus parseStatus = ESMP_NO_ERROR;
        if (m_mediaParser.parseServerInfoJson(response, info, parseStatus))
            return Success;
        LOG(ERROR) << "getServerInfo" << ": error parsing sapi return message";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << "getServerInfo" << ": sapi error " << code << " : " << message;
    const OVRequestStatus result = OVRequestStatusMapping::fromCommonServerError(code);
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

OVRequestStatus OVMediaRequestManager::getMediaLink(std::string &url, const std::vector<std::string> &ids)
{
    std::string body;
    m_mediaParser.formatGetMediaLink(body, ids);
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(fillFormat(createSet, {syncUrl()}), POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "getMediaLink" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseGetMediaLinkResponse(output.getString(), url);
}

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
        LOG(ERROR) << "getValidationStatus" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseGetValidationStatusResponse(output.getString(), statuses);
}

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
        return OVRequestStatusMapping::fromValidationStatusError(code);
    }
    LOG(ERROR) << "parseGetValidationStatusResponse" << ": error parsing sapi login response" << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

// ---- uploads and downloads ----

namespace {

const char *const kUploadMetaDataFmt = "%s/sapi/upload/%s?action=save-metadata&responsetime=true&lastupdate=true";
const char *const kUploadDataFmt = "%s/sapi/upload/%s?action=save&lastupdate=true&acceptasynchronous=true";
const char *const kOctetStream = "application/octet-stream";

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The "Range" of an offset answer, "bytes=0-<last byte held>". Anything else is unreadable: taking
// a number out of a range that does not start at the first byte, or out of text that is no
// number, would continue the upload at a place the server does not hold and leave a hole in it.
bool readHeldRange(const std::string &value, int64_t &last)
{
    const size_t dash = value.find('-');
    if (dash == std::string::npos)
        return false;
    std::string first = trimmed(value.substr(0, dash));
    if (first.rfind("bytes=", 0) == 0)
        first = trimmed(first.substr(6));
    const std::string end = trimmed(value.substr(dash + 1));
    if (first != "0" || end.empty() || end.size() > 18
        || end.find_first_not_of("0123456789") != std::string::npos)
        return false;
    last = std::stoll(end);
    return true;
}

} // namespace

OVRequestStatus OVMediaRequestManager::uploadItemMetaData(UploadOVSyncItem *item, long *serverTime, bool metadataOnly)
{
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "uploadItemMetaData" << ": invalid upload sapi item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "uploadItemMetaData" << ": invalid upload sapi item (no item info set)";
        return InvalidParam;
    }
    std::string body;
    if (!m_mediaParser.formatMediaItemMetaData(record, body, metadataOnly)) {
        LOG(ERROR) << "uploadItemMetaData" << ": error formatting item meta data as json object";
        return InvalidParam;
    }

    // The body is the JSON text, sent under the type the upload endpoint expects.
    m_connection->setRequestHeader("Content-Type", kOctetStream);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(fillFormat(kUploadMetaDataFmt, {syncUrl(), m_sapiUri}), POST,
                                                    body.c_str(), output, true, false);
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "Invalid empty response for sapi item metadata upload";
        return InvalidResponse;
    }

    std::string guid;
    int64_t lastUpdate = 0;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    OVSyncItemInfo answer(*record);
    bool parsed = m_itemParser->parseMediaAddItem(response, m_sapiArrayKey, guid, lastUpdate, parseStatus, &answer);
    if (parsed && guid.empty() && record->getGuid().empty()) {
        // A new file without a guid could never have its content sent: that is no success.
        LOG(ERROR) << "uploadItemMetaData" << ": no item id in the answer for a new item";
        parsed = false;
    }
    if (parsed) {
        if (!guid.empty())
            record->setGuid(guid);
        if (serverTime)
            *serverTime = static_cast<long>(lastUpdate);
        return Success;
    }

    return answerFailure("uploadItemMetaData", response, parseStatus, ": error parsing sapi return message",
                         OVRequestStatusMapping::fromUploadMetaDataError);
}

OVRequestStatus OVMediaRequestManager::uploadItemData(UploadOVSyncItem *item, long *serverTime, EventSender &sender,
                                                      HttpConnectionUploadObserver *observer, OVSyncItemInfo *result)
{
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "uploadItemData" << ": invalid sync item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "uploadItemData" << ": no item info found in sync item";
        return InvalidParam;
    }
    const std::string guid = record->getGuid();
    if (guid.empty()) {
        LOG(ERROR) << "uploadItemData" << ": no guid found in item info";
        return InvalidParam;
    }
    FileInputStream *stream = item->getStream();
    if (!stream) {
        LOG(ERROR) << "uploadItemData" << ": invalid output stream in sync item";
        return InvalidParam;
    }
    const int64_t totalSize = stream->getTotalSize();
    if (totalSize <= 0) {
        LOG(ERROR) << "uploadItemData" << ": invalid sync item stream (zero size stream attached)";
        return InvalidParam;
    }
    // A position at or past the end would announce a range with nothing in it.
    const int64_t position = stream->getPosition();
    if (position < 0 || position >= totalSize) {
        LOG(ERROR) << "uploadItemData" << ": stream position " << position << " leaves nothing of the " << totalSize
                   << " bytes to send";
        return InvalidParam;
    }
    // The answer has to go somewhere; finding that out after the upload would report a stored
    // file as a failure.
    if (!result) {
        LOG(ERROR) << "uploadItemData" << ": no item info for the server's answer";
        return InvalidParam;
    }

    const std::string uploadUrl = m_config->getUploadURL();
    const std::string url = fillFormat(kUploadDataFmt, {uploadUrl.empty() ? syncUrl() : uploadUrl, m_sapiUri});
    const std::string name = record->getName();
    sender.fireTransportEvent(record->getSize(), SendDataBeginEvent, guid, name);
    if (position > 0) {
        m_connection->setRequestHeader("Content-Range", "bytes " + std::to_string(position) + "-"
                                                            + std::to_string(totalSize - 1) + "/"
                                                            + std::to_string(totalSize));
        // The progress display starts where the server's copy ends.
        sender.fireTransportEvent(position, DataSentEvent, guid, name);
    }
    const std::string contentType = record->getContentType();
    m_connection->setRequestHeader("Content-Type", contentType.empty() ? kOctetStream : contentType);
    m_connection->setRequestHeader("X-corvane-id", guid);
    m_connection->setRequestHeader("X-corvane-file-size", std::to_string(totalSize));

    m_connection->setUploadObserver(observer);
    m_connection->setCancelable(true);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, *stream, output, true, false);
    m_connection->setCancelable(false);
    m_connection->setUploadObserver(nullptr);

    if (status != HttpOk && status != HttpPartialContent) {
        if (status != HttpCanceled)
            LOG(ERROR) << "uploadItemData" << ": error sending upload request";
        sender.fireTransportEvent(0, DataSentEvent, guid, name);
        return handleHttpError(status, output.getString());
    }
    sender.fireTransportEvent(record->getSize(), DataSentEvent, guid, name);

    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "uploadItemData" << ": invalid sapi response";
        return InvalidResponse;
    }
    std::string answerId;
    int64_t lastUpdate = 0;
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_itemParser->parseMediaAddItem(response, m_sapiArrayKey, answerId, lastUpdate, parseStatus, result)) {
        // Another item's answer must never be taken for this file's.
        if (answerId != guid) {
            LOG(ERROR) << "uploadItemData" << ": add item error: item id mismatch!";
            return InvalidResponse;
        }
        if (serverTime)
            *serverTime = static_cast<long>(lastUpdate);
        return Success;
    }

    std::string code;
    std::string message;
    if (!readServerError(response, code, message)) {
        LOG(ERROR) << "uploadItemData" << ": error parsing sapi return message";
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << "uploadItemData" << ": error " << code << " : " << message;
    const OVRequestStatus mapped = OVRequestStatusMapping::fromUploadDataError(code);
    if (mapped == InvalidValidationKey)
        resetValidationKey();
    return mapped;
}

OVRequestStatus OVMediaRequestManager::getItemResumeInfo(UploadOVSyncItem *item, int64_t *offset)
{
    if (m_sapiUri.empty())
        return InternalError;
    if (!item) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid sync item";
        return InvalidParam;
    }
    if (!item->getItem()) {
        LOG(ERROR) << "getItemResumeInfo" << ": no item info found in sync item";
        return InvalidParam;
    }
    if (!item->getStream()) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid output stream in sync item";
        return InvalidParam;
    }
    if (item->getStream()->getTotalSize() <= 0) {
        LOG(ERROR) << "getItemResumeInfo" << ": invalid sync item stream (zero size stream attached)";
        return InvalidParam;
    }
    if (item->getItem()->getGuid().empty()) {
        LOG(ERROR) << "getItemResumeInfo" << ": no guid found in item info";
        return InvalidParam;
    }
    return getUploadItemOffset(item, offset);
}

OVRequestStatus OVMediaRequestManager::getUploadItemOffset(UploadOVSyncItem *item, int64_t *offset)
{
    auto setOffset = [offset](int64_t value) {
        if (offset)
            *offset = value;
    };
    setOffset(0);
    if (!item || !item->getItem() || !item->getStream()) {
        LOG(ERROR) << "getUploadItemOffset" << ": invalid sync item";
        return InvalidParam;
    }
    const int64_t totalSize = item->getStream()->getTotalSize();
    const std::string total = std::to_string(totalSize);

    m_connection->setRequestHeader("Content-Range", "bytes */" + total);
    m_connection->setRequestHeader("X-corvane-id", item->getItem()->getGuid());
    m_connection->setRequestHeader("X-corvane-file-size", total);
    StringOutputStream output;
    // Always asked at the sync URL, whichever URL takes the data.
    const HttpRequestStatus status =
        performRequest(fillFormat(kUploadDataFmt, {syncUrl(), m_sapiUri}), GET, nullptr, output, true, false);

    if (status == HttpResumeIncomplete) {
        const auto range = m_responseHeaders.find("Range");
        int64_t last = 0;
        if (range == m_responseHeaders.end() || !readHeldRange(range->second, last)) {
            LOG(ERROR) << "getUploadItemOffset" << ": error parsing HTTP range headers";
            return InvalidContentRange;
        }
        if (last >= totalSize) {
            // More than the file has: the server's copy is not this file's beginning.
            LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible, the server holds " << last + 1
                       << " bytes of a " << totalSize << " bytes item. Start from scratch";
            setOffset(-1);
            return UnknownMediaException;
        }
        setOffset(last);
        LOG(INFO) << "Item offset set to: " << last;
        return Success;
    }
    if (status != HttpOk) {
        LOG(ERROR) << "getUploadItemOffset" << ": error sending HTTP item resume info request [HTTP code: "
                   << int(status) << "]";
        return handleHttpError(status, output.getString());
    }

    const std::string &response = output.getString();
    if (m_mediaParser.checkErrorMessages(response)) {
        LOG(INFO) << "Resume is not needed, the upload was complete";
        setOffset(totalSize);
        return Success;
    }
    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "getUploadItemOffset" << ": SAPI error " << code << " : " << message;
    setOffset(-1);
    if (code == "MED-1000" || code == "MED-1005") {
        LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible due to invalid server item: " << code
                   << ". Start from scratch";
    } else {
        LOG(ERROR) << "getUploadItemOffset" << ": Resume is not possible due to unexpected error: " << code
                   << ". Start from scratch";
        if (code == OVInvalidValidationKey)
            resetValidationKey();
    }
    return UnknownMediaException;
}

OVRequestStatus OVMediaRequestManager::downloadItem(DownloadOVSyncItem *item, EventSender &sender)
{
    if (!item) {
        LOG(ERROR) << "downloadItem" << ": invalid sync item";
        return InvalidParam;
    }
    OVSyncItemInfo *record = item->getItem();
    if (!record) {
        LOG(ERROR) << "downloadItem" << ": no item info found in sync item";
        return InvalidParam;
    }
    const std::string url = record->getRemoteItemUrl();
    if (url.empty()) {
        LOG(WARNING) << "No download url found in item info, consider as expired in order to update it...";
        return Expired;
    }
    FileOutputStream *stream = item->getStream();
    if (!stream) {
        LOG(ERROR) << "downloadItem" << ": invalid output stream in sync item";
        return InvalidParam;
    }

    const int64_t finalSize = record->getSize();
    const int64_t have = stream->size();
    if (have > 0) {
        if (finalSize == 0) {
            LOG(ERROR) << "downloadItem" << ": item info has zero size - can't complete download request";
            return InvalidParam;
        }
        if (have == finalSize) {
            LOG(WARNING) << "downloadItem" << ": partial item is already the whole content, no download is done";
            return Success;
        }
        if (have > finalSize) {
            LOG(ERROR) << "downloadItem" << ": partial item downloaded is bigger (" << have
                       << " bytes) than the final item size (" << finalSize << " bytes)";
            LOG(INFO) << "item '" << record->getId() << "' can't be resumed, will be downloaded from scratch next time";
            return InvalidContentRange;
        }
        m_connection->setRequestHeader("Range",
                                       "bytes=" + std::to_string(have) + "-" + std::to_string(finalSize - 1));
    }

    const std::string guid = record->getGuid();
    const std::string name = record->getName();
    sender.fireTransportEvent(finalSize, ReceiveDataBeginEvent, guid, name);
    if (have > 0)
        sender.fireTransportEvent(have, DataReceivedEvent, guid, name);

    m_connection->setCancelable(true);
    const HttpRequestStatus status = performRequest(url, GET, nullptr, *stream, false, false);
    m_connection->setCancelable(false);

    if (status == HttpOk || status == HttpPartialContent) {
        // Whatever the answer says, the file is only complete when it holds the item's bytes and
        // no others.
        const int64_t held = stream->size();
        if (have > 0 && status == HttpOk) {
            LOG(ERROR) << "downloadItem" << ": the whole item was sent where the bytes from " << have
                       << " on were asked for; the partial item can't be continued";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidContentRange;
        }
        if (finalSize >= 0 && held < finalSize) {
            LOG(ERROR) << "downloadItem" << ": the answer ended after " << held << " of " << finalSize << " bytes";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidResponse;
        }
        if (finalSize >= 0 && held > finalSize) {
            LOG(ERROR) << "downloadItem" << ": " << held << " bytes received for an item of " << finalSize << " bytes";
            sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
            return InvalidContentRange;
        }
        sender.fireTransportEvent(finalSize, DataReceivedEvent, guid, name);
        return Success;
    }

    if (status == HttpCanceled)
        LOG(INFO) << "downloadItem" << ": downloading item canceled by the user (http status = " << int(status) << ")";
    else
        LOG(ERROR) << "downloadItem" << ": error downloading item (http status = " << int(status) << ")";
    sender.fireTransportEvent(0, DataReceivedEvent, guid, name);
    // A refused link has expired: the caller reads the item again for a fresh one.
    if (status == HttpForbidden)
        return Expired;
    return handleHttpError(status, std::string());
}

OVRequestStatus OVMediaRequestManager::downloadThumbail(const std::string &guid, FileOutputStream *stream)
{
    if (guid.empty()) {
        LOG(ERROR) << "downloadThumbail" << ": empty guid";
        return InvalidParam;
    }
    if (!stream) {
        LOG(ERROR) << "downloadThumbail" << ": invalid output stream";
        return InvalidParam;
    }
    // Guids are decimal; encoding keeps them as they are and keeps anything else a value.
    const std::string url = fillFormat(getThumbnailFmt, {syncUrl(), StringsUtils::urlEncode(guid)});
    const HttpRequestStatus status = performRequest(url, GET, nullptr, *stream, true, true);
    // Many items have no preview: a 404 is an answer, not a fault.
    if (status != HttpOk && status != HttpNotFound)
        LOG(WARNING) << "Error downloading thumbnail (http status = " << int(status) << ")";
    return handleHttpError(status, std::string());
}

} // namespace Corvane

// ---- account, subscription and quota ----

namespace Corvane {

namespace {

const char *const kZipContentType = "application/zip";
const char *const kEmailAlreadyExisting = "PRO-1107";
const char *const kNotSupportedCode = "COM-1005";

// Ids go out as JSON numbers made from their leading digits: a text that is not a whole decimal id
// would name another folder (or folder 0) and act on it.
bool isDecimalIdText(const std::string &text)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The link answers' "success" is taken as the server gives it, whatever its type; only an
// explicit false says the change was not made.
bool answerSaysNotDone(const std::string &response)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(response));
    const QJsonValue success = document.object().value("data").toObject().value("success");
    return success.isBool() && !success.toBool();
}

} // namespace

std::string OVMediaRequestManager::getRequestUrl(const std::string &format) const
{
    // Only the first marker is filled: a format with a second one must not read an argument that
    // is not there.
    return fillFormat(format, {syncUrl()});
}

OVRequestStatus OVMediaRequestManager::sendLog(const std::string &zipPath)
{
    FileInputStream input(zipPath);
    const int64_t size = input.getTotalSize();
    if (size <= 0) {
        LOG(ERROR) << "sendLog" << ": no data to transfer";
        return InvalidParam;
    }
    m_connection->setRequestHeader("Accept", "*/*");
    m_connection->setRequestHeader("Content-Type", kZipContentType);
    m_connection->setRequestHeader("X-corvane-file-size", std::to_string(size));
    m_connection->setRequestHeader("Authorization", "Basic " + Base64Utils::encode(m_config->getUserId() + ":"));
    StringOutputStream output;
    const HttpRequestStatus status = m_connection->request(syncUrl() + "/client-log", POST, input, output);
    m_connection->close();
    if (status != HttpOk)
        return handleHttpError(status, output.getString());
    return Success;
}

OVRequestStatus OVMediaRequestManager::postProfileRequest(const char *operation, const std::string &urlFormat,
                                                          const char *body, bool emptyAnswerIsSuccess,
                                                          std::string &errorCode)
{
    errorCode.clear();
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(getRequestUrl(urlFormat), POST, body, output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << operation << ": error sending sapi request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        if (emptyAnswerIsSuccess)
            return Success;
        LOG(ERROR) << operation << ": invalid sapi response";
        return InvalidResponse;
    }
    if (m_mediaParser.checkErrorMessages(response))
        return Success;
    std::string message;
    readServerError(response, errorCode, message);
    LOG(ERROR) << operation << ": SAPI error " << errorCode << " : " << message;
    return GenericError;
}

OVRequestStatus OVMediaRequestManager::validateEmail()
{
    std::string code;
    return postProfileRequest("validateEmail", validateEmailUrl, nullptr, false, code);
}

OVRequestStatus OVMediaRequestManager::saveEmail(const std::string &address)
{
    std::string body;
    try {
        body = m_mediaParser.formatUserEmail(address);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "saveEmail" << ": error formatting json object for save user email: " << exception.what();
        return InternalError;
    }
    std::string code;
    const OVRequestStatus status = postProfileRequest("saveEmail", saveEmailUrl, body.c_str(), false, code);
    if (status == GenericError && code == kEmailAlreadyExisting)
        return EmailAlreadyExisting;
    return status;
}

OVRequestStatus OVMediaRequestManager::acceptTerms()
{
    std::string code;
    return postProfileRequest("acceptTerms", acceptTermsUrl, nullptr, true, code);
}

OVRequestStatus OVMediaRequestManager::getUserRoles(std::set<std::string> &roles)
{
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(getRequestUrl(USER_ROLE_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "getUserRoles" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseUserRolesResponse(output.getString(), roles);
}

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

OVRequestStatus OVMediaRequestManager::getCurrentSubsciption(Subscription &subscription)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl(SUBSCRIPTION_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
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
        return code == SubscriptionNotFound ? PaymentRequired : GenericError;
    }
    LOG(ERROR) << "parseCurrentSubscriptionResponse" << ": error parsing subscription response: " << response;
    return OVRequestStatusMapping::fromParseStatus(parseStatus);
}

OVRequestStatus OVMediaRequestManager::getSubcriptionPlans(std::vector<SubscriptionPlan> &plans)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl(SUBSCRIPTION_PLAN_FMT), GET, nullptr, output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "getSubcriptionPlans" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    return parseCurrentSubscriptionPlansResponse(output.getString(), plans);
}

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

OVRequestStatus OVMediaRequestManager::answerFailure(const char *operation, const std::string &response,
                                                     int parseStatus, const char *parseErrorLine,
                                                     OVRequestStatus (*mapCode)(const std::string &code))
{
    std::string code;
    std::string message;
    if (!readServerError(response, code, message)) {
        if (parseErrorLine)
            LOG(ERROR) << operation << parseErrorLine;
        return OVRequestStatusMapping::fromParseStatus(parseStatus);
    }
    LOG(ERROR) << operation << ": sapi error " << code << " : " << message;
    const OVRequestStatus result = mapCode(code);
    if (result == InvalidValidationKey)
        resetValidationKey();
    return result;
}

OVRequestStatus OVMediaRequestManager::getQuotaInfo(uint64_t &userUsedSpace, uint64_t &groupUsedSpace,
                                                    int64_t &quota, bool &unlimited)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl("%s/sapi/media?action=get-storage-space&softdeleted=true"), GET, nullptr, output,
                       true, false);
    if (status != HttpOk) {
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
    return answerFailure("getQuotaInfo", response, parseStatus, ": error parsing sapi json object",
                         OVRequestStatusMapping::fromCommonServerError);
}

OVRequestStatus OVMediaRequestManager::getUserProfile(OVUserProfile &profile)
{
    StringOutputStream output;
    const HttpRequestStatus status =
        performRequest(getRequestUrl("%s/sapi/profile?action=get"), GET, nullptr, output, true, true);
    if (status != HttpOk) {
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
    return answerFailure("getUserProfile", response, parseStatus, nullptr, OVRequestStatusMapping::fromCommonServerError);
}

OVRequestStatus OVMediaRequestManager::performGetRequest(const std::string &path, std::string &body)
{
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(syncUrl() + path, GET, nullptr, output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "performGetRequest" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    body = output.getString();
    Sapi::ErrorResponse error;
    if (error.fromJson(body) && error.getErrorCode() == kNotSupportedCode)
        return NotSupported;
    return Success;
}

// ---- folder links ----

OVRequestStatus OVMediaRequestManager::deleteFolderLink(const std::string &folderId)
{
    if (folderId.empty()) {
        LOG(ERROR) << "deleteFolderLink" << ": folder id is empty";
        return InvalidParam;
    }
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
        LOG(ERROR) << "deleteFolderLink" << ": HTTP request failed with status code " << int(status);
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    if (response.empty()) {
        LOG(ERROR) << "deleteFolderLink" << ": invalid sapi media count response";
        return InvalidResponse;
    }
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseDeleteFolderLinkResponse(response, parseStatus) && !answerSaysNotDone(response))
        return Success;
    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "deleteFolderLink" << ": sapi error " << code << " : " << message;
    return GenericError;
}

OVRequestStatus OVMediaRequestManager::getFolderLinksByLinkIds(const std::vector<std::string> &linkIds,
                                                               std::vector<FolderLink> &links)
{
    if (linkIds.empty()) {
        LOG(ERROR) << "getFolderLinksByLinkIds" << ": no link id specified";
        return InvalidParam;
    }
    return getFolderLinks(linkIds, "ids", links);
}

OVRequestStatus OVMediaRequestManager::getFolderLinksByFolderIds(const std::vector<std::string> &folderIds,
                                                                 std::vector<FolderLink> &links)
{
    if (folderIds.empty()) {
        LOG(ERROR) << "getFolderLinksByFolderIds" << ": no folder id specified";
        return InvalidParam;
    }
    return getFolderLinks(folderIds, "folderids", links);
}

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
    readServerError(response, code, message);
    LOG(ERROR) << "getFolderLinks" << ": sapi error " << code << " : " << message;
    return GenericError;
}

OVRequestStatus OVMediaRequestManager::saveFolderLink(LinkInfo &linkInfo, const std::string &folderId,
                                                      bool withPermissions, const LinkPermissions &permissions)
{
    const std::string url = getRequestUrl(saveFolderLinkUrl);
    if (!isDecimalIdText(folderId)) {
        LOG(ERROR) << "saveFolderLink" << ": folder id is not a number";
        return InvalidParam;
    }
    std::string body;
    try {
        body = m_mediaParser.formatSaveFolderLinkRequest(folderId, withPermissions, permissions);
    } catch (const std::exception &exception) {
        LOG(ERROR) << "saveFolderLink" << ": error formatting json object for folder link save: " << exception.what();
        return InternalError;
    }
    m_connection->setRequestHeader("Content-Type", kJsonContentType);
    StringOutputStream output;
    const HttpRequestStatus status = performRequest(url, POST, body.c_str(), output, true, false);
    if (status != HttpOk) {
        LOG(ERROR) << "saveFolderLink" << ": error sending request";
        return handleHttpError(status, output.getString());
    }
    const std::string &response = output.getString();
    ESMPStatus parseStatus = ESMP_NO_ERROR;
    if (m_mediaParser.parseSaveFolderLinkResponse(response, linkInfo, parseStatus) && !answerSaysNotDone(response))
        return Success;
    std::string code;
    std::string message;
    readServerError(response, code, message);
    LOG(ERROR) << "saveFolderLink" << ": sapi error " << code << " : " << message;
    return GenericError;
}

} // namespace Corvane
