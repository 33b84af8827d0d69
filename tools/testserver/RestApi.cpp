/*
 * Answers the HTTP requests of a test server that speaks a JSON service's protocol, with faults
 * injected on demand. handle wraps each request in a Call, lets the fault injector stall it or
 * replace its answer, and otherwise passes it to dispatch, which picks the handler and opens the
 * session where one is needed. Handlers check the input, leave the work to ServerState and fill in
 * the response. Afterwards the unread body is drained, unless the connection is to be dropped, and
 * record logs the outcome. A Call belongs to one request, while the state, the faults and the log
 * are shared by concurrent ones.
 */
#include "tools/testserver/RestApi.h"

#include "tools/testserver/FaultInjector.h"
#include "tools/testserver/ItemListJson.h"
#include "tools/testserver/RequestLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cstring>
#include <regex>

namespace testserver {

using ApiError = ServerState::ApiError;
using DownloadLookup = ServerState::DownloadLookup;
using ResumeState = ServerState::ResumeState;
using SessionStatus = ServerState::SessionStatus;
using LoginResult = ServerState::LoginResult;
using ChangeSet = ServerState::ChangeSet;
using FolderSaveRequest = ServerState::FolderSaveRequest;
using SaveResult = ServerState::SaveResult;
using UploadMetadataRequest = ServerState::UploadMetadataRequest;
using UploadResult = ServerState::UploadResult;
using QuotaInfo = ServerState::QuotaInfo;
using LinkView = ServerState::LinkView;
using LinkSaveResult = ServerState::LinkSaveResult;

namespace {

const char kJsonType[] = "application/json; charset=utf-8"; // with a charset httplib leaves it uncompressed
// A body of exactly this size is still logged; of a larger one record keeps the length alone.
const size_t kMaxLoggedBody = 64 * 1024;
// Both limits are held against the array as sent, before unusable ids are left out: 300 folder ids
// pass and 301 are refused, whatever they contain.
const int kMaxFoldersPerRequest = 300;
const int kMaxFilesPerRequest = 1000;

// A 1x1 PNG: every picture gets the same thumbnail.
const unsigned char kThumbnailPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
    0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01,
    0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Takes the bytes as UTF-8, so text that is not valid UTF-8 does not come back unchanged.
QString qs(const std::string &text) { return QString::fromStdString(text); }

std::string arrayKeyOf(const std::string &source) { return source + "s"; } // "pictures", "videos", ...

// Matches the whole rest of an upload path, so "picture" passes while "pictures" and "picture/1"
// do not.
bool isSource(const std::string &source)
{
    return source == "picture" || source == "video" || source == "audio" || source == "file";
}

// Decimal digits only, within the id range; anything else is no id.
std::optional<qint64> parseId(const std::string &text)
{
    // Eighteen digits stay below 10^18, which fits a qint64, so stoll cannot overflow or throw
    // here. A sign, a blank or a missing parameter (empty text) gives no id; "007" gives 7.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    return std::stoll(text);
}

// Accepts an id as a number or as a string of digits, since the answers here use both forms:
// folderJson writes numbers, fileJson strings.
std::optional<qint64> idFromJson(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast because converting a double that does not fit a
        // qint64 is undefined. Up to 9e15 a double holds every whole number exactly, so the last
        // test rejects just fractions: 7.0 becomes 7, 7.5 is no id.
        if (number < 0 || number > 9e15 || number != double(qint64(number)))
            return std::nullopt;
        return qint64(number);
    }
    if (value.isString())
        return parseId(value.toString().toStdString());
    return std::nullopt;
}

// The ids of an array; elements that are no id are left out.
std::vector<qint64> idsFromJson(const QJsonArray &array)
{
    // Order and duplicates are kept. The result can be shorter than the array, so its positions do
    // not match those of the request.
    std::vector<qint64> ids;
    ids.reserve(size_t(array.size()));
    for (const QJsonValue &value : array)
        if (auto id = idFromJson(value))
            ids.push_back(*id);
    return ids;
}

// Reads "YYYYMMDDTHHMMSS" (plus the given suffix). QDateTime::fromString is avoided on purpose:
// called from several threads at once it now and then fails on valid text.
std::optional<QDateTime> parseStamp(const std::string &text, const char *suffix, Qt::TimeSpec spec)
{
    const size_t suffixLength = strlen(suffix);
    // The length is checked first, which keeps text[8] and the comparison at 15 inside the string.
    if (text.size() != 15 + suffixLength || text[8] != 'T' || text.compare(15, suffixLength, suffix) != 0)
        return std::nullopt;
    int fields[6];
    // Year, month, day, hour, minute and second; position 8 is skipped because it holds the "T".
    const int offsets[6] = {0, 4, 6, 9, 11, 13};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        fields[i] = 0;
        for (int j = 0; j < lengths[i]; ++j) {
            const char c = text[size_t(offsets[i] + j)];
            if (c < '0' || c > '9')
                return std::nullopt;
            // Builds the number digit by digit: "12" goes 0, 1, then 1 * 10 + 2 = 12.
            fields[i] = fields[i] * 10 + (c - '0');
        }
    }
    const QDate date(fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    // Digits alone are not enough: month 13, day 31 of a 30-day month or hour 24 end here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, spec);
}

// The client's local time, which is this machine's.
std::optional<qint64> parseLocalStamp(const QString &text)
{
    const auto stamp = parseStamp(text.toStdString(), "", Qt::LocalTime);
    // A valid date and a valid time can still name no local time, in the hour skipped when clocks
    // go forward, so the combined value is checked too. UTC has no such gap, and parseUtcStamp
    // does without this test.
    if (!stamp || !stamp->isValid())
        return std::nullopt;
    return stamp->toMSecsSinceEpoch();
}

// "YYYYMMDDTHHMMSSZ" in UTC, in ms.
std::optional<qint64> parseUtcStamp(const std::string &text)
{
    const auto stamp = parseStamp(text, "Z", Qt::UTC);
    if (!stamp)
        return std::nullopt;
    return stamp->toMSecsSinceEpoch();
}

// Returns the value of the first cookie with this name, or an empty string when there is none; a
// caller cannot tell a missing cookie from an empty one. "a=1; JSESSIONID=s1" asked for
// "JSESSIONID" gives "s1".
std::string cookieValue(const httplib::Request &request, const std::string &name)
{
    const std::string header = request.get_header_value("Cookie");
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(';', start);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(start, end - start);
        const size_t first = pair.find_first_not_of(' ');
        // Cookies are separated by "; ", so the blank after the semicolon has to go before the
        // name is compared. A part of blanks alone becomes empty and matches nothing.
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        // The "=" is part of the comparison, so a longer name that merely begins with the wanted
        // one does not match.
        if (pair.compare(0, name.size() + 1, name + "=") == 0)
            return pair.substr(name.size() + 1);
        start = end + 1;
    }
    return {};
}

