/*
 * Sends HTTP requests over one connection and keeps the login they depend on. A request takes the
 * session id and validation key from the configuration, goes out, and on a 401 logs in again if
 * nobody else has, then is sent once more. Session, key, login count and logout flag are static,
 * so all managers share them. sessionIDAccessMutex is held through a whole login,
 * sessionStateMutex just while the id or key is read or written; where both are needed, the first
 * is taken first. A logout cancels requests made under the login it ends.
 */
#include "common/orvium/OVMediaRequestManager.h"

#include "auth/LoginHandler.h"
#include "auth/OAuth2LoginHandler.h"
#include "auth/SapiLoginHandler.h"
#include "auth/UserCredentials.h"
#include "common/http/OAuth2HttpAuthentication.h"
#include "common/http/Proxy.h"
#include "common/http/SapiHttpAuthentication.h"
#include "common/ioStream/FileInputStream.h"
#include "common/ioStream/OutputStream.h"
#include "common/orvium/OVMediaRequestManagerParts.h"
#include "common/orvium/OVRequestStatusMapping.h"
#include "common/orvium/codec/OVItemJsonParser.h"
#include "common/spdm/AbstractSyncConfig.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/StringsUtils.h"
#include "qt/http/HttpConnection.h"
#include "qt/http/RequestHandler.h"

#include <easylogging++.h>

#include <cstring>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

// The request manager's session and the frame every request goes through. The requests
// themselves are in OVMediaRequestManagerItems.cpp, OVMediaRequestManagerTransfers.cpp and
// OVMediaRequestManagerAccount.cpp.

namespace Corvane {

using RequestManagerParts::kFormContentType;

const std::string OVConversionFailed = "MED-1051";
const std::string PROFILE_INVALID_TERMS_AND_CONDITIONS_CODE = "PRO-1137";

namespace {
// The local logout follows the logout's request: a server that stays silent holds it no longer
// than this, where the idle limit would let it wait for 90 s.
const std::chrono::milliseconds kLogoutTimeLimit(5000);
} // namespace

// login compares four of these with the code in the server's answer, logout one. Those tests work
// because one side is a std::string; two of these constants compared with each other would compare
// pointers, not text.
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

// Written under sessionStateMutex together with the validation key, as an id is useless without
// its key. performRequest reloads both from the configuration before it sends, so a change made in
// memory alone does not last.
std::string OVMediaRequestManager::sessionID;
std::string OVMediaRequestManager::validationKey;
// Serialises logins and the checks made before a request or a retry. It is not recursive: code
// that holds it must call login(long *), not login(credentials), performRelogin or performRequest,
// which lock it themselves.
std::mutex OVMediaRequestManager::sessionIDAccessMutex;
std::mutex OVMediaRequestManager::sessionStateMutex;
// Goes up at a login with credentials and at a logout, but not at a relogin. A request made in
// login 1 thus still sees that its login is over after a logout (2) and a new login (3), when
// loginEnded is false again.
std::atomic<uint64_t> OVMediaRequestManager::loginNumber{0};
std::atomic<bool> OVMediaRequestManager::loginEnded{false};

// Copies the format piece by piece and searches just the format, so a "%s" inside a value is not
// filled in turn. "a=%s&b=%s" with "1" and "2" finds markers at 2 and 7 and gives "a=1&b=2".
// Surplus values are dropped; markers without a value stay in the text.
std::string RequestManagerParts::fillFormat(const std::string &format, std::initializer_list<std::string> values)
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
    // Adds what follows the last marker filled. With no values this is the whole format, and with
    // a marker at the very end it is nothing.
    result.append(format, position, std::string::npos);
    return result;
}

namespace {

const char *const kOAuth2 = "oauth2";
const int32_t kChunkSize = 10000;

// Both parts are needed: an answer with a code but no message does not count as a server error.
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
    // Not owned: the caller's stream has to outlive the wrapper, which lasts for one
    // performRequest call.
    OutputStream &m_target;
};

// Closes in the destructor, so each return after its declaration closes the stream, the cancelled
// and failed ones included.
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

