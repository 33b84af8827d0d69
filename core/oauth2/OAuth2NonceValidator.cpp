/*
 * Decides whether an OpenID Connect ID token may be accepted, using a nonce made at construction,
 * a table of public keys and an expected issuer and audience. The keys and expected claims must be
 * set before validateIdToken, or it refuses the token. That method splits the token at its dots
 * and checks nonce, header, signature and the remaining claims in that order, stopping at the
 * first failure.
 */
#include "core/oauth2/OAuth2NonceValidator.h"

#include "common/base/oauth2/OAuth2JsonParser.h"
#include "common/utils/Base64Utils.h"
#include "common/utils/StringsUtils.h"

#include <easylogging++.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// base64url to standard Base64, padded by the length left over.
std::string toStandardBase64(const std::string &text)
{
    std::string converted = text;
    for (char &c : converted) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    // JWT parts come without padding, which is restored here to a multiple of four. A 256-byte
    // signature is 342 characters, remainder 2, so two signs make it 344.
    switch (converted.size() % 4) {
    case 2:
        converted += "==";
        break;
    case 3:
        converted += "=";
        break;
    default:
        break;
    }
    return converted;
}

std::string decodePart(const std::string &part)
{
    return Corvane::Base64Utils::decode(toStandardBase64(part));
}

// Decodes to raw bytes through an OpenSSL BIO chain; an empty result stands for any failure and
// then fails verification.
std::string decodeSignature(const std::string &part)
{
    const std::string converted = toStandardBase64(part);
    if (converted.empty())
        return {};
    BIO *memory = BIO_new_mem_buf(converted.data(), int(converted.size()));
    BIO *base64 = BIO_new(BIO_f_base64());
    if (!memory || !base64) {
        // BIO_free accepts null, so whichever of the two was created is released.
        BIO_free(memory);
        BIO_free(base64);
        return {};
    }
    BIO_set_flags(base64, 0x100);
    // From here the two BIOs form one chain, and BIO_free_all releases both.
    BIO *chain = BIO_push(base64, memory);
    // Decoded data is never longer than its Base64 text, so this size is enough: 344 characters
    // yield 256 bytes.
    std::vector<unsigned char> buffer(converted.size());
    const int read = BIO_read(chain, buffer.data(), int(buffer.size()));
    BIO_free_all(chain);
    if (read <= 0)
        return {};
    // The explicit length keeps zero bytes, which a binary signature may contain.
    return std::string(reinterpret_cast<const char *>(buffer.data()), size_t(read));
}

} // namespace

// Takes the oldest entry off OpenSSL's error queue for this thread, so each call consumes one
// error.
std::string getOPENSSLError()
{
    char buffer[256] = {};
    ERR_error_string_n(ERR_get_error(), buffer, sizeof(buffer));
    return buffer;
}

// QUuid writes its text in braces; stripping them leaves 36 characters, hyphens included.
OAuth2NonceValidator::OAuth2NonceValidator()
    : m_nonce(QUuid::createUuid().toString().remove(QRegularExpression(QStringLiteral("[{}]"))))
{
}

QString OAuth2NonceValidator::getNonce() const
{
    return m_nonce;
}

void OAuth2NonceValidator::setup(const QStringList &keyIds, const QStringList &publicKeys)
{
    // Cleared before the size check, so mismatched lists leave no keys and later tokens fail at
    // the key lookup.
    m_publicKeys.clear();
    if (keyIds.size() != publicKeys.size()) {
        LOG(ERROR) << "setup" << ": OAuth2 mismatch between kid and publickey number";
        return;
    }
    for (int i = 0; i < keyIds.size(); ++i) {
        const std::string pem = "-----BEGIN PUBLIC KEY-----\n" + publicKeys.at(i).toUtf8().toStdString()
                                + "\n-----END PUBLIC KEY-----";
        // A key id that occurs twice keeps the last key given. The PEM text is not parsed until
        // verifySignature needs it.
        m_publicKeys[keyIds.at(i).toUtf8().toStdString()] = pem;
    }
}