// Never reports an error: characters outside the base64 alphabet are skipped, and a missing
// header, read as empty text, decodes to empty text.
std::string base64Decode(const std::string &text)
{
    return QByteArray::fromBase64(QByteArray::fromStdString(text)).toStdString();
}

QJsonObject folderJson(const StoredItem &folder)
{
    QJsonObject object{{"id", folder.id},
                       {"name", qs(folder.name)},
                       {"magic", folder.magic},
                       {"date", folder.date},
                       {"devicename", qs(folder.deviceName)},
                       {"access", "readwrite"},
                       {"shareallowed", true},
                       {"linkallowed", true},
                       {"type", folder.linkId ? "link" : "plain"}};
    // A magic folder is sent without a parent, and "linkid" below appears just for a folder that
    // has a link, in step with its "type".
    if (!folder.magic)
        object["parentid"] = folder.parentId;
    if (folder.linkId)
        object["linkid"] = folder.linkId;
    return object;
}

// The id goes out as a string but the parent folder's id as a number. The generation becomes part
// of the download URL, which download reads back to tell whether the link has expired.
QJsonObject fileJson(const StoredItem &file, const std::string &baseUrl, int generation)
{
    return QJsonObject{{"id", QString::number(file.id)},
                       {"url", qs(downloadUrl(baseUrl, file.id, generation))},
                       {"name", qs(file.name)},
                       {"size", file.size()},
                       {"date", file.date},
                       {"creationdate", file.creationDate},
                       {"modificationdate", file.modificationDate},
                       {"folder", file.parentId},
                       {"etag", qs(file.etag)},
                       {"status", qs(file.uploadStatus)}};
}

} // namespace

// What one request carries from handle through its handler to record. handle sets the first three
// members by position, so their order matters. The session is filled by openSession, so user() is
// meaningful only after that has succeeded. The body members follow how much was read, whether by
// readBody, drain or uploadData.
struct RestApi::Call {
    const httplib::Request &request;
    httplib::Response &response;
    const httplib::ContentReader *reader;
    std::string action;
    std::string baseUrl;
    std::string source;
    std::string sessionId;
    Session session;
    qint64 received = 0;
    std::string body;
    bool bodyConsumed = false;
    qint64 bodyLength = 0;
    bool dropConnection = false;

    // Reads the body on the first call and returns the same stored text afterwards, because the
    // reader can deliver it just once. Without a reader the body is empty. The reference points
    // into this Call and lives as long as it does.
    const std::string &readBody()
    {
        if (!bodyConsumed && reader) {
            (*reader)(httplib::ContentReceiver([this](const char *data, size_t length) {
                body.append(data, length);
                return true;
            }));
        }
        bodyConsumed = true;
        bodyLength = qint64(body.size());
        return body;
    }

    // An unread body would be taken for the next request on this connection.
    void drain()
    {
        if (bodyConsumed || !reader)
            return;
        (*reader)(httplib::ContentReceiver([this](const char *, size_t length) {
            // The bytes are counted and thrown away, so the log shows the length of a body no
            // handler wanted, but not its text.
            bodyLength += qint64(length);
            return true;
        }));
        bodyConsumed = true;
    }

    // Replaces the status and the content of the response, so a handler must return after sending
    // an error, or its later answer would overwrite it.
    void sendJson(const QJsonObject &object, int status = 200)
    {
        response.status = status;
        response.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), kJsonType);
    }

    // Errors of the service travel inside the JSON under "error", by default with HTTP status 200;
    // callers pass another status where the HTTP layer itself should show the failure.
    void sendError(const std::string &code, const std::string &message, int status = 200)
    {
        sendJson(QJsonObject{{"error", QJsonObject{{"code", qs(code)}, {"message", qs(message)}}}}, status);
    }

    void sendError(const ApiError &error) { sendError(error.code, error.message); }

    // The "data" object of a JSON body; answers the error itself when there is none.
    bool dataObject(QJsonObject *data, const char *missingCode = "COM-1011")
    {
        // An empty body, broken JSON and a top-level array all give a document that is not an
        // object, and so the same COM-1008. An object without a "data" object gets missingCode,
        // which saveFolder sets to its own code.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(readBody()), &parseError);
        if (!document.isObject()) {
            sendError("COM-1008", "The body is not a JSON object");
            return false;
        }
        const QJsonValue value = document.object().value("data");
        if (!value.isObject()) {
            sendError(missingCode, "Missing \"data\"");
            return false;
        }
        *data = value.toObject();
        // On true *data is filled and nothing has been sent; on false the error is already in the
        // response and the handler just returns.
        return true;
    }

    const std::string &user() const { return session.user; }
};

// One row for each method, path and action, with the handler and whether the terms must be
// accepted first. Each of these routes needs a session and its validation key; requests that need
// less are handled in dispatch before this table is searched. A path ending in "*" matches by
// prefix, any other must be equal, so "/sapi/media" does not catch "/sapi/media/folder". The first
// full match wins.
const RestApi::Route RestApi::s_routes[] = {
    {"GET", "/sapi/profile/changes", "get", &RestApi::changes, true},
    {"POST", "/sapi/media/folder", "get", &RestApi::foldersById, true},
    {"POST", "/sapi/media/folder", "save", &RestApi::saveFolder, true},
    {"POST", "/sapi/media/folder", "softdelete", &RestApi::trashFolder, true},
    {"POST", "/sapi/media", "get", &RestApi::filesById, true},
    {"POST", "/sapi/media", "softdelete", &RestApi::trashFile, true},
    {"POST", "/sapi/media", "get-validation-status", &RestApi::validationStatus, true},
    {"GET", "/sapi/media", "get-storage-space", &RestApi::quota, true},
    {"GET", "/sapi/media/folder/root", "get", &RestApi::rootFolder, true},
    {"POST", "/sapi/upload/*", "save-metadata", &RestApi::uploadMetadata, true},
    {"POST", "/sapi/upload/*", "save", &RestApi::uploadData, true},
    {"GET", "/sapi/upload/*", "save", &RestApi::uploadOffset, true},
    {"GET", "/sapi/download/thumbnail", "get", &RestApi::thumbnail, true},
    {"POST", "/sapi/media/set", "save", &RestApi::mediaSet, true},
    // Reachable while the terms are not accepted: the login reads from it whether they are.
    {"GET", "/sapi/profile", "get", &RestApi::profile, false},
    {"GET", "/sapi/profile/role", "get", &RestApi::roles, true},
    {"GET", "/sapi/subscription", "get", &RestApi::subscription, true},
    {"GET", "/sapi/subscription/plan", "get", &RestApi::plans, true},
    {"POST", "/sapi/profile/email", "validate", &RestApi::validateEmail, true},
    {"POST", "/sapi/profile/email", "save", &RestApi::saveEmail, true},
    // Reachable while the terms are not accepted: it is how the user accepts them.
    {"POST", "/sapi/profile/terms", "accept", &RestApi::acceptTerms, false},
    {"GET", "/sapi/profile/fields", "list", &RestApi::profileFields, true},
    {"POST", "/sapi/link", "get", &RestApi::links, true},
    {"POST", "/sapi/link", "delete", &RestApi::deleteFolderLink, true},
    {"POST", "/sapi/link/folder", "save", &RestApi::saveFolderLink, true},
    // The feature list is asked without an action.
    {"GET", "/sapi/features", "", &RestApi::features, true},
};

