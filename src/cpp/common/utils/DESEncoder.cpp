/*
 * Encrypts a value with DES-ECB under the key that DESDecoder::desKey derives, so DESDecoder can
 * reverse it. The sealed length goes back through info.size.
 */
#include "common/utils/DESEncoder.h"

#include "common/utils/DESDecoder.h"

#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <cstring>

namespace Corvane {

std::unique_ptr<char[]> DESEncoder::transform(const char *data, TransformationInfo &info)
{
    if (!data || info.size == 0)
        return nullptr;
    // The value ends at its first NUL; a negative size means the caller did not say.
    const size_t length = info.size > 0 ? strnlen(data, size_t(info.size)) : strlen(data);
    const std::string key = DESDecoder::desKey(info.password);
    std::string sealed;
    try {
        CryptoPP::ECB_Mode<CryptoPP::DES>::Encryption cipher(
            reinterpret_cast<const CryptoPP::byte *>(key.data()), key.size());
        // The padding adds one to eight bytes: 5 bytes seal to 8, and 8 bytes seal to 16.
        CryptoPP::StringSource source(reinterpret_cast<const CryptoPP::byte *>(data), length, true,
            new CryptoPP::StreamTransformationFilter(cipher, new CryptoPP::StringSink(sealed),
                CryptoPP::StreamTransformationFilter::PKCS_PADDING));
    } catch (const CryptoPP::Exception &) {
        return nullptr;
    }
    std::unique_ptr<char[]> result(new char[sealed.size() + 1]);
    memcpy(result.get(), sealed.data(), sealed.size());
    result[sealed.size()] = '\0';
    // Callers must use this size rather than strlen, because sealed bytes can contain NULs; the
    // terminator is not counted.
    info.size = int64_t(sealed.size());
    info.resultIsNew = true;
    return result;
}

} // namespace Corvane
