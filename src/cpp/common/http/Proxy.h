#pragma once

#include <cstdint>

namespace Corvane {

// The proxy settings a connection carries, in fixed-size NUL-terminated arrays.
class Proxy
{
public:
    Proxy();
    Proxy(const char *host, int32_t port);
    Proxy(const char *host, int32_t port, const char *user, const char *password);

    // Each given text is cut to its array and terminated; a null text zeroes its array.
    void setProxy(const char *host, int32_t port, const char *user, const char *password);
    void setProxy(const Proxy &other);

    char host[50];
    char user[100];
    char password[100];
    int32_t port;
};

} // namespace Corvane
