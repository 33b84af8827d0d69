#include "common/client/ClientConfigFactory.h"

namespace {

std::unique_ptr<Corvane::SyncSourceConfig> namedSource(const std::string &name)
{
    auto config = std::make_unique<Corvane::SyncSourceConfig>();
    config->setName(name);
    return config;
}

} // namespace

std::unique_ptr<Corvane::AccessConfig> ClientConfigFactory::getAccessConfig(const std::string &authType,
                                                                            const std::string &oauth2ClientType)
{
    auto config = std::make_unique<Corvane::AccessConfig>();
    config->setAuthenticationType(authType);
    config->setOAuth2ClientType(oauth2ClientType);
    return config;
}

std::unique_ptr<Corvane::SyncSourceConfig> ClientConfigFactory::getMediaSyncSourceConfig()
{
    return namedSource("media");
}

std::unique_ptr<Corvane::SyncSourceConfig> ClientConfigFactory::getFolderSourceConfig()
{
    return namedSource("folder");
}
