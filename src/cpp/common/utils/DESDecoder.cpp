/*
 * Decrypts info.size bytes with DES-ECB and hands back the plain text, updating info with its
 * length. desKey also serves DESEncoder, so both directions derive the same key from a password.
 */
#include "common/utils/DESDecoder.h"

#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <cstring>

namespace Corvane {

std::string DESDecoder::desKey(const std::string &password)
{
    // "abc" becomes those three bytes plus five NULs, and "secretkey9" is cut to "secretke".
    // Changing this rule would make stored values unreadable.
    std::string key = password.substr(0, CryptoPP::DES::DEFAULT_KEYLENGTH);
    key.resize(CryptoPP::DES::DEFAULT_KEYLENGTH, '\0');
    return key;
}

std::unique_ptr<char[]> DESDecoder::transform(const char *data, TransformationInfo &info)
{
    if (!data || info.size <= 0)
        return nullptr;
    const std::string key = desKey(info.password);
    std::string plain;
    try {
        CryptoPP::ECB_Mode<CryptoPP::DES>::Decryption cipher(
            reinterpret_cast<const CryptoPP::byte *>(key.data()), key.size());
        // Throws when the length is not a multiple of eight or the padding does not check.
        CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte *>(data), size_t(info.size), true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(plain),
                CryptoPP::StreamTransformationFilter::PKCS_PADDING));
    } catch (const CryptoPP::Exception &) {
        // info is still unchanged here, so its size remains the input length.
        return nullptr;
    }
    std::unique_ptr<char[]> result(new char[plain.size() + 1]);
    memcpy(result.get(), plain.data(), plain.size());
    result[plain.size()] = '\0';
    info.size = int64_t(plain.size());
    info.resultIsNew = true;
    return result;
}

} // namespace Corvane
