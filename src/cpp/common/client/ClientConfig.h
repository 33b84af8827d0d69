#pragma once

#include "common/client/AuthType.h"
#include "common/client/UserInfo.h"
#include "common/spdm/DMTClientConfig.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The one configuration object of a process, over the configuration tree of the application
// context ("Org/App" below the home folder's ".config"):
//   app                              global keys ("isLoggedIn", "userId", "firstRun", ...)
//   app/users/<user node>            the current user's keys ("rootFolderPath", quota values, ...)
//   app/users/<user node>/sources    the user's sources "media", "folder" and "contact"
// Values set through the accessors live in memory until save(), apart from the settings that are
// written at once (watch folders, selected folders, extension lists).
//
// Nothing locks between processes: the tray application saves before it starts the engine and
// reads again after the engine has exited.
class ClientConfig : public Corvane::DMTClientConfig
{
public:
    // The process's instance. The first call builds it over the tree of appContext, creates a new
    // configuration for authType when none is stored, and reads it; later calls return it and
    // ignore their arguments. Not safe against two first calls at once: each program makes its
    // first call on the main thread before it starts other threads.
    static ClientConfig *getInstance(const std::string &appContext, const std::string &authType);
    // Deleting the instance (at exit, without saving) lets a later getInstance build a new one.
    ~ClientConfig() override;

    // --- Life cycle -------------------------------------------------------------------------
    virtual void init();
    // Fills a new configuration (device id and name, first run) and saves it.
    virtual bool createConfig(const std::string &authType);
    // Loads every key; false before init or when the stored configuration cannot be read.
    bool read() override;
    // Stores every key; false when any node could not be written.
    bool save() override;
    void readUserConfig();
    bool saveUserConfig();

    // Makes that user current: sources read (or created) and the user's keys read; nothing saved.
    // Refuses an empty id and one that cannot be stored.
    bool setUpUser(const std::string &userId);
    bool setUpUserLocal(const UserInfo &user);
    // Forgets the current user (the user's node stays on disk) and saves.
    bool logoutCurrentUser();
    // Removes app/users/<nodeName> with everything in it. Refuses names that are not a single
    // folder name below "users".
    bool removeUserNode(const std::string &nodeName);

    bool initializeSyncSourcesForUser();
    // Adds the file-system sources ("media", "folder") that are not held yet.
    void createSourcesConfig();
    void disposeSources();
    bool readSourcesConfigForUser();
    // Sources are read per user (setUpUser, read), not by the base's read.
    bool readSourcesConfig() override;
    void performUpgradeForRootFolderPath();
    void performUpgradeActions(const std::string &previousVersion);

    // --- Single keys, read from and written to disk at once -----------------------------------
    std::string readProperty(const std::string &fullNodeName, const std::string &key);
    // False when refused (a key or value the file cannot hold) or not written.
    bool setProperty(const std::string &fullNodeName, const std::string &key, const std::string &value);
    virtual std::string readClientConfigProperty(const std::string &key);
    virtual bool setClientConfigProperty(const std::string &key, const std::string &value);
    std::string readCurrentUserConfigProperty(const std::string &key);
    bool setCurrentUserConfigProperty(const std::string &key, const std::string &value);
    virtual bool setSyncSourceConfigProperty(const std::string &sourceName, const std::string &key,
                                             const std::string &value);
    virtual std::string readSyncSourceConfigProperty(const std::string &sourceName, const std::string &key);
    virtual bool setCurrentUserContactsProperty(const std::string &key, const std::string &value);
    virtual std::string readContactsCurrentUserProperty(const std::string &key);

    // --- Names and pass phrase ------------------------------------------------------------------
    std::string getCurrentUserContext() const;
    std::string getCurrentUserSourcesContext() const;
    // The folder name of a user's node and cache: the id itself, or its MD5 in lower-case hex when
    // the id could not name a folder safely ('/', '\\', NUL, "", "." or "..").
    static std::string hashUserId(const std::string &userId);
    std::string getHashedUserId() const;
    std::string getAccessConfigToken() const override;

