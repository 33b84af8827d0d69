/*
 * Works out where an offered package is stored and tells whether it is already there. The
 * constructor creates the folders and checks the names the server sent; it sets m_packagePath only
 * as its last step, so an empty path means that the package was refused or its folder could not be
 * made. The other methods rely on that, as does the download, which does not start without a path.
 */
#include "components/updateCheckController/UpdatePackageSpoolManager.h"

#include "common/client/ClientConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>

namespace {

QString qPath(const std::string &path) { return QString::fromUtf8(path.c_str(), int(path.size())); }

bool makeFolder(const std::string &path)
{
    if (QDir().mkpath(qPath(path)))
        return true;
    LOG(ERROR) << "Error creating upgrade package spool folder " << Obfuscator::filePath(path);
    return false;
}

} // namespace

UpdatePackageSpoolManager::UpdatePackageSpoolManager(const ClientConfig &config, const UpdateCheckReceipt &receipt)
    : m_config(config)
    , m_receipt(receipt)
    , m_spoolFolder(config.getCacheFolder() + "/updates_spool")
{
    makeFolder(m_spoolFolder);

    const std::string &downloadPath = m_receipt.downloadPath;
    const std::size_t slash = downloadPath.rfind('/');
    // "/files/app/setup.pkg" gives "setup.pkg". A path that ends in a slash gives an empty name,
    // which is refused below.
    const std::string fileName = slash == std::string::npos ? downloadPath : downloadPath.substr(slash + 1);
    // The server names a folder and a file on this disk: neither may climb out of the spool.
    if (!isSafePathComponent(m_receipt.version) || !isSafePathComponent(fileName)) {
        LOG(ERROR) << "Refusing upgrade package: version or file name is not a plain name";
        return;
    }
    const std::string versionFolder = m_spoolFolder + "/" + m_receipt.version + "/";
    if (!makeFolder(versionFolder))
        return;
    // canonicalFilePath() resolves symbolic links and is empty for a missing path, so both folders
    // must exist by now. A version folder that is a link to another place has a different parent
    // and is refused.
    const QString spool = QFileInfo(qPath(m_spoolFolder)).canonicalFilePath();
    const QString version = QFileInfo(qPath(versionFolder)).canonicalFilePath();
    if (spool.isEmpty() || QFileInfo(version).path() != spool) {
        LOG(ERROR) << "Refusing upgrade package: its folder lies outside the spool folder";
        return;
    }
    m_packagePath = versionFolder + fileName;
}

bool UpdatePackageSpoolManager::isUpdatePackageLocallyAvailable() const
{
    if (m_packagePath.empty())
        return false;
    Corvane::FileStat record;
    if (Corvane::FileSystem::statFile(m_packagePath, record) != 0)
        return false;
    long long size = 0;
    // Regular files only: a folder or device at that path does not count, whatever its size. A
    // matching size says nothing about the content, which the caller checks by signature.
    return announcedSize(m_receipt.size, &size) && S_ISREG(record.st_mode) && record.st_size == size;
}

bool UpdatePackageSpoolManager::cleanupSpoolDir() const
{
    QDir spool(qPath(m_spoolFolder));
    if (!spool.exists())
        return true;
    return spool.removeRecursively();
}

bool UpdatePackageSpoolManager::announcedSize(const std::string &text, long long *size)
{
    const char *start = text.c_str();
    char *end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the number system: "1024" is 1024, "0x400" is also 1024, and
    // "010" is 8. Reading stops at the first character that does not fit.
    const long long value = std::strtoll(start, &end, 0);
    if (end == start || errno == ERANGE)
        return false;
    *size = value;
    return true;
}

bool UpdatePackageSpoolManager::isSafePathComponent(const std::string &name)
{
    // The explicit length 3 makes the NUL part of the searched set; without it the string would
    // end before that character.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}
