#pragma once

#include <string>

namespace Corvane {

// The device identifier and name a new configuration keeps, and the key under which this user's
// secrets on this machine are sealed. Nothing is cached or stored.
class DeviceInfoUtils
{
public:
    // "mox-" followed by the Base64 of MD5(serial number ":" login name): 28 characters.
    static std::string createUniqueDevID();
    static std::string createUniqueDevName();
    // The login name, ':' and the serial number. Fixed for good: any change makes every stored
    // secret unreadable.
    static std::string getUniqueEncryptionKey();
};

} // namespace Corvane
