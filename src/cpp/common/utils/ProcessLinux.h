#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The platform layer for processes on Linux: the XDG autostart entry, waiting for another
// process (pidfd, else polling /proc), the process list and the own resident memory.
class ProcessLinux
{
public:
    // One entry of the process list; only the process identifier is kept.
    struct ProcessRecord
    {
        int pid = 0;
    };

    // Whether "<config>/autostart/<name>.desktop" exists and is not hidden; the name is the
    // context's second part.
    static bool getAutostart(const std::string &context);
    // Writes or removes that entry; enabling twice leaves one entry.
    static void setAutostart(const std::string &context, bool enable);

    // Blocks until the process has ended; true at once for the own or a process that is not
    // running, false when the wait itself failed.
    static bool waitForProcessByPid(int pid);

    // 0 and a malloc'ed array (the caller frees it with free) with its count, or an errno value.
    static int getProcessList(ProcessRecord **list, std::size_t *count);

    // Resident memory of the own process in whole MiB; 0 when it cannot be read.
    static std::uint32_t getMemoryUsageMB();
};
