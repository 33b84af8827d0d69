/*
 * Builds the exclusion lists from the client configuration's constants plus two names of the
 * operating system's own; the full file list extends the OS list, so a name added there reaches
 * both.
 */
#include "sync/SyncExcludedConfiguration.h"

#include "common/client/SyncEngineConfiguration.h"

std::vector<std::string> SyncExcludedConfiguration::getOsExcludedFiles()
{
    // The carriage return belongs to the name macOS gives a folder's custom icon file.
    return {".DS_Store", "Icon\r"};
}

std::vector<std::string> SyncExcludedConfiguration::getExcludedFiles()
{
    std::vector<std::string> files = getOsExcludedFiles();
    files.push_back(MEDIA_NAMES_EXCLUDED);
    files.push_back(METADATA_FILENAME);
    return files;
}

std::vector<std::string> SyncExcludedConfiguration::getOsExcludedDirs()
{
    return {};
}

std::vector<std::string> SyncExcludedConfiguration::getExcludedDirs()
{
    return {MEDIA_DIR_NAMES_EXCLUDED};
}

std::vector<std::string> SyncExcludedConfiguration::getExcludedFileTypes()
{
    return EXCLUDED_EXTENSION;
}

std::string SyncExcludedConfiguration::getExcludedFilesList()
{
    return MEDIA_NAMES_EXCLUDED;
}

std::string SyncExcludedConfiguration::getExcludedDirsList()
{
    return MEDIA_DIR_NAMES_EXCLUDED;
}
