#pragma once

#include <atomic>
#include <string>
#include <vector>

// Keeps user data out of uploaded logs: paths become chains of short hashes (one per component,
// extension kept readable), tokens are masked. Debug mode switches path masking off, never token
// masking.
class Obfuscator
{
public:
    static void setAnonimize(bool needToObfuscate);

    static std::string filePath(const std::string &path);
    static std::vector<std::string> filePathes(const std::vector<std::string> &paths);

    // The 15-character hash of a whole text, or the text itself with the switch off.
    static std::string anonimize(const std::string &text);
    // The first length (at most 32) characters of the lower-case hex MD5 of the text's bytes.
    static std::string anonimize_impl(const std::string &text, int length);

    // Every byte at an even position becomes "X", whatever the switch says.
    static std::string token(const std::string &text);

private:
    static std::atomic<bool> m_needToObfuscate;
};
