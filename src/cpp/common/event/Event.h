#pragma once

#include <string>

namespace Corvane {

// An engine-to-tray message that writes and reads itself in the common envelope:
// {"x-category": <kind>, "x-body": <body>}.
class Event
{
public:
    static constexpr const char *EVENT_CATEGORY = "x-category";
    static constexpr const char *EVENT_BODY = "x-body";

    virtual ~Event() = default;

    virtual bool isValid() const = 0;
    // Compact JSON; empty when the event is not valid.
    virtual std::string serialize() const = 0;
    virtual bool deserialize(const std::string &message) = 0;

    // The "x-category" of any message text; empty when it cannot be read.
    static std::string getEventCategory(const std::string &message);
};

// The string value of a member of the top-level JSON object; empty on any failure (logged).
std::string getJsonField(const std::string &json, const std::string &name);

} // namespace Corvane
