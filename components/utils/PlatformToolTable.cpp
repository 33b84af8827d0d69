#include "components/utils/PlatformToolTable.h"

#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <JlCompress.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

QMutex s_mutex;
std::map<PlatformToolTable::Tool, QString> s_programs;
QString s_installPrefix;

QString programFor(PlatformToolTable::Tool tool)
{
    QMutexLocker lock(&s_mutex);
    const auto found = s_programs.find(tool);
    return found == s_programs.end() ? QString() : found->second;
}

// Zip entries are names from a downloaded file: none may leave the mount point.
bool extractArchive(const QString &archive, const QString &folder)
{
    const QStringList entries = JlCompress::getFileList(archive);
    if (entries.isEmpty())
        return false;
    for (const QString &entry : entries) {
        const QString clean = QDir::cleanPath(entry);
        if (entry.startsWith('/') || entry.contains('\\') || clean == ".." || clean.startsWith("../")) {
            LOG(ERROR) << "attach: refusing archive entry outside the mount point";
            return false;
        }
    }
    return !JlCompress::extractDir(archive, folder).isEmpty();
}

bool removeMountPoint(const QString &path)
{
    if (!PlatformToolTable::isMountPoint(path)) {
        LOG(ERROR) << "detach: " << Obfuscator::filePath(path.toStdString()) << " is no upgrade mount point";
        return false;
    }
    return QDir(path).removeRecursively();
}

} // namespace

QString PlatformToolTable::toolPath(Tool tool)
{
    switch (tool) {
    case DiskImageTool:
        return QStringLiteral("/usr/bin/hdiutil");
    case OpenTool:
        return QStringLiteral("/usr/bin/open");
    case UnmountTool:
        return QStringLiteral("/sbin/umount");
    case PluginKitTool:
        return QStringLiteral("/usr/bin/pluginkit");
    }
    return {};
}

int PlatformToolTable::run(Tool tool, const QStringList &arguments)
{
    const QString program = programFor(tool);
    if (program.isEmpty())
        return runBuiltIn(tool, arguments);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -2;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool PlatformToolTable::start(Tool tool, const QStringList &arguments)
{
    const QString program = programFor(tool);
    if (program.isEmpty())
        return runBuiltIn(tool, arguments) != -2;
    return QProcess::startDetached(program, arguments);
}

bool PlatformToolTable::exists(Tool tool)
{
    return tool != PluginKitTool || !programFor(tool).isEmpty();
}

void PlatformToolTable::setProgram(Tool tool, const QString &program)
{
    QMutexLocker lock(&s_mutex);
    if (program.isEmpty())
        s_programs.erase(tool);
    else
        s_programs[tool] = program;
}

QString PlatformToolTable::installPrefix()
{
    QMutexLocker lock(&s_mutex);
    if (!s_installPrefix.isEmpty())
        return s_installPrefix;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/..");
}

void PlatformToolTable::setInstallPrefix(const QString &prefix)
{
    QMutexLocker lock(&s_mutex);
    s_installPrefix = prefix;
}

QString PlatformToolTable::mountPointParent()
{
    return QDir::tempPath() + "/" + QCoreApplication::applicationName().remove('/') + "-upgrade-"
           + QString::number(geteuid());
}

bool PlatformToolTable::makeMountPointParent()
{
    // The temporary folder is shared: the folder must be this user's alone, not one that another
    // user made (or linked) there before.
    const QByteArray path = QFile::encodeName(mountPointParent());
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const Corvane::PathEntry folder = Corvane::FileSystemOS::readEntry(path.toStdString(), false);
    return folder.kind == Corvane::PathEntry::Folder && folder.owner == geteuid() && (folder.mode & 077) == 0;
}

bool PlatformToolTable::isMountPoint(const QString &path)
{
    const QFileInfo info(path);
    const QString parent = QFileInfo(mountPointParent()).canonicalFilePath();
    return info.isDir() && !info.isSymLink() && !parent.isEmpty()
           && QFileInfo(info.canonicalFilePath()).path() == parent;
}

int PlatformToolTable::runBuiltIn(Tool tool, const QStringList &arguments)
{
    switch (tool) {
    case DiskImageTool:
        // attach <image> -mountpoint <folder> ... | detach <folder> -force
        if (arguments.size() >= 4 && arguments[0] == "attach" && arguments[2] == "-mountpoint")
            return extractArchive(arguments[1], arguments[3]) ? 0 : 1;
        if (arguments.size() >= 2 && arguments[0] == "detach")
            return removeMountPoint(arguments[1]) ? 0 : 1;
        return 1;
    case UnmountTool:
        return arguments.size() == 1 && removeMountPoint(arguments[0]) ? 0 : 1;
    case OpenTool: {
        // <package> -F: the package's install step installs into the prefix.
        if (arguments.isEmpty())
            return 1;
        const QString installer = arguments[0] + "/install";
        if (!QFileInfo(installer).isExecutable())
            return 1;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(installer, {installPrefix()});
        if (!process.waitForStarted(-1))
            return -2;
        process.waitForFinished(-1);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    case PluginKitTool:
        // No extension registry on Linux: the tool is absent.
        return -2;
    }
    return -2;
}
