/*
 * Serves sync settings from two places: account, proxy, URL and OAuth2 values are forwarded to the
 * owned access configuration, while session id, validation key and device name are kept here.
 * Source configurations live in a vector with a separate count, and the two can differ: lookup by
 * index respects the count, lookup by name searches everything stored. Only the abort flag is
 * atomic; the other members have no locking of their own.
 */
#include "common/spdm/SyncManagerConfig.h"

namespace Corvane {

// The access configuration exists from the start because the forwarding methods dereference it
// without a null check.
SyncManagerConfig::SyncManagerConfig()
    : m_accessConfig(std::make_unique<AccessConfig>())
{
}

SyncManagerConfig::~SyncManagerConfig() = default;

std::string SyncManagerConfig::getUsername() const { return m_accessConfig->getUsername(); }
std::string SyncManagerConfig::getPassword() const { return m_accessConfig->getPassword(); }
bool SyncManagerConfig::getUseProxy() const { return m_accessConfig->getUseProxy(); }
std::string SyncManagerConfig::getProxyHost() const { return m_accessConfig->getProxyHost(); }
int SyncManagerConfig::getProxyPort() const { return m_accessConfig->getProxyPort(); }
std::string SyncManagerConfig::getProxyUsername() const { return m_accessConfig->getProxyUsername(); }
std::string SyncManagerConfig::getProxyPassword() const { return m_accessConfig->getProxyPassword(); }
std::string SyncManagerConfig::getSyncURL() const { return m_accessConfig->getSyncURL(); }
void SyncManagerConfig::setSyncURL(const std::string &url) { m_accessConfig->setSyncURL(url); }
void SyncManagerConfig::setUploadURL(const std::string &url) { m_accessConfig->setUploadURL(url); }
std::string SyncManagerConfig::getUploadURL() const { return m_accessConfig->getUploadURL(); }
std::string SyncManagerConfig::getSessionId() const { return m_sessionId; }
void SyncManagerConfig::setSessionId(const std::string &sessionId) { m_sessionId = sessionId; }
std::string SyncManagerConfig::getValidationKey() const { return m_validationKey; }
void SyncManagerConfig::setValidationKey(const std::string &validationKey) { m_validationKey = validationKey; }
void SyncManagerConfig::setAuthenticationType(const std::string &type) { m_accessConfig->setAuthenticationType(type); }
std::string SyncManagerConfig::getAuthenticationType() const { return m_accessConfig->getAuthenticationType(); }
void SyncManagerConfig::setOAuth2AccessToken(const std::string &token) { m_accessConfig->setOAuth2AccessToken(token); }
void SyncManagerConfig::setOAuth2AccessTokenLastRefreshDate(int64_t date) { m_accessConfig->setOAuth2AccessTokenLastRefreshDate(date); }
void SyncManagerConfig::setOAuth2RefreshToken(const std::string &token) { m_accessConfig->setOAuth2RefreshToken(token); }
void SyncManagerConfig::setOAuth2ClientType(const std::string &clientType) { m_accessConfig->setOAuth2ClientType(clientType); }
void SyncManagerConfig::setOAuth2ExpiresIn(const std::string &expiresIn) { m_accessConfig->setOAuth2ExpiresIn(expiresIn); }
void SyncManagerConfig::setOAuth2Token(const std::string &token) { m_accessConfig->setOAuth2Token(token); }
std::string SyncManagerConfig::getOAuth2AccessToken() const { return m_accessConfig->getOAuth2AccessToken(); }
int64_t SyncManagerConfig::getOAuth2AccessTokenLastRefreshDate() const { return m_accessConfig->getOAuth2AccessTokenLastRefreshDate(); }
std::string SyncManagerConfig::getOAuth2RefreshToken() const { return m_accessConfig->getOAuth2RefreshToken(); }
std::string SyncManagerConfig::getOAuth2ExpiresIn() const { return m_accessConfig->getOAuth2ExpiresIn(); }
std::string SyncManagerConfig::getOAuth2ClientType() const { return m_accessConfig->getOAuth2ClientType(); }
std::string SyncManagerConfig::getOAuth2Token() const { return m_accessConfig->getOAuth2Token(); }
void SyncManagerConfig::setDeviceName(const std::string &name) { m_deviceName = name; }
std::string SyncManagerConfig::getDeviceName() const { return m_deviceName; }

bool SyncManagerConfig::isToAbort() const
{
    return m_abort.load();
}

void SyncManagerConfig::setToAbort()
{
    // The atomic flag lets one thread request the abort while another polls isToAbort; repeated
    // calls change nothing further.
    m_abort.exchange(true);
}

SyncSourceConfig *SyncManagerConfig::getSyncSourceConfig(const std::string &name, bool)
{
    // Entries appended by ensureSourceConfigs have empty names, so an empty search name must not
    // match one of them.
    if (name.empty())
        return nullptr;
    for (const auto &config : m_sourceConfigs)
        if (config->getName() == name)
            return config.get();
    return nullptr;
}

SyncSourceConfig *SyncManagerConfig::getSyncSourceConfig(unsigned int index, bool)
{
    // Both bounds are needed: the count may be lower than the number of stored entries, or higher
    // after setSourceCount.
    if (index >= m_sourceCount || index >= m_sourceConfigs.size())
        return nullptr;
    return m_sourceConfigs[index].get();
}

bool SyncManagerConfig::setSyncSourceConfig(std::unique_ptr<SyncSourceConfig> config)
{
    if (!config)
        return false;
    // A count of 5 with 2 stored entries gives 2, which keeps the loop inside the vector.
    const size_t counted = std::min<size_t>(m_sourceCount, m_sourceConfigs.size());
    for (size_t i = 0; i < counted; ++i) {
        if (m_sourceConfigs[i]->getName() == config->getName()) {
            // Copying into the existing record, instead of replacing the pointer, keeps pointers
            // from getSyncSourceConfig usable.
            m_sourceConfigs[i]->assign(*config);
            return true;
        }
    }
    // With 3 stored entries and a count of 1, a name not found in slot 0 goes into slot 1.
    if (m_sourceCount < m_sourceConfigs.size()) {
        m_sourceConfigs[m_sourceCount]->assign(*config);
        return true;
    }
    // A copy is stored and the passed object is destroyed with the parameter, so callers must
    // fetch the record again to get a lasting pointer.
    m_sourceConfigs.push_back(std::make_unique<SyncSourceConfig>(*config));
    m_sourceCount = unsigned(m_sourceConfigs.size());
    return true;
}

void SyncManagerConfig::setAccessConfig(std::unique_ptr<AccessConfig> config)
{
    // Ignoring null keeps the access configuration non-null. A replacement destroys the previous
    // object, so references obtained earlier from getAccessConfig become invalid.
    if (config)
        m_accessConfig = std::move(config);
}

void SyncManagerConfig::ensureSourceConfigs(unsigned int count)
{
    // Only grows the storage and leaves the count alone; with 1 entry stored, a count of 3 appends
    // two.
    while (m_sourceConfigs.size() < count)
        m_sourceConfigs.push_back(std::make_unique<SyncSourceConfig>());
}

void SyncManagerConfig::clearSourceConfigs()
{
    m_sourceConfigs.clear();
    // Reset together with the vector, so the next setSyncSourceConfig appends at slot 0.
    m_sourceCount = 0;
}

} // namespace Corvane
