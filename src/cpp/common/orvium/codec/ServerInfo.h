#pragma once

#include <string>
#include <vector>

namespace Corvane {

// The server information document. Extensions are lower case with their leading dot (".jpg"),
// the form of the engine's own extension tables, so both can be matched against a file name alike.
struct ServerInfo
{
    std::string sapiVersion;
    std::string uploadEndpoint;
    std::vector<std::string> pictureExtensions;
    std::vector<std::string> videoExtensions;
    std::vector<std::string> audioExtensions;
};

} // namespace Corvane
