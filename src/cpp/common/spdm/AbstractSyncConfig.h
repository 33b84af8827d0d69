/*
 * Declares the contract between the code that needs settings and the object that holds them. It
 * covers account and login data, proxy, quotas, device, media extensions and the per-source
 * records, and it carries no state itself. Mutators that can report failure return bool; the
 * others return nothing. Records go in through owning pointers and come out as plain ones.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {

// Declarations are enough here, but code that passes or destroys an owning pointer to one of these
// types needs the full definition.
class AccessConfig;
class SyncSourceConfig;

// The interface through which every part of the system reads and changes the configuration,
// and the abort flag of a running refresh.
class AbstractSyncConfig
{
public:
    // Lets an implementation be deleted through a pointer to this interface.
    virtual ~AbstractSyncConfig() = default;

    virtual std::string getUserId() const = 0;
    virtual std::string getUsername() const = 0;
    virtual void setUsername(const std::string &username) = 0;
    virtual std::string getPassword() const = 0;
    virtual void setPassword(const std::string &password) = 0;
    virtual bool getUseProxy() const = 0;
    virtual std::string getProxyHost() const = 0;
    virtual int getProxyPort() const = 0;
    virtual std::string getProxyUsername() const = 0;
    virtual std::string getProxyPassword() const = 0;
    virtual std::string getSyncURL() const = 0;
    virtual void setSyncURL(const std::string &url) = 0;
    virtual void setUploadURL(const std::string &url) = 0;
    virtual std::string getUploadURL() const = 0;
    virtual std::string getUserAgent() const = 0;
    virtual std::string getDevID() const = 0;
    virtual void setDevID(const std::string &devId) = 0;
    // The interface can raise this flag through setToAbort but offers no way to lower it.
    virtual bool isToAbort() const = 0;
    // The quota is signed and the used space unsigned. Compared directly, a quota of -1 would turn
    // into the largest 64-bit number, so check the sign and the unlimited flag first.
    virtual void setQuota(int64_t quota) = 0;
    virtual void setUserUsedSpace(uint64_t usedSpace) = 0;
    virtual void setIsUnlimitedQuota(bool unlimited) = 0;
    virtual int64_t getQuota() const = 0;
    virtual uint64_t getUserUsedSpace() const = 0;
    virtual bool getIsUnlimitedQuota() const = 0;
    virtual std::string getLocalStorageLimit() const = 0;
    virtual std::string getSessionId() const = 0;
    virtual void setSessionId(const std::string &sessionId) = 0;
    virtual std::string getValidationKey() const = 0;
    virtual void setValidationKey(const std::string &validationKey) = 0;
    virtual void setAuthenticationType(const std::string &type) = 0;
    virtual std::string getAuthenticationType() const = 0;
    virtual void setOAuth2AccessToken(const std::string &token) = 0;
    virtual void setOAuth2AccessTokenLastRefreshDate(int64_t date) = 0;
    virtual void setOAuth2RefreshToken(const std::string &token) = 0;
    virtual void setOAuth2ClientType(const std::string &clientType) = 0;
    // The lifetime is text while the refresh date is a number, so it has to be parsed before the
    // two can be combined.
    virtual void setOAuth2ExpiresIn(const std::string &expiresIn) = 0;
    virtual void setOAuth2Token(const std::string &token) = 0;
    virtual std::string getOAuth2AccessToken() const = 0;
    virtual int64_t getOAuth2AccessTokenLastRefreshDate() const = 0;
    virtual std::string getOAuth2RefreshToken() const = 0;
    virtual std::string getOAuth2ExpiresIn() const = 0;
    virtual std::string getOAuth2ClientType() const = 0;
    virtual std::string getOAuth2Token() const = 0;
    virtual void setDeviceName(const std::string &name) = 0;
    virtual std::string getDeviceName() const = 0;
    virtual std::string getRootFolderPath() const = 0;
    virtual void setGroupUsedSpace(uint64_t usedSpace) = 0;
    virtual uint64_t getGroupUsedSpace() const = 0;
    virtual bool save() = 0;
    virtual bool read() = 0;
    virtual std::vector<std::string> getAudioExtensions() const = 0;
    virtual std::vector<std::string> getPictureExtensions() const = 0;
    virtual std::vector<std::string> getVideoExtensions() const = 0;
    // The configuration keeps the records it hands out; null when there is none.
    virtual SyncSourceConfig *getSyncSourceConfig(const std::string &name, bool refresh) = 0;
    virtual SyncSourceConfig *getSyncSourceConfig(unsigned int index, bool refresh) = 0;
    // Ownership moves into the parameter, so the caller's pointer is empty afterwards even when
    // the result is false. Keep a copy beforehand if the record is needed for another try.
    virtual bool setSyncSourceConfig(std::unique_ptr<SyncSourceConfig> config) = 0;
    // Takes ownership in the same way, but gives no result.
    virtual void setAccessConfig(std::unique_ptr<AccessConfig> config) = 0;
    virtual void setToAbort() = 0;
};

} // namespace Corvane
