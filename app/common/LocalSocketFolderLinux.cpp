#include "app/common/LocalSocketFolderLinux.h"

#include <easylogging++.h>

#include <QDir>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex s_mutex;
std::string s_folder;

std::string withoutTrailingSlashes(std::string path)
{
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
    const std::string folder = withoutTrailingSlashes(path);
    if (folder.empty())
        return false;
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
    bool ok = false;
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        LOG(ERROR) << "makePrivateFolder" << ": cannot read " << folder << " : " << std::strerror(errno);
    } else if (status.st_uid != ::geteuid()) {
        LOG(ERROR) << "makePrivateFolder" << ": " << folder << " belongs to another user";
    } else if ((status.st_mode & 07777) != 0700 && ::fchmod(descriptor, 0700) != 0) {
        LOG(ERROR) << "makePrivateFolder" << ": cannot make " << folder << " private: " << std::strerror(errno);
    } else {
        ok = true;
    }
    ::close(descriptor);
    return ok;
}

std::string LocalSocketFolderLinux::choosePrivateFolder(const std::string &name, const std::string &configFolder)
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute runtime folder that exists: it is the session's, not ours to create.
    if (runtime && runtime[0] == '/' && QDir(QString::fromUtf8(runtime)).exists() && !name.empty()) {
        const std::string folder = withTrailingSlash(runtime) + name + "/";
        if (makePrivateFolder(folder))
            return folder;
    }
    if (configFolder.empty())
        return {};
    const std::string folder = withTrailingSlash(configFolder) + "run/";
    QDir().mkpath(QString::fromStdString(withTrailingSlash(configFolder)));
    return makePrivateFolder(folder) ? folder : std::string();
}

void LocalSocketFolderLinux::setFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_folder = folder.empty() ? folder : withTrailingSlash(folder);
}

std::string LocalSocketFolderLinux::getFolder()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_folder;
}

std::string LocalSocketFolderLinux::socketPath(const std::string &serviceName)
{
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