bool OAuth2NonceValidator::validateIdToken(const std::string &idToken)
{
    const std::vector<std::string> parts = Corvane::StringsUtils::splitString(idToken, ".", true);
    if (parts.size() != 3) {
        LOG(ERROR) << "validateIdToken" << ": ID Token malformed";
        return false;
    }
    if (!validateNonce(parts[1]))
        return false;
    std::string keyId;
    if (!validateHeader(parts[0], keyId))
        return false;
    const auto key = m_publicKeys.find(keyId);
    if (key == m_publicKeys.end()) {
        LOG(ERROR) << "validateIdToken" << ": Can't find public key for kid=" << keyId;
        return false;
    }
    // The short circuit matters: issuer, audience and times are judged only once the signature
    // over the same payload text has held.
    return verifySignature(parts[0], parts[1], parts[2], key->second) && validateClaims(parts[1]);
}

void OAuth2NonceValidator::setExpectedClaims(const QString &issuer, const QString &audience)
{
    m_issuer = issuer;
    m_audience = audience;
}

bool OAuth2NonceValidator::validateClaims(const std::string &payload) const
{
    // Returns false itself, so each check below can log and leave in one statement.
    const auto refuse = [](const char *reason) {
        LOG(ERROR) << "validateClaims" << ": " << reason;
        return false;
    };
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(decodePart(payload)));
    if (!document.isObject())
        return refuse("ID token payload is no JSON object");
    const QJsonObject claims = document.object();
    if (m_issuer.isEmpty() || m_audience.isEmpty())
        return refuse("no expected issuer or audience");
    if (!claims.value("iss").isString() || claims.value("iss").toString() != m_issuer)
        return refuse("ID token issuer mismatch");

    // "aud" is the client id, or a list that holds it; with other audiences beside it, "azp" names
    // the client.
    const QJsonValue audience = claims.value("aud");
    // Stays empty when "aud" is missing or of another type, and the lookup below then refuses the
    // token.
    QStringList audiences;
    if (audience.isString()) {
        audiences << audience.toString();
    } else if (audience.isArray()) {
        for (const QJsonValue &item : audience.toArray()) {
            if (!item.isString())
                return refuse("ID token audience mismatch");
            audiences << item.toString();
        }
    }
    if (!audiences.contains(m_audience))
        return refuse("ID token audience mismatch");
    const QJsonValue party = claims.value("azp");
    // A single audience without "azp" passes. With two list entries "azp" must be present and
    // equal the expected audience, and when present it must match even for a single audience.
    if ((audiences.size() > 1 || !party.isUndefined()) && (!party.isString() || party.toString() != m_audience))
        return refuse("ID token authorized party mismatch");

    // A missing claim leaves the value untouched and succeeds only if optional; a claim that is
    // not a finite number fails either way.
    const auto seconds = [&](const char *name, bool required, double *value) {
        const QJsonValue item = claims.value(QLatin1String(name));
        if (item.isUndefined())
            return !required;
        *value = item.toDouble(std::nan(""));
        return item.isDouble() && std::isfinite(*value);
    };
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const double skew = double(kClockSkewSeconds);
    double expires = 0;
    if (!seconds("exp", true, &expires))
        return refuse("ID token without a readable expiry");
    // The skew is tolerance for differing clocks. A token expiring at 1000 is refused from 1000
    // plus the skew on, that second included, whereas an issue time exactly at the limit below
    // still passes.
    if (now >= expires + skew)
        return refuse("ID token expired");
    double issued = 0;
    if (!seconds("iat", true, &issued))
        return refuse("ID token without a readable issue time");
    if (issued > now + skew)
        return refuse("ID token issued in the future");
    // Minus infinity lets a token without "nbf" pass the comparison below.
    double notBefore = -std::numeric_limits<double>::infinity();
    if (!seconds("nbf", false, &notBefore))
        return refuse("ID token with an unreadable not-before time");
    if (notBefore > now + skew)
        return refuse("ID token not valid yet");
    return true;
}

