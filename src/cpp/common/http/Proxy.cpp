/*
 * Copies proxy settings into the fixed arrays; the constructors and both setters end in the same
 * four-argument setProxy.
 */
#include "common/http/Proxy.h"

#include <cstring>

namespace Corvane {

namespace {

template <size_t N>
void copyText(char (&target)[N], const char *text)
{
    // Zeroing first supplies the terminator that strncpy omits when it cuts: host[50] keeps at
    // most 49 characters.
    memset(target, 0, N);
    if (text)
        strncpy(target, text, N - 1);
}

} // namespace

Proxy::Proxy()
{
    setProxy(nullptr, 0, nullptr, nullptr);
}

Proxy::Proxy(const char *host, int32_t port)
{
    setProxy(host, port, nullptr, nullptr);
}

Proxy::Proxy(const char *host, int32_t port, const char *user, const char *password)
{
    setProxy(host, port, user, password);
}

void Proxy::setProxy(const char *newHost, int32_t newPort, const char *newUser, const char *newPassword)
{
    copyText(host, newHost);
    copyText(user, newUser);
    copyText(password, newPassword);
    port = newPort;
}

void Proxy::setProxy(const Proxy &other)
{
    // Copying from itself would zero each array before reading it.
    if (&other == this)
        return;
    setProxy(other.host, other.port, other.user, other.password);
}

} // namespace Corvane
