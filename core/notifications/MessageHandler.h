#pragma once

#include <string>

// Receives each complete message of a local-socket listener.
class MessageHandler
{
public:
    virtual ~MessageHandler() = default;

    // The message without its terminating NUL. Returns the reply to send back; empty for none.
    virtual std::string processData(const char *data) = 0;
};
