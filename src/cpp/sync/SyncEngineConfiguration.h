#pragma once

#include <string>
#include <vector>

// The engine's fixed configuration values.
class SyncEngineConfiguration
{
public:
    // Names of the file-system sources, "media" then "folder"; a new list on every call.
    static std::vector<std::string> getFsSources();

    // Name of the hidden per-folder metadata file, ".syncmetadata".
    static std::string getMetadataFilename();
};
