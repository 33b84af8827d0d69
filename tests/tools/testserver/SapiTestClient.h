/*
 * Wraps one httplib client together with a session id and a validation key. Either login() or
 * setSession() fills that pair, and get() and post() then add the id as a cookie and the key to
 * the query. The upload, lookup and change calls build on those two and unpack the JSON answer. A
 * failed transfer shows up as an empty Result or an empty JSON object, so a test finds a missing
 * value where it expected an id.
 */
#pragma once

// A plain HTTP client for the test server's tests: it speaks the REST API the way the sync client
// does (session cookie, "validationkey" as the last parameter), without any of the client's code.

#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

class SapiTestClient {
public:
    explicit SapiTestClient(const std::string &baseUrl)
        : m_client(baseUrl)
    {
        m_client.set_tcp_nodelay(true);
        m_client.set_keep_alive(true);
        m_client.set_read_timeout(30, 0);
    }

    // For requests that must go out without the cookie and the key that get() and post() add.
    httplib::Client &http() { return m_client; }
    const std::string &sessionId() const { return m_sessionId; }
    const std::string &validationKey() const { return m_validationKey; }
    // Takes over a session another client obtained, so that a restarted server or a second port
    // can be tested without a new login.
    void setSession(const std::string &sessionId, const std::string &validationKey)
    {
        m_sessionId = sessionId;
        m_validationKey = validationKey;
    }

