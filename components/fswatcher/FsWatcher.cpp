#include "components/fswatcher/FsWatcher.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

FsWatcher::FsWatcher(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FsWatcher::onDirectoryChanged);
}

FsWatcher::~FsWatcher() = default;

void FsWatcher::addDirectory(const QString &paths)
{
    for (const QString &path : paths.split(':', Qt::SkipEmptyParts))
        watchTree(QDir::cleanPath(path));
}

void FsWatcher::watchTree(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return;
    QStringList folders{path};
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    const QStringList watched = m_watcher.directories();
    for (const QString &folder : watched)
        folders.removeOne(folder);
    if (!folders.isEmpty())
        m_watcher.addPaths(folders);
}

void FsWatcher::onDirectoryChanged(const QString &path)
{
    if (QFileInfo(path).isDir()) {
        // Subfolders made since the last look get their own watch.
        QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
        const QStringList watched = m_watcher.directories();
        while (it.hasNext()) {
            const QString folder = it.next();
            if (!watched.contains(folder))
                watchTree(folder);
        }
        emit itemUpdated(path);
    } else {
        emit itemDeleted(path);
    }
}
