/*
 * Turns test control requests into calls on the server state, the fault queues and the request
 * log, and their results into JSON replies. A request body is parsed once in handle, the route is
 * what remains of the path after the prefix, and dispatch runs the first branch that matches
 * method and route. Branches report back through two out values: an error text, which becomes a
 * 400, and a found flag, which becomes a 404 when cleared. Nothing is kept here between requests,
 * so effects live in the three referenced objects, which must outlive this one.
 */
#include "tools/testserver/ControlApi.h"

#include "tools/testserver/FaultInjector.h"
#include "tools/testserver/RequestLog.h"
#include "tools/testserver/ServerState.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

namespace testserver {

using AccountSpec = ServerState::AccountSpec;
using ClientLogRecord = ServerState::ClientLogRecord;
using ControlResult = ServerState::ControlResult;
using FailRule = FaultInjector::FailRule;
using RequestMatch = FaultInjector::RequestMatch;
using StallRule = FaultInjector::StallRule;
using TreeEntry = ServerState::TreeEntry;

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }
// A missing key or a value that is not a string gives an empty string, so callers test for
// emptiness instead of presence.
std::string text(const QJsonObject &object, const char *key) { return object.value(key).toString().toStdString(); }
// JSON numbers are doubles, so integers are exact only up to 2^53. A missing key or a quoted
// number such as "5" gives 0, which is why callers that accept 0 as a real value check the key
// themselves.
qint64 number(const QJsonObject &object, const char *key) { return qint64(object.value(key).toDouble()); }

// Base64 wins when both keys are given. It is the way to pass bytes that are not valid text, since
// "content" goes through a JSON string and arrives as UTF-8. With neither key the content is
// empty.
std::string contentOf(const QJsonObject &body)
{
    if (body.contains("contentbase64"))
        return QByteArray::fromBase64(body.value("contentbase64").toString().toLatin1()).toStdString();
    return text(body, "content");
}

QJsonObject treeEntryJson(const TreeEntry &entry)
{
    QJsonObject object{{"id", entry.id},
                       {"parentid", entry.parentId},
                       {"path", qs(entry.path)},
                       {"kind", entry.folder ? "folder" : "file"},
                       {"date", entry.date},
                       {"trashed", entry.trashed}};
    // Folders carry none of these keys, so a reader has to look at "kind" before expecting a size
    // or a hash.
    if (!entry.folder) {
        object["size"] = entry.size;
        object["md5"] = qs(entry.md5);
        object["etag"] = qs(entry.etag);
        object["source"] = qs(entry.source);
        object["status"] = qs(entry.uploadStatus);
        // A negative count means there is nothing to report and leaves the key out; 0 is a real
        // value and is written.
        if (entry.pendingBytes >= 0)
            object["pendingbytes"] = entry.pendingBytes;
    }
    return object;
}

QJsonObject logEntryJson(const RequestLogEntry &entry)
{
    QJsonObject headers;
    // A JSON object holds one value per key, so repeated headers are joined in the order they were
    // logged: "X-A: 1" and "X-A: 2" become "1, 2". Keys are compared with case, so "x-a" would
    // stay a separate entry.
    for (const auto &header : entry.headers) {
        const QString name = qs(header.first);
        headers[name] = headers.contains(name) ? headers[name].toString() + ", " + qs(header.second) : qs(header.second);
    }
    QJsonObject object{{"sequence", entry.sequence},
                       {"time", entry.time},
                       {"port", entry.port},
                       {"method", qs(entry.method)},
                       {"path", qs(entry.path)},
                       {"action", qs(entry.action)},
                       {"query", qs(entry.query)},
                       {"validationkey", entry.hasValidationKey},
                       {"validationkeylast", entry.validationKeyLast},
                       {"headers", headers},
                       {"bodylength", entry.bodyLength},
                       {"status", entry.status}};
    // The logged text is parsed again so that it nests as JSON instead of appearing as a quoted
    // string. Text that does not parse to an object shows up as an empty object, while an empty
    // text leaves the key out.
    if (!entry.jsonBody.empty())
        object["body"] = QJsonDocument::fromJson(QByteArray::fromStdString(entry.jsonBody)).object();
    if (!entry.formBody.empty())
        object["formbody"] = qs(entry.formBody);
    return object;
}

