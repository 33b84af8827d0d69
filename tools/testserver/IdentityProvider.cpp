#include "tools/testserver/IdentityProvider.h"

#include "tools/testserver/LoopbackServing.h"

#include <httplib.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

namespace testserver {

namespace {

const char kHost[] = "127.0.0.1";

std::string htmlEscape(const std::string &text)
{
    return QString::fromStdString(text).toHtmlEscaped().toStdString();
}

IdentityProvider::Request recorded(const httplib::Request &request)
{
    IdentityProvider::Request entry;
    entry.method = request.method;
    entry.target = request.target;
    entry.body = request.body;
    for (const auto &header : request.headers)
        entry.headers.emplace_back(header.first, header.second);
    return entry;
}

} // namespace

struct IdentityProvider::Key {
    EVP_PKEY *key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

std::string IdentityProvider::Request::header(const std::string &name) const
{
    for (const auto &pair : headers)
        if (pair.first == name)
            return pair.second;
    return {};
}

IdentityProvider::IdentityProvider()
    : m_key(std::make_unique<Key>())
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    if (context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048) == 1)
        EVP_PKEY_keygen(context, &m_key->key);
    EVP_PKEY_CTX_free(context);
    m_idTokenMaker = [](const IdentityProvider &provider, const std::string &nonce) { return provider.idToken(nonce); };
}

IdentityProvider::~IdentityProvider() { stop(); }

bool IdentityProvider::start()
{
    if (!m_key->key)
        return false;
    m_server = std::make_unique<httplib::Server>();
    configure();
    return serveOnLoopback(*m_server, m_thread, m_port);
}

void IdentityProvider::stop()
{
    stopServing(m_server.get(), m_thread);
    m_server.reset();
}

std::string IdentityProvider::baseUrl() const
{
    return "http://" + std::string(kHost) + ":" + std::to_string(m_port);
}

std::string IdentityProvider::publicKey() const
{
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(m_key->key, &der);
    if (length <= 0)
        return {};
    const QByteArray text = QByteArray(reinterpret_cast<const char *>(der), length).toBase64();
    OPENSSL_free(der);
    return text.toStdString();
}

std::string IdentityProvider::base64Url(const std::string &bytes)
{
    return QByteArray::fromStdString(bytes)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

std::string IdentityProvider::sign(const std::string &headerJson, const std::string &payloadJson) const
{
    const std::string input = base64Url(headerJson) + "." + base64Url(payloadJson);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t length = 0;
    std::string signature;
    if (context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key->key) == 1
        && EVP_DigestSignUpdate(context, input.data(), input.size()) == 1
        && EVP_DigestSignFinal(context, nullptr, &length) == 1) {
        signature.resize(length);
        if (EVP_DigestSignFinal(context, reinterpret_cast<unsigned char *>(&signature[0]), &length) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(context);
    return input + "." + base64Url(signature);
}

std::string IdentityProvider::idToken(const std::string &nonce) const
{
    const QJsonObject header{{"alg", "RS256"}, {"kid", kKeyId}, {"typ", "JWT"}};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject payload{{"iss", QString::fromStdString(baseUrl())}, {"sub", "alice"},
                              {"aud", "testapp-desktop"}, {"nonce", QString::fromStdString(nonce)},
                              {"iat", double(now)}, {"exp", double(now + 600)}};
    return sign(QJsonDocument(header).toJson(QJsonDocument::Compact).toStdString(),
                QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString());
}

void IdentityProvider::setAccessToken(const std::string &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accessToken = token;
}

void IdentityProvider::setIdTokenMaker(IdTokenMaker maker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_idTokenMaker = std::move(maker);
}

void IdentityProvider::submitSignIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_submits;
}

std::vector<IdentityProvider::Request> IdentityProvider::tokenRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tokenRequests;
}

std::vector<IdentityProvider::Request> IdentityProvider::authorizationRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_authorizationRequests;
}

