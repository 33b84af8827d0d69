/*
 * Guards the creation and removal of the root folder on disk. create() records the path in the
 * configuration only once the folder is there, and remove() takes the path from the same setting.
 * remove() goes through its refused paths first, then the missing folder, the link and the
 * leftover files, and deletes only what passes them all.
 */
#include "components/rootfolder/FileSystemRootFolderManager.h"

#include "common/client/ClientConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PlatformAdapter.h"

#include <easylogging++.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// The path itself or a folder above it.
bool isSameOrAbove(const QString &folder, const QString &path)
{
    // The added "/" keeps "/data/sync" from counting as above "/data/sync2". For the folder "/"
    // the prefix would be "//", which matches nothing below it, so remove() tests "/" by itself.
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder || cleanPath.startsWith(cleanFolder + "/");
}

bool holdsAFile(const QString &folder)
{
    // Links and special files count as content too: only a tree of empty folders may go.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isDir() follows links, so a link to a folder has to be caught by the first test.
        if (info.isSymLink() || !info.isDir())
            return true;
    }
    return false;
}

} // namespace

FileSystemRootFolderManager::FileSystemRootFolderManager(ClientConfig &config)
    : m_config(config)
{
}

bool FileSystemRootFolderManager::create(const std::string &path)
{
    if (path.empty() || !Corvane::FileSystem::createFolder(path) || !Corvane::FileSystem::dirExists(path))
        return false;
    if (!m_config.setRootFolderPath(path))
        return false;
    m_config.save();
    return true;
}

bool FileSystemRootFolderManager::mount()
{
    return true;
}

bool FileSystemRootFolderManager::unmount()
{
    return true;
}

bool FileSystemRootFolderManager::remove()
{
    const QString configured = QString::fromStdString(m_config.getRootFolderPath());
    const QString path = QDir::cleanPath(configured);
    const QString home = QString::fromStdString(Corvane::PlatformAdapter::getHomeFolder());
    const QString configFolder = QString::fromStdString(Corvane::PlatformAdapter::getConfigFolder());
    // With the home folder /home/u, both /home/u and /home are refused while /home/u/Sync passes.
    if (configured.isEmpty() || !QDir::isAbsolutePath(path) || path == "/" || (!home.isEmpty() && isSameOrAbove(path, home))
        || (!configFolder.isEmpty() && isSameOrAbove(path, configFolder))) {
        LOG(ERROR) << "remove: refusing to remove " << Obfuscator::filePath(path.toStdString())
                   << ", it cannot be a root folder";
        return false;
    }
    const QFileInfo info(path);
    // exists() is false for a link whose target is gone; the second test sends such a link on to
    // the refusal below, while a folder that is simply missing counts as removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir()) {
        LOG(ERROR) << "remove: refusing to remove " << Obfuscator::filePath(path.toStdString()) << ", not a folder";
        return false;
    }
    if (holdsAFile(path)) {
        LOG(ERROR) << "remove: the root folder " << Obfuscator::filePath(path.toStdString())
                   << " still holds files, it is kept";
        return false;
    }
    return Corvane::FileSystem::removeDirRecursively(path.toStdString());
}
