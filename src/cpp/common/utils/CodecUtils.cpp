/*
 * Seals secrets for storage and opens them again in two formats. In the current one,
 * encodeForSaving encrypts with encryptAES and wraps the hex text in Base64, and
 * decodeAfterReading undoes both steps in reverse order. The Des pair instead chains two
 * transformers from DataTransformerFactory through one TransformationInfo, whose size field
 * carries the output length of the first step into the second. The formats are not
 * interchangeable, so a value must be read with the counterpart of the method that wrote it. No
 * state is kept between calls.
 */
#include "common/utils/CodecUtils.h"

#include "common/utils/DataTransformerFactory.h"

#include <QByteArray>

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hex.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <easylogging++.h>

#include <cstring>

namespace Corvane {

namespace {

// These sizes are part of the stored format: changing one makes existing values unreadable.
constexpr int kTagSize = 16;
constexpr size_t kIvSize = 16;
constexpr size_t kIvHexLength = 2 * kIvSize;

CryptoPP::SecByteBlock deriveKey(const std::string &passPhrase)
{
    // The 32-byte digest is used whole as the key, which is what selects AES-256.
    CryptoPP::SecByteBlock key(CryptoPP::SHA256::DIGESTSIZE);
    CryptoPP::SHA256().CalculateDigest(key, reinterpret_cast<const CryptoPP::byte *>(passPhrase.data()),
        passPhrase.size());
    return key;
}

std::string toHex(const CryptoPP::byte *data, size_t size)
{
    std::string hex;
    // Passing true pumps all the input inside the constructor, so hex is complete on the next
    // line; the filters own the objects attached to them.
    CryptoPP::StringSource(data, size, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
    return hex;
}

std::string fromHex(const std::string &hex)
{
    std::string bytes;
    CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

} // namespace

std::string CodecUtils::encryptAES(const std::string &passPhrase, const std::string &data)
{
    if (data.empty())
        return std::string();
    try {
        // A generator of its own for every call keeps this reentrant; the pool seeds itself
        // from the system without blocking.
        CryptoPP::AutoSeededRandomPool random(false, 32);
        CryptoPP::byte iv[kIvSize];
        random.GenerateBlock(iv, sizeof(iv));

        const CryptoPP::SecByteBlock key = deriveKey(passPhrase);
        CryptoPP::GCM<CryptoPP::AES>::Encryption cipher;
        cipher.SetKeyWithIV(key, key.size(), iv, sizeof(iv));

        std::string sealed;
        CryptoPP::StringSource(data, true,
            new CryptoPP::AuthenticatedEncryptionFilter(cipher, new CryptoPP::StringSink(sealed), false, kTagSize));
        // The IV goes last at a fixed length so that decryptAES can cut it off: a 5-byte value
        // gives (5 + 16) * 2 = 42 digits plus 32 for the IV, 74 in all.
        return toHex(reinterpret_cast<const CryptoPP::byte *>(sealed.data()), sealed.size()) + toHex(iv, sizeof(iv));
    } catch (const CryptoPP::Exception &e) {
        LOG(ERROR) << "encryptAES" << ": cannot encrypt data - " << e.what();
        return std::string();
    }
}

std::string CodecUtils::decryptAES(const std::string &passPhrase, const std::string &hexText)
{
    if (hexText.empty())
        return std::string();
    // Keeps the subtraction below from wrapping; a text of exactly 32 digits would hold an IV but
    // nothing sealed.
    if (hexText.size() <= kIvHexLength) {
        LOG(ERROR) << "decryptAES" << ": encrytped data should have a size at least " << kIvHexLength;
        return std::string();
    }
    try {
        const std::string sealed = fromHex(hexText.substr(0, hexText.size() - kIvHexLength));
        const std::string iv = fromHex(hexText.substr(hexText.size() - kIvHexLength));
        // HexDecoder skips characters that are not hex digits, so a damaged text can come out
        // short, and GCM itself would accept an IV of another length.
        if (iv.size() != kIvSize)
            throw CryptoPP::InvalidArgument("the IV is not " + std::to_string(kIvSize) + " bytes");
        if (sealed.size() < size_t(kTagSize))
            throw CryptoPP::InvalidCiphertext("the sealed data is shorter than its tag");

        const CryptoPP::SecByteBlock key = deriveKey(passPhrase);
        CryptoPP::GCM<CryptoPP::AES>::Decryption cipher;
        cipher.SetKeyWithIV(key, key.size(), reinterpret_cast<const CryptoPP::byte *>(iv.data()), iv.size());

        std::string plain;
        // A tag that does not match throws here, so plain is returned only once the whole value
        // has been verified.
        CryptoPP::StringSource(sealed, true,
            new CryptoPP::AuthenticatedDecryptionFilter(cipher, new CryptoPP::StringSink(plain),
                CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, kTagSize));
        return plain;
    } catch (const CryptoPP::Exception &e) {
        LOG(ERROR) << "decryptAES" << ": cannot decrypt data - " << e.what();
        return std::string();
    }
}

std::string CodecUtils::encodeForSaving(const std::string &value, const std::string &key)
{
    // An empty value stays empty in both steps, and so does the way back.
    return toBase64(encryptAES(key, value));
}

std::string CodecUtils::decodeAfterReading(const std::string &value, const std::string &key)
{
    return decryptAES(key, fromBase64(value));
}

std::string CodecUtils::encodeForSavingDes(const std::string &value, const std::string &key)
{
    if (key.empty())
        return value;
    if (value.empty())
        return std::string();

    TransformationInfo info;
    // The transformers share info: "des" replaces size with the sealed length, which "b64" then
    // reads. A 5-byte value seals to 8 bytes and ends as 12 characters.
    info.size = int64_t(strnlen(value.c_str(), value.size()));
    info.password = key;
    std::unique_ptr<DataTransformer> des = DataTransformerFactory::getEncoder("des");
    std::unique_ptr<char[]> sealed = des ? des->transform(value.c_str(), info) : nullptr;
    if (!sealed)
        return std::string();
    std::unique_ptr<DataTransformer> b64 = DataTransformerFactory::getEncoder("b64");
    std::unique_ptr<char[]> text = b64 ? b64->transform(sealed.get(), info) : nullptr;
    return text ? std::string(text.get(), size_t(info.size)) : std::string();
}

std::string CodecUtils::decodeAfterReadingDes(const std::string &value, const std::string &key)
{
    if (key.empty())
        return value;
    if (value.empty())
        return std::string();

    TransformationInfo info;
    info.size = int64_t(strnlen(value.c_str(), value.size()));
    std::unique_ptr<DataTransformer> b64 = DataTransformerFactory::getDecoder("b64");
    // Unsealed text usually fails in the next step: "abc" decodes to 2 bytes, not a whole DES
    // block, so the value comes back as it was.
    std::unique_ptr<char[]> sealed = b64 ? b64->transform(value.c_str(), info) : nullptr;
    if (!sealed)
        return value;
    info.password = key;
    std::unique_ptr<DataTransformer> des = DataTransformerFactory::getDecoder("des");
    std::unique_ptr<char[]> plain = des ? des->transform(sealed.get(), info) : nullptr;
    // The size test also catches a block holding only padding, which decrypts to nothing.
    if (!plain || info.size <= 0)
        return value;
    return std::string(plain.get(), size_t(info.size));
}

std::string CodecUtils::toBase64(const std::string &data)
{
    return QByteArray(data.data(), int(data.size())).toBase64().toStdString();
}

std::string CodecUtils::fromBase64(const std::string &text)
{
    return QByteArray::fromBase64(QByteArray(text.data(), int(text.size()))).toStdString();
}

} // namespace Corvane
