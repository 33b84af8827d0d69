#pragma once

#include <string>

namespace Corvane {

// Who and where the client runs, from the Linux system. The machine identifier stands in for a
// platform serial number: stored secrets are sealed under a key built from it, so the source
// must never change, or every stored secret becomes unreadable.
class DeviceIdentityLinux
{
public:
    // The machine identifier from /etc/machine-id, else /var/lib/dbus/machine-id; empty when
    // neither holds one.
    static std::string getSerialNumber();
    // The login name of the effective user (getpwuid(geteuid())), empty when it has none.
    static std::string getUserName();
    // The host name as Qt gives it.
    static std::string getHostName();

    // The first non-empty machine identifier of the two files, blanks and line ends trimmed.
    static std::string readMachineId(const std::string &primaryPath, const std::string &fallbackPath);
};

} // namespace Corvane
