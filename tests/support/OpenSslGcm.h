#pragma once

#include <optional>
#include <string>

// An independent implementation, on OpenSSL's EVP interface, of the stored form of secrets:
// Base64( HEX(AES-256-GCM ciphertext || 16-byte tag) || HEX(16-byte IV) ), key = SHA-256(pass phrase).
// Tests use it to check what the codecs write without trusting the codecs themselves.
namespace OpenSslGcm {

// The plain value, or nothing when the text is malformed or the tag does not verify.
std::optional<std::string> openStoredSecret(const std::string &storedText, const std::string &passPhrase);

// The stored form of a value under a given IV (16 bytes).
std::string sealStoredSecret(const std::string &value, const std::string &passPhrase, const std::string &iv);

} // namespace OpenSslGcm
