#pragma once

#include "components/processRunner/ProcessRunner.h"

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The runner on Linux: posix_spawn, and one watching thread per child blocked in waitpid, so the
// child is always reaped and its end reported without polling.
class ProcessRunnerLinux : public ProcessRunner
{
    Q_OBJECT

public:
    ProcessRunnerLinux(const std::string &path, const std::vector<std::string> &arguments);
    // Waits for the watching thread of a child that still runs: the thread reports to this object.
    ~ProcessRunnerLinux() override;

    bool exec() override;
    bool execDetached() override;
    void kill() override;
    bool isProcessRunning() const override;

private:
    // Starts the child; its pid, or -1 with errno's text in the log.
    pid_t spawn();
    void watch();

    std::string m_path;
    std::vector<std::string> m_arguments;
    mutable std::mutex m_mutex;
    std::thread m_watcher;
    pid_t m_pid = -1;
    bool m_killPending = false;
    // This run was asked to end: a TERM that ends it before it can handle one is no failure.
    bool m_termSent = false;
    bool m_watched = false;
};