void IdentityProvider::configure()
{
    m_server->set_keep_alive_timeout(2);
    m_server->set_tcp_nodelay(true);

    // The sign-in page carries the request's values on to the form's answer.
    m_server->Get("/authorize", [this](const httplib::Request &request, httplib::Response &response) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_authorizationRequests.push_back(recorded(request));
        }
        std::string hidden;
        for (const char *name : {"state", "redirect_uri", "nonce"})
            hidden += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\""
                      + htmlEscape(request.get_param_value(name)) + "\">";
        const std::string page =
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sign in</title><style>"
            "body{font-family:sans-serif;background:#f4f6f8;margin:0}"
            ".box{width:360px;margin:80px auto;background:#fff;padding:32px;border-radius:8px;"
            "box-shadow:0 2px 8px rgba(0,0,0,.15)}"
            "h1{font-size:22px;color:#336699}label{display:block;margin-top:14px;color:#555}"
            "input[type=text],input[type=password]{width:100%;box-sizing:border-box;padding:8px;margin-top:4px}"
            "button{margin-top:22px;width:100%;padding:10px;background:#336699;color:#fff;border:0;"
            "border-radius:4px;font-size:15px}</style></head><body><div class=\"box\">"
            "<h1>Sign in to Test App</h1><form id=\"signin\" method=\"post\" action=\"/authorize\">"
            + hidden
            + "<label>User name<input type=\"text\" name=\"user\" id=\"user\" autofocus></label>"
              "<label>Password<input type=\"password\" name=\"password\" id=\"password\"></label>"
              "<button type=\"submit\" id=\"submit\">Sign in</button></form></div><script>"
              "var poll=setInterval(function(){fetch('/signin-poll').then(function(r){return r.text();})"
              ".then(function(t){if(t!=='go')return;clearInterval(poll);"
              "document.getElementById('user').value='oliver';document.getElementById('password').value='pw';"
              "document.getElementById('submit').click();});},100);</script></body></html>";
        response.set_content(page, "text/html; charset=utf-8");
    });

    m_server->Post("/authorize", [this](const httplib::Request &request, httplib::Response &response) {
        const QUrlQuery form(QString::fromStdString(request.body));
        const auto value = [&](const char *name) {
            return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded).toStdString();
        };
        std::string code;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_authorizationRequests.push_back(recorded(request));
            code = "code" + std::to_string(++m_codes);
            m_nonceByCode[code] = value("nonce");
        }
        const std::string answer = "code=" + code + "&state=" + value("state");
        if (value("redirect_uri") == "urn:ietf:wg:oauth:2.0:oob") {
            // Out of band: the answer is shown for the client to read from the page title.
            response.set_content("<!DOCTYPE html><html><head><title>Success state=" + htmlEscape(value("state"))
                                     + "&amp;code=" + code
                                     + "</title></head><body><p>Signed in.</p></body></html>",
                                 "text/html; charset=utf-8");
            return;
        }
        response.status = 302;
        response.set_header("Location", value("redirect_uri") + "?" + answer);
    });

    m_server->Get("/signin-poll", [this](const httplib::Request &, httplib::Response &response) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool go = m_submits > 0;
        if (go)
            --m_submits;
        response.set_content(go ? "go" : "wait", "text/plain");
    });

    m_server->Get("/callback", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<!DOCTYPE html><html><head><title>Signed in</title></head>"
                             "<body><p>Signed in.</p></body></html>",
                             "text/html; charset=utf-8");
    });

    m_server->Post("/token", [this](const httplib::Request &request, httplib::Response &response) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tokenRequests.push_back(recorded(request));
        const QUrlQuery form(QString::fromStdString(request.body));
        const std::string code = form.queryItemValue(QStringLiteral("code")).toStdString();
        const auto nonce = m_nonceByCode.find(code);
        if (nonce == m_nonceByCode.end()) {
            response.status = 400;
            response.set_content(R"({"error":"invalid_grant"})", "application/json");
            return;
        }
        // A code is good for one exchange.
        const std::string idToken = m_idTokenMaker(*this, nonce->second);
        m_nonceByCode.erase(nonce);
        const QJsonObject answer{{"access_token", QString::fromStdString(m_accessToken)},
                                 {"refresh_token", "idp-refresh-token"},
                                 {"expires_in", 3600},
                                 {"token_type", "Bearer"},
                                 {"id_token", QString::fromStdString(idToken)}};
        response.set_content(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    });
}

} // namespace testserver
