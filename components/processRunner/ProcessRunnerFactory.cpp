/*
 * Builds the Linux runner behind the ProcessRunner interface, so callers need not include the
 * platform's class.
 */
#include "components/processRunner/ProcessRunnerFactory.h"

#include "components/processRunner/ProcessRunnerLinux.h"

std::unique_ptr<ProcessRunner> ProcessRunnerFactory::makeProcessRunner(const std::string &path,
                                                                       const std::vector<std::string> &arguments)
{
    return std::make_unique<ProcessRunnerLinux>(path, arguments);
}
