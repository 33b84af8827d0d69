/*
 * Decides at program start whether to run normally or to install the application from a mounted
 * disk image. performStartupActions() reads the options, first waits for an earlier process if
 * asked, then compares the version in the image's property list with the installed one and either
 * returns, stops a downgrade or goes to installApp(). installApp() and the downgrade branch end
 * the process, so the caller gets control back only when nothing is installed.
 * completeStartupAction() is a separate step for autostart and the file manager extension. The
 * /Volumes and /Applications paths go through rooted(), which puts m_rootPrefix in front.
 */
#include "components/startupActionsManager/LinuxStartupActionsManager.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/client/ClientConfig.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/Utils.h"
#include "components/fileBrowserExtensionHelper/FinderExtensionHelper.h"
#include "components/utils/PlatformToolTable.h"

#include <easylogging++.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <getopt.h>
#include <grp.h>
#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

QString qPath(const std::string &path) { return QString::fromUtf8(path.c_str()); }

// Stops at the first failure and leaves what was copied so far. QFile::copy() does not overwrite,
// so the target must not hold the same files already.
bool copyTree(const QString &source, const QString &target)
{
    if (!QDir().mkpath(target))
        return false;
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString destination = target + "/" + QDir(source).relativeFilePath(path);
        // Links are tested first because isDir() follows them and would turn a linked folder into
        // a plain one.
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), destination))
                return false;
        } else if (info.isDir()) {
            if (!QDir().mkpath(destination))
                return false;
        } else if (!QFile::copy(path, destination)) {
            return false;
        }
    }
    return true;
}

// Explicit members of "admin" from a group file ("name:password:gid:member,member").
bool groupFileMembers(const QString &groupFile, QStringList &members)
{
    QFile file(groupFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd()) {
        // "admin:x:80:u1,u2" gives four fields and the members u1 and u2. trimmed() takes off the
        // line end, which would otherwise stick to the last member. An empty member field yields
        // one empty name, which hasUserAdminPrivileges() skips.
        const QList<QByteArray> fields = file.readLine().trimmed().split(':');
        if (fields.size() == 4 && fields[0] == "admin") {
            for (const QByteArray &member : fields[3].split(','))
                members << QString::fromUtf8(member);
            return true;
        }
    }
    return false;
}

bool systemGroupMembers(QStringList &members)
{
    std::vector<char> buffer(16384);
    group entry{};
    group *found = nullptr;
    // ERANGE means the buffer is too small for the group's strings. It doubles from 16384 bytes up
    // to 1048576, six steps, and after that the lookup counts as failed.
    while (getgrnam_r("admin", &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (!found)
        return false;
    for (char **member = found->gr_mem; member && *member; ++member)
        members << QString::fromUtf8(*member);
    return true;
}

} // namespace

LinuxStartupActionsManager::LinuxStartupActionsManager(BrandingInterface *brand, const QString &rootPrefix)
    : StartupActionsManager(brand)
    , m_rootPrefix(rootPrefix)
{
}

std::string LinuxStartupActionsManager::appName() const
{
    return m_brand ? m_brand->getAppName().toStdString() : std::string();
}

std::string LinuxStartupActionsManager::getVolumeName() const
{
    return appName() + ".localized";
}

std::string LinuxStartupActionsManager::rooted(const std::string &path) const
{
    return m_rootPrefix.toStdString() + path;
}

LinuxStartupActionsManager::Options LinuxStartupActionsManager::parseOptions(int argc, char **argv)
{
    static const option longOptions[] = {
        {"no-upgrade-check", no_argument, nullptr, 'N'},
        {"dmg-mount-point", required_argument, nullptr, 'm'},
        {"download-path", required_argument, nullptr, 'd'},
        {"wait-pid", required_argument, nullptr, 'w'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt reorders what it parses: work on a copy so the application's arguments stay.
    std::vector<char *> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    Options options;
    const int savedError = opterr;
    // opterr = 0 keeps getopt from printing about options it does not know, and optind = 0 makes
    // glibc start a fresh scan, whatever was parsed before.
    opterr = 0;
    optind = 0;
    int option;
    while ((option = getopt_long(argc, arguments.data(), "Nm:d:w:C", longOptions, nullptr)) != -1) {
        switch (option) {
        case 'N':
            options.noUpgradeCheck = true;
            break;
        case 'm':
            options.mountPoint = optarg;
            break;
        case 'd':
            options.downloadPath = optarg;
            break;
        case 'w':
            options.waitPid = optarg;
            break;
        default:
            break;
        }
    }
    optind = 0;
    opterr = savedError;
    return options;
}

// "2.13.4" gives 2 * 10000 + 13 * 100 + 4 = 21304 and "3.1" gives 30100, as parts not read stay 0;
// an empty version gives 0. Minor and patch must stay below 100 for the numbers to sort like the
// versions.
std::int64_t LinuxStartupActionsManager::getReleaseNumber(const std::string &version)
{
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (!version.empty())
        std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch);
    return std::int64_t(major) * 10000 + std::int64_t(minor) * 100 + patch;
}

bool LinuxStartupActionsManager::getAppVersionFromPlistFile(const std::string &path, std::string &version)
{
    LOG(INFO) << "Checking plist file...";
    QFile file(qPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("plist"))
        return false;
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("dict"))
        return false;
    QString key;
    // In a property list dict each key element is followed by its value, so the last key read
    // belongs to the next other element. Values that are not wanted are skipped whole, or nested
    // elements would be taken for keys of this dict.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("key")) {
            key = reader.readElementText();
            continue;
        }
        if (key == QLatin1String("CFBundleVersion") && reader.name() == QLatin1String("string"))
            version = reader.readElementText().toStdString();
        else
            reader.skipCurrentElement();
        key.clear();
    }
    // True means only that the file parsed; without a CFBundleVersion string, version keeps what
    // the caller put in.
    return !reader.hasError();
}