RestApi::RestApi(ServerState &state, FaultInjector &faults, RequestLog &log)
    : m_state(state)
    , m_faults(faults)
    , m_log(log)
{
}

// To be called before requests are served: systemInformation reads the text without taking a lock
// here. While it is empty, clients are told to upload to the address they asked.
void RestApi::setUploadUrl(const std::string &url) { m_uploadUrl = url; }

void RestApi::handle(const httplib::Request &request, httplib::Response &response, const httplib::ContentReader *reader)
{
    // Counts this request from here until handle returns, stalls included. The destructor does the
    // decrement, so the count is right again even when a handler throws.
    struct InFlight {
        std::atomic<int> &count;
        explicit InFlight(std::atomic<int> &c) : count(c) { ++count; }
        ~InFlight() { --count; }
    } inFlight(m_inFlight);
    Call call{request, response, reader};
    // Numbered before any stall, so the log can show arrival order: if request 5 is stalled and 6
    // is not, 6 is logged first but 5 keeps the lower number.
    call.received = ++m_received;
    call.action = request.get_param_value("action");
    const std::string host = request.get_header_value("Host");
    // URLs in the answers are built on the host the client itself used, so they lead back to this
    // server by the same name. Without a Host header the loopback address and the port of this
    // connection serve instead.
    call.baseUrl = "http://" + (host.empty() ? "127.0.0.1:" + std::to_string(request.local_port) : host);

    if (const double seconds = m_faults.takeStall(request.path, call.action); seconds > 0)
        m_faults.stall(seconds);

    // The order decides which fault applies: maintenance comes first, and no injected failure is
    // taken while it lasts. Either one answers without dispatch, so the request does not reach
    // ServerState's handlers or need a session.
    if (m_faults.maintenance()) {
        call.sendError("COM-1000", "The service is in maintenance", 503);
    } else if (auto failure = m_faults.takeFailure(request.path, call.action); failure && failure->body) {
        // A raw body is sent exactly as given, which lets a test send broken JSON; an HTTP status
        // of 0 stands for 200.
        response.status = failure->httpStatus ? failure->httpStatus : 200;
        response.set_content(*failure->body, kJsonType);
    } else if (failure) {
        // A failure that leaves out its code, message or status gets these defaults, so an empty
        // one is still a well-formed error answer.
        const std::string code = failure->code.empty() ? "COM-1000" : failure->code;
        const std::string message = failure->message.empty() ? "Injected failure" : failure->message;
        call.sendError(code, message, failure->httpStatus ? failure->httpStatus : 200);
    } else {
        dispatch(call);
    }

    // Applies to whichever answer was made above, injected failures and maintenance included.
    for (const auto &header : m_faults.takeHeaders(request.path, call.action))
        response.set_header(header.first, header.second);

    // One byte is announced and never delivered, so the client sees a broken answer, not an empty
    // one. The rest of the request body is not drained, as the connection will not carry another
    // request.
    if (call.dropConnection) {
        // Headers go out, then the body fails: the connection closes mid-answer.
        response.set_content_provider(
            1, "application/octet-stream", [](size_t, size_t, httplib::DataSink &) { return false; });
    } else {
        call.drain();
    }

    // Runs before handle returns, and so before httplib sends the response: a test that has the
    // answer can already find the entry in the log.
    record(call);
}

void RestApi::record(const Call &call)
{
    RequestLogEntry entry;
    // The time of logging, after any stall and the handler's work; the order of arrival is in
    // received.
    entry.time = m_state.now();
    entry.received = call.received;
    entry.port = call.request.local_port;
    entry.method = call.request.method;
    entry.path = call.request.path;
    entry.action = call.action;
    const size_t question = call.request.target.find('?');
    if (question != std::string::npos) {
        std::vector<std::string> kept;
        const std::string query = call.request.target.substr(question + 1);
        size_t start = 0;
        // Splits the query at "&". The "<=" lets an empty part at the end take one more round, and
        // start = end + 1 then passes the size and ends the loop.
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            const std::string parameter = query.substr(start, end - start);
            if (parameter.compare(0, 14, "validationkey=") == 0) {
                entry.hasValidationKey = true;
                // True when nothing follows the key. "a=1&validationkey=k" gives true and logs
                // "a=1"; "validationkey=k&a=1" logs the same text but gives false.
                entry.validationKeyLast = end == query.size();
            } else if (!parameter.empty()) {
                // Empty parts are dropped and the others rejoined without decoding: "a=1&&b=%20"
                // is logged as "a=1&b=%20".
                kept.push_back(parameter);
            }
            start = end + 1;
        }
        for (size_t i = 0; i < kept.size(); ++i)
            entry.query += (i ? "&" : "") + kept[i];
    }
    // A header sent twice stays as two entries.
    for (const auto &header : call.request.headers)
        entry.headers.emplace_back(header.first, header.second);
    entry.bodyLength = call.bodyLength;
    // Just a body read through readBody is here to log. Upload data goes to a buffer of its own in
    // uploadData, and drained bytes are discarded, so for those the length is the only trace.
    if (!call.body.empty() && call.body.size() <= kMaxLoggedBody) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(call.body));
        // A document is null when the text did not parse, so JSON wins whatever the content type
        // says. The form test compares the beginning of the header, which lets a charset follow.
        if (!document.isNull())
            entry.jsonBody = call.body;
        else if (call.request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
            entry.formBody = call.body;
    }
    entry.status = call.response.status;
    m_log.add(std::move(entry));
}

