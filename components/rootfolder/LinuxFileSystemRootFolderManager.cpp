/*
 * Adds desktop decoration to the plain root folder handling: mount() sets the folder icon, then
 * puts the folder into the GTK bookmarks. Both steps read the root folder from the configuration,
 * so it has to be set before. A failure in either is logged or passed over, and mount() still
 * returns true.
 */
#include "components/rootfolder/LinuxFileSystemRootFolderManager.h"

#include "common/client/ClientConfig.h"
#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

const char *const ROOT_FOLDER_ICON = "magicFolder.png";
const int gioTimeoutMs = 5000;

// The local path a bookmark line names, without its trailing "/"; empty for other lines.
QString bookmarkedPath(const QByteArray &line)
{
    const int space = line.indexOf(' ');
    const QUrl url = QUrl::fromEncoded(space < 0 ? line : line.left(space));
    if (!url.isLocalFile())
        return QString();
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

QString getIconPath()
{
    // An executable in /opt/app/bin leads to /opt/app/Resources/magicFolder.png. cd() leaves the
    // folder unchanged when Resources is missing, so the caller has to check that the file exists,
    // as setIcon() does.
    QDir folder(QCoreApplication::applicationDirPath());
    folder.cdUp();
    folder.cd("Resources");
    return QDir::toNativeSeparators(folder.absoluteFilePath(ROOT_FOLDER_ICON));
}

LinuxFileSystemRootFolderManager::LinuxFileSystemRootFolderManager(ClientConfig &config)
    : FileSystemRootFolderManager(config)
{
}

bool LinuxFileSystemRootFolderManager::mount()
{
    setIcon();
    addToBookmarks();
    return true;
}

bool LinuxFileSystemRootFolderManager::unmount()
{
    return true;
}

QString LinuxFileSystemRootFolderManager::bookmarksFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/gtk-3.0/bookmarks";
}

void LinuxFileSystemRootFolderManager::setIcon() const
{
    const QString icon = getIconPath();
    if (!QFileInfo::exists(icon)) {
        LOG(WARNING) << "Could not find icon: " << icon.toStdString() << " for root folder";
        return;
    }
    // Desktops without gvfs have no gio; the folder keeps its usual icon then.
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        return;
    const QString root = QDir::cleanPath(QString::fromStdString(m_config.getRootFolderPath()));
    QProcess process;
    process.start(gio, {"set", root, "metadata::custom-icon", QUrl::fromLocalFile(icon).toString(QUrl::FullyEncoded)});
    // The wait also fails when gio could not be started. After the kill the second wait lets the
    // process end before the QProcess object is destroyed.
    if (!process.waitForFinished(gioTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

void LinuxFileSystemRootFolderManager::addToBookmarks() const
{
    // Cleaning drops a trailing "/", as bookmarkedPath() does, so the two compare equal. An empty
    // root must stop here, as it would equal the empty path of a blank line.
    const QString root = QDir::cleanPath(QString::fromStdString(m_config.getRootFolderPath()));
    if (root.isEmpty())
        return;
    const QString path = bookmarksFilePath();
    QByteArray content;
    QFile existing(path);
    if (existing.exists()) {
        // A file we cannot read is left alone rather than replaced by one line.
        if (!existing.open(QIODevice::ReadOnly)) {
            LOG(WARNING) << "addToBookmarks: cannot read the bookmarks";
            return;
        }
        content = existing.readAll();
        existing.close();
    }
    for (const QByteArray &line : content.split('\n')) {
        if (bookmarkedPath(line) == root)
            return;
    }
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;
    // The new entry goes on top and the old content follows unchanged.
    const QByteArray bookmarks = QUrl::fromLocalFile(root).toEncoded() + '\n' + content;
    if (!Corvane::FileSystemOS::writeFileAtomically(QFile::encodeName(path).toStdString(), bookmarks.toStdString(),
                                                    Corvane::FileSystem::defaultFileMode()))
        LOG(WARNING) << "addToBookmarks: cannot write the bookmarks of " << Obfuscator::filePath(root.toStdString());
}