    // --- Values held in memory ------------------------------------------------------------------
    bool isFirstRun() const { return m_firstRun; }
    void setFirstRun(bool value) { m_firstRun = value; }
    bool getLoggedInFlag() const { return m_loggedIn; }
    void setLoggedInFlag(bool value) { m_loggedIn = value; }
    // The log anonymiser follows it at the next read().
    bool isDebugMode() const { return m_debugMode; }
    void setDebugMode(bool value) { m_debugMode = value; }
    bool isKeptLoggedIn() const { return !m_keepLoggedInMarker.empty(); }
    void setKeepLoggedIn(bool value) { m_keepLoggedInMarker = value ? "1" : ""; }
    std::string getUserId() const override { return m_userId; }
    // Does not set the user up (setUpUser does).
    bool setUserId(const std::string &userId);
    std::string getLastLoggedInUser() const { return m_lastLoggedInUser; }
    bool setLastLoggedInUser(const std::string &userId);
    bool isGracePeriod() const { return m_gracePeriod; }
    void setGracePeriod(bool value) { m_gracePeriod = value; }
    bool isSyncDisabled() const { return m_syncDisabled; }
    void setSyncDisabled(bool value) { m_syncDisabled = value; }
    double getPreviousUsedPercentage() const { return m_previousUsedPercentage; }
    void setPreviousUsedPercentage(double value) { m_previousUsedPercentage = value; }
    void setQuota(int64_t quota) override { m_quota = quota; }
    void setUserUsedSpace(uint64_t usedSpace) override { m_userUsedSpace = usedSpace; }
    void setIsUnlimitedQuota(bool unlimited) override { m_isUnlimitedQuota = unlimited; }
    // -1 until a value is set or read.
    int64_t getQuota() const override { return m_quota; }
    uint64_t getUserUsedSpace() const override { return m_userUsedSpace; }
    bool getIsUnlimitedQuota() const override { return m_isUnlimitedQuota; }
    void setGroupUsedSpace(uint64_t usedSpace) override { m_groupUsedSpace = usedSpace; }
    uint64_t getGroupUsedSpace() const override { return m_groupUsedSpace; }
    int64_t getLastFolderLinksCheckTS() const { return m_lastFolderLinksCheckTS; }
    void setLastFolderLinksCheckTS(int64_t seconds) { m_lastFolderLinksCheckTS = seconds; }
    int64_t getLastContactSyncTime() const { return m_lastContactSyncTime; }
    void setLastContactSyncTime(int64_t seconds) { m_lastContactSyncTime = seconds; }
    std::string getRootFolderPath() const override { return m_rootFolderPath; }
    // Keeps the path with a trailing "/".
    bool setRootFolderPath(const std::string &path);
    std::string getContactsFolder() const { return m_contactsFolder; }
    bool setContactsFolder(const std::string &path);
    bool getContactsUseSubfolder() const { return m_contactsUseSubfolder; }
    void setContactsUseSubfolder(bool value) { m_contactsUseSubfolder = value; }
    // Never written to disk.
    std::string getUserFirstName() const { return m_userFirstName; }
    void setUserFirstName(const std::string &name) { m_userFirstName = name; }
    std::string getUserLastName() const { return m_userLastName; }
    void setUserLastName(const std::string &name) { m_userLastName = name; }
    // The brand's version for the user agent; never written to disk.
    bool setCustomerSwv(const std::string &version);
    std::string getDevID() const override { return m_devId; }
    void setDevID(const std::string &devId) override;

    // --- Access configuration -------------------------------------------------------------------
    void setUsername(const std::string &username) override;
    void setPassword(const std::string &password) override;
    void setProxyUser(const std::string &username);
    void setProxyPassword(const std::string &password);

