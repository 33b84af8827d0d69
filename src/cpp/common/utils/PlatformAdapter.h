#pragma once

#include <string>

namespace Corvane {

// The process-wide application context (the configuration's folder name, "Org/App") and the
// home and configuration folders derived from it.
class PlatformAdapter
{
public:
    // Sets the context and forgets the cached folders; a second call needs the force flag.
    static void init(const std::string &context, bool force = false);

    static std::string getAppContext();

    // The user's home folder; empty (with an error line) when none is defined.
    static std::string getHomeFolder();

    // Home folder + "/.config/" + context, every backslash turned into "/", no trailing slash.
    static std::string getConfigFolder();
};

} // namespace Corvane
