#pragma once

#include "common/utils/ProcessLinux.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Operating-system services outside the file system: autostart at login, waiting for another
// process, the process list and the own resident memory. The work is ProcessLinux's.
class Utils
{
public:
    // One entry of the process list; only the process identifier is kept.
    using ProcessRecord = ProcessLinux::ProcessRecord;

    // Whether the application named by the context's second part starts at login
    // (an XDG autostart entry "<config>/autostart/<name>.desktop" that is not hidden).
    static bool getAutostart(const std::string &context);

    // Writes or removes that autostart entry; enabling twice leaves one entry.
    static void setAutostart(const std::string &context, bool enable);

    // Blocks until the process has ended; true at once for the own or a process that is not
    // running, false when the wait itself failed.
    static bool waitForProcessByPid(int pid);

    // 0 and a malloc'ed array (the caller frees it with free) with its count, or an errno value.
    static int getProcessList(ProcessRecord **list, std::size_t *count);

    // Resident memory of the own process in whole MiB; 0 when it cannot be read.
    static std::uint32_t getMemoryUsageMB();
};