bool LinuxStartupActionsManager::performStartupActions(int argc, char **argv)
{
    const std::string app = appName();
    if (app.empty())
        return false;
    const Options options = parseOptions(argc, argv);

    if (!options.waitPid.empty()) {
        bool isNumber = false;
        const int pid = QString::fromStdString(options.waitPid).toInt(&isNumber, 10);
        // The image is detached and the package deleted only after that process has gone; a bad
        // number or a failed wait is logged and the start goes on.
        if (isNumber && pid > 0 && Utils::waitForProcessByPid(pid)) {
            LOG(INFO) << "Pid " << options.waitPid << " exited - unmounting dmg package";
            cleanup(options.mountPoint, options.downloadPath);
        } else {
            LOG(ERROR) << "Error waiting for pid " << options.waitPid;
        }
    }
    // startAppAfterInstall() passes -N, so the freshly installed program leaves here and does not
    // begin another installation.
    if (options.noUpgradeCheck)
        return true;

    // The bundle the installation would copy: on the given mount point, else on the image's volume.
    const std::string imageFolder =
        options.mountPoint.empty() ? rooted("/Volumes/" + getVolumeName()) : options.mountPoint;
    const std::string imagePlist = imageFolder + "/" + app + ".app/Contents/Info.plist";
    if (!QFileInfo(qPath(imagePlist)).isFile())
        return true;

    LOG(INFO) << "Checking app version for upgrade...";
    std::string imageVersion;
    // If the version cannot be read it stays empty and counts as release 0, lower than any
    // installed release above 0.
    getAppVersionFromPlistFile(imagePlist, imageVersion);
    const std::int64_t imageRelease = getReleaseNumber(imageVersion);

    const std::string installedPlist = rooted("/Applications/" + app + ".app/Contents/Info.plist");
    if (!QFileInfo(qPath(installedPlist)).exists()) {
        LOG(INFO) << "Installing app...";
        // installApp() does not return, so the comparison below is reached only with a bundle
        // already installed.
        installApp(options.mountPoint, options.downloadPath);
    }
    std::string installedVersion;
    getAppVersionFromPlistFile(installedPlist, installedVersion);
    const std::int64_t installedRelease = getReleaseNumber(installedVersion);
    LOG(INFO) << "Currently installed app version (from plist info bundle):" << installedRelease;
    LOG(INFO) << "Running: " << imageRelease << " - installed: " << installedRelease;
    // An equal release is installed again; only a lower one stops here, such as 21304 over an
    // installed 21310.
    if (imageRelease < installedRelease) {
        syslog(LOG_NOTICE, "%s: stopping installation process: won't perform an application donwgrade from version %lu to version %lu",
               "performStartupActions", (unsigned long)installedRelease, (unsigned long)imageRelease);
        LOG(WARNING) << "performStartupActions" << ": stopping installation process: won't perform an application downgrade from version "
                     << installedRelease << " to version " << imageRelease;
        cleanup(options.mountPoint, options.downloadPath);
        std::exit(0);
    }
    LOG(INFO) << "Upgrading app...";
    installApp(options.mountPoint, options.downloadPath);
}