    // --- Contact source -------------------------------------------------------------------------
    bool isContactsSyncSupported() const { return true; }
    bool isContactsSyncEnabled() const;
    void setIsContactsSyncEnabled(bool enabled);
    // Whether the current user has a contact mode at all.
    bool isContactsSyncConfigured() const;

    // --- Constants and derived values -----------------------------------------------------------
    std::string getClientType() const;
    std::string getInvalidChars() const;
    std::string getLocalStorageLimit() const override;
    AuthType getAuthenticationEnumType() const;
    // "qel macos client <brand version> (<configuration version>)".
    std::string getUserAgent() const override;
    bool getAutostart() const;
    void setAutostart(bool enable);

    // --- Folders (created when missing) ---------------------------------------------------------
    std::string getCacheFolder() const;
    std::string getThumbFolder() const;

    // --- Last sync times ------------------------------------------------------------------------
    // The smallest last server sync time of the file-system sources held; the largest 64-bit
    // value when none is held.
    int64_t getLastFsSyncTime();
    void setLastFsSyncTime(int64_t seconds);
    // As above, with the contact sync time when contact sync is on.
    int64_t getLastSyncTime();
    // The same as the engine last saved it, read from disk alone: nothing else held in memory
    // changes. The in-memory value when there is no user or nothing stored.
    int64_t readLastSyncTime();
    void setLastSyncTime(int64_t seconds);
    // Writes the last sync times alone. The remote-change poll advances them at every quiet check;
    // a whole save (every node, each flushed to disk) at every tick cost more than the check.
    bool saveLastSyncTime();

    // --- Settings written at once ---------------------------------------------------------------
    std::string getWatchFolders();
    bool setWatchFolders(const std::string &watchFolders);
    std::vector<std::string> getSelectedFolders();
    bool setSelectedFolders(const std::vector<std::string> &folders);
    std::vector<std::string> getAudioExtensions() const override;
    std::vector<std::string> getPictureExtensions() const override;
    std::vector<std::string> getVideoExtensions() const override;
    bool setAudioExtensions(const std::vector<std::string> &extensions);
    bool setPictureExtensions(const std::vector<std::string> &extensions);
    bool setVideoExtensions(const std::vector<std::string> &extensions);

protected:
    explicit ClientConfig(std::unique_ptr<Corvane::DMTree> tree);

private:
    // The key's value from node app, for the const readers of the lists.
    std::string readAppProperty(const std::string &key) const;
    // Sets the keys on the node and writes it once; false when refused or not written.
    bool writeProperties(const char *caller, const std::string &fullNodeName,
                         const std::vector<std::pair<std::string, std::string>> &properties) const;
    bool setListProperty(const std::string &key, const std::vector<std::string> &list);
    std::string userNodeName() const;
    std::string contactNodeName() const;

    static ClientConfig *s_instance;

    std::string m_configSwv = "29.0.1";
    bool m_initialised = false;
    bool m_saveNeeded = false;
    std::string m_rootFolderPath;
    bool m_loggedIn = false;
    std::string m_keepLoggedInMarker;
    std::string m_userId;
    int64_t m_lastContactSyncTime = 0;
    bool m_syncDisabled = false;
    bool m_firstRun = false;
    double m_previousUsedPercentage = 0.0;
    bool m_gracePeriod = false;
    bool m_debugMode = false;
    std::string m_contactsSyncMode = "disabled";
    bool m_contactsUseSubfolder = false;
    std::string m_contactsFolder;
    std::string m_userFirstName;
    std::string m_userLastName;
    std::string m_devId;
    std::string m_customerSwv;
    std::string m_lastLoggedInUser;
    int64_t m_quota = -1;
    uint64_t m_userUsedSpace = 0;
    bool m_isUnlimitedQuota = false;
    uint64_t m_groupUsedSpace = 0;
    int64_t m_lastFolderLinksCheckTS = 0;
    std::mutex m_mutex;
};
