/*
 * Moves the process into a fresh temporary folder by pointing HOME and the XDG variables there,
 * then switches the loggers off; a static flag makes repeated calls return at once, so a target
 * and its driver can both call it.
 */
#include "FuzzSupport.h"

#include <easylogging++.h>

#include <QDir>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace fuzz {

void prepareProcess()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char folder[] = "/tmp/syncfuzz-XXXXXX";
    if (!::mkdtemp(folder))
        fail("cannot make a temporary folder");
    const std::string home = std::string(folder) + "/home";
    const std::string runtime = std::string(folder) + "/run";
    QDir().mkpath(QString::fromStdString(home));
    QDir().mkpath(QString::fromStdString(runtime));
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");
}

} // namespace fuzz
