#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>

// The OpenID check of the web login: a nonce drawn for one authorization request, and the brand's
// RS256 public keys by key id. An ID token passes only when it carries that nonce, its signature
// verifies with the key its header names, and its issuer, audience and times are the expected ones.
class OAuth2NonceValidator
{
public:
    OAuth2NonceValidator();

    QString getNonce() const;
    // Each public key is the Base64 body of a DER SubjectPublicKeyInfo, paired with the key id at
    // the same position.
    void setup(const QStringList &keyIds, const QStringList &publicKeys);
    // The issuer and the audience (the brand's client id) a token must name.
    void setExpectedClaims(const QString &issuer, const QString &audience);
    bool validateIdToken(const std::string &idToken);

    // How far the two clocks may differ for "exp", "nbf" and "iat".
    static constexpr long long kClockSkewSeconds = 300;

private:
    bool validateNonce(const std::string &payload);
    bool validateHeader(const std::string &header, std::string &keyId);
    bool validateClaims(const std::string &payload) const;
    bool verifySignature(const std::string &header, const std::string &payload, const std::string &signature,
                         const std::string &publicKey);

    QString m_nonce;
    QString m_issuer;
    QString m_audience;
    std::map<std::string, std::string> m_publicKeys;
};

// The oldest entry of OpenSSL's error queue as text; the entry leaves the queue.
std::string getOPENSSLError();
