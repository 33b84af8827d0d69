/*
 * Passes on the extension lists defined in the client configuration header, each returned by
 * value, so callers may modify their own result.
 */
#include "sync/SyncEngineConfigurationCompat.h"

#include "common/client/SyncEngineConfiguration.h"

std::vector<std::string> SyncEngineConfigurationCompat::getPictureExtensions()
{
    return PICT_EXTENSION;
}

std::vector<std::string> SyncEngineConfigurationCompat::getVideoExtensions()
{
    return VIDEO_EXTENSION;
}

std::vector<std::string> SyncEngineConfigurationCompat::getAudioExtensions()
{
    return AUDIO_EXTENSION;
}