// An absent "action" becomes an empty string, which matches requests with whatever action.
RequestMatch matchOf(const QJsonObject &body) { return RequestMatch{text(body, "path"), text(body, "action")}; }

} // namespace

ControlApi::ControlApi(ServerState &state, FaultInjector &faults, RequestLog &log)
    : m_state(state)
    , m_faults(faults)
    , m_log(log)
{
}

// The path must begin with the prefix, because its length is cut off without a check:
// "/__control/device/create" becomes the route "device/create". The body comes as a separate
// argument and is the only one parsed; the request supplies method, path and query parameters.
void ControlApi::handle(const httplib::Request &request, httplib::Response &response, const std::string &body)
{
    QJsonObject input;
    // An empty body is accepted and leaves the input an empty object, so GET controls and controls
    // without arguments need not send "{}".
    if (!body.empty()) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body));
        if (!document.isObject()) {
            response.status = 400;
            response.set_content(R"({"error":"the body is not a JSON object"})", "application/json; charset=utf-8");
            return;
        }
        input = document.object();
    }
    std::string error;
    bool found = true;
    QJsonObject output =
        dispatch(request.method, request.path.substr(std::string(prefix).size()), request, input, &error, &found);
    // The order matters: an unknown route is reported as such even if an error text was set too.
    // In both failing cases the object built by dispatch is thrown away, so a branch may return
    // half-filled output along with an error.
    if (!found) {
        response.status = 404;
        output = QJsonObject{{"error", "no such control"}};
    } else if (!error.empty()) {
        response.status = 400;
        output = QJsonObject{{"error", qs(error)}};
    } else {
        response.status = 200;
        output["ok"] = true;
    }
    response.set_content(QJsonDocument(output).toJson(QJsonDocument::Compact).toStdString(),
                         "application/json; charset=utf-8");
}

// Finds the item a control refers to, with 0 standing for none. A nonzero id wins over the path
// and is passed on without a lookup, so whether it exists is for the state call that follows to
// decide. The path is resolved within the account named by "user". On 0 the error is already set,
// and callers just return.
qint64 ControlApi::itemOf(const QJsonObject &body, const char *idKey, const char *pathKey, std::string *error) const
{
    qint64 id = number(body, idKey);
    if (!id && body.contains(pathKey))
        id = m_state.findItem(text(body, "user"), text(body, pathKey));
    if (!id)
        *error = std::string("no such item (give \"") + idKey + "\" or an existing \"" + pathKey + "\")";
    return id;
}

