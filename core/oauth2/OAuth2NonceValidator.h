#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <string>

// The OpenID check of the web login: a nonce drawn for one authorization request, and the brand's
// RS256 public keys by key id. An ID token passes only when it carries that nonce and its
// signature verifies with the key its header names.
class OAuth2NonceValidator
{
public:
    OAuth2NonceValidator();

    QString getNonce() const;
    // Each public key is the Base64 body of a DER SubjectPublicKeyInfo, paired with the key id at
    // the same position.
    void setup(const QStringList &keyIds, const QStringList &publicKeys);
    bool validateIdToken(const std::string &idToken);

private:
    bool validateNonce(const std::string &payload);
    bool validateHeader(const std::string &header, std::string &keyId);
    bool verifySignature(const std::string &header, const std::string &payload, const std::string &signature,
                         const std::string &publicKey);

    QString m_nonce;
    std::map<std::string, std::string> m_publicKeys;
};

// The oldest entry of OpenSSL's error queue as text; the entry leaves the queue.
std::string getOPENSSLError();
