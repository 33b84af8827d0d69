#pragma once

#include "common/spdm/AbstractSyncConfig.h"
#include "common/spdm/AccessConfig.h"
#include "common/spdm/SyncSourceConfig.h"

#include <atomic>

namespace Corvane {

// The base of the client configuration: owns the access configuration and the source
// configurations, keeps the session id, validation key and device name, and the abort flag of a
// running refresh.
class SyncManagerConfig : public AbstractSyncConfig
{
public:
    SyncManagerConfig();
    ~SyncManagerConfig() override;

    std::string getUsername() const override;
    std::string getPassword() const override;
    bool getUseProxy() const override;
    std::string getProxyHost() const override;
    int getProxyPort() const override;
    std::string getProxyUsername() const override;
    std::string getProxyPassword() const override;
    std::string getSyncURL() const override;
    void setSyncURL(const std::string &url) override;
    void setUploadURL(const std::string &url) override;
    std::string getUploadURL() const override;
    bool isToAbort() const override;
    std::string getSessionId() const override;
    void setSessionId(const std::string &sessionId) override;
    std::string getValidationKey() const override;
    void setValidationKey(const std::string &validationKey) override;
    void setAuthenticationType(const std::string &type) override;
    std::string getAuthenticationType() const override;
    void setOAuth2AccessToken(const std::string &token) override;
    void setOAuth2AccessTokenLastRefreshDate(int64_t date) override;
    void setOAuth2RefreshToken(const std::string &token) override;
    void setOAuth2ClientType(const std::string &clientType) override;
    void setOAuth2ExpiresIn(const std::string &expiresIn) override;
    void setOAuth2Token(const std::string &token) override;
    std::string getOAuth2AccessToken() const override;
    int64_t getOAuth2AccessTokenLastRefreshDate() const override;
    std::string getOAuth2RefreshToken() const override;
    std::string getOAuth2ExpiresIn() const override;
    std::string getOAuth2ClientType() const override;
    std::string getOAuth2Token() const override;
    void setDeviceName(const std::string &name) override;
    std::string getDeviceName() const override;
    // The first stored entry with that name (refresh is not used here).
    SyncSourceConfig *getSyncSourceConfig(const std::string &name, bool refresh) override;
    // The entry at index when it is below the source count (refresh is not used here).
    SyncSourceConfig *getSyncSourceConfig(unsigned int index, bool refresh) override;
    // Stores a copy over the first of the counted entries with the same name, else over the entry
    // at the count position, else appended. Entries are updated in place, so records handed out
    // earlier stay valid and show the new values.
    bool setSyncSourceConfig(std::unique_ptr<SyncSourceConfig> config) override;
    // Takes over the record; a null record is ignored.
    void setAccessConfig(std::unique_ptr<AccessConfig> config) override;
    // Set once by the cancel handler, polled by the refresh; never cleared.
    void setToAbort() override;

    // The owned access configuration, never null.
    AccessConfig &getAccessConfig() { return *m_accessConfig; }
    const AccessConfig &getAccessConfig() const { return *m_accessConfig; }
    unsigned int getSourceCount() const { return m_sourceCount; }

protected:
    void setSourceCount(unsigned int count) { m_sourceCount = count; }
    // Appends empty source configurations until count are stored.
    void ensureSourceConfigs(unsigned int count);
    size_t storedSourceConfigCount() const { return m_sourceConfigs.size(); }
    // Drops every source configuration and sets the count to 0.
    void clearSourceConfigs();

private:
    std::unique_ptr<AccessConfig> m_accessConfig;
    std::vector<std::unique_ptr<SyncSourceConfig>> m_sourceConfigs;
    unsigned int m_sourceCount = 0;
    std::atomic<bool> m_abort{false};
    std::string m_sessionId;
    std::string m_validationKey;
    std::string m_deviceName;
};

} // namespace Corvane
