#pragma once

#include <string>

namespace Corvane {

// Base64 of texts for the HTTP headers of the server API client.
class Base64Utils
{
public:
    // Standard Base64 of the text up to its first NUL byte.
    static std::string encode(const std::string &text);
    // Decodes the text up to its first NUL byte; characters outside the alphabet are skipped.
    static std::string decode(const std::string &text);
};

} // namespace Corvane
