/*
 * Finds or makes a folder that the user alone can enter, and builds the paths of the local sockets
 * in it. choosePrivateFolder goes through a list of candidates and hands each one that is short
 * enough to makePrivateFolder, which creates and checks it. The choice is returned, not
 * remembered: setFolder has to store it before socketPath can give a path. The stored folder is
 * the one piece of shared state, and a mutex guards it.
 */
#include "app/common/LocalSocketFolderLinux.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"

#include <easylogging++.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

std::mutex s_mutex;
std::string s_folder;

std::string withoutTrailingSlashes(std::string path)
{
    // Stops at one character so that the root stays "/"; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string withTrailingSlash(const std::string &path)
{
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

} // namespace

bool LocalSocketFolderLinux::makePrivateFolder(const std::string &path)
{
    // With a slash at the end, the open below would follow a symbolic link in spite of O_NOFOLLOW,
    // so the slashes must go first.
    const std::string folder = withoutTrailingSlashes(path);
    if (folder.empty())
        return false;
    // An existing entry is no failure here: it goes through the same checks as a new one. mkdir
    // makes only the last level, so the parent must exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG(ERROR) << "makePrivateFolder" << ": cannot create " << folder << " : " << std::strerror(errno);
        return false;
    }
    // Checked through a descriptor opened without following links, so the folder cannot be
    // swapped between the check and the change of mode.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        LOG(ERROR) << "makePrivateFolder" << ": " << folder << " is not a folder: " << std::strerror(errno);
        return false;
    }
    // Stays false until each test has passed, so every refusal still reaches the one close()
    // below. The owner is compared before the mode is changed, and fchmod runs only when the mode
    // is not 0700 yet.
    bool ok = false;
    const Corvane::PathEntry status = Corvane::FileSystemOS::readOpenEntry(descriptor);
    if (status.kind == Corvane::PathEntry::Unreadable) {
        LOG(ERROR) << "makePrivateFolder" << ": cannot read " << folder << " : " << std::strerror(status.error);
    } else if (status.owner != ::geteuid()) {
        LOG(ERROR) << "makePrivateFolder" << ": " << folder << " belongs to another user";
    } else if (status.mode != 0700 && ::fchmod(descriptor, 0700) != 0) {
        LOG(ERROR) << "makePrivateFolder" << ": cannot make " << folder << " private: " << std::strerror(errno);
    } else {
        ok = true;
    }
    ::close(descriptor);
    return ok;
}

std::string LocalSocketFolderLinux::choosePrivateFolder(const std::string &name, const std::string &configFolder,
                                                        std::size_t longestServiceName)
{
    const char *runtimeVariable = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder that exists: it is the session's, not ours to create.
    const std::string runtime =
        runtimeVariable && runtimeVariable[0] == '/' && QDir(QString::fromUtf8(runtimeVariable)).exists()
            ? withTrailingSlash(runtimeVariable)
            : std::string();
    // Every program of the user must find the same folder, so the short name is derived, not
    // random; the configuration folder in it keeps two homes of one user apart.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray::fromStdString(name + "\n" + configFolder), QCryptographicHash::Sha1);
    // Four digest bytes give eight hex digits, so the short name has 13 characters whatever the
    // length of the brand's names.
    const std::string shortName = "sync-" + digest.left(4).toHex().toStdString();

    // Order matters: the first candidate that fits and can be made private wins, and programs
    // given the same input must reach the same one.
    std::vector<std::string> candidates;
    if (!runtime.empty() && !name.empty())
        candidates.push_back(runtime + name + "/");
    if (!configFolder.empty())
        candidates.push_back(withTrailingSlash(configFolder) + "run/");
    // A deep home or runtime folder leaves no room for the names under the kernel's limit.
    if (!runtime.empty())
        candidates.push_back(runtime + shortName + "/");
    // Needs neither a runtime nor a configuration folder, so the list is never empty. For user id
    // 1000 it is 24 bytes long, which leaves 83 for a service name.
    candidates.push_back("/tmp/" + shortName + "-" + std::to_string(::geteuid()) + "/");

    for (const std::string &folder : candidates) {
        // Tested before anything is created, so a skipped candidate leaves nothing on disk. With a
        // longest name of 38 bytes, a folder of 69 just fits in 107 and one of 70 is passed over.
        if (folder.size() + longestServiceName > maxSocketPathLength)
            continue;
        // The "run/" candidate needs its parent in place, since makePrivateFolder creates one
        // level only.
        if (!configFolder.empty() && folder.compare(0, configFolder.size(), configFolder) == 0)
            Corvane::FileSystem::createPrivateFolder(configFolder);
        if (makePrivateFolder(folder))
            return folder;
    }
    LOG(ERROR) << "choosePrivateFolder" << ": no private folder for the sockets of " << name;
    return {};
}

void LocalSocketFolderLinux::setFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    // The slash lets socketPath simply append the name. An empty folder stays empty, because "/"
    // would look like a folder that had been set.
    s_folder = folder.empty() ? folder : withTrailingSlash(folder);
}

std::string LocalSocketFolderLinux::getFolder()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_folder;
}

std::string LocalSocketFolderLinux::socketPath(const std::string &serviceName)
{
    // Works on a copy taken under the lock, so a setFolder running meanwhile cannot change the
    // folder between the test and the joining.
    const std::string folder = getFolder();
    if (folder.empty()) {
        LOG(ERROR) << "socketPath" << ": no private socket folder set for " << serviceName;
        return {};
    }
    const std::string path = folder + serviceName;
    if (path.size() > maxSocketPathLength) {
        LOG(ERROR) << "socketPath" << ": socket path too long (" << path.size() << " bytes): " << path;
        return {};
    }
    return path;
}