// Runs before the signature is checked, so a match alone proves nothing about who issued the
// token.
bool OAuth2NonceValidator::validateNonce(const std::string &payload)
{
    const std::string decoded = decodePart(payload);
    if (decoded.empty()) {
        LOG(ERROR) << "validateNonce" << ": Failed to decode JWT payload";
        return false;
    }
    std::string nonce;
    Corvane::ESMPStatus status;
    if (!Corvane::OAuth2JsonParser().parseIdTokenNonce(decoded, nonce, status)) {
        LOG(ERROR) << "validateNonce" << ": Error while parsing id_token payload";
        return false;
    }
    const std::string expected = m_nonce.toUtf8().toStdString();
    if (nonce != expected) {
        LOG(ERROR) << "validateNonce" << ": Nonce mismatch. Expected:" << expected << " actual:" << nonce;
        return false;
    }
    LOG(INFO) << "Nonce validation ok";
    return true;
}

bool OAuth2NonceValidator::validateHeader(const std::string &header, std::string &keyId)
{
    // Cleared first so that a refused header leaves no key id from an earlier call.
    keyId.clear();
    const std::string decoded = decodePart(header);
    if (decoded.empty()) {
        LOG(ERROR) << "validateHeader" << ": Failed to decode JWT header";
        return false;
    }
    std::string algorithm;
    std::string kid;
    Corvane::ESMPStatus status;
    if (!Corvane::OAuth2JsonParser().parseIdTokenHeader(decoded, algorithm, kid, status)) {
        LOG(ERROR) << "validateHeader" << ": Error while parsing id_token header";
        return false;
    }
    // The algorithm is pinned because verifySignature uses SHA-256 whatever the header says; the
    // token cannot choose a different one.
    if (algorithm != "RS256") {
        LOG(ERROR) << "validateHeader" << ": Invalid signature. Token must be signed with RS256 algorithm";
        return false;
    }
    keyId = kid;
    return true;
}

bool OAuth2NonceValidator::verifySignature(const std::string &header, const std::string &payload,
                                           const std::string &signature, const std::string &publicKey)
{
    const EVP_MD *digest = EVP_sha256();
    // The signature covers the encoded parts exactly as received, joined by a dot. Decoding and
    // encoding them again could change the bytes and break a valid signature.
    const std::string signingInput = header + "." + payload;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context) {
        LOG(ERROR) << "Can't create context.: " << getOPENSSLError();
        return false;
    }
    if (EVP_DigestInit_ex(context.get(), digest, nullptr) != 1) {
        LOG(ERROR) << "Can't initialize context: " << getOPENSSLError();
        return false;
    }
    // The memory BIO reads the string in place without copying, so it is freed only after the key
    // has been parsed.
    BIO *keyText = BIO_new_mem_buf(publicKey.data(), int(publicKey.size()));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        keyText ? PEM_read_bio_PUBKEY(keyText, nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    BIO_free(keyText);
    if (EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1) {
        LOG(ERROR) << "Can't init verification context: " << getOPENSSLError();
        return false;
    }
    if (EVP_DigestUpdate(context.get(), signingInput.data(), signingInput.size()) != 1) {
        LOG(ERROR) << "Can't add data to verification: " << getOPENSSLError();
        return false;
    }
    const std::string decoded = decodeSignature(signature);
    // OpenSSL returns 1 for a match and 0 or a negative value otherwise, so comparing with 1 also
    // catches errors.
    if (EVP_DigestVerifyFinal(context.get(), reinterpret_cast<const unsigned char *>(decoded.data()), decoded.size())
        != 1) {
        LOG(ERROR) << "Signature is invalid.";
        // Empties the queue so that a later getOPENSSLError does not report this failure as its
        // own.
        ERR_clear_error();
        return false;
    }
    return true;
}
