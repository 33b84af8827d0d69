#pragma once

#include "common/spdm/AccessConfig.h"
#include "common/spdm/SyncSourceConfig.h"

#include <memory>
#include <string>

// The records a new configuration or a newly set-up user starts with.
class ClientConfigFactory
{
public:
    // An access configuration with only the authentication type and OAuth2 client type set.
    static std::unique_ptr<Corvane::AccessConfig> getAccessConfig(const std::string &authType,
                                                                   const std::string &oauth2ClientType);
    // Empty source configurations named "media" and "folder".
    static std::unique_ptr<Corvane::SyncSourceConfig> getMediaSyncSourceConfig();
    static std::unique_ptr<Corvane::SyncSourceConfig> getFolderSourceConfig();
};