    // Percent-encodes every byte but [A-Za-z0-9._~], as the client's form encoder does.
    static std::string formEncode(const std::string &text)
    {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        // The loop variable is unsigned because isalnum() is undefined for negative values, which
        // bytes from 0x80 up would have as a signed char.
        for (unsigned char c : text) {
            if (isalnum(c) || c == '.' || c == '_' || c == '~') {
                out += char(c);
            } else {
                // The upper and lower four bits pick one digit each: '@' is 0x40, so it becomes
                // "%40", and a two-byte UTF-8 character becomes two such groups.
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }

    // Returns the raw result and leaves the stored session alone, so a refused login can be
    // examined too.
    httplib::Result loginRequest(const std::string &user, const std::string &password)
    {
        httplib::Headers headers{{"Accept", "*/*"}};
        return m_client.Post("/sapi/login?action=login&responsetime=true", headers,
                             "login=" + formEncode(user) + "&password=" + formEncode(password),
                             "application/x-www-form-urlencoded; charset=UTF-8");
    }

    bool login(const std::string &user, const std::string &password)
    {
        auto result = loginRequest(user, password);
        if (!result || result->status != 200)
            return false;
        // A missing "data" or a missing member ends as an empty string here, and the last line
        // turns that into false. An answer other than 200 has already returned and keeps the
        // previous session.
        const QJsonObject data = json(result).value("data").toObject();
        m_sessionId = data.value("jsessionid").toString().toStdString();
        m_validationKey = data.value("validationkey").toString().toStdString();
        return !m_sessionId.empty() && !m_validationKey.empty();
    }

    // Headers is a multimap, so emplace adds beside an existing entry instead of replacing it. A
    // caller that passes its own Accept or Cookie sends both.
    httplib::Headers framedHeaders(httplib::Headers extra = {}) const
    {
        extra.emplace("Accept", "*/*");
        if (!m_sessionId.empty())
            extra.emplace("Cookie", "JSESSIONID=" + m_sessionId);
        return extra;
    }

    // The key is joined with "&", so the argument must already have a "?" and at least one
    // parameter. The key goes in as it is, without formEncode().
    std::string authenticated(const std::string &pathAndQuery) const
    {
        return pathAndQuery + "&validationkey=" + m_validationKey;
    }

    httplib::Result get(const std::string &pathAndQuery, httplib::Headers extra = {})
    {
        return m_client.Get(authenticated(pathAndQuery).c_str(), framedHeaders(std::move(extra)));
    }

    httplib::Result post(const std::string &pathAndQuery, const std::string &body,
                         const std::string &contentType = "application/json", httplib::Headers extra = {})
    {
        return m_client.Post(authenticated(pathAndQuery).c_str(), framedHeaders(std::move(extra)), body,
                             contentType.c_str());
    }

    httplib::Result postJson(const std::string &pathAndQuery, const QJsonObject &object)
    {
        return post(pathAndQuery, QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
    }

    // Yields an empty object when there was no answer, when the body is not JSON and when its top
    // level is not an object. Chained value() calls on it then give defaults, so callers need no
    // check of their own.
    static QJsonObject json(const httplib::Result &result)
    {
        if (!result)
            return {};
        return QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    }

    // Reads error.code from the body whatever the HTTP status is; empty when the answer carries no
    // error.
    static std::string errorCode(const httplib::Result &result)
    {
        return json(result).value("error").toObject().value("code").toString().toStdString();
    }

    QJsonObject changes(const std::string &from = "19700101T000000Z",
                        const std::string &types = "picture,video,audio,file,folder")
    {
        return json(get("/sapi/profile/changes?action=get&from=" + from + "&type=" + types
                        + "&responsetime=true&sortby=creationdate&sortorder=descending"));
    }

    // Announces a file and returns the answer, whose "id" the data upload needs. The fields are
    // wrapped once more, as {"data": {...}}, and the HTTP status is dropped, so failure shows as a
    // missing id.
    QJsonObject uploadMetadata(const QJsonObject &data, const std::string &source = "file")
    {
        return json(post("/sapi/upload/" + source + "?action=save-metadata&responsetime=true&lastupdate=true",
                         QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact).toStdString(),
                         "application/octet-stream"));
    }

    // Data upload of bytes [start, end of content) of a file.
    httplib::Result uploadData(const std::string &id, const std::string &content, size_t start = 0,
                               const std::string &source = "file")
    {
        // The size header holds the length of the whole file, also when just the rest of it is
        // sent.
        httplib::Headers headers{{"X-corvane-id", id}, {"X-corvane-file-size", std::to_string(content.size())}};
        // The range end is inclusive: 5000 bytes resumed at 2000 give "bytes 2000-4999/5000" with
        // a body of 3000 bytes. From 0 the header is left out. A start beyond the content makes
        // substr() throw.
        if (start > 0)
            headers.emplace("Content-Range", "bytes " + std::to_string(start) + "-"
                                                 + std::to_string(content.size() - 1) + "/"
                                                 + std::to_string(content.size()));
        return post("/sapi/upload/" + source + "?action=save&lastupdate=true&acceptasynchronous=true",
                    content.substr(start), "application/octet-stream", headers);
    }

    httplib::Result uploadOffset(const std::string &id, size_t size, const std::string &source = "file")
    {
        return get("/sapi/upload/" + source + "?action=save&lastupdate=true&acceptasynchronous=true",
                   {{"Content-Range", "bytes */" + std::to_string(size)},
                    {"X-corvane-id", id},
                    {"X-corvane-file-size", std::to_string(size)}});
    }

    // Metadata then data; returns the new id, empty on failure.
    std::string uploadNewFile(qint64 folderId, const std::string &name, const std::string &content,
                              const std::string &source = "file")
    {
        const QJsonObject answer = uploadMetadata(QJsonObject{{"name", QString::fromStdString(name)},
                                                              {"size", qint64(content.size())},
                                                              {"creationdate", "20240102T030405"},
                                                              {"modificationdate", "20240102T030405"},
                                                              {"folderid", folderId}},
                                                  source);
        const std::string id = answer.value("id").toString().toStdString();
        if (id.empty())
            return {};
        auto result = uploadData(id, content, 0, source);
        // The data upload must answer with the id the metadata got; a different one counts as
        // failure.
        if (!result || result->status != 200 || json(result).value("id").toString().toStdString() != id)
            return {};
        return id;
    }

    // Returns the entries found for the ids; an error answer gives an empty array, just like no
    // match.
    QJsonArray filesById(const QJsonArray &ids)
    {
        return json(postJson("/sapi/media?action=get", QJsonObject{{"data", QJsonObject{{"ids", ids}}}}))
            .value("data").toObject().value("media").toArray();
    }

    QJsonArray foldersById(const QJsonArray &ids)
    {
        return json(postJson("/sapi/media/folder?action=get", QJsonObject{{"data", QJsonObject{{"ids", ids}}}}))
            .value("data").toObject().value("folders").toArray();
    }

    // Lower-case hex, the form the server's tree entries are compared with.
    static std::string md5(const std::string &bytes)
    {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
    }

private:
    httplib::Client m_client;
    std::string m_sessionId;
    std::string m_validationKey;
};
