#pragma once

#include <cstdint>
#include <string>

namespace Corvane {

// Server URLs, credentials, proxy settings and OAuth2 tokens of the configuration. The password
// is held only in its sealed form, under the key of this user on this machine.
class AccessConfig
{
public:
    std::string getAuthenticationType() const { return m_authenticationType; }
    void setAuthenticationType(const std::string &value) { m_authenticationType = value; }
    std::string getUsername() const { return m_username; }
    void setUsername(const std::string &value) { m_username = value; }
    // The plain password, unsealed on every call; empty when it was sealed elsewhere.
    std::string getPassword() const;
    void setPassword(const std::string &plainPassword);
    bool getUseProxy() const { return m_useProxy; }
    void setUseProxy(bool value) { m_useProxy = value; }
    std::string getProxyHost() const { return m_proxyHost; }
    void setProxyHost(const std::string &value) { m_proxyHost = value; }
    int32_t getProxyPort() const { return m_proxyPort; }
    void setProxyPort(int32_t value) { m_proxyPort = value; }
    std::string getProxyUsername() const { return m_proxyUsername; }
    void setProxyUsername(const std::string &value) { m_proxyUsername = value; }
    std::string getProxyPassword() const { return m_proxyPassword; }
    void setProxyPassword(const std::string &value) { m_proxyPassword = value; }
    std::string getSyncURL() const { return m_syncURL; }
    // Puts "https://" in front of a non-empty URL that has neither scheme (any letter case).
    void setSyncURL(const std::string &url);
    std::string getUploadURL() const { return m_uploadURL; }
    void setUploadURL(const std::string &value) { m_uploadURL = value; }
    std::string getOAuth2AccessToken() const { return m_oauth2AccessToken; }
    void setOAuth2AccessToken(const std::string &value) { m_oauth2AccessToken = value; }
    int64_t getOAuth2AccessTokenLastRefreshDate() const { return m_oauth2AccessTokenLastRefreshDate; }
    void setOAuth2AccessTokenLastRefreshDate(int64_t value) { m_oauth2AccessTokenLastRefreshDate = value; }
    std::string getOAuth2RefreshToken() const { return m_oauth2RefreshToken; }
    void setOAuth2RefreshToken(const std::string &value) { m_oauth2RefreshToken = value; }
    std::string getOAuth2ExpiresIn() const { return m_oauth2ExpiresIn; }
    void setOAuth2ExpiresIn(const std::string &value) { m_oauth2ExpiresIn = value; }
    std::string getOAuth2ClientType() const { return m_oauth2ClientType; }
    void setOAuth2ClientType(const std::string &value) { m_oauth2ClientType = value; }
    std::string getOAuth2Token() const { return m_oauth2Token; }
    void setOAuth2Token(const std::string &value) { m_oauth2Token = value; }

private:
    std::string m_authenticationType;
    std::string m_username;
    std::string m_password; // sealed form
    bool m_useProxy = false;
    std::string m_proxyHost;
    int32_t m_proxyPort = 8080;
    std::string m_proxyUsername;
    std::string m_proxyPassword;
    std::string m_syncURL;
    std::string m_uploadURL;
    std::string m_oauth2AccessToken;
    int64_t m_oauth2AccessTokenLastRefreshDate = 0;
    std::string m_oauth2RefreshToken;
    std::string m_oauth2ExpiresIn;
    std::string m_oauth2ClientType;
    std::string m_oauth2Token;
};

} // namespace Corvane