// Handles the requests with rules of their own first, then looks in the route table. The order
// matters for access: what is matched before the table runs without a session, apart from the
// download, which opens one without asking for the key.
void RestApi::dispatch(Call &call)
{
    const std::string &method = call.request.method;
    const std::string &path = call.request.path;
    if (path == "/sapi/system/information" && method == "GET")
        return systemInformation(call);
    if (path == "/sapi/login" && method == "POST" && call.action == "login")
        return login(call);
    if ((path == "/sapi/login" && method == "GET" && call.action == "logout")
        || (path == "/sapi/login/oauth" && method == "POST" && call.action == "logout"))
        return logout(call);
    if (path == "/client-log" && method == "POST")
        return clientLog(call);
    if (path == "/sapi/profile/client" && method == "GET" && call.action == "get-update-info")
        return updateInfo(call.request, call.response);
    if (path.rfind("/updates/", 0) == 0 && method == "GET")
        return updatePackage(call.request, call.response);
    if (path == "/sapi/credential/mobileconnect" && method == "POST" && call.action == "validate")
        return mobileConnectValidate(call.readBody(), call.response);
    if (path == "/sapi/download/file" && method == "GET") {
        // Download URLs are authorised by the session cookie alone.
        if (openSession(call, false, true))
            download(call);
        return;
    }

    bool knownPath = false;
    const Route *route = nullptr;
    for (const Route &candidate : s_routes) {
        const std::string pattern = candidate.path;
        const bool prefix = !pattern.empty() && pattern.back() == '*';
        const bool pathMatches = prefix ? path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0
                                        : path == pattern;
        if (!pathMatches)
            continue;
        // Remembered although the method or action may not fit, because the error below depends on
        // it. The search goes on, since several rows share a path.
        knownPath = true;
        if (method == candidate.method && call.action == candidate.action) {
            route = &candidate;
            break;
        }
    }
    if (!route) {
        // A known resource with an unknown action is a server without the feature, not a 404.
        if (knownPath || path == "/sapi/login" || path == "/sapi/login/oauth")
            call.sendError("COM-1005", "Unsupported action");
        else
            call.sendError("COM-1005", "No such resource", 404);
        return;
    }
    if (path.rfind("/sapi/upload/", 0) == 0) {
        // Cuts off the 13 characters of "/sapi/upload/": "/sapi/upload/picture" leaves "picture".
        // An unknown source is refused before the session is looked at.
        call.source = path.substr(13);
        if (!isSource(call.source)) {
            call.sendError("COM-1005", "No such resource", 404);
            return;
        }
    }
    if (!openSession(call, true, route->checksTerms))
        return;
    (this->*route->handler)(call);
}

// Fills in the session of the request, or sends the error and returns false, after which the
// caller must not answer again. The checks run in the order session, key, terms, so an unknown
// session is reported even when the key is wrong as well.
bool RestApi::openSession(Call &call, bool requireKey, bool checksTerms)
{
    call.sessionId = cookieValue(call.request, "JSESSIONID");
    const std::string key = call.request.get_param_value("validationkey");
    // A null key tells checkSession not to compare one, as for downloads; a missing parameter is
    // passed as an empty key, not as null.
    switch (m_state.checkSession(call.sessionId, requireKey ? &key : nullptr, &call.session)) {
    case SessionStatus::Unknown:
        call.sendError("SEC-1000", "No valid session", 401);
        return false;
    case SessionStatus::WrongKey:
        call.sendError("SEC-1003", "Invalid validation key");
        return false;
    case SessionStatus::Valid:
        break;
    }
    // Needs the user that checkSession has just filled in, so it cannot move above the switch.
    if (checksTerms && !m_state.termsAccepted(call.user())) {
        call.sendError("PRO-1137", "The terms and conditions are not accepted", 405);
        return false;
    }
    return true;
}

// ---- Without a session ----

void RestApi::systemInformation(Call &call)
{
    // Turns the literals into a JSON array, because a QJsonArray cannot be built from a list of C
    // strings held in a parameter.
    auto list = [](std::initializer_list<const char *> items) {
        QJsonArray array;
        for (const char *item : items)
            array.append(item);
        return array;
    };
    call.sendJson(QJsonObject{
        {"sapiversion", "1.0"},
        {"sapi.upload.endpoint", qs(m_uploadUrl.empty() ? call.baseUrl : m_uploadUrl)},
        {"mediainfo",
         QJsonObject{{"supportedtypes",
                      QJsonObject{{"picture", list({"jpg", "jpeg", "png", "gif", "bmp", "tif", "tiff", "heic"})},
                                  {"video", list({"mp4", "mov", "avi", "mkv", "m4v", "3gp", "wmv"})},
                                  {"audio", list({"mp3", "m4a", "wav", "aac", "flac", "ogg", "wma"})}}}}}});
}

// Signs in with a password when the request has a body, and otherwise with a token from the
// Authorization header. Both ways end in the same answer: the session id and the validation key
// that later requests must bring along, or a 401.
void RestApi::login(Call &call)
{
    const std::string deviceName = base64Decode(call.request.get_header_value("X-devicename"));
    const std::string &body = call.readBody();
    LoginResult result;
    if (!body.empty()) {
        // The client percent-encodes every byte but [A-Za-z0-9._~]; a "+" is never a blank here.
        const QUrlQuery form(qs(body));
        result = m_state.loginWithPassword(form.queryItemValue("login", QUrl::FullyDecoded).toStdString(),
                                           form.queryItemValue("password", QUrl::FullyDecoded).toStdString(),
                                           deviceName);
    } else {
        // The scheme is compared with its blank and in lower case, and substr(6) removes exactly
        // those six characters.
        const std::string authorization = call.request.get_header_value("Authorization");
        if (authorization.rfind("oauth ", 0) == 0) {
            std::string token = base64Decode(authorization.substr(6));
            const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(token));
            // The decoded text may be the token itself or JSON around it:
            // {"data":{"accesstoken":"t1"}} gives "t1", while plain "t1" is not an object, yields
            // no string here and is used as it stands.
            const QJsonValue accessToken = document.object().value("data").toObject().value("accesstoken");
            if (accessToken.isString())
                token = accessToken.toString().toStdString();
            result = m_state.loginWithToken(token, deviceName);
        }
    }
    if (!result.ok) {
        call.sendError("SEC-1000", "Invalid credentials", 401);
        return;
    }
    call.sendJson(QJsonObject{
        {"data", QJsonObject{{"jsessionid", qs(result.sessionId)}, {"validationkey", qs(result.validationKey)}}},
        {"responsetime", m_state.now()}});
}

