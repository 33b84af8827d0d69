#pragma once

#include <memory>
#include <string>
#include <vector>

class ProcessRunner;

class ProcessRunnerFactory
{
public:
    // Never null: a path with no file behind it gives a runner that refuses every start.
    static std::unique_ptr<ProcessRunner> makeProcessRunner(const std::string &path,
                                                            const std::vector<std::string> &arguments);
};