// Takes over the item parser. The configuration is a plain pointer shared with the connection and
// the login handler, so it must stay valid as long as the manager is in use.
OVMediaRequestManager::OVMediaRequestManager(const std::string &sapiUri, const std::string &sapiArrayKey,
                                             std::unique_ptr<OVItemJsonParser> itemParser,
                                             AbstractSyncConfig *config)
    : m_config(config)
    , m_itemParser(std::move(itemParser))
    , m_connection(std::make_unique<HttpConnection>(config))
    , m_sapiUri(sapiUri)
    , m_sapiArrayKey(sapiArrayKey)
{
    // The login handler here and the connection's authentication below are chosen by the same test
    // and belong together: a new authentication type needs a branch in both places.
    const bool oauth2 = m_config->getAuthenticationType() == kOAuth2;
    if (oauth2)
        m_loginHandler = std::make_unique<OAuth2LoginHandler>(m_config);
    else
        m_loginHandler = std::make_unique<SapiLoginHandler>(m_config);

    const std::string proxyUser = m_config->getProxyUsername();
    const std::string proxyPassword = m_config->getProxyPassword();
    // Just the proxy's user and password come from the configuration here; the first two arguments
    // carry nothing.
    m_connection->setProxy(Proxy(nullptr, 0, proxyUser.c_str(), proxyPassword.c_str()));
    m_connection->setRequestChunkSize(kChunkSize);
    m_connection->setResponseChunkSize(kChunkSize);

    if (m_config->getAuthenticationType() == kOAuth2)
        m_connection->setAuthentication(std::make_unique<OAuth2HttpAuthentication>(m_config));
    else
        m_connection->setAuthentication(std::make_unique<SapiHttpAuthentication>());
}

// Defined here because unique_ptr members need their complete types when they are destroyed.
OVMediaRequestManager::~OVMediaRequestManager() = default;

std::string OVMediaRequestManager::syncUrl() const
{
    return m_config->getSyncURL();
}

// Returns a copy, so the caller can use it after the lock is gone. Must not be called with
// sessionStateMutex held, as the mutex is not recursive; the same goes for currentValidationKey.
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

// Ends each request made on the connection, whatever its status. The headers are copied first, so
// they can still be read after the close and until the next request.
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

