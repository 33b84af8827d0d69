/*
 * Composes the update-check address once, in its constructor, from the configured server and
 * client type; a null configuration leaves it empty.
 */
#pragma once

#include <string>

class ClientConfig;

class UpdateCheckUrlProvider
{
public:
    explicit UpdateCheckUrlProvider(const ClientConfig *config);

    const std::string &getCheckUrl() const { return m_checkUrl; }

private:
    std::string m_serverUrl;
    std::string m_clientType;
    std::string m_checkUrl;
};