// Answers with an empty object whether or not the cookie names a session, and asks for no
// validation key.
void RestApi::logout(Call &call)
{
    m_state.logout(cookieValue(call.request, "JSESSIONID"));
    call.sendJson(QJsonObject{});
}

void RestApi::clientLog(Call &call)
{
    std::string userId;
    const std::string authorization = call.request.get_header_value("Authorization");
    if (authorization.rfind("Basic ", 0) == 0) {
        const std::string credentials = base64Decode(authorization.substr(6));
        // The user is what stands before the first colon: "u1:x" gives "u1". Without a colon find
        // returns npos and the whole text is taken. Without a Basic header the log is stored under
        // an empty user.
        userId = credentials.substr(0, credentials.find(':'));
    }
    m_state.storeClientLog(userId, call.readBody());
    call.sendJson(QJsonObject{});
}

// ---- Items ----

void RestApi::changes(Call &call)
{
    // Taken before anything is looked up; a second time is taken once the changes are collected,
    // and the answer carries both.
    const qint64 requestTime = m_state.requestTime();
    const auto from = parseUtcStamp(call.request.get_param_value("from"));
    if (!from) {
        call.sendError("COM-1008", "Invalid \"from\"");
        return;
    }
    std::vector<std::string> types;
    std::set<std::string> sources;
    const std::string typeList = call.request.get_param_value("type");
    size_t start = 0;
    while (start <= typeList.size()) {
        size_t end = typeList.find(',', start);
        if (end == std::string::npos)
            end = typeList.size();
        const std::string type = typeList.substr(start, end - start);
        // insert reports whether the type is new, so types keeps each one once in the order asked,
        // and sources is the set for lookups. "video,picture,video" gives video, picture.
        if (!type.empty() && sources.insert(type).second)
            types.push_back(type);
        start = end + 1;
    }
    if (types.empty()) {
        call.sendError("COM-1011", "Missing \"type\"");
        return;
    }

    const ChangeSet changeSet = m_state.changes(call.user(), *from, sources);
    call.response.status = 200;
    // "profile" and "feature" are reported only when they were asked for and have also changed.
    call.response.set_content(changesJson(changeSet, types, sources.count("profile") && changeSet.profileChanged,
                                          sources.count("feature") && changeSet.featuresChanged, requestTime,
                                          m_state.requestTime()),
                              kJsonType);
}

void RestApi::foldersById(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    // A missing "ids", or one that is not an array, counts as an empty array and leads to an empty
    // list, not to an error.
    const QJsonArray requested = data.value("ids").toArray();
    if (requested.size() > kMaxFoldersPerRequest) {
        call.sendError("COM-1008", "Too many ids in one request");
        return;
    }
    call.response.status = 200;
    call.response.set_content(folderListJson(m_state.foldersById(call.user(), idsFromJson(requested))), kJsonType);
}

void RestApi::filesById(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    const QJsonArray requested = data.value("ids").toArray();
    if (requested.size() > kMaxFilesPerRequest) {
        call.sendError("COM-1008", "Too many ids in one request");
        return;
    }
    // Read once before the loop, so all URLs in one answer carry the same generation.
    const int generation = m_state.urlGeneration(call.user());
    call.response.status = 200;
    const std::vector<qint64> ids = idsFromJson(requested);
    // The writer takes each file as it is visited, which saves building a second list first. The
    // number of ids is passed as the expected size; fewer files may follow.
    ItemListJsonWriter writer("media", ids.size());
    m_state.visitFilesById(call.user(), ids,
                           [&](const StoredItem &file) { writer.addFile(file, call.baseUrl, generation); });
    call.response.set_content(writer.finish(), kJsonType);
}

void RestApi::rootFolder(Call &call)
{
    // Without a root folder the answer is an empty list, not an error.
    QJsonArray folders;
    if (auto root = m_state.rootFolder(call.user()))
        folders.append(folderJson(*root));
    call.sendJson(QJsonObject{{"data", QJsonObject{{"folders", folders}}}});
}

void RestApi::saveFolder(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data, "FOL-1000"))
        return;
    FolderSaveRequest request;
    // An absent id and an unusable one are different things: the first leaves request.id empty,
    // the second is an error. Without this check a mistyped id would look like a request that
    // names no folder. The parent id is treated the same way.
    if (data.contains("id")) {
        request.id = idFromJson(data.value("id"));
        if (!request.id) {
            call.sendError("FOL-1004", "Invalid folder id");
            return;
        }
    }
    if (data.contains("parentid")) {
        request.parentId = idFromJson(data.value("parentid"));
        if (!request.parentId) {
            call.sendError("FOL-1002", "Invalid parent folder id");
            return;
        }
    }
    request.name = data.value("name").toString().toStdString();
    request.magic = data.value("magic").toBool();
    request.deviceName = data.value("devicename").toString().toStdString();
    // A save that names no device is put down to the one the session was opened with.
    if (request.deviceName.empty())
        request.deviceName = call.session.deviceName;
    // The dates are checked and not passed on: a malformed one refuses the save, and a good one
    // has no effect on the request.
    for (const char *key : {"creationdate", "modificationdate"}) {
        if (data.contains(key) && !parseLocalStamp(data.value(key).toString())) {
            call.sendError("FOL-1000", std::string("Invalid \"") + key + "\"");
            return;
        }
    }
    const SaveResult result = m_state.saveFolder(call.user(), request);
    if (!result.error.ok()) {
        call.sendError(result.error);
        return;
    }
    call.sendJson(QJsonObject{{"id", QString::number(result.id)}, {"lastupdate", result.lastUpdate}});
}

void RestApi::trashFile(Call &call)
{
    // The id comes from the URL, not from the body. Text that is no id gets an error without
    // asking the state.
    const auto id = parseId(call.request.get_param_value("id"));
    const ApiError error = id ? m_state.trashFile(call.user(), *id) : ApiError{"MED-1005", "Unknown media item"};
    if (!error.ok())
        call.sendError(error);
    else
        call.sendJson(QJsonObject{});
}

void RestApi::trashFolder(Call &call)
{
    // Works like trashFile but reports a bad id with the folder code.
    const auto id = parseId(call.request.get_param_value("id"));
    const ApiError error = id ? m_state.trashFolder(call.user(), *id) : ApiError{"FOL-1004", "Invalid folder id"};
    if (!error.ok())
        call.sendError(error);
    else
        call.sendJson(QJsonObject{});
}

