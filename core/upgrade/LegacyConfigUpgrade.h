#pragma once

#include "auth/UserCredentials.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Reads the configuration tree an older client of the service left beside ours (our context
// with "_old" appended) and moves it under the new user once it has been taken over.
class LegacyConfigUpgrade
{
public:
    static std::string getLegacyConfigContext();
    // The legacy tree's root node exists.
    static bool needsUpgradeFromOldConfig();
    // True when the legacy user was logged in; fills the credentials and the server URL (without
    // a trailing "/sync"). The stored credentials stay until eraseCredentialsFromOldConfig().
    static bool needsLoginFromOldConfig(Corvane::UserCredentials &credentials, std::string &serverUrl);
    // Erases the user's and the proxy's credentials from the legacy tree; called once a login
    // with them has succeeded, so a failed login can be tried again at the next start.
    static void eraseCredentialsFromOldConfig();
    static std::string getMagicFolderFromOldConfig();
    static std::vector<std::string> getWatchFoldersFromOldConfig();
    // (user, password), decrypted.
    static std::pair<std::string, std::string> getProxyCredentialsFromOldConfig();
    // False when the legacy tree or its contacts node is missing; the outputs are then untouched.
    static bool getContactSettings(std::string &folder, bool &useSubfolders, std::int64_t &lastSyncTime,
                                   bool &syncEnabled);
    static std::string getDevIDFromOldConfig();
    // Moves the legacy tree under the user's folder and drops what this client does not use and
    // its credentials.
    static void moveOldConfig(const std::string &userFolder);
    // DES after Base64 with the legacy client's key; a value that does not decrypt comes back as stored.
    static std::string decodeAfterReading(const std::string &value);
    // The legacy client's encoding of a secret value.
    static std::string encodeForSaving(const std::string &value);
};
