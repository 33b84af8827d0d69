#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace testserver {

// A small OpenID identity provider on loopback for the web login: a sign-in page at
// "/authorize" whose form redirects to the client's redirect URI with a code and the state (or,
// for the out-of-band redirect URI, shows them in the page title), a
// token endpoint at "/token" that answers with tokens and an RS256 ID token, and "/callback" as
// a plain landing page. The RSA key is made when the object is; nothing is read from disk.
class IdentityProvider {
public:
    struct Request {
        std::string method;
        std::string target; // path and query as received
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string header(const std::string &name) const;
    };
    // Makes the ID token the token endpoint returns, from the nonce of the code's sign-in.
    using IdTokenMaker = std::function<std::string(const IdentityProvider &, const std::string &nonce)>;

    IdentityProvider();
    ~IdentityProvider();
    IdentityProvider(const IdentityProvider &) = delete;
    IdentityProvider &operator=(const IdentityProvider &) = delete;

    bool start();
    void stop();

    std::string baseUrl() const; // "http://127.0.0.1:<port>"
    std::string authorizationUrl() const { return baseUrl() + "/authorize"; }
    std::string tokenUrl() const { return baseUrl() + "/token"; }
    std::string redirectUri() const { return baseUrl() + "/callback"; }

    static constexpr const char *kKeyId = "idp-key-1";
    // The Base64 body of the DER SubjectPublicKeyInfo, as a brand carries it.
    std::string publicKey() const;
    // A compact JWS "header.payload.signature" over the JSON texts as given, signed with the key.
    std::string sign(const std::string &headerJson, const std::string &payloadJson) const;
    // The default ID token: RS256, this key id, the nonce, this issuer, the audience
    // "testapp-desktop", issued now and good for ten minutes.
    std::string idToken(const std::string &nonce) const;
    static std::string base64Url(const std::string &bytes);

    // What the token endpoint hands out.
    void setAccessToken(const std::string &token);
    void setIdTokenMaker(IdTokenMaker maker);

    // The sign-in page that is shown (or the next one) fills in a user and submits itself, once:
    // the page asks "/signin-poll" for it every 100 ms.
    void submitSignIn();

    std::vector<Request> tokenRequests() const;
    std::vector<Request> authorizationRequests() const;

private:
    void configure();

    struct Key;
    std::unique_ptr<Key> m_key;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::string m_accessToken = "idp-access-token";
    IdTokenMaker m_idTokenMaker;
    std::map<std::string, std::string> m_nonceByCode;
    int m_codes = 0;
    int m_submits = 0;
    std::vector<Request> m_tokenRequests;
    std::vector<Request> m_authorizationRequests;
};

} // namespace testserver