// ---- Uploads ----

void RestApi::uploadMetadata(Call &call)
{
    // Creates or updates the entry that uploadData later fills with bytes. Every field is checked
    // before the state is called, so a refused request changes nothing.
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    UploadMetadataRequest request;
    if (data.contains("id")) {
        request.id = idFromJson(data.value("id"));
        if (!request.id) {
            call.sendError("MED-1005", "Unknown media item");
            return;
        }
    }
    if (!data.value("name").isString()) {
        call.sendError("COM-1011", "Missing \"name\"");
        return;
    }
    request.name = data.value("name").toString().toStdString();
    request.contentType = data.value("contenttype").toString().toStdString();
    if (data.contains("size")) {
        // Unlike an id, the size has to be a JSON number; "12" in quotes is refused. Left out,
        // request.size keeps its default.
        if (!data.value("size").isDouble()) {
            call.sendError("COM-1008", "Invalid \"size\"");
            return;
        }
        request.size = qint64(data.value("size").toDouble());
    }
    if (data.contains("folderid")) {
        // A folder id that cannot be read gets the same error code as a folder without access.
        request.folderId = idFromJson(data.value("folderid"));
        if (!request.folderId) {
            call.sendError("MED-1029", "No access to the folder");
            return;
        }
    }
    for (const char *key : {"creationdate", "modificationdate"}) {
        if (!data.contains(key))
            continue;
        const auto stamp = parseLocalStamp(data.value(key).toString());
        if (!stamp) {
            call.sendError("COM-1008", std::string("Invalid \"") + key + "\"");
            return;
        }
        (std::string(key) == "creationdate" ? request.creationDate : request.modificationDate) = *stamp;
    }
    const UploadResult result = m_state.saveUploadMetadata(call.user(), call.source, request);
    if (!result.error.ok()) {
        call.sendError(result.error);
        return;
    }
    QJsonObject answer{{"id", QString::number(result.item.id)},
                       {"lastupdate", result.lastUpdate},
                       {"status", qs(result.item.uploadStatus)}};
    // An entry without content is answered without an etag, so its presence tells the client that
    // data is there.
    if (result.item.content)
        answer["etag"] = qs(result.item.etag);
    call.sendJson(answer);
}

// Takes the bytes of a file, from the start or from the offset in Content-Range. The headers are
// checked against each other and then against the state before the body is read; a refused body is
// left to handle, which drains it.
void RestApi::uploadData(Call &call)
{
    const auto id = parseId(call.request.get_header_value("X-corvane-id"));
    const auto total = parseId(call.request.get_header_value("X-corvane-file-size"));
    if (!id) {
        call.sendError("MED-1005", "Unknown media item");
        return;
    }
    if (!total) {
        call.sendError("COM-1011", "Missing \"X-corvane-file-size\"");
        return;
    }
    qint64 start = 0;
    const std::string range = call.request.get_header_value("Content-Range");
    if (!range.empty()) {
        // Compiled once and shared: the initialisation of a local static is thread-safe, and
        // matching does not change it. At most 18 digits keep the stoll calls below from
        // overflowing.
        static const std::regex pattern("bytes (\\d{1,18})-(\\d{1,18})/(\\d{1,18})");
        std::smatch match;
        // The range has to run to the end of the file. With a total of 10, "bytes 4-9/10" is
        // accepted and start becomes 4; "bytes 4-7/10" is refused.
        if (!std::regex_match(range, match, pattern) || std::stoll(match[3]) != *total
            || std::stoll(match[2]) != *total - 1) {
            call.sendError("MED-1006", "Invalid \"Content-Range\"");
            return;
        }
        start = std::stoll(match[1]);
    }
    const auto length = parseId(call.request.get_header_value("Content-Length"));
    // For "bytes 4-9/10" the body must be 10 - 4 = 6 bytes long. This also catches a start beyond
    // the total: the difference is then negative, and a parsed length never is.
    if (!length || *length != *total - start) {
        call.sendError("MED-1006", "The body length does not match the content range");
        return;
    }
    const ApiError check = m_state.checkUploadData(call.user(), *id, *total, start);
    if (!check.ok()) {
        call.sendError(check);
        return;
    }

    // Stream the body; on a drop, or when the client goes away, the bytes received stay stored.
    const std::optional<qint64> dropAfter = m_faults.takeUploadDrop();
    std::string bytes;
    bool dropped = false;
    const bool complete = call.reader
        && (*call.reader)(httplib::ContentReceiver([&](const char *data, size_t size) {
               // Cuts the chunk so that exactly dropAfter bytes are kept: with a drop after 100,
               // 80 held and 50 arriving, 20 are added. Returning false stops the reader.
               if (dropAfter && qint64(bytes.size() + size) >= *dropAfter) {
                   bytes.append(data, size_t(*dropAfter - qint64(bytes.size())));
                   dropped = true;
                   return false;
               }
               bytes.append(data, size);
               return true;
           }));
    // Set by hand because the reader was used directly, not through readBody; otherwise drain
    // would try to read the same body again.
    call.bodyConsumed = true;
    call.bodyLength = qint64(bytes.size());

    // Stored before looking at how the reading ended, since a later request asks uploadOffset how
    // many bytes are held and goes on from there.
    const UploadResult result = m_state.storeUploadData(call.user(), call.source, *id, *total, start, bytes);
    if (dropped) {
        call.response.status = 200;
        // handle turns this into an answer that breaks off. The 200 is sent, but the client never
        // gets a complete response.
        call.dropConnection = true;
        return;
    }
    if (!complete || !call.reader) {
        call.sendError("MED-1006", "The body ended early", 400); // nobody reads this: the client is gone
        return;
    }
    if (!result.error.ok()) {
        call.sendError(result.error);
        return;
    }
    // Storing can succeed without finishing the file; a success answer with an etag is sent just
    // for a whole one.
    if (!result.complete) {
        call.sendError("MED-1006", "The upload is incomplete");
        return;
    }
    const int generation = m_state.urlGeneration(call.user());
    call.sendJson(QJsonObject{
        {"id", QString::number(result.item.id)},
        {"lastupdate", result.lastUpdate},
        {"status", qs(result.item.uploadStatus)},
        {"etag", qs(result.item.etag)},
        {"metadata",
         QJsonObject{{qs(arrayKeyOf(call.source)), QJsonArray{fileJson(result.item, call.baseUrl, generation)}}}}});
}

