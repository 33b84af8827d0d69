#include "components/utils/PlatformToolTable.h"

#include "common/utils/FileSystemOS.h"
#include "common/utils/Obfuscator.h"

#include <easylogging++.h>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStorageInfo>
#include <QVector>

#include <algorithm>
#include <limits>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

QMutex s_mutex;
std::map<PlatformToolTable::Tool, QString> s_programs;
QString s_installPrefix;
PlatformToolTable::UnpackLimits s_unpackLimits;

QString programFor(PlatformToolTable::Tool tool)
{
    QMutexLocker lock(&s_mutex);
    const auto found = s_programs.find(tool);
    return found == s_programs.end() ? QString() : found->second;
}

bool refuseEntry(const char *reason)
{
    LOG(ERROR) << "attach: refusing archive: " << reason;
    return false;
}

// A plain relative name: no empty, "." or ".." component, no backslash or NUL. A trailing "/"
// marks a folder.
bool splitEntryName(const QString &name, QStringList *components, bool *isFolder)
{
    *isFolder = name.endsWith('/');
    const QString body = *isFolder ? name.chopped(1) : name;
    if (body.isEmpty() || body.startsWith('/') || body.contains('\\') || body.contains(QChar(0)))
        return false;
    *components = body.split('/');
    for (const QString &component : *components)
        if (component.isEmpty() || component == "." || component == "..")
            return false;
    return true;
}

// What an entry costs on the disk at least, whatever it holds.
constexpr qint64 kBlockBytes = 4096;

// The folder exists and is a real folder (never a link), made when missing (then *made is set).
bool ensureRealFolder(const std::string &path, bool *made)
{
    *made = Corvane::FileSystemOS::makeFolder(path, 0755) == 0;
    return *made
           || (errno == EEXIST && Corvane::FileSystemOS::readEntry(path, false).kind == Corvane::PathEntry::Folder);
}

// The running count of what the archive made and what its paths cost, against the limits.
class UnpackCount
{
public:
    UnpackCount(const PlatformToolTable::UnpackLimits &limits, qint64 budget)
        : m_limits(limits)
        , m_budget(budget)
    {
    }

    // An entry of the archive, or a folder made on the way to one.
    bool addEntry()
    {
        if (++m_entries <= m_limits.maxEntries)
            return true;
        LOG(ERROR) << "attach: refusing archive: more than " << m_limits.maxEntries << " entries";
        return false;
    }
    // A folder or file made: a block on the disk.
    bool addBlock() { return addBytes(kBlockBytes); }
    bool addBytes(qint64 bytes)
    {
        m_bytes += bytes;
        if (m_bytes <= m_budget)
            return true;
        LOG(ERROR) << "attach: refusing archive: it unpacks to more than " << m_budget << " bytes";
        return false;
    }
    // A path of that many folders handed to the system.
    bool addSteps(qint64 depth)
    {
        m_steps += depth;
        if (m_steps <= m_limits.maxPathSteps)
            return true;
        LOG(ERROR) << "attach: refusing archive: its paths take more than " << m_limits.maxPathSteps
                   << " steps to walk";
        return false;
    }

private:
    PlatformToolTable::UnpackLimits m_limits;
    qint64 m_budget;
    qint64 m_bytes = 0;
    qint64 m_entries = 0;
    qint64 m_steps = 0;
};

// The folders below the mount point known to be real folders, by their path below it: each is
// made or examined once, however many entries name it or lead through it.
class MadeFolders
{
public:
    // Makes or examines the folders of the entry's path (its first `folders` components) that
    // are not known yet, from the deepest known one down; false when one is no real folder or
    // the limits are reached.
    bool reach(const QString &mountPoint, const QString &relative, const QVector<int> &ends, int folders,
               bool lastIsTheEntry, UnpackCount &count)
    {
        int known = folders;
        while (known > 0 && !m_known.contains(relative.left(ends[known - 1])))
            --known;
        for (int depth = known + 1; depth <= folders; ++depth) {
            const QString folder = relative.left(ends[depth - 1]);
            bool made = false;
            if (!count.addSteps(depth))
                return false;
            if (!ensureRealFolder(QFile::encodeName(mountPoint + '/' + folder).toStdString(), &made))
                return refuseEntry("entry path is not a plain folder");
            if (made) {
                // A folder entry that made its folder has been counted itself.
                const bool namedByTheEntry = lastIsTheEntry && depth == folders;
                if ((!namedByTheEntry && !count.addEntry()) || !count.addBlock())
                    return false;
            } else if (!count.addSteps(depth)) {
                // Examined as well.
                return false;
            }
            m_known.insert(folder);
        }
        return true;
    }

private:
    QSet<QString> m_known;
};

