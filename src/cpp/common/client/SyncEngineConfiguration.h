#pragma once

#include "common/client/OVSyncSourceInfo.h"

#include <string>
#include <vector>

// The compiled-in tables of the engine. Each list keeps the order it is written in, duplicates
// included: callers and the "file" source's catch-all list rely on it.
extern const std::vector<std::string> PICT_EXTENSION;
extern const std::vector<std::string> VIDEO_EXTENSION;
extern const std::vector<std::string> AUDIO_EXTENSION;
extern const std::vector<std::string> EXCLUDED_EXTENSION;
extern const std::string MEDIA_NAMES_EXCLUDED;
extern const std::string MEDIA_DIR_NAMES_EXCLUDED;
extern const std::string METADATA_FILENAME;

// The server sources the engine synchronises and how they are addressed. Every operation
// returns a fresh copy.
class SyncEngineConfiguration
{
public:
    // Names of the file-system sources, "media" then "folder".
    static std::vector<std::string> getFsSources();
    // "folder", "picture", "video", "audio", "file".
    static std::vector<std::string> getFSSourcesSapiUri();
    static std::string getContactSourceSapiUri();
    static std::string getFolderSapiUri();
    // "picture", "video", "audio", "file".
    static std::vector<std::string> getFileSapiUris();

    // The four file sources: the three media kinds with their own lists, then "file", which
    // takes every extension none of the three lists holds.
    static std::vector<Corvane::OVSyncSourceInfo> getFileSourceInfo(const std::vector<std::string> &pictures,
                                                                    const std::vector<std::string> &videos,
                                                                    const std::vector<std::string> &audios);
    static Corvane::OVSyncSourceInfo getFolderSourceInfo();

    // Name of the hidden per-folder metadata file, ".syncmetadata".
    static std::string getMetadataFilename();
};