// Both overloads end here, one with a body and one with a file. The connection and the response
// headers are members without a lock of their own, so one manager carries one request at a time;
// only the session state is shared between threads.
HttpRequestStatus OVMediaRequestManager::performRequest(const std::string &url, const HttpMethod &method,
                                                        const char *body, FileInputStream *input,
                                                        OutputStream &output, bool authenticate, bool noRetry)
{
    if (url.empty()) {
        LOG(ERROR) << "performRequest" << ": invalid empty url";
        return HttpInvalidParam;
    }
    // The session, the key and the content would travel in clear.
    if (isDowngrade(url)) {
        LOG(ERROR) << "performRequest" << ": refused, the address is plain http while the server is https: "
                   << QUrl(QString::fromStdString(url)).adjusted(QUrl::RemoveQuery).toString().toStdString();
        return HttpRequestError;
    }
    m_responseHeaders.clear();
    CloseWhenDone closeOutput{output};
    AttemptOutputStream attemptOutput(output);

    std::string sessionUsed;
    uint64_t loginUsed = 0;
    // What the requests of this exchange count as decided on goes with the exchange.
    struct ForgetGeneration
    {
        AbstractHttpConnection &connection;
        ~ForgetGeneration() { connection.setAbortGeneration(0); }
    } forgetGeneration{*m_connection};
    {
        // Waits while another thread logs in, so a request never starts from half a session.
        std::lock_guard<std::mutex> loginLock(sessionIDAccessMutex);
        // Remembered for the checks after a 401: the request may go on only in the login it
        // started in.
        loginUsed = loginNumber;
        if (!mayGoOnIn(loginUsed)) {
            LOG(INFO) << "performRequest" << ": not made, the user has logged out";
            return HttpCanceled;
        }
        std::lock_guard<std::mutex> stateLock(sessionStateMutex);
        validationKey = m_config->getValidationKey();
        sessionID = m_config->getSessionId();
        // login clears the key before it asks the server, so after a login that failed in
        // transport the key is empty while the old id may still be there. Dropping the id makes
        // the request go out without that session.
        if (validationKey.empty()) {
            LOG(INFO) << "Validation required but validation key is empty: resetting SessionID";
            sessionID.clear();
        }
        // Kept to tell, after a 401, whether this session is still the current one or another
        // thread has replaced it.
        sessionUsed = sessionID;
    }

    setRequestSessionId(url);
    if (authenticate)
        m_connection->setRequestAuthentication();
    m_connection->setRequestHeader("Accept", "*/*");

    std::string requestUrl = url;
    if (authenticate)
        addValidationKey(requestUrl);
    // Taken with the caller's own headers included, since the relogin sets its headers on the same
    // connection. The validation key is not among them: it travels in the address.
    http_headers_t savedHeaders = m_connection->getRequestHeaders();

    // Where the output stood before the first attempt: a download continues a partial file.
    const int64_t outputSizeBefore = output.size();
    int64_t inputPosition = 0;
    HttpRequestStatus status;
    if (input) {
        // The first attempt moves the file's position; the retry returns to this one to send the
        // same bytes, even if the caller did not start at the beginning.
        inputPosition = input->getPosition();
        status = m_connection->request(requestUrl, method, *input, attemptOutput);
    } else {
        status = m_connection->request(requestUrl, method, body, attemptOutput);
    }
    finishExchange();

    if (status != HttpUnauthorized || noRetry)
        return status;
    // A relogin overwrites m_responseHeaders through finishExchange. If it fails, the caller gets
    // these back, the headers of the answer to its own request.
    const http_headers_t firstResponseHeaders = m_responseHeaders;

    OVRequestStatus loginStatus = Success;
    {
        std::lock_guard<std::mutex> loginLock(sessionIDAccessMutex);
        // After a logout the answer says nothing about the login now, and the request must not
        // go out again under its session (the next user's, maybe), nor log the leaving user in.
        if (!mayGoOnIn(loginUsed)) {
            LOG(INFO) << "performRequest" << ": not retried, the login it was made in has ended";
            return HttpCanceled;
        }
        const std::string current = currentSessionId();
        // Only the first thread to get here logs in. If two requests fail with session A and the
        // first obtains B, the second finds B, which differs from A, skips the login and retries
        // with B; loginStatus is then still Success.
        if (current.empty() || StringsUtils::isEqualCaseInsentive(current, sessionUsed)) {
            long serverTime = 0;
            loginStatus = login(&serverTime);
            // On a transport error login returns before it touches the id, so a refused login
            // would leave the rejected session in memory. Once it is cleared, a thread waiting
            // with the same id finds it empty and tries a login of its own.
            if (loginStatus == AccessDenied || loginStatus == Forbidden) {
                std::lock_guard<std::mutex> stateLock(sessionStateMutex);
                sessionID.clear();
            }
        }
    }
    // HttpOk means the retry may go ahead; another value is what the caller gets in place of the
    // 401.
    const HttpRequestStatus reloginFailure = OVRequestStatusMapping::transportStatusForFailedRelogin(loginStatus);
    if (reloginFailure != HttpOk) {
        m_responseHeaders = firstResponseHeaders;
        return reloginFailure;
    }

    {
        // A logout may have begun while this thread logged in again.
        std::lock_guard<std::mutex> loginLock(sessionIDAccessMutex);
        if (!mayGoOnIn(loginUsed)) {
            LOG(INFO) << "performRequest" << ": not retried, the login it was made in has ended";
            return HttpCanceled;
        }
    }

    // A file stream gets no body of an error answer, so after the 401 it still stands where it
    // stood: going back to its start would write the rest of a ranged download over the bytes
    // already there. Only a stream that did change is started again, then from its beginning.
    if (!output.isBlob()) {
        // For a file of 4000 bytes continued with a Range header: still 4000 after the 401, and
        // both stay as they are; 4200, and the file is reset and Range dropped, so that the whole
        // content is fetched. If the file was empty before, a Range is the caller's own and is
        // kept.
        output.reset();
    } else if (output.size() != outputSizeBefore) {
        output.reset();
        if (outputSizeBefore > 0)
            savedHeaders.erase("Range");
    }

    // The saved headers go in first, then the session cookie is set from the id valid now.
    m_connection->setRequestHeaders(savedHeaders);
    setRequestSessionId(url);
    if (authenticate)
        m_connection->setRequestAuthentication();
    // Starts from the caller's address, not from requestUrl: addValidationKey leaves an address
    // alone that already has "&validationkey", so "x?a=1&validationkey=K1" would go out again with
    // the old key.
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

    // There is no third attempt. A 401 right after a successful login is reported as a server
    // error, so the caller does not take it for an expired session.
    if (status == HttpUnauthorized) {
        LOG(ERROR) << "Http 401 error performing a retry request, handling as server error";
        return HttpServerError;
    }
    return status;
}

