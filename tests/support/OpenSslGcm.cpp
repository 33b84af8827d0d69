/*
 * Seals and opens secrets in a text form: the encrypted bytes and tag go to hex, the IV's hex
 * follows, and Base64 wraps the whole. Opening undoes these layers in reverse, cutting from the
 * end because the tag and IV have fixed sizes while the ciphertext varies. Both directions derive
 * the key from the pass phrase in the same way. Malformed text and a failed tag check give the
 * same empty result.
 */
#include "OpenSslGcm.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cctype>
#include <memory>
#include <vector>

namespace OpenSslGcm {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<std::string> fromBase64(const std::string &text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    if (n < 0)
        return std::nullopt;
    // The decoder counts padding as zero bytes, so each '=' takes one off: "QQ==" decodes to 3
    // bytes, of which 1 is kept.
    size_t size = size_t(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --size;
    return std::string(reinterpret_cast<const char *>(out.data()), size);
}

std::string toBase64(const std::string &bytes)
{
    // Four characters per started group of three bytes, plus the terminating NUL that the encoder
    // writes but leaves out of its count.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char *>(bytes.data()), int(bytes.size()));
    return std::string(reinterpret_cast<const char *>(out.data()), size_t(n));
}

std::optional<std::string> fromHex(const std::string &hex)
{
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Checked first because stoi throws on text without digits and would accept a sign or a
        // leading space.
        if (!isxdigit(static_cast<unsigned char>(hex[i])) || !isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return std::nullopt;
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0x0f]);
    }
    return hex;
}

std::string keyOf(const std::string &passPhrase)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(passPhrase.data()), passPhrase.size(), digest);
    return std::string(reinterpret_cast<const char *>(digest), sizeof(digest));
}

const unsigned char *bytesOf(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

} // namespace

std::optional<std::string> openStoredSecret(const std::string &storedText, const std::string &passPhrase)
{
    const std::optional<std::string> hex = fromBase64(storedText);
    // 64 digits are the form of an empty value: 32 for the tag and 32 for the IV. A 3-byte value
    // has 70.
    if (!hex || hex->size() < 64)
        return std::nullopt;
    const std::optional<std::string> sealed = fromHex(hex->substr(0, hex->size() - 32));
    const std::optional<std::string> iv = fromHex(hex->substr(hex->size() - 32));
    if (!sealed || !iv || sealed->size() < 16)
        return std::nullopt;
    const std::string cipherText = sealed->substr(0, sealed->size() - 16);
    std::string tag = sealed->substr(sealed->size() - 16);
    const std::string key = keyOf(passPhrase);

    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // The cipher is chosen before the key and IV are given, because the 16-byte IV length has to
    // replace GCM's default of 12 first.
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv->size()), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(*iv)) != 1)
        return std::nullopt;
    std::vector<unsigned char> plain(cipherText.size() + 16);
    int length = 0;
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &length, bytesOf(cipherText), int(cipherText.size())) != 1)
        return std::nullopt;
    int total = length;
    // The final step compares the tag, so it must be set before; the decrypted bytes stay
    // unverified until then and are not returned earlier.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), plain.data() + total, &length) != 1)
        return std::nullopt;
    total += length;
    return std::string(reinterpret_cast<const char *>(plain.data()), size_t(total));
}

std::string sealStoredSecret(const std::string &value, const std::string &passPhrase, const std::string &iv)
{
    const std::string key = keyOf(passPhrase);
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(iv.size()), nullptr);
    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(key), bytesOf(iv));
    std::vector<unsigned char> out(value.size() + 16);
    int length = 0;
    EVP_EncryptUpdate(ctx.get(), out.data(), &length, bytesOf(value), int(value.size()));
    int total = length;
    EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &length);
    total += length;
    unsigned char tag[16];
    // The tag is available only once the final step has run.
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag);
    const std::string sealed = std::string(reinterpret_cast<const char *>(out.data()), size_t(total))
        + std::string(reinterpret_cast<const char *>(tag), 16);
    return toBase64(toHex(sealed) + toHex(iv));
}

} // namespace OpenSslGcm
