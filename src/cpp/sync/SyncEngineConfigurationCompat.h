#pragma once

#include <string>
#include <vector>

// The compiled-in extension lists of the three media kinds, used when the server names none.
class SyncEngineConfigurationCompat
{
public:
    static std::vector<std::string> getPictureExtensions();
    static std::vector<std::string> getVideoExtensions();
    static std::vector<std::string> getAudioExtensions();
};