bool LinuxStartupActionsManager::isRemovableDownloadPath(const std::string &path) const
{
    const QFileInfo info(qPath(path));
    // The canonical path has links and ".." resolved, so the comparisons below see where the
    // package really lies; it is empty when the path does not exist, and that is refused.
    const QString canonical = info.canonicalFilePath();
    if (path.empty() || canonical.isEmpty() || canonical == "/" || canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
        return false;
    // A package in the update spool of any user: "<config>/cache/<user>/updates_spool/...".
    const QString cache = QFileInfo(qPath(AppConfig::getConfigFolder(m_brand)) + "/cache").canonicalFilePath();
    if (!cache.isEmpty() && canonical.startsWith(cache + "/")) {
        const QStringList below = canonical.mid(cache.size() + 1).split('/');
        // With the cache at /c/cache, /c/cache/u/updates_spool/p.dmg splits into u, updates_spool
        // and p.dmg and passes. The spool folder itself has only two parts and is refused.
        if (below.size() >= 3 && below[1] == QLatin1String("updates_spool"))
            return true;
    }
    // Or what lies in a mount point made for an upgrade package.
    const QString mounts = QFileInfo(PlatformToolTable::mountPointParent()).canonicalFilePath();
    return !mounts.isEmpty() && canonical.startsWith(mounts + "/");
}

bool LinuxStartupActionsManager::cleanup(const std::string &mountPoint, const std::string &downloadPath)
{
    // The image is detached even when no package path was given; the false returned then says only
    // that nothing was deleted.
    const std::string image = mountPoint.empty() ? rooted("/Volumes/" + getVolumeName()) : mountPoint;
    PlatformToolTable::start(PlatformToolTable::DiskImageTool, {"detach", qPath(image), "-force"});
    if (downloadPath.empty())
        return false;
    if (!isRemovableDownloadPath(downloadPath)) {
        LOG(ERROR) << "cleanup" << ": refusing to delete " << Obfuscator::filePath(downloadPath)
                   << ": not a downloaded upgrade package";
        return false;
    }
    const QFileInfo info(qPath(downloadPath));
    // A link is removed itself, not the folder it points to.
    if (info.isDir() && !info.isSymLink())
        return QDir(info.filePath()).removeRecursively();
    return QFile::remove(info.filePath());
}

void LinuxStartupActionsManager::installApp(const std::string &mountPoint, const std::string &downloadPath)
{
    // The new program is started only after a complete copy, while cleanup and the exit with code
    // 0 follow a failure too.
    if (initiateInstallProcedure(mountPoint, downloadPath))
        startAppAfterInstall();
    cleanup(mountPoint, downloadPath);
    std::exit(0);
}

bool LinuxStartupActionsManager::initiateInstallProcedure(const std::string &mountPoint, const std::string &downloadPath)
{
    const std::string app = appName();
    const char *userVariable = std::getenv("USER");
    const std::string user = userVariable ? userVariable : "";
    if (user.empty()) {
        LOG(ERROR) << "Can't find user name";
        cleanup(mountPoint, downloadPath);
        return false;
    }
    // error separates a group that could not be read from a user who is not in it; both end the
    // installation, the second further down.
    bool error = false;
    const bool admin = hasUserAdminPrivileges(user, error);
    if (error) {
        LOG(ERROR) << "Error checking user privileges";
        return false;
    }
    const std::string destination = rooted("/Applications/" + app + ".app");
    const Corvane::PathEntry installed = Corvane::FileSystemOS::readEntry(destination, true);
    bool present = true;
    if (installed.presence() != Corvane::PathEntry::Presence::Present) {
        // ENOENT means a first installation with nothing to remove. After any other error present
        // stays true, so the removal below is still tried.
        if (installed.error == ENOENT)
            present = false;
        else
            LOG(ERROR) << "Error stating " << Obfuscator::filePath(destination) << ": "
                       << std::strerror(installed.error) << " - trying anyway package upgrade";
    }
    LOG(INFO) << "Installing " << app << " app bundle...";
    std::string sourceFolder;
    if (!mountPoint.empty()) {
        sourceFolder = mountPoint;
        LOG(INFO) << "Setting dmg mount point to " << Obfuscator::filePath(mountPoint);
    } else {
        sourceFolder = rooted("/Volumes/" + getVolumeName());
    }
    const std::string sourceBundle = sourceFolder + "/" + app + ".app";
    LOG(INFO) << "Setting app bundle path to " << Obfuscator::filePath(sourceBundle);
    // This test comes before the old bundle is touched, so a user without the rights keeps the
    // installed program.
    if (!admin) {
        LOG(ERROR) << "Admin privileges are required to install " << app;
        return false;
    }
    if (present) {
        LOG(INFO) << "Removing old " << app << " app bundle: " << Obfuscator::filePath(destination);
        // The old bundle has to go first because copyTree() cannot write over existing files; if
        // it cannot be removed, nothing is copied.
        const QFileInfo old(qPath(destination));
        const bool removed = old.isDir() && !old.isSymLink() ? QDir(old.filePath()).removeRecursively()
                                                              : QFile::remove(old.filePath());
        if (!removed) {
            LOG(ERROR) << "Error removing " << Obfuscator::filePath(destination);
            return false;
        }
    }
    LOG(INFO) << "Moving " << Obfuscator::filePath(sourceBundle) << " to /Applications folder";
    if (copyTree(qPath(sourceBundle), qPath(destination)))
        return true;
    LOG(ERROR) << "Error renaming " << Obfuscator::filePath(sourceFolder) << " to " << Obfuscator::filePath(destination)
               << " : " << std::strerror(errno);
    return false;
}

bool LinuxStartupActionsManager::hasUserAdminPrivileges(const std::string &user, bool &error) const
{
    // Set at the start and cleared only once the member list was read, so each early return
    // reports an error.
    error = true;
    if (user.empty()) {
        LOG(INFO) << "Missing user name...";
        return false;
    }
    QStringList members;
    const bool found = m_rootPrefix.isEmpty() ? systemGroupMembers(members)
                                              : groupFileMembers(m_rootPrefix + "/etc/group", members);
    if (!found) {
        LOG(INFO) << "Can't group 'admin'...";
        return false;
    }
    error = false;
    for (const QString &member : members) {
        if (!member.isEmpty() && member == qPath(user)) {
            LOG(INFO) << "User has admin privileges";
            return true;
        }
    }
    return false;
}

bool LinuxStartupActionsManager::startAppAfterInstall()
{
    const std::string app = appName();
    const std::string executable = rooted("/Applications/" + app + ".app/Contents/MacOS/" + app);
    LOG(INFO) << "Starting " << Obfuscator::filePath(executable);
    // A detached process lives on after installApp() ends this one.
    return QProcess::startDetached(qPath(executable), {"-N"});
}

bool LinuxStartupActionsManager::completeStartupAction(ClientConfig &config)
{
    // Autostart is switched on at the first run only, so a later choice in the settings is not
    // overwritten here.
    if (config.isFirstRun()) {
        Utils::setAutostart(AppConfig::getAppContext(m_brand), true);
        config.setAutostart(true);
    }
    FinderExtensionHelper helper(m_brand);
    // Loading is tried only after a successful installation of the plugin, and the result speaks
    // for the plugin alone, not for autostart.
    return helper.installPlugin() ? helper.loadPlugin() : false;
}
