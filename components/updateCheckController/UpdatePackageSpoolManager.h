#pragma once

#include "components/updateCheckController/UpdateCheckReceipt.h"

#include <string>

class ClientConfig;

// Where the package of an offered version lives: "<cache>/updates_spool/<version>/<file name>".
// Making one creates the spool and version folders.
class UpdatePackageSpoolManager
{
public:
    UpdatePackageSpoolManager(const ClientConfig &config, const UpdateCheckReceipt &receipt);

    // A file of exactly the announced size is at the package path.
    bool isUpdatePackageLocallyAvailable() const;
    // Removes the spool folder with everything in it; true when none is left.
    bool cleanupSpoolDir() const;

    const std::string &getSpoolFolder() const { return m_spoolFolder; }
    // Empty when the server's version or file name cannot name a place inside the spool folder.
    const std::string &getPackagePath() const { return m_packagePath; }

    // The size text read like strtoll with base 0; false when it holds no number in range.
    static bool announcedSize(const std::string &text, long long *size);
    // Not empty, ".", "..", and without "/", "\" or NUL: one name inside a folder.
    static bool isSafePathComponent(const std::string &name);

private:
    const ClientConfig &m_config;
    UpdateCheckReceipt m_receipt;
    std::string m_spoolFolder;
    std::string m_packagePath;
};
