/*
 * Holds the extension tables and name patterns as constants, and builds the source names and
 * source records afresh on each call. The tables are not read by the functions here:
 * getFileSourceInfo works on the three lists its caller passes, so a changed table affects the
 * records only if the caller hands it over.
 */
#include "common/client/SyncEngineConfiguration.h"

// The extern declarations in the header give these constants external linkage; without that
// include a const at namespace scope would be local to this file.
const std::vector<std::string> PICT_EXTENSION = {".jpg", ".jpeg", ".jpe", ".gif", ".png", ".jfif",
                                                 ".jif", ".tiff", ".bmp", ".heic", ".tif", ".tiff"};
const std::vector<std::string> VIDEO_EXTENSION = {".wmv", ".mp4", ".mov", ".3g2", ".3gp", ".3gpp", ".mpeg",
                                                  ".mpg", ".mpe", ".asf", ".movie", ".avi", ".mpa", ".mp2",
                                                  ".m4u", ".m4v", ".flv", ".ogv", ".ogg", ".webm", ".mkv"};
const std::vector<std::string> AUDIO_EXTENSION = {".mp3", ".aac", ".m4a", ".wav"};
const std::vector<std::string> EXCLUDED_EXTENSION = {".tmp", ".lnk", ".partial", ".part", ".crdownload"};
// As a regular expression this takes a leading dot followed by at least one more character: ".git"
// matches, "a.git" and a lone "." do not.
const std::string MEDIA_NAMES_EXCLUDED = "^\\..+";
const std::string MEDIA_DIR_NAMES_EXCLUDED = "^\\..+";
const std::string METADATA_FILENAME = ".syncmetadata";

std::vector<std::string> SyncEngineConfiguration::getFsSources()
{
    return {"media", "folder"};
}

std::vector<std::string> SyncEngineConfiguration::getFSSourcesSapiUri()
{
    return {"folder", "picture", "video", "audio", "file"};
}

std::string SyncEngineConfiguration::getContactSourceSapiUri()
{
    return "contact";
}

std::string SyncEngineConfiguration::getFolderSapiUri()
{
    return "folder";
}

std::vector<std::string> SyncEngineConfiguration::getFileSapiUris()
{
    // Same names in the same order as the records of getFileSourceInfo, so the two have to change
    // together.
    return {"picture", "video", "audio", "file"};
}

std::vector<Corvane::OVSyncSourceInfo> SyncEngineConfiguration::getFileSourceInfo(
    const std::vector<std::string> &pictures, const std::vector<std::string> &videos,
    const std::vector<std::string> &audios)
{
    std::vector<std::string> media;
    media.reserve(pictures.size() + videos.size() + audios.size());
    media.insert(media.end(), pictures.begin(), pictures.end());
    media.insert(media.end(), videos.begin(), videos.end());
    media.insert(media.end(), audios.begin(), audios.end());
    // With ".jpg", ".mp4" and ".mp3" as the three lists, "file" refuses exactly these: ".pdf"
    // falls to "file", ".mp4" to "video" alone.
    return {
        Corvane::OVSyncSourceInfo("picture", "pictures", pictures, true),
        Corvane::OVSyncSourceInfo("video", "videos", videos, true),
        Corvane::OVSyncSourceInfo("audio", "audios", audios, true),
        Corvane::OVSyncSourceInfo("file", "files", media, false),
    };
}

Corvane::OVSyncSourceInfo SyncEngineConfiguration::getFolderSourceInfo()
{
    // A list of one empty extension, as the default record has: never an empty list, which
    // would match every name.
    return Corvane::OVSyncSourceInfo("folder", "folders", {""}, true);
}

std::string SyncEngineConfiguration::getMetadataFilename()
{
    // Built from a literal rather than METADATA_FILENAME: the folder-attribute store may ask
    // during static initialisation of other translation units.
    return ".syncmetadata";
}
