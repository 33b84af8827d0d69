// The ID-token check of the web login on any token: it never crashes or reads past the token,
// and accepts nothing that is not signed with the key it was given (no input here is).

#include "FuzzSupport.h"

#include "core/oauth2/OAuth2NonceValidator.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <QByteArray>

#include <string>

namespace {

// A fresh RSA key's public half, as the brand hands its keys over: Base64 of the DER
// SubjectPublicKeyInfo.
QString freshPublicKey()
{
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY *key = nullptr;
    fuzz::check(context && EVP_PKEY_keygen_init(context) > 0 && EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048) > 0
                    && EVP_PKEY_keygen(context, &key) > 0,
                "a key is made");
    EVP_PKEY_CTX_free(context);
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    fuzz::check(length > 0, "the key is written");
    const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(der), length).toBase64());
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return text;
}

OAuth2NonceValidator &validator()
{
    static OAuth2NonceValidator *instance = [] {
        fuzz::prepareProcess();
        auto *made = new OAuth2NonceValidator();
        made->setup({QStringLiteral("k1"), QStringLiteral("k2")}, {freshPublicKey(), QStringLiteral("not a key")});
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    OAuth2NonceValidator &check = validator();
    const std::string token(reinterpret_cast<const char *>(data), size);
    fuzz::check(!check.validateIdToken(token), "no token passes without a signature of the key");
    return 0;
}