// The error must be empty and found must be true on entry, as handle sets them up, because
// requireAccount judges success by the error still being empty. Branches return as soon as they
// are done; only a request that falls through all of them clears found.
QJsonObject ControlApi::dispatch(const std::string &method, const std::string &route, const httplib::Request &request,
                                 const QJsonObject &body, std::string *error, bool *found)
{
    const std::string user = text(body, "user");
    const qint64 time = number(body, "time");
    // Copies the error even when it is empty, so success and refusal take the same path; handle
    // drops the id if there is an error.
    auto idResult = [&](const ControlResult &result) {
        *error = result.error;
        return QJsonObject{{"id", result.id}};
    };
    // Checks the "user" of the JSON body. GET controls take the user from the query string and
    // cannot use it.
    auto requireAccount = [&]() {
        if (!m_state.hasAccount(user))
            *error = "no such account";
        return error->empty();
    };

    if (method == "GET" && route == "accounts") {
        QJsonArray accounts;
        for (const std::string &name : m_state.accountNames())
            accounts.append(QJsonObject{{"user", qs(name)}, {"rootid", m_state.rootFolderId(name)}});
        return QJsonObject{{"accounts", accounts}};
    }
    if (method == "POST" && route == "accounts") {
        AccountSpec spec{user, text(body, "password"), text(body, "oauthtoken"), text(body, "email"),
                         text(body, "firstname"), text(body, "lastname")};
        // The new root folder's id travels in the same result field that item operations use for
        // an item id.
        const ControlResult result = m_state.createAccount(spec);
        *error = result.error;
        return QJsonObject{{"user", qs(user)}, {"rootid", result.id}};
    }

    // The part after "device/" (7 characters) selects the operation. Create comes first because it
    // is the one operation whose item does not exist yet; the others share the lookup below it.
    if (method == "POST" && route.rfind("device/", 0) == 0) {
        if (!requireAccount())
            return {};
        const std::string operation = route.substr(7);
        if (operation == "create") {
            qint64 parentId = number(body, "parentid");
            std::string name = text(body, "name");
            // A path replaces "parentid" and "name". It is split at the last slash: "/docs/a.txt"
            // gives the parent "/docs" and the name "a.txt".
            if (body.contains("path")) {
                const std::string path = text(body, "path");
                const size_t slash = path.rfind('/');
                if (slash == std::string::npos) {
                    *error = "the path must start with /";
                    return {};
                }
                name = path.substr(slash + 1);
                // For "/a.txt" the slash is at 0 and the part before it is empty, so the root is
                // named explicitly. The lookup result is not tested here; the create call receives
                // it and its error decides the reply.
                parentId = m_state.findItem(user, slash == 0 ? std::string("/") : path.substr(0, slash));
            }
            if (body.value("folder").toBool())
                return idResult(m_state.createFolder(user, parentId, name, time));
            return idResult(m_state.createFile(user, parentId, name, contentOf(body), time, text(body, "source")));
        }
        // An operation name that matches nothing below still passes the account and item checks
        // first. It gets a 404 only with a valid item, otherwise the 400 of the failed check.
        const qint64 id = itemOf(body, "id", "path", error);
        if (!id)
            return {};
        if (operation == "modify")
            return idResult(m_state.modifyFile(user, id, contentOf(body), time));
        if (operation == "rename")
            return idResult(m_state.renameItem(user, id, text(body, "name"), time));
        if (operation == "move") {
            // The target folder is looked up by the same rules as the item, under its own two
            // keys. If that fails, itemOf has set the error and the empty object is discarded.
            const qint64 parentId = itemOf(body, "parentid", "parentpath", error);
            return parentId ? idResult(m_state.moveItem(user, id, parentId, time)) : QJsonObject{};
        }
        if (operation == "trash")
            return idResult(m_state.trashItem(user, id, time));
    }

    if (method == "GET" && route == "sessions") {
        QJsonArray ids;
        for (const std::string &id : m_state.sessionIds(request.get_param_value("user")))
            ids.append(qs(id));
        return QJsonObject{{"sessions", ids}};
    }
    if (method == "POST" && route == "sessions/expire") {
        // A session id identifies the session alone, so no account is needed and "user" is
        // ignored. An id that expires nothing is not an error: the reply is a count of 0.
        if (body.contains("sessionid"))
            return QJsonObject{{"count", m_state.expireSession(text(body, "sessionid")) ? 1 : 0}};
        if (!requireAccount())
            return {};
        return QJsonObject{{"count", m_state.expireSessions(user)}};
    }
    if (method == "POST" && route == "sessions/invalidate-key") {
        if (!requireAccount())
            return {};
        return QJsonObject{{"count", m_state.invalidateValidationKeys(user)}};
    }

    if (method == "POST" && route == "faults/fail") {
        // Count defaults to 1, so a rule without it hits a single request. A count of 0 or less is
        // answered with ok but queues nothing, since failNext ignores it.
        FailRule rule{matchOf(body), body.value("count").toInt(1), body.value("status").toInt(0), text(body, "code"),
                      text(body, "message"), std::nullopt};
        // Tests for a string instead of using text() directly, so that an empty body can be asked
        // for and still differs from no body.
        if (body.value("body").isString())
            rule.body = text(body, "body");
        // The number of matching requests to let through before the rule starts to fail them.
        rule.skip = body.value("skip").toInt(0);
        // The last condition asks whether a body was given, not whether it has text. A rule
        // without status, code and body would have nothing to answer with.
        if (rule.match.path.empty() || (!rule.httpStatus && rule.code.empty() && !rule.body))
            *error = "give \"path\" and a \"status\", a \"code\" or a \"body\"";
        else
            m_faults.failNext(rule);
        return {};
    }
    if (method == "POST" && route == "faults/stall") {
        StallRule rule{matchOf(body), body.value("count").toInt(1), body.value("seconds").toDouble()};
        if (rule.match.path.empty() || rule.seconds <= 0)
            *error = "give \"path\" and \"seconds\"";
        else
            m_faults.stallNext(rule);
        return {};
    }
    if (method == "POST" && route == "faults/drop-upload") {
        // The type is checked because number() turns a missing key into 0, and 0 is a valid
        // request here: drop before the first byte.
        if (!body.value("bytes").isDouble() || number(body, "bytes") < 0)
            *error = "give \"bytes\"";
        else
            m_faults.dropNextUploads(number(body, "bytes"), body.value("count").toInt(1));
        return {};
    }
    if (method == "POST" && route == "faults/drop-download") {
        // As for uploads, 0 is allowed and only a missing, non-numeric or negative value is
        // refused.
        if (!body.value("bytes").isDouble() || number(body, "bytes") < 0)
            *error = "give \"bytes\"";
        else
            m_faults.dropNextDownloads(number(body, "bytes"), body.value("count").toInt(1));
        return {};
    }
    if (method == "POST" && route == "faults/full-instead-of-partial") {
        // The number is passed on unchecked because 0 and negative values have their own meaning
        // there.
        m_faults.answerFullInsteadOfPartial(body.value("count").toInt(1));
        return {};
    }
    if (method == "POST" && route == "faults/expire-download-urls") {
        if (requireAccount())
            m_state.expireDownloadUrls(user);
        return {};
    }
    if (method == "POST" && route == "faults/clear") {
        m_faults.clear();
        return {};
    }
    if (method == "POST" && route == "update") {
        UpdateOffer::Offer offer;
        offer.version = text(body, "version");
        offer.fileName = text(body, "filename");
        offer.package = contentOf(body);
        offer.sizeText = text(body, "size");
        // -1 marks an absent key, which keeps it apart from a requested limit of 0 bytes.
        offer.truncateAfter = body.contains("truncateafter") ? number(body, "truncateafter") : -1;
        if (offer.version.empty() || offer.fileName.empty())
            *error = "give \"version\" and \"filename\"";
        else
            m_state.updateOffer().set(offer);
        return {};
    }
    if (method == "POST" && route == "update/clear") {
        m_state.updateOffer().clear();
        return {};
    }
    if (method == "POST" && route == "maintenance") {
        // A missing "on" counts as false, so an empty body ends maintenance.
        m_faults.setMaintenance(body.value("on").toBool());
        return {};
    }

    if (method == "POST" && route == "quota") {
        if (!requireAccount())
            return {};
        // Keeps "not given" apart from 0, so that setQuota can tell a request that names one value
        // from a request that sets the others to 0.
        auto optionalNumber = [&](const char *key) {
            return body.contains(key) ? std::optional<qint64>(number(body, key)) : std::nullopt;
        };
        m_state.setQuota(user, optionalNumber("quota"),
                         body.contains("nolimit") ? std::optional<bool>(body.value("nolimit").toBool()) : std::nullopt,
                         optionalNumber("extraused"));
        return {};
    }
    if (method == "POST" && route == "validation") {
        if (!requireAccount())
            return {};
        // With "default" the call concerns the account's setting and returns before the item
        // lookup; "id", "path" and "status" are then ignored.
        if (body.contains("default")) {
            if (!m_state.setDefaultUploadStatus(user, text(body, "default")))
                *error = "the status must be one of V U C I X A F";
            return {};
        }
        const qint64 id = itemOf(body, "id", "path", error);
        // With an id of 0 the error from itemOf stands, and testing the id first keeps this
        // message from replacing it.
        if (id && !m_state.setItemUploadStatus(user, id, text(body, "status")))
            *error = "not a file, or the status is not one of V U C I X A F";
        return {};
    }
    if (method == "POST" && route == "terms") {
        if (requireAccount())
            m_state.setTermsAccepted(user, body.value("accepted").toBool());
        return {};
    }
    if (method == "POST" && route == "clock") {
        // The offset is replaced, not added to, and a missing key sets it back to 0.
        m_state.setRequestTimeOffset(number(body, "requesttimeoffset"));
        return {};
    }

    if (method == "GET" && route == "requests") {
        QJsonArray entries;
        // A missing or non-numeric parameter converts to 0, so a plain GET asks for entries after
        // sequence 0. A test can pass the last sequence it saw to get just the newer ones.
        const qint64 after = qs(request.get_param_value("after")).toLongLong();
        for (const RequestLogEntry &entry : m_log.entries(after))
            entries.append(logEntryJson(entry));
        return QJsonObject{{"requests", entries}};
    }
    if (method == "POST" && route == "requests/clear") {
        m_log.clear();
        return {};
    }
    if (method == "GET" && route == "tree") {
        const std::string name = request.get_param_value("user");
        // The name comes from the query string, so the check is made here instead of through
        // requireAccount.
        if (!m_state.hasAccount(name)) {
            *error = "no such account";
            return {};
        }
        QJsonArray items;
        for (const TreeEntry &entry : m_state.tree(name))
            items.append(treeEntryJson(entry));
        return QJsonObject{{"items", items}};
    }
    if (method == "GET" && route == "client-logs") {
        QJsonArray logs;
        for (const ClientLogRecord &record : m_state.clientLogs()) {
            // Reports the size and a hash computed at the time of the request, not the bytes
            // themselves. The data pointer of a record must not be null.
            logs.append(QJsonObject{{"userid", qs(record.userId)},
                                    {"size", qint64(record.data->size())},
                                    {"md5", qs(ServerState::md5Hex(*record.data))},
                                    {"receivedat", record.receivedAt}});
        }
        return QJsonObject{{"logs", logs}};
    }
    if (method == "POST" && route == "profile") {
        if (!requireAccount())
            return {};
        // An empty string is passed on as a value, which is how an address is removed. A missing
        // key, null or a non-string value counts as not given.
        auto optionalText = [&](const char *key) {
            return body.value(key).isString() ? std::optional<std::string>(text(body, key)) : std::nullopt;
        };
        m_state.setProfile(user, optionalText("email"), optionalText("emailstatus"), optionalText("firstname"),
                           optionalText("lastname"));
        return {};
    }
    if (method == "POST" && route == "features") {
        if (!requireAccount())
            return {};
        std::vector<std::pair<std::string, std::string>> features;
        // The array order is kept, since the account holds its features in server order. A missing
        // or empty array passes an empty list. An element that is not an object yields an empty
        // name and status.
        for (const QJsonValue &value : body.value("features").toArray())
            features.emplace_back(text(value.toObject(), "name"), text(value.toObject(), "status"));
        m_state.setFeatures(user, std::move(features));
        return {};
    }
    if (method == "GET" && route == "features") {
        QJsonArray features;
        for (const auto &feature : m_state.features(request.get_param_value("user")))
            features.append(QJsonObject{{"name", qs(feature.first)}, {"status", qs(feature.second)}});
        return QJsonObject{{"features", features}};
    }
    *found = false;
    return {};
}

} // namespace testserver
