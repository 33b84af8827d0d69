#include "common/base/LastError.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// The message area holds at most this many characters; longer texts are cut.
constexpr size_t kMaxMessageLength = 511;

// Callers use the last error from the configuration thread only, but the codecs that set it
// may run anywhere; the lock keeps a stray writer from tearing the string.
std::mutex errorMutex;
int lastErrorCode = 0;
std::string lastErrorMsg;

} // namespace

void resetError()
{
    std::lock_guard<std::mutex> lock(errorMutex);
    lastErrorCode = 0;
    lastErrorMsg.clear();
}

void setError(int code, const char *message)
{
    std::string text = message ? std::string(message) : std::string();
    if (text.size() > kMaxMessageLength)
        text.resize(kMaxMessageLength);
    std::lock_guard<std::mutex> lock(errorMutex);
    lastErrorCode = code;
    lastErrorMsg = std::move(text);
}

void setErrorF(int code, const char *format, ...)
{
    char buffer[kMaxMessageLength + 1] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    std::lock_guard<std::mutex> lock(errorMutex);
    lastErrorCode = code;
    // An empty formatted text keeps the previous message beside the new code.
    if (buffer[0] != '\0')
        lastErrorMsg = buffer;
}

int getLastErrorCode()
{
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastErrorCode;
}

std::string getLastErrorMsg()
{
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastErrorMsg;
}
