/*
 * Takes a downloaded package from signature check to opened installer, and tidies up on a later
 * call. performUpgradeActions() verifies the file, mounts the image in a fresh folder, records
 * that folder in the cache and opens the package inside. The mount has to outlive this call
 * because the installer reads from it, so checkForPostUpgradeActions() uses the cached path to
 * unmount it afterwards.
 */
#include "components/upgradeManager/LinuxUpgradeManager.h"

#include "app/common/AppConfig.h"
#include "app/common/BrandingInterface.h"
#include "common/utils/Obfuscator.h"
#include "components/upgradeManager/UpdatePackageSignature.h"
#include "components/utils/PlatformToolTable.h"

#include <easylogging++.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

std::string logPath(const QString &path) { return Obfuscator::filePath(path.toStdString()); }

} // namespace

// The brand is kept as a plain pointer and read again in later calls, so it must outlive this
// object. It may be null.
LinuxUpgradeManager::LinuxUpgradeManager(const BrandingInterface *brand)
    : m_cacheHandler(QString::fromStdString(AppConfig::getConfigFolder(brand)))
    , m_brand(brand)
{
}

bool LinuxUpgradeManager::performUpgradeActions(const std::string &packagePath)
{
    const QString path = QString::fromStdString(packagePath);
    if (!QFileInfo::exists(path) && QFileInfo(path).suffix() != "dmg")
        return false;
    // Nothing of a package is unpacked or run unless the brand signed it; one that fails is not
    // kept to be offered again.
    if (!UpdatePackageSignature::verifyBeside(path, m_brand ? m_brand->getUpdatePublicKey() : QString())) {
        QFile::remove(path);
        QFile::remove(UpdatePackageSignature::signaturePathOf(path));
        return false;
    }
    QString mountPoint;
    if (!unArchiveUpgradePackage(path, mountPoint))
        return false;
    // Recorded before the package is opened, so the mount point is still known if the application
    // ends while the installer is running.
    m_cacheHandler.writeCache(UpgradeInfoCache{mountPoint});
    const bool opened = openUpgradePackage(mountPoint);
    // Nothing will use the image when opening fails, so it is unmounted right away instead of at
    // the next post-upgrade check.
    if (!opened)
        unmountUpgradePackage(mountPoint);
    return opened;
}

bool LinuxUpgradeManager::unArchiveUpgradePackage(const QString &imagePath, QString &mountPoint)
{
    const QString parent = PlatformToolTable::mountPointParent();
    if (!PlatformToolTable::makeMountPointParent()) {
        LOG(ERROR) << "unArchiveUpgradePackage" << ": error creating mount point for dmg upgrade package";
        return false;
    }
    // A new UUID for each attempt keeps the mount apart from one that an earlier upgrade may have
    // left behind.
    const QString folder = parent + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (QFileInfo::exists(folder)) {
        LOG(ERROR) << "unArchiveUpgradePackage"
                   << ": can't create mount point for dmg upgrade package: directory already exists";
        return false;
    }
    QDir().mkdir(folder);
    // The result of mkdir() is not used; whether the folder is really there decides.
    if (!QFileInfo(folder).isDir()) {
        LOG(ERROR) << "unArchiveUpgradePackage" << ": error creating mount point for dmg upgrade package";
        return false;
    }
    // Set before the image is attached, so the caller must go by the return value and not by a
    // filled mount point.
    mountPoint = folder;
    LOG(INFO) << "Upgrade package mount point set to: " << logPath(folder);
    return PlatformToolTable::run(PlatformToolTable::DiskImageTool,
                                  {"attach", imagePath, "-mountpoint", folder, "-noverify", "-nobrowse", "-noautoopen"})
           == 0;
}

bool LinuxUpgradeManager::openUpgradePackage(const QString &mountPoint)
{
    // The installer must sit at the top of the image and bear the application's name: for an app
    // called Example it is Example.pkg.
    const QString package = mountPoint + "/" + (m_brand ? m_brand->getAppName() : QString()) + ".pkg";
    if (QFileInfo::exists(package))
        return PlatformToolTable::run(PlatformToolTable::OpenTool, {package, "-F"}) == 0;
    LOG(ERROR) << "Upgrade package " << logPath(package) << " not found!";
    return false;
}

bool LinuxUpgradeManager::unmountUpgradePackage(const QString &mountPoint)
{
    LOG(INFO) << "Ummounting upgrade package at: " << logPath(mountPoint);
    // The outcome of the tool is not looked at, so the true returned here does not confirm that
    // the image was unmounted.
    PlatformToolTable::start(PlatformToolTable::UnmountTool, {mountPoint});
    return true;
}

bool LinuxUpgradeManager::checkForPostUpgradeActions()
{
    UpgradeInfoCache cache;
    if (!m_cacheHandler.readCache(cache)) {
        LOG(ERROR) << "checkForPostUpgradeActions" << ": error reading upgrade cache data file";
        return false;
    }
    // No mount point recorded means that there is nothing to clean up, which counts as success.
    if (cache.packageMountPoint.isEmpty())
        return true;
    if (QFileInfo::exists(cache.packageMountPoint)) {
        unmountUpgradePackage(cache.packageMountPoint);
        // The record is dropped once handled, so the same mount point is not processed again at
        // the next check.
        m_cacheHandler.removeCache();
        return true;
    }
    // The recorded folder is already gone: the stale record is removed, and false tells the caller
    // that nothing was unmounted.
    m_cacheHandler.removeCache();
    return false;
}

std::unique_ptr<UpgradeManager> UpgradeManagerFactory::createUpgradeManager(const BrandingInterface *brand)
{
    // The caller owns the returned manager, but the brand stays with whoever passed it in.
    return std::make_unique<LinuxUpgradeManager>(brand);
}
