/*
 * Holds the current update offer behind a mutex and makes the Ed25519 keys and signatures that go
 * with it. set() and clear() replace or drop the offer, and current() hands out a copy, so a
 * reader keeps a consistent offer while another thread changes it. The signing functions are
 * static and touch none of this state.
 */
#include "tools/testserver/UpdateOffer.h"

#include "UpdateSigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>

#include <memory>

namespace testserver {

std::string UpdateOffer::sign(const std::string &bytes, const std::string &privateKeyPem)
{
    const std::string pem = privateKeyPem.empty() ? std::string(kUpdateSigningKeyPem) : privateKeyPem;
    // The BIO reads straight from pem without copying, so pem must outlive it.
    std::unique_ptr<BIO, int (*)(BIO *)> memory(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key(
        memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    size_t length = sizeof(signature);
    static const unsigned char empty = 0;
    // Ed25519 takes no separate digest, hence the null digest and the one-shot call. Its 64
    // signature bytes become 88 Base64 characters; a failure gives an empty string.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &length,
                          bytes.empty() ? &empty : reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size())
               != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(signature), int(length)).toBase64().toStdString();
}

std::string UpdateOffer::newSigningKey()
{
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY *)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    std::unique_ptr<BIO, int (*)(BIO *)> memory(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !memory || PEM_write_bio_PrivateKey(memory.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    // data points into the BIO's own buffer and has no terminating zero, so it is copied by size
    // before the BIO is freed.
    const long size = BIO_get_mem_data(memory.get(), &data);
    return std::string(data, size_t(size));
}

void UpdateOffer::set(const Offer &offer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer = offer;
}

void UpdateOffer::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_offer.reset();
}

std::optional<UpdateOffer::Offer> UpdateOffer::current() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_offer;
}

} // namespace testserver
