#include "common/utils/FileSystemOS.h"
#include "components/processRunner/ProcessRunnerLinux.h"

#include <easylogging++.h>

#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

ProcessRunnerLinux::ProcessRunnerLinux(const std::string &path, const std::vector<std::string> &arguments)
    : m_path(path)
    , m_arguments(arguments)
{
    if (Corvane::FileSystemOS::readEntry(path, true).presence() != Corvane::PathEntry::Presence::Present)
        m_state = Invalid;
}

ProcessRunnerLinux::~ProcessRunnerLinux()
{
    if (m_watcher.joinable())
        m_watcher.join();
}

pid_t ProcessRunnerLinux::spawn()
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(m_path.c_str()));
    for (const std::string &argument : m_arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    // The child starts with default signal handling and nothing blocked, whatever this process
    // set up for its own threads.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, m_path.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        LOG(ERROR) << "ProcessRunner: cannot start " << m_path << ": " << std::strerror(error);
        return -1;
    }
    return pid;
}

bool ProcessRunnerLinux::exec()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != Ready)
        return false;
    m_state = Running;
    m_killPending = false;
    m_termSent = false;
    // The previous child's watcher has reported its end already; it only has to return.
    if (m_watcher.joinable()) {
        if (m_watcher.get_id() == std::this_thread::get_id())
            m_watcher.detach();
        else
            m_watcher.join();
    }
    m_watched = true;
    m_watcher = std::thread(&ProcessRunnerLinux::watch, this);
    return true;
}

void ProcessRunnerLinux::watch()
{
    emit processStarted();
    const pid_t pid = spawn();
    if (pid < 0) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state = Ready;
        }
        emit processAborted();
        return;
    }
    bool killed = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pid = pid;
        killed = m_killPending && ::kill(pid, SIGTERM) == 0;
        m_termSent = m_termSent || killed;
        m_killPending = false;
    }
    if (killed)
        emit processKilled();

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    bool ended = false;
    int code = 0;
    if (waited < 0) {
        LOG(ERROR) << "ProcessRunner: cannot watch process " << pid << ": " << std::strerror(errno);
    } else if (WIFEXITED(status)) {
        ended = true;
        code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // No exit code exists; reporting 0 would read as a refresh status.
        bool asked = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            asked = m_termSent && WTERMSIG(status) == SIGTERM;
        }
        if (asked)
            LOG(INFO) << "ProcessRunner: process " << pid << " (" << m_path << ") ended on the TERM it was sent";
        else
            LOG(ERROR) << "ProcessRunner: process " << pid << " (" << m_path << ") was ended by signal "
                       << WTERMSIG(status);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pid = -1;
        m_state = Ready;
    }
    if (ended)
        emit processEnded(code);
    else
        emit processAborted();
}

bool ProcessRunnerLinux::execDetached()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != Ready)
        return false;
    const pid_t pid = spawn();
    if (pid < 0)
        return false;
    m_state = Running;
    m_pid = pid;
    m_watched = false;
    // Not watched for the owner, but still reaped.
    std::thread([pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    emit processStarted();
    return true;
}

void ProcessRunnerLinux::kill()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != Running || !m_watched)
        return;
    // Asked between the launch and the watcher learning the pid: the watcher sends it then, and
    // reports it after the start.
    if (m_pid <= 0) {
        m_killPending = true;
        return;
    }
    m_termSent = ::kill(m_pid, SIGTERM) == 0 || m_termSent;
    // Never on the caller's thread synchronously: the caller may hold its own lock.
    QMetaObject::invokeMethod(this, &ProcessRunner::processKilled, Qt::QueuedConnection);
}

bool ProcessRunnerLinux::isProcessRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Between an accepted exec and the launch there is no pid yet, but the run has begun.
    return m_state == Running && (m_pid <= 0 || ::kill(m_pid, 0) == 0);
}
