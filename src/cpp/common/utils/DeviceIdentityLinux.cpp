/*
 * Reads the machine identifier, user name and host name from the system. The identifier comes from
 * the first usable file and is cached for the process, while the two names are looked up on each
 * call.
 */
#include "common/utils/DeviceIdentityLinux.h"

#include <QString>
#include <QSysInfo>

#include <cerrno>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Corvane {

namespace {

std::string readTrimmedFirstLine(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return std::string();
    const char *blanks = " \t\r\n";
    const size_t begin = line.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return std::string();
    // Both ends are inclusive: for "  ab " begin is 2 and end is 3, giving 2 characters.
    const size_t end = line.find_last_not_of(blanks);
    return line.substr(begin, end - begin + 1);
}

} // namespace

std::string DeviceIdentityLinux::readMachineId(const std::string &primaryPath, const std::string &fallbackPath)
{
    std::string id = readTrimmedFirstLine(primaryPath);
    if (id.empty())
        id = readTrimmedFirstLine(fallbackPath);
    return id;
}

// An empty result is cached as well, so a file that appears later goes unnoticed until restart.
std::string DeviceIdentityLinux::getSerialNumber()
{
    // The identifier does not change while the system runs; read it once per process.
    static const std::string serial = readMachineId("/etc/machine-id", "/var/lib/dbus/machine-id");
    return serial;
}

std::string DeviceIdentityLinux::getUserName()
{
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system sets no limit.
    if (bufferSize <= 0)
        bufferSize = 16384;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    struct passwd entry = {};
    struct passwd *result = nullptr;
    // ERANGE means the buffer was too small for the entry, so it is doubled and the lookup
    // repeated.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!result || !result->pw_name)
        return std::string();
    // pw_name points into buffer, so it is copied out before the buffer goes away.
    return result->pw_name;
}

std::string DeviceIdentityLinux::getHostName()
{
    return QSysInfo::machineHostName().toStdString();
}

} // namespace Corvane
