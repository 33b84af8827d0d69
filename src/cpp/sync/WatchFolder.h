#pragma once

#include <ostream>
#include <string>

namespace Sync {

// A top-level upload folder of an older client version: its name on the server and the name it
// has locally, directly below the root folder.
struct WatchFolder
{
    std::string serverName;
    std::string localName;
};

inline bool operator==(const WatchFolder &first, const WatchFolder &second)
{
    return first.serverName == second.serverName && first.localName == second.localName;
}

// "server: <server name> local: <local name>"
inline std::ostream &operator<<(std::ostream &out, const WatchFolder &folder)
{
    return out << "server: " << folder.serverName << " local: " << folder.localName;
}

} // namespace Sync
