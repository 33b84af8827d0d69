#pragma once

#include <cstddef>
#include <string>

// Where the local sockets of this process live. A shared folder such as "/var/tmp/" would let
// any local user take, spoof or read these channels, so every socket lives in a folder only the
// user can enter: "$XDG_RUNTIME_DIR/<name>/" when that can be made private, else the
// configuration folder's "run/" subfolder.
class LocalSocketFolderLinux
{
public:
    // The longest socket path the kernel takes (sun_path without its terminating NUL).
    static constexpr std::size_t maxSocketPathLength = 107;

    // Creates the folder (mode 0700) when missing, or narrows an existing folder of the user's to
    // 0700. A symbolic link, a file or another user's folder is refused.
    static bool makePrivateFolder(const std::string &path);

    // The private folder for this name, ending with "/", created; empty when no place can be
    // made private. configFolder ends with "/". A place where a service name of the given length
    // would pass the kernel's limit is skipped, for a shorter one in the runtime folder or /tmp.
    static std::string choosePrivateFolder(const std::string &name, const std::string &configFolder,
                                           std::size_t longestServiceName = 0);

    // The folder every socket path of this process is built in; set once by the program's entry
    // before the first socket is opened.
    static void setFolder(const std::string &folder);
    static std::string getFolder();

    // The folder followed by the service name; empty (logged) when no folder is set or the path
    // is too long for a local socket.
    static std::string socketPath(const std::string &serviceName);
};
