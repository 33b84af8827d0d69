/*
 * Manages a per-user autostart entry and answers questions about processes, through desktop files,
 * /proc and system calls. The autostart methods both derive the entry's path from the context with
 * autostartFilePath, and an empty path makes them do nothing. Waiting first checks /proc, then
 * blocks on a process descriptor, and falls back to repeated checks where no descriptor can be
 * had. No state is kept between calls.
 */
#include "common/utils/ProcessLinux.h"

#include "common/utils/FileSystem.h"
#include "common/utils/FileSystemOS.h"

#include <easylogging++.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#ifndef SYS_pidfd_open
// Used when the system headers do not define the call's number; a kernel that lacks the call makes
// it fail, and waitForProcessByPid then polls.
#define SYS_pidfd_open 434
#endif

namespace {

// The application name is the context's second part ("Org/App"); a context without one, or a
// name that cannot be a file name, has no autostart entry.
QString autostartFilePath(const std::string &context)
{
    const std::size_t slash = context.find('/');
    if (slash == std::string::npos)
        return QString();
    // A further slash ends the name, so "Org/App/x" gives "App", as does "Org/App".
    const std::size_t end = context.find('/', slash + 1);
    const std::string name = context.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1);
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return QString();
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (configHome.isEmpty())
        return QString();
    return configHome + "/autostart/" + QString::fromUtf8(name.c_str()) + ".desktop";
}

QString applicationName(const std::string &context)
{
    // Relies on the context containing a slash; setAutostart calls this after autostartFilePath
    // has accepted the context.
    const std::size_t slash = context.find('/');
    const std::size_t end = context.find('/', slash + 1);
    return QString::fromUtf8(context.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1).c_str());
}

// Value escapes of desktop entries: a backslash, new line, tab and carriage return.
QString escapeDesktopValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// The Exec key quotes its program in double quotes, escaping the characters that are special
// there, and doubles every "%" (field codes); the value escapes then apply on top.
QString execValue(const QString &program)
{
    // Order matters, because the backslashes added here must themselves be escaped as part of the
    // value: the program /opt/a$b%c is first quoted as "/opt/a\$b%%c" and then written as
    // "/opt/a\\$b%%c".
    QString quoted = "\"";
    for (const QChar c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapeDesktopValue(quoted);
}

QString ownExecutable()
{
    // applicationFilePath needs an application object; without one the path comes from the /proc
    // link.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    char buffer[4096];
    // readlink adds no terminating zero, so the returned length marks the end of the text.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? QString::fromLocal8Bit(buffer, int(length)) : QString();
}

// A process that has exited but not been reaped yet (a zombie) has ended for our purposes.
bool processIsRunning(int pid)
{
    // Signal 0 delivers nothing and just tests for the process. A failure other than ESRCH, such
    // as EPERM for another user's process, does not mean it is gone.
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    std::ifstream record("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The record may be unreadable because the process ended after the first test or because /proc
    // is not accessible, so the signal test is repeated to decide.
    if (!std::getline(record, line))
        return kill(pid, 0) == 0 || errno == EPERM;
    // The program name stands in parentheses and may itself contain spaces and ")", so the last
    // ")" is the one that ends it. In "12 (a) b) Z 1" the state letter is two characters after
    // that. A line too short to hold a state counts as running.
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

} // namespace

bool ProcessLinux::getAutostart(const std::string &context)
{
    const QString path = autostartFilePath(context);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // An entry with Hidden=true is how a desktop marks an autostart entry as deleted.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Blanks around "=" are accepted, so "Hidden = true" matches, while a longer key such as
        // "HiddenX=true" fails the test for "=" straight after the name.
        if (line.startsWith("Hidden") && line.mid(6).trimmed().startsWith('=')
            && line.mid(line.indexOf('=') + 1).trimmed() == "true")
            return false;
    }
    return true;
}

void ProcessLinux::setAutostart(const std::string &context, bool enable)
{
    const QString path = autostartFilePath(context);
    if (path.isEmpty())
        return;
    if (!enable) {
        QFile::remove(path);
        return;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // Both values go in through one arg call, which fills the two places in a single pass. Chained
    // calls would also replace a "%2" that happens to occur in the application name.
    const QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                                .arg(escapeDesktopValue(applicationName(context)), execValue(ownExecutable()));
    Corvane::FileSystemOS::writeFileAtomically(QFile::encodeName(path).toStdString(), content.toUtf8().toStdString(),
                                               Corvane::FileSystem::defaultFileMode());
}

bool ProcessLinux::waitForProcessByPid(int pid)
{
    // Zero and negative numbers must not reach kill, where they address process groups, and
    // waiting for the own process would never finish.
    if (pid <= 0 || pid == getpid() || !processIsRunning(pid))
        return true;

    // The descriptor stays tied to this process even if its number is reused later, which the
    // polling fallback cannot tell apart.
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // The process ended and was reaped between the check above and this call.
        if (errno == ESRCH)
            return true;
        // Kernels or sandboxes without process descriptors: poll for the process instead.
        unsigned long delay = 10;
        while (processIsRunning(pid)) {
            QThread::msleep(delay);
            // The pauses grow 10, 20, 40, 80, 160 and then stay at 200 milliseconds, so a short
            // wait ends quickly and a long one costs little.
            delay = std::min(delay * 2, 200ul);
        }
        return true;
    }

    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        // A process descriptor becomes readable when its process ends. With no timeout, poll
        // returns for that or for an error, and an interrupting signal just restarts the wait.
        const int result = poll(&entry, 1, -1);
        if (result < 0 && errno == EINTR)
            continue;
        close(fd);
        if (result < 0) {
            LOG(ERROR) << "waitForProcessByPid" << ": waiting failed: " << strerror(errno);
            return false;
        }
        return true;
    }
}

int ProcessLinux::getProcessList(ProcessRecord **list, std::size_t *count)
{
    *list = nullptr;
    *count = 0;
    DIR *proc = opendir("/proc");
    if (!proc)
        return errno;
    std::vector<int> pids;
    // readdir returns null both at the end and on failure; errno, cleared beforehand, tells the
    // two apart.
    errno = 0;
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Process folders are the entries whose whole name is a positive number: "1234" is taken,
        // "self" and "12a" are not.
        if (end != entry->d_name && *end == '\0' && pid > 0)
            pids.push_back(int(pid));
    }
    // Saved before closedir, which may change errno.
    const int error = errno;
    closedir(proc);
    if (error != 0)
        return error;
    // Room for at least one record is requested, since malloc of zero bytes may return null and
    // would then pass for a lack of memory.
    auto *records = static_cast<ProcessRecord *>(std::malloc(std::max<std::size_t>(pids.size(), 1) * sizeof(ProcessRecord)));
    if (!records)
        return ENOMEM;
    for (std::size_t i = 0; i < pids.size(); ++i)
        records[i].pid = pids[i];
    *list = records;
    *count = pids.size();
    return 0;
}

std::uint32_t ProcessLinux::getMemoryUsageMB()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long long totalPages = 0;
    unsigned long long residentPages = 0;
    // The first two fields are the total and the resident size, both counted in pages.
    if (!(statm >> totalPages >> residentPages))
        return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return 0;
    // Shifting by 20 divides by 1048576 and drops the remainder: 25600 pages of 4096 bytes give
    // 100.
    return std::uint32_t((residentPages * (unsigned long long)pageSize) >> 20);
}
