#pragma once

#include <string>
#include <vector>

// Names, name patterns and extensions that are never synchronised. The local scanner's
// exclusion filters compile every entry as a regular expression over the whole item name.
class SyncExcludedConfiguration
{
public:
    // The operating system's own files: ".DS_Store" and "Icon\r".
    static std::vector<std::string> getOsExcludedFiles();
    // The OS files, then the hidden-name pattern, then the metadata file name.
    static std::vector<std::string> getExcludedFiles();
    static std::vector<std::string> getOsExcludedDirs();
    static std::vector<std::string> getExcludedDirs();
    static std::vector<std::string> getExcludedFileTypes();
    static std::string getExcludedFilesList();
    static std::string getExcludedDirsList();
};
