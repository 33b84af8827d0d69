/*
 * Supplies the engine's fixed source names and metadata file name from constants, without state.
 */
#include "sync/SyncEngineConfiguration.h"

namespace {
const char *const kMetadataFilename = ".syncmetadata";
}

std::vector<std::string> SyncEngineConfiguration::getFsSources()
{
    return {"media", "folder"};
}

std::string SyncEngineConfiguration::getMetadataFilename()
{
    return kMetadataFilename;
}