// Adds no cookie when the address is not one of the own servers or no session is known; the
// request then goes out without one.
void OVMediaRequestManager::setRequestSessionId(const std::string &url)
{
    if (!mayCarrySession(url))
        return;
    const std::string session = currentSessionId();
    if (!session.empty())
        m_connection->setRequestHeader("Cookie", "JSESSIONID=" + session);
}

bool OVMediaRequestManager::isDowngrade(const std::string &url) const
{
    const auto hasScheme = [](const std::string &text, const char *scheme) {
        const size_t length = std::strlen(scheme);
        return text.size() > length && text[length] == ':'
               && StringsUtils::isEqualCaseInsentive(text.substr(0, length), scheme);
    };
    // With an https server, anything not starting with "https:" is refused, an address without a
    // scheme included. With an http server nothing is a downgrade.
    return hasScheme(syncUrl(), "https") && !hasScheme(url, "https");
}

// Allows the session only for the sync or upload server, matched by scheme, host and port. An
// invalid address, or one without a host, gets none.
bool OVMediaRequestManager::mayCarrySession(const std::string &url) const
{
    const QUrl target(QString::fromStdString(url));
    if (!target.isValid() || target.host().isEmpty() || isDowngrade(url))
        return false;
    // The own servers' addresses are parsed again only when they change: every request asks.
    struct OwnServers
    {
        std::string sync;
        std::string upload;
        QUrl parsed[2];
    };
    // One copy per thread, so no lock is needed. Managers on the same thread share it, and
    // comparing both address strings on each call keeps it right when their configurations differ.
    thread_local OwnServers own;
    const std::string sync = syncUrl();
    const std::string upload = m_config->getUploadURL();
    if (sync != own.sync || upload != own.upload) {
        own.sync = sync;
        own.upload = upload;
        own.parsed[0] = sync.empty() ? QUrl() : QUrl(QString::fromStdString(sync));
        own.parsed[1] = upload.empty() ? QUrl() : QUrl(QString::fromStdString(upload));
    }
    for (const QUrl &server : own.parsed) {
        if (server.isEmpty() || !server.isValid() || server.host().isEmpty())
            continue;
        const int defaultPort = target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        if (target.scheme().compare(server.scheme(), Qt::CaseInsensitive) == 0
            && target.host().compare(server.host(), Qt::CaseInsensitive) == 0
            && target.port(defaultPort) == server.port(defaultPort))
            return true;
    }
    return false;
}

// Returns true if the address carries a key afterwards, false if the key or the address is empty;
// the address is then unchanged. "x" becomes "x?validationkey=K", "x?a=1" becomes
// "x?a=1&validationkey=K".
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

// Clears the key in memory and in the configuration under one lock. Clearing memory alone would
// not last, as performRequest loads the key from the configuration.
void OVMediaRequestManager::resetValidationKey()
{
    LOG(INFO) << "Resetting validation key";
    std::lock_guard<std::mutex> lock(sessionStateMutex);
    validationKey.clear();
    m_config->setValidationKey("");
}

