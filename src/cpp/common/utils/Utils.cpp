/*
 * Forwards each call unchanged to the ProcessLinux function of the same name and returns its
 * result, adding no checks, state or error handling of its own.
 */
#include "common/utils/Utils.h"

bool Utils::getAutostart(const std::string &context)
{
    return ProcessLinux::getAutostart(context);
}

void Utils::setAutostart(const std::string &context, bool enable)
{
    ProcessLinux::setAutostart(context, enable);
}

bool Utils::waitForProcessByPid(int pid)
{
    return ProcessLinux::waitForProcessByPid(pid);
}

int Utils::getProcessList(ProcessRecord **list, std::size_t *count)
{
    return ProcessLinux::getProcessList(list, count);
}

std::uint32_t Utils::getMemoryUsageMB()
{
    return ProcessLinux::getMemoryUsageMB();
}
