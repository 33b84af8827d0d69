#pragma once

#include <string>

namespace Corvane {

// The stored forms of secrets kept in the configuration. Every operation reports failure by an
// empty result (the legacy decoder by returning its input) and never throws.
//
// Current form: Base64 of ( HEX(AES-256-GCM(value) || tag16) || HEX(IV16) ), with the key the
// SHA-256 of the pass phrase and a fresh random IV per call.
// Legacy form: Base64 of DES-ECB-PKCS#7(value) under the first eight bytes of the key text.
class CodecUtils
{
public:
    // Hex text of the sealed value followed by the IV; empty for empty data or on failure.
    static std::string encryptAES(const std::string &passPhrase, const std::string &data);
    // The value, or empty text on any failure (wrong pass phrase, tampered or short text).
    static std::string decryptAES(const std::string &passPhrase, const std::string &hexText);

    static std::string encodeForSaving(const std::string &value, const std::string &key);
    static std::string decodeAfterReading(const std::string &value, const std::string &key);

    static std::string encodeForSavingDes(const std::string &value, const std::string &key);
    // The value unchanged when the key is empty or the value does not decrypt.
    static std::string decodeAfterReadingDes(const std::string &value, const std::string &key);

    // Standard Base64 of all bytes, NUL bytes included.
    static std::string toBase64(const std::string &data);
    // Decodes all of the text; characters outside the alphabet are skipped.
    static std::string fromBase64(const std::string &text);
};

} // namespace Corvane