void RestApi::uploadOffset(Call &call)
{
    const auto id = parseId(call.request.get_header_value("X-corvane-id"));
    static const std::regex pattern("bytes \\*/(\\d{1,18})");
    const std::string range = call.request.get_header_value("Content-Range");
    std::smatch match;
    if (!id || !std::regex_match(range, match, pattern)) {
        call.sendError("MED-1005", "Unknown media item");
        return;
    }
    const qint64 total = std::stoll(match[1]);
    const ResumeState state = m_state.resumeState(call.user(), *id, total);
    switch (state.kind) {
    case ResumeState::Kind::Partial:
        call.response.status = 308;
        // The last byte position is inclusive, hence the - 1: with 6 bytes held the header says
        // "bytes=0-5", and the client continues at offset 6, which uploadData reads as start.
        call.response.set_header("Range", "bytes=0-" + std::to_string(state.heldBytes - 1));
        return;
    case ResumeState::Kind::Complete:
        call.sendJson(QJsonObject{});
        return;
    case ResumeState::Kind::NotResumable:
        call.sendError(state.code, "The upload cannot be resumed");
        return;
    }
}

// ---- Downloads ----

void RestApi::download(Call &call)
{
    const auto id = parseId(call.request.get_param_value("id"));
    // A URL without a usable "v" counts as generation 0.
    const auto generation = parseId(call.request.get_param_value("v"));
    const DownloadLookup lookup = id ? m_state.download(call.user(), *id, generation ? int(*generation) : 0)
                                     : DownloadLookup{};
    // Both failures return before lookup.content is used, and a bad id ends here too, since a
    // default lookup is treated like the others.
    if (lookup.status == DownloadLookup::Status::NotFound) {
        call.sendError("MED-1005", "No such file", 404);
        return;
    }
    if (lookup.status == DownloadLookup::Status::Expired) {
        call.sendError("MED-1034", "The download link has expired", 403);
        return;
    }

    const qint64 size = qint64(lookup.content->size());
    qint64 first = 0;
    // Both ends are inclusive. For an empty file last is -1, which is why that case is answered
    // separately below.
    qint64 last = size - 1;
    bool partial = false;
    // The second number may be missing, as in "bytes=4-", but the first may not, so the suffix
    // form "bytes=-4" does not match and gets the whole file.
    static const std::regex pattern("bytes=(\\d{1,18})-(\\d{0,18})");
    const std::string range = call.request.get_header_value("Range");
    std::smatch match;
    // A range that cannot be served gets the whole file: a 416 would end the client's refresh.
    if (std::regex_match(range, match, pattern) && std::stoll(match[1]) < size
        && !m_faults.takeFullInsteadOfPartial()) {
        first = std::stoll(match[1]);
        // The group can be empty, and stoll would throw on that. An end past the file is cut: with
        // a size of 10, "bytes=4-99" becomes 4 to 9.
        if (match[2].length() > 0)
            last = std::min(last, qint64(std::stoll(match[2])));
        partial = last >= first;
        // An end before the start, as in "bytes=5-2", is not served as a range; first and last go
        // back to the whole file.
        if (!partial) {
            first = 0;
            last = size - 1;
        }
    }
    call.response.status = partial ? 206 : 200;
    if (partial)
        call.response.set_header("Content-Range",
                                 "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    // There is nothing to stream, so no provider is set and no download drop is taken.
    if (size == 0) {
        call.response.set_content(std::string(), lookup.contentType.c_str());
        return;
    }
    // The provider runs after this function has returned and lookup is gone, so the lambda holds
    // its own copy of the pointer.
    auto content = lookup.content;
    // On a drop the body ends after the given bytes and the connection is closed.
    const qint64 length = last - first + 1;
    // A drop beyond the end has no effect: min keeps the real length. With 1000 bytes and a drop
    // after 300, the answer still announces 1000 and stops after 300.
    const size_t sendable = size_t(std::min(length, m_faults.takeDownloadDrop().value_or(length)));
    call.response.set_content_provider(
        size_t(last - first + 1), lookup.contentType,
        [content, first, sendable](size_t offset, size_t length, httplib::DataSink &sink) {
            if (offset >= sendable)
                return false;
            // The offset counts from the start of the answer, not of the file, so first is added
            // when reading. A chunk is at most 64 KiB and never passes the point where the drop is
            // due.
            const size_t chunk = std::min<size_t>({length, 64 * 1024, sendable - offset});
            return sink.write(content->data() + first + offset, chunk);
        });
}

void RestApi::thumbnail(Call &call)
{
    const auto id = parseId(call.request.get_param_value("fdoid"));
    // Answers with a bare 404 and no JSON error, unlike the other handlers.
    if (!id || !m_state.hasThumbnail(call.user(), *id)) {
        call.response.status = 404;
        return;
    }
    call.response.status = 200;
    // A picture that is an image is its own thumbnail; any other gets the same small one.
    if (const auto image = m_state.pictureImage(call.user(), *id)) {
        // The four leading bytes of a PNG decide the type; any other image is declared a JPEG.
        call.response.set_content(*image, image->compare(0, 4, "\x89PNG") == 0 ? "image/png" : "image/jpeg");
        return;
    }
    call.response.set_content(reinterpret_cast<const char *>(kThumbnailPng), sizeof(kThumbnailPng), "image/png");
}

// ---- Account ----

void RestApi::mediaSet(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    const std::vector<qint64> ids = idsFromJson(data.value("set").toObject().value("items").toArray());
    // All ids must exist before a URL is made. Elements that are no id were already left out by
    // idsFromJson and raise no error.
    const ApiError error = m_state.checkItemsExist(call.user(), ids);
    if (!error.ok()) {
        call.sendError(error);
        return;
    }
    std::string key;
    // Joins the ids with "-" in the order given: 3 and 7 give a URL ending in "/set/3-7".
    for (qint64 id : ids)
        key += (key.empty() ? "" : "-") + std::to_string(id);
    call.sendJson(QJsonObject{{"success", true}, {"url", qs(call.baseUrl + "/set/" + key)}});
}

void RestApi::validationStatus(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    if (!data.value("ids").isArray()) {
        call.sendError("COM-1011", "Missing \"ids\"");
        return;
    }
    std::vector<qint64> ids;
    // The elements are objects such as {"id": 5}, not bare ids, so idsFromJson cannot read them.
    // Those without a usable id are skipped.
    for (const QJsonValue &value : data.value("ids").toArray())
        if (auto id = idFromJson(value.toObject().value("id")))
            ids.push_back(*id);
    QJsonArray statuses;
    // The answer follows what filesById returns, so a client has to match by id, not by position.
    for (const StoredItem &file : m_state.filesById(call.user(), ids))
        statuses.append(QJsonObject{{"id", file.id}, {"status", qs(file.uploadStatus)}});
    call.sendJson(QJsonObject{{"data", QJsonObject{{"ids", statuses}}}});
}

void RestApi::quota(Call &call)
{
    const QuotaInfo info = m_state.quota(call.user());
    QJsonObject data{{"individual", QJsonObject{{"used", info.used}}}, {"used", info.used}, {"nolimit", info.noLimit}};
    // The limit is left out when there is none; a client has to look at "nolimit" before it
    // expects "quota".
    if (!info.noLimit)
        data["quota"] = info.quota;
    call.sendJson(QJsonObject{{"data", data}});
}

void RestApi::profile(Call &call)
{
    // The session can be valid while the account is not found, so this is checked although
    // openSession has passed.
    const std::optional<Account> account = m_state.account(call.user());
    if (!account) {
        call.sendError("SEC-1000", "Unknown account");
        return;
    }
    // An account without an address has none in its list.
    QJsonArray emails;
    if (!account->email.empty())
        emails.append(QJsonObject{{"address", qs(account->email)}, {"status", qs(account->emailStatus)}, {"principal", true}});
    const QJsonObject generic{
        {"userid", qs(account->user)},
        {"emails", emails},
        {"firstname", qs(account->firstName)},
        {"lastname", qs(account->lastName)},
        {"acceptedtermsandconditions", account->termsAccepted}};
    call.sendJson(QJsonObject{{"data", QJsonObject{{"user", QJsonObject{{"generic", generic}}}}}});
}

void RestApi::roles(Call &call)
{
    QJsonArray roles{QJsonObject{{"name", "user"}}};
    // subscription reads the same flag, so an account in its grace period has the "noquota" role
    // and a "canceled" plan together.
    if (m_state.gracePeriod(call.user()))
        roles.append(QJsonObject{{"name", "noquota"}});
    call.sendJson(QJsonObject{{"data", QJsonObject{{"roles", roles}}}});
}

void RestApi::subscription(Call &call)
{
    const QString status = m_state.gracePeriod(call.user()) ? "canceled" : "active";
    call.sendJson(QJsonObject{
        {"data", QJsonObject{{"subscription", QJsonObject{{"plan", "standard"}, {"status", status}}}}}});
}

void RestApi::plans(Call &call)
{
    call.sendJson(QJsonObject{
        {"data", QJsonObject{{"plans", QJsonArray{QJsonObject{{"name", "standard"}, {"maxlicenses", 5}}}}}}});
}

void RestApi::validateEmail(Call &call)
{
    m_state.markEmailValidating(call.user());
    call.sendJson(QJsonObject{{"data", QJsonObject{}}});
}

void RestApi::saveEmail(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    // A missing level gives an undefined value that turns into the next empty one, so an
    // incomplete body reaches saveEmail as an empty address and does not crash.
    const std::string address = data.value("email").toObject().value("address").toString().toStdString();
    const ApiError error = m_state.saveEmail(call.user(), address);
    if (!error.ok())
        call.sendError(error);
    else
        call.sendJson(QJsonObject{{"data", QJsonObject{}}});
}

void RestApi::acceptTerms(Call &call)
{
    // Lifts the check in openSession for this user; until then routes that check the terms answer
    // with PRO-1137.
    m_state.acceptTerms(call.user());
    call.sendJson(QJsonObject{{"data", QJsonObject{}}});
}

void RestApi::features(Call &call) { featuresAnswer(call.user(), call.response); }

void RestApi::profileFields(Call &call)
{
    QJsonArray fields;
    for (const char *name : {"email", "firstname", "lastname"})
        fields.append(QJsonObject{{"name", name}, {"editable", true}});
    call.sendJson(QJsonObject{{"data", QJsonObject{{"profile", QJsonObject{{"fields", fields}}}}}});
}

// ---- Links ----

void RestApi::links(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    // Looks the links up by folder or by their own ids. "folderids" wins when both are present,
    // and with neither the list of ids is empty.
    const bool byFolder = data.contains("folderids");
    const std::vector<qint64> ids = idsFromJson(data.value(byFolder ? "folderids" : "ids").toArray());
    const std::vector<LinkView> views =
        byFolder ? m_state.linksByFolder(call.user(), ids) : m_state.linksById(call.user(), ids);
    QJsonArray array;
    for (const LinkView &view : views) {
        // For the password the answer says just whether one is set. "name" and "foldername" both
        // carry the folder's name.
        array.append(QJsonObject{{"id", view.link.id},
                                 {"name", qs(view.folderName)},
                                 {"url", qs(view.link.url)},
                                 {"password", !view.link.password.empty()},
                                 {"folderid", view.link.folderId},
                                 {"foldername", qs(view.folderName)},
                                 {"expires", view.link.expires}});
    }
    call.sendJson(QJsonObject{{"data", QJsonObject{{"links", array}}}});
}

void RestApi::saveFolderLink(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    // A missing "folderid" is an undefined value, which idFromJson turns down like any malformed
    // one.
    const auto folderId = idFromJson(data.value("folderid"));
    if (!folderId) {
        call.sendError("FOL-1004", "Invalid folder id");
        return;
    }
    // Expiry and password are optional: left out, null or of the wrong type they stay unset. An
    // empty string is a set password value, so the state can tell it from none given.
    std::optional<qint64> expires;
    if (data.value("expires").isDouble())
        expires = qint64(data.value("expires").toDouble());
    std::optional<std::string> password;
    if (data.value("password").isString())
        password = data.value("password").toString().toStdString();
    const LinkSaveResult result = m_state.saveFolderLink(call.user(), *folderId, expires, password, call.baseUrl);
    if (!result.error.ok()) {
        call.sendError(result.error);
        return;
    }
    call.sendJson(
        QJsonObject{{"data", QJsonObject{{"success", true}, {"id", result.id}, {"url", qs(result.url)}}}});
}

void RestApi::deleteFolderLink(Call &call)
{
    QJsonObject data;
    if (!call.dataObject(&data))
        return;
    // Goes by the folders' ids, not by those of the links. The count comes from the state, and the
    // answer is a success even when it is 0.
    const int count = m_state.deleteFolderLinks(call.user(), idsFromJson(data.value("folderids").toArray()));
    call.sendJson(QJsonObject{{"data", QJsonObject{{"success", true}, {"deletedcount", count}}}});
}

} // namespace testserver