// The caller holds sessionIDAccessMutex. The request goes through the login handler and not
// through performRequest, which would wait for that same mutex and answer a 401 with another
// login. serverTime may be null and is written only when the answer is parsed.
OVRequestStatus OVMediaRequestManager::login(long *serverTime)
{
    // Both are copied before the key is reset, because a "session already open" answer needs them
    // back.
    const std::string previousSession = currentSessionId();
    const std::string previousKey = currentValidationKey();

    // Checked before the reset, so a login refused here leaves session and key untouched.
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
        // Memory and configuration change under one lock, so a request that loads them meanwhile
        // cannot get the new id with the old key.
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
    // Without a readable server error the parser's status decides the result; with one, its code
    // does, and a code not listed below gives InvalidResponse.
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

// The user's own login, as opposed to a relogin. It raises the number and lifts the logout mark
// under the lock, so requests left from the previous login stay cancelled while new ones are
// allowed.
OVRequestStatus OVMediaRequestManager::login(const UserCredentials &credentials, long *serverTime)
{
    std::lock_guard<std::mutex> lock(sessionIDAccessMutex);
    ++loginNumber;
    loginEnded = false;
    m_connection->setAbortGeneration(0);
    m_loginHandler->setCredentials(credentials);
    return login(serverTime);
}

// For callers that saw a session fail outside the request frame. They pass the id they used: if
// another thread has replaced it, nothing is sent and Success tells them to try with the current
// one. After a logout it does not log in at all.
OVRequestStatus OVMediaRequestManager::performRelogin(const std::string &failedSessionId)
{
    std::lock_guard<std::mutex> lock(sessionIDAccessMutex);
    if (loginEnded) {
        LOG(INFO) << "performRelogin" << ": not logged in again, the user has logged out";
        return OperationCanceled;
    }
    const std::string current = currentSessionId();
    if (current.empty() || StringsUtils::isEqualCaseInsentive(current, failedSessionId)) {
        long serverTime = 0;
        return login(&serverTime);
    }
    return Success;
}

// The order matters: mark, abort, then lock. Taking the lock first would mean waiting for a
// running relogin to finish by itself instead of ending it.
void OVMediaRequestManager::endLogin()
{
    // Set before the aborts count on: a request that found the login in force was decided on
    // before them, and the abort ends it whether it is in flight yet or not.
    loginEnded = true;
    RequestHandler::abortAll();
    // A relogin that holds the lock has had its request ended: the wait is short.
    std::lock_guard<std::mutex> lock(sessionIDAccessMutex);
    ++loginNumber;
}

// Tells whether a request made in login number "made" may still be sent, and if so ties the
// connection to the abort count read here. performRequest asks under sessionIDAccessMutex before
// the first attempt, before a relogin and before the retry.
bool OVMediaRequestManager::mayGoOnIn(uint64_t made)
{
    // The count is read first: an abort after it ends this exchange's requests.
    const uint64_t generation = RequestHandler::abortGeneration();
    if (loginEnded || loginNumber != made)
        return false;
    m_connection->setAbortGeneration(generation);
    return true;
}

// Lets callers treat a cancelled request apart from a failed one: it is logged as information, and
// true means there is no error to handle.
bool OVMediaRequestManager::toldAsAborted(const char *operation, HttpRequestStatus status)
{
    if (status != HttpCanceled)
        return false;
    LOG(INFO) << operation << ": request aborted";
    return true;
}

// Ends the local login whatever the server says: key, credentials and stored session id are
// cleared before the status is looked at. The returned status therefore tells about the server's
// side only.
OVRequestStatus OVMediaRequestManager::logout()
{
    // What the leaving login asked for ends with it: not answered, and never sent again.
    endLogin();
    m_connection->setAbortGeneration(0);
    m_connection->setRequestHeader("Accept", "*/*");
    m_connection->setRequestHeader("Content-Type", kFormContentType);
    m_connection->setRequestAuthentication();
    setRequestSessionId(syncUrl());

    std::string response;
    m_connection->setTimeLimit(kLogoutTimeLimit);
    const HttpRequestStatus status = m_loginHandler->performLogout(syncUrl(), m_connection.get(), response);
    // Set back at once, since the connection is used again and later requests must not inherit the
    // 5 s.
    m_connection->setTimeLimit(std::chrono::milliseconds(0));
    finishExchange();

    resetValidationKey();
    m_loginHandler->resetCredentials();
    {
        std::lock_guard<std::mutex> lock(sessionStateMutex);
        m_config->setSessionId("");
    }

    if (status != HttpOk)
        return handleHttpError(status, response);
    // An empty body with HttpOk counts as a successful logout, unlike in login, where the answer
    // must bring a session.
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

// Expects {"error":{"code":"SEC-1002","message":"text"}}. Text that is not JSON, a missing "error"
// or a code that is no string yields empty strings rather than a failure, so the result is false.
// Both outputs are overwritten in any case.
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

} // namespace Corvane