// How many bytes the archive may unpack into the folder (PlatformToolTable::UnpackLimits).
qint64 unpackBudget(const QString &archive, const QString &folder)
{
    const PlatformToolTable::UnpackLimits limits = PlatformToolTable::unpackLimits();
    const qint64 archiveSize = QFileInfo(archive).size();
    const qint64 byRatio = std::max(limits.minBytes,
                                    limits.maxRatio > 0
                                            && archiveSize > std::numeric_limits<qint64>::max() / limits.maxRatio
                                        ? std::numeric_limits<qint64>::max()
                                        : archiveSize * limits.maxRatio);
    // A file system that cannot be examined has no room to count on.
    const QStorageInfo storage(folder);
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : 0;
    return std::max<qint64>(0, std::min(byRatio, available - limits.keepFreeBytes));
}

bool extractEntries(QuaZip &zip, const QString &folder, qint64 budget)
{
    // Counted as the bytes come out of the archive and as folders and files are made, not as its
    // headers declare them.
    UnpackCount count(PlatformToolTable::unpackLimits(), budget);
    MadeFolders folders;
    bool any = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        any = true;
        if (!count.addEntry())
            return false;
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return refuseEntry("unreadable entry");
        QStringList components;
        bool isFolder = false;
        if (!splitEntryName(info.name, &components, &isFolder))
            return refuseEntry("entry outside the mount point");
        // Links would let later entries, or the installer, write outside the mount point.
        const quint32 mode = info.externalAttr >> 16;
        const quint32 type = mode & S_IFMT;
        if (info.isSymbolicLink() || type == S_IFLNK)
            return refuseEntry("symbolic link entry");
        // Many zip tools (Python's zipfile among them) write permission bits without a file type:
        // such an entry is a plain file.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return refuseEntry("special file entry");
        if (type == S_IFDIR)
            isFolder = true;

        // The entry's path below the mount point, and where each of its components ends in it.
        const QString relative = components.join('/');
        QVector<int> ends;
        ends.reserve(components.size());
        for (const QString &component : components)
            ends.push_back((ends.isEmpty() ? 0 : ends.back() + 1) + component.size());
        // Each folder on the way is checked without following links, once.
        const int depth = components.size();
        if (!folders.reach(folder, relative, ends, isFolder ? depth : depth - 1, isFolder, count))
            return false;
        if (isFolder)
            continue;
        if (!count.addBlock() || !count.addSteps(depth))
            return false;
        const QString path = folder + '/' + relative;
        // A second entry of one name, or a name that exists, is no archive of this system.
        const int permissions = (mode & 0111) ? 0755 : 0644;
        const int descriptor =
            open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions);
        if (descriptor < 0)
            return refuseEntry("entry cannot be created as a new file");
        QFile out;
        if (!out.open(descriptor, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            close(descriptor);
            return refuseEntry("entry cannot be written");
        }
        QuaZipFile in(&zip);
        if (!in.open(QIODevice::ReadOnly))
            return refuseEntry("entry cannot be read");
        char buffer[65536];
        qint64 read = 0;
        while ((read = in.read(buffer, sizeof(buffer))) > 0) {
            if (!count.addBytes(read))
                return false;
            if (out.write(buffer, read) != read)
                return refuseEntry("entry cannot be written");
        }
        in.close();
        if (read < 0 || in.getZipError() != UNZ_OK)
            return refuseEntry("entry is damaged");
    }
    return any && zip.getZipError() == UNZ_OK;
}

// Zip entries are names from a downloaded file: none may leave the mount point, what is made is
// only plain folders and files, and no more of them than the unpack limits allow. A refused
// archive leaves the mount point empty.
bool extractArchive(const QString &archive, const QString &folder)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return refuseEntry("not a readable archive");
    const bool extracted = extractEntries(zip, folder, unpackBudget(archive, folder));
    zip.close();
    if (!extracted) {
        // Only plain folders and files were made: removing them follows no link.
        const QStringList made = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : made) {
            const QFileInfo entry(folder + '/' + name);
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }
    return extracted;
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

PlatformToolTable::UnpackLimits PlatformToolTable::unpackLimits()
{
    QMutexLocker lock(&s_mutex);
    return s_unpackLimits;
}

void PlatformToolTable::setUnpackLimits(const UnpackLimits &limits)
{
    QMutexLocker lock(&s_mutex);
    s_unpackLimits = limits;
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
    const std::string path = QFile::encodeName(mountPointParent()).toStdString();
    if (Corvane::FileSystemOS::makeFolder(path, 0700) != 0 && errno != EEXIST)
        return false;
    const Corvane::PathEntry folder = Corvane::FileSystemOS::readEntry(path, false);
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
