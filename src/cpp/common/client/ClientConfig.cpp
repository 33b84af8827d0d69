/*
 * Holds the client's settings in fields and mirrors them to a tree of management nodes: one for
 * the application, one for each user below "/users", and below that the sources with the contact
 * settings. getInstance builds the single object, creates a configuration if none is usable and
 * calls init, which reads and, after an update, saves. Ordinary setters change fields that reach
 * the store with save(), while the property methods write to it at once. The user id selects the
 * user's nodes, so it must be set before sources or user settings are read. read() and save()
 * share one mutex.
 */
#include "common/client/ClientConfig.h"

#include "common/client/AuthTypeUtils.h"
#include "common/client/ClientConfigFactory.h"
#include "common/client/SyncEngineConfiguration.h"
#include "common/spdm/DeviceManagementNode.h"
#include "common/utils/DeviceInfoUtils.h"
#include "common/utils/FileSystem.h"
#include "common/utils/Obfuscator.h"
#include "common/utils/PlatformAdapter.h"
#include "common/utils/StringsUtils.h"
#include "common/utils/Utils.h"

#include <easylogging++.h>

#include <QCryptographicHash>
#include <QVersionNumber>

#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

using Corvane::DMTClientConfig;

namespace {

const char USERS_CONTEXT[] = "/users";
const char SOURCES_CONTEXT[] = "/sources";
// Has no leading slash, unlike the two above, because it is also passed as a source name, and
// isPlainFolderName refuses a name with a slash.
const char CONTACT_CONTEXT[] = "contact";
const char SOURCE_AUTO_MODE[] = "auto";
const char SOURCE_DISABLED_MODE[] = "disabled";
const char FORBIDDEN_CHARS[] = "[/]";
const char CLIENT_TYPE[] = "macos";
const char PRODUCT_NAME[] = "qel";
const char THUMB_DIR[] = "thumb";
const char SAPI_LOCAL_QUOTA_STORAGE[] = "1024";
const char ENCRYPT_ACCESS_CONFIG_PASSWORD[] = "CorbinioFaldex";
// Part of the pass phrase of every stored secret: changing it makes them unreadable.
const char ACCESS_CONFIG_TOKEN_SEPARATOR = '#';

// The configuration version this build writes.
const char CONFIG_SWV[] = "29.0.1";

// These are the names found in existing configurations. Under a changed name the value already
// stored would no longer be found.
const char PROPERTY_FIRST_RUN[] = "firstRun";
const char PROPERTY_IS_LOGGED_IN[] = "isLoggedIn";
const char PROPERTY_DEBUG_MODE[] = "debugMode";
const char PROPERTY_USER_ID[] = "userId";
const char PROPERTY_CORVANE_SWV[] = "corvane_swv";
const char PROPERTY_KEEP_LOGGED_IN_END[] = "loggedInEnd";
const char PROPERTY_LAST_LOGGED_IN_USER[] = "lastLoggedInUser";
const char PROPERTY_WATCH_FOLDERS[] = "watchFolders";
const char PROPERTY_SELECTED_FOLDERS[] = "selectedFolders";
const char PROPERTY_AUDIO_EXTENSIONS[] = "audioExtensions";
const char PROPERTY_PICTURE_EXTENSIONS[] = "pictureExtensions";
const char PROPERTY_VIDEO_EXTENSIONS[] = "videoExtensions";
// An application-wide key of earlier versions. performUpgradeForRootFolderPath moves its value to
// the user's "rootFolderPath" and empties it.
const char PROPERTY_MAGIC_FOLDER_PATH[] = "magicFolderPath";
const char PROPERTY_USERNAME[] = "username";
const char PROPERTY_PASSWORD[] = "password";
const char PROPERTY_CONTACT_LAST_SYNC[] = "lastContactSync";
const char PROPERTY_SYNC_DISABLED[] = "syncDisabled";
const char PROPERTY_GRACE_PERIOD[] = "gracePeriod";
const char PROPERTY_PREVIOUS_USED_PERCENTAGE[] = "previousUsedPercentage";
const char PROPERTY_USER_QUOTA[] = "userQuota";
const char PROPERTY_USER_USED_SPACE[] = "userUsedSpace";
const char PROPERTY_HAS_UNLIMITED_QUOTA[] = "userUnlimitedQuota";
const char PROPERTY_GROUP_USED_SPACE[] = "groupUsedSpace";
const char PROPERTY_LAST_FOLDER_LINKS_CHECK_TS[] = "lastFolderLinksCheckTS";
const char PROPERTY_ROOT_FOLDER_PATH[] = "rootFolderPath";
// Holds a mode, "auto" or "disabled", and not a "1" or "0" like the flags.
const char PROPERTY_CONTACT_ENABLED[] = "sourceSyncMode";
const char PROPERTY_CONTACT_FOLDER[] = "folderPath";
const char PROPERTY_CONTACT_USE_SUBFOLDER[] = "useSubfolders";

const char kNotInitialized[] = ": dmt nodes not initialized";

using Properties = std::vector<std::pair<std::string, std::string>>;

// "config.ini" holds one "key = value" line per key: a line feed would split the value into a
// second line (read back as a key of its own), a NUL would cut it short.
bool isStorableValue(const std::string &value)
{
    return value.find('\n') == std::string::npos && value.find('\0') == std::string::npos;
}

bool isStorableKey(const std::string &key)
{
    // The equals sign separates key and value in the file, so a key may not contain it, while a
    // value such as "a=b" is accepted.
    return !key.empty() && isStorableValue(key) && key.find('=') == std::string::npos;
}

// A name that addresses exactly one folder below its parent.
bool isPlainFolderName(const std::string &name)
{
    // The explicit length 3 keeps the NUL in the set of refused characters; built from the bare
    // literal, the string would end before it. "." and ".." are refused because they name the
    // parent folder itself and the one above.
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// True means refused, so callers leave their setter on true. The log names the kind of value but
// not the value.
bool refuseUnstorable(const char *caller, const char *what, const std::string &value)
{
    if (isStorableValue(value))
        return false;
    LOG(ERROR) << caller << ": refused a " << what << " holding a line feed or NUL";
    return true;
}

std::string flag(bool value)
{
    return value ? "1" : "0";
}

bool readFlag(const std::string &text)
{
    // Anything other than "1" is false, including an empty text, so a flag that was never stored
    // starts as off.
    return text == "1";
}

// Base 10, leading digits only, no check: what is not a number reads as 0.
int64_t readInt64(const std::string &text)
{
    return int64_t(std::strtoll(text.c_str(), nullptr, 10));
}

uint64_t readUInt64(const std::string &text)
{
    // Empty text reads as 0, and a number too large for the type gives its largest value.
    return uint64_t(std::strtoull(text.c_str(), nullptr, 10));
}

// The stored form uses a point whatever the process locale says.
std::string formatPercentage(double value)
{
    std::string text;
    stdStringPrintf(text, "%.6f", value);
    return text;
}

double readPercentage(const std::string &text)
{
    // The classic locale makes "12.500000" read as 12.5 even where the process uses a decimal
    // comma. Empty text or text without a leading number gives 0.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    if (!(stream >> value))
        return 0.0;
    return value;
}

// The node of that full name without its children, split the way the base splits it.
std::unique_ptr<Corvane::ManagementNode> createNode(Corvane::DMTree &tree, const std::string &fullName)
{
    // Splits at the last slash: "app/users/42" becomes the parent "app/users" and the name "42". A
    // name without a slash is passed whole, with an empty second part.
    const size_t slash = fullName.rfind('/');
    if (slash == std::string::npos)
        return tree.createConfigurationNode(fullName, std::string());
    return tree.createConfigurationNode(fullName.substr(0, slash), fullName.substr(slash + 1));
}

std::string joined(const std::vector<std::string> &texts)
{
    std::string result;
    for (const std::string &text : texts) {
        if (!result.empty())
            result += ", ";
        result += text;
    }
    return result;
}

} // namespace

// Set by getInstance and reset by the destructor, so after the object is deleted the next
// getInstance call builds a new one.
ClientConfig *ClientConfig::s_instance = nullptr;

ClientConfig *ClientConfig::getInstance(const std::string &appContext, const std::string &authType)
{
    // The arguments count only for the call that builds the object; later calls ignore them.
    // Nothing is locked here, so the first call has to be finished before other threads ask for
    // the instance.
    if (s_instance)
        return s_instance;

    if (Corvane::PlatformAdapter::getAppContext() != appContext)
        Corvane::PlatformAdapter::init(appContext, true);
    auto tree = std::make_unique<Corvane::DMTree>(appContext);

    const std::string devInfoName = appContext + "/spds/syncml/DevInfo";
    // Usable means that both nodes exist and that the device node holds a device id. A tree left
    // without an id is treated like a missing one and written anew.
    bool configExists = tree->checkNodeExistence(devInfoName) && tree->checkNodeExistence(appContext);
    if (configExists) {
        std::unique_ptr<Corvane::ManagementNode> devInfo = createNode(*tree, devInfoName);
        configExists = devInfo && !devInfo->readPropertyValue("devID").empty();
    }

    // Assigned before createConfig and init run, so that a getInstance call made from inside them
    // returns this object instead of starting to build a second one.
    s_instance = new ClientConfig(std::move(tree));
    if (!configExists) {
        LOG(INFO) << "Config not found, create from scratch";
        s_instance->createConfig(authType);
    }
    // Comes after createConfig, because init reads from the store and so picks up what has just
    // been saved there.
    s_instance->init();
    return s_instance;
}

ClientConfig::ClientConfig(std::unique_ptr<Corvane::DMTree> tree)
    : DMTClientConfig(std::move(tree))
{
}

ClientConfig::~ClientConfig()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void ClientConfig::init()
{
    // Must precede read(), which returns false at once while this is unset.
    m_initialised = true;
    read();

    // Empty or unparsable text is the lowest version of all.
    const QVersionNumber stored = QVersionNumber::fromString(QString::fromStdString(m_configSwv));
    const QVersionNumber current = QVersionNumber::fromString(QString::fromLatin1(CONFIG_SWV));
    // Compared number by number, not as text: "9.5.0" is lower than "29.0.1", though it sorts
    // after it as a string. A stored version that is equal or newer is left alone, so running an
    // older build does not lower it.
    if (QVersionNumber::compare(current, stored) > 0) {
        LOG(INFO) << "New version installed (" << m_configSwv << " to " << CONFIG_SWV << ")";
        m_configSwv = CONFIG_SWV;
        save();
    }
}

bool ClientConfig::createConfig(const std::string &authType)
{
    // The setters only fill the object; the save at the end writes it in one go. The
    // authentication type chosen by the first getInstance call enters the configuration here.
    setAccessConfig(ClientConfigFactory::getAccessConfig(authType, CLIENT_TYPE));
    setDevID(Corvane::DeviceInfoUtils::createUniqueDevID());
    setDeviceName(Corvane::DeviceInfoUtils::createUniqueDevName());
    setValidationKey(std::string());
    m_firstRun = true;
    return save();
}

bool ClientConfig::read()
{
    if (!m_initialised)
        return false;

    {
        // The lock ends with this block, because the save() further down takes the same mutex, and
        // a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!DMTClientConfig::read()) {
            LOG(ERROR) << "read" << ": error reading client config";
            return false;
        }

        std::unique_ptr<Corvane::ManagementNode> app = createNode(*getTree(), getAppContext());
        if (app) {
            m_configSwv = app->readPropertyValue(PROPERTY_CORVANE_SWV);
            m_firstRun = readFlag(app->readPropertyValue(PROPERTY_FIRST_RUN));
            m_loggedIn = readFlag(app->readPropertyValue(PROPERTY_IS_LOGGED_IN));
            // Stored in encoded form by save(), so it is decoded here; the field itself holds the
            // plain marker.
            m_keepLoggedInMarker = decodeAfterReading(app->readPropertyValue(PROPERTY_KEEP_LOGGED_IN_END));
            m_debugMode = readFlag(app->readPropertyValue(PROPERTY_DEBUG_MODE));
            // Ties log masking to the debug flag as stored: with debug mode on, names and paths
            // are no longer anonymised. A read that finds a changed flag therefore changes the
            // logging as well.
            Obfuscator::setAnonimize(!m_debugMode);
            m_userId = app->readPropertyValue(PROPERTY_USER_ID);
            m_lastLoggedInUser = app->readPropertyValue(PROPERTY_LAST_LOGGED_IN_USER);
        }

        // The order matters. The stored sources have to be loaded before createSourcesConfig looks
        // for missing ones, or it would take them for absent and replace them with fresh records.
        // Both conditions are needed, since the node names are built from the user id.
        if (m_loggedIn && !m_userId.empty()) {
            initializeSyncSourcesForUser();
            readSourcesConfigForUser();
            createSourcesConfig();
            readUserConfig();
        } else if (getSourcesNode()) {
            // Logged out elsewhere: the sources of the former user are not ours to write any more.
            disposeSources();
        }
    }

    // Set by createSourcesConfig when it had to add a source, so that the new record reaches the
    // store without waiting for the next change.
    if (m_saveNeeded)
        save();
    return true;
}

bool ClientConfig::save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared before the write, so a failed save is not repeated by the next read(); the caller
    // learns of it from the result.
    m_saveNeeded = false;
    if (!DMTClientConfig::save()) {
        LOG(ERROR) << "save" << ": error saving client config";
        return false;
    }

    // A missing marker is stored as empty text rather than as the encoding of an empty text.
    const std::string marker = m_keepLoggedInMarker.empty() ? std::string() : encodeForSaving(m_keepLoggedInMarker);
    bool written = writeProperties("save", getAppContext(), {
        {PROPERTY_FIRST_RUN, flag(m_firstRun)},
        {PROPERTY_IS_LOGGED_IN, flag(m_loggedIn)},
        {PROPERTY_DEBUG_MODE, flag(m_debugMode)},
        {PROPERTY_USER_ID, m_userId},
        {PROPERTY_CORVANE_SWV, m_configSwv},
        {PROPERTY_KEEP_LOGGED_IN_END, marker},
        {PROPERTY_LAST_LOGGED_IN_USER, m_lastLoggedInUser},
    });
    // Skipped without a user, because the id names the node. The call stands to the left of &&, so
    // the user's part is written even when the application node has failed.
    if (!m_userId.empty())
        written = saveUserConfig() && written;
    if (!written)
        LOG(ERROR) << "save" << ": error saving client config";
    return written;
}

void ClientConfig::readUserConfig()
{
    // Takes no lock of its own, since read() calls it with the mutex held. Both nodes must be
    // there before a field is changed.
    if (!getTree())
        return;
    std::unique_ptr<Corvane::ManagementNode> user = createNode(*getTree(), userNodeName());
    std::unique_ptr<Corvane::ManagementNode> contact = createNode(*getTree(), contactNodeName());
    if (!user || !contact)
        return;

    m_lastContactSyncTime = readInt64(user->readPropertyValue(PROPERTY_CONTACT_LAST_SYNC));
    m_syncDisabled = readFlag(user->readPropertyValue(PROPERTY_SYNC_DISABLED));
    m_gracePeriod = readFlag(user->readPropertyValue(PROPERTY_GRACE_PERIOD));
    m_contactsSyncMode = contact->readPropertyValue(PROPERTY_CONTACT_ENABLED);
    m_contactsFolder = contact->readPropertyValue(PROPERTY_CONTACT_FOLDER);
    m_contactsUseSubfolder = readFlag(contact->readPropertyValue(PROPERTY_CONTACT_USE_SUBFOLDER));
    m_previousUsedPercentage = readPercentage(user->readPropertyValue(PROPERTY_PREVIOUS_USED_PERCENTAGE));
    const std::string quota = user->readPropertyValue(PROPERTY_USER_QUOTA);
    // The four quota fields hang on the first: where no quota was ever stored, they keep their
    // present values instead of dropping to 0.
    if (!quota.empty()) {
        m_quota = readInt64(quota);
        m_userUsedSpace = readUInt64(user->readPropertyValue(PROPERTY_USER_USED_SPACE));
        m_isUnlimitedQuota = readFlag(user->readPropertyValue(PROPERTY_HAS_UNLIMITED_QUOTA));
        m_groupUsedSpace = readUInt64(user->readPropertyValue(PROPERTY_GROUP_USED_SPACE));
    }
    m_lastFolderLinksCheckTS = readInt64(user->readPropertyValue(PROPERTY_LAST_FOLDER_LINKS_CHECK_TS));
    m_rootFolderPath = user->readPropertyValue(PROPERTY_ROOT_FOLDER_PATH);
    if (m_rootFolderPath.empty()) {
        // The upgrade opens and writes the user's node through an object of its own, so the ones
        // held here are released first.
        user.reset();
        contact.reset();
        performUpgradeForRootFolderPath();
    }
}

bool ClientConfig::saveUserConfig()
{
    // Runs under the lock taken by save(). The name and the password are encoded before they are
    // stored. The values of one node are accepted or refused together, but the contact node below
    // is attempted even if this one fails.
    bool written = writeProperties("saveUserConfig", userNodeName(), {
        {PROPERTY_USERNAME, encodeForSaving(getUsername())},
        {PROPERTY_PASSWORD, encodeForSaving(getPassword())},
        {PROPERTY_CONTACT_LAST_SYNC, std::to_string(m_lastContactSyncTime)},
        {PROPERTY_SYNC_DISABLED, flag(m_syncDisabled)},
        {PROPERTY_GRACE_PERIOD, flag(m_gracePeriod)},
        {PROPERTY_PREVIOUS_USED_PERCENTAGE, formatPercentage(m_previousUsedPercentage)},
        {PROPERTY_USER_QUOTA, std::to_string(m_quota)},
        {PROPERTY_USER_USED_SPACE, std::to_string(m_userUsedSpace)},
        {PROPERTY_HAS_UNLIMITED_QUOTA, flag(m_isUnlimitedQuota)},
        {PROPERTY_GROUP_USED_SPACE, std::to_string(m_groupUsedSpace)},
        {PROPERTY_LAST_FOLDER_LINKS_CHECK_TS, std::to_string(m_lastFolderLinksCheckTS)},
        {PROPERTY_ROOT_FOLDER_PATH, m_rootFolderPath},
    });
    written = writeProperties("saveUserConfig", contactNodeName(), {
        {PROPERTY_CONTACT_ENABLED, m_contactsSyncMode},
        {PROPERTY_CONTACT_FOLDER, m_contactsFolder},
        {PROPERTY_CONTACT_USE_SUBFOLDER, flag(m_contactsUseSubfolder)},
    }) && written;
    return written;
}

bool ClientConfig::setUpUser(const std::string &userId)
{
    if (userId.empty()) {
        LOG(ERROR) << "setUpUser" << ", userID is empty, could not set up account";
        return false;
    }
    if (refuseUnstorable("setUpUser", "user id", userId))
        return false;

    // The id comes first, because each step after it builds its node names from it. Nothing is
    // saved here and the logged-in flag is not touched; both are left to the caller. The order of
    // the steps is the one read() uses.
    m_userId = userId;
    initializeSyncSourcesForUser();
    readSourcesConfigForUser();
    createSourcesConfig();
    readUserConfig();
    return true;
}

bool ClientConfig::setUpUserLocal(const UserInfo &user)
{
    // The login name and the user id are separate things: the name goes into the access
    // configuration, the id selects the nodes.
    setUsername(user.username);
    return setUpUser(user.userId);
}

bool ClientConfig::logoutCurrentUser()
{
    m_loggedIn = false;
    m_keepLoggedInMarker.clear();
    setSessionId(std::string());
    getAccessConfig().setPassword(std::string());
    // Emptied before the save, which then skips the user's part, so the user's node stays as last
    // written and the settings are there at the next login. The sources are let go before the save
    // too, and the last logged-in user is kept.
    m_userId.clear();
    if (getSourcesNode())
        disposeSources();
    return save();
}

bool ClientConfig::removeUserNode(const std::string &nodeName)
{
    if (!getTree()) {
        LOG(ERROR) << "removeUserNode" << kNotInitialized;
        return false;
    }
    // Anything but one folder name would reach the users folder itself or above it.
    if (!isPlainFolderName(nodeName)) {
        LOG(ERROR) << "removeUserNode" << ": refused to remove a node that is not a user node";
        return false;
    }
    std::unique_ptr<Corvane::ManagementNode> users = createNode(*getTree(), getAppContext() + USERS_CONTEXT);
    // Takes a folder name, not a raw id: for an id such as "a/b" the caller has to pass the result
    // of hashUserId. The base reports success as 0.
    return users && users->deletePropertyNode(nodeName) == 0;
}

bool ClientConfig::initializeSyncSourcesForUser()
{
    // The sources of the former user must be gone before the node of the new one is opened.
    disposeSources();
    return initializeSyncSources(getCurrentUserSourcesContext());
}

void ClientConfig::createSourcesConfig()
{
    // Only the missing ones: a fresh record would reset the last sync time of a stored source.
    bool added = false;
    if (!Corvane::SyncManagerConfig::getSyncSourceConfig("media", false)) {
        setSyncSourceConfig(ClientConfigFactory::getMediaSyncSourceConfig());
        added = true;
    }
    if (!Corvane::SyncManagerConfig::getSyncSourceConfig("folder", false)) {
        setSyncSourceConfig(ClientConfigFactory::getFolderSourceConfig());
        added = true;
    }
    if (added) {
        // The count is taken after the additions, from the records now held. read() saves right
        // away because of the flag; after setUpUser it stays set until the next save or read.
        setSourceCount(unsigned(storedSourceConfigCount()));
        m_saveNeeded = true;
    }
}

void ClientConfig::disposeSources()
{
    releaseSourcesNode();
    clearSourceConfigs();
}

bool ClientConfig::readSourcesConfigForUser()
{
    // Names the base explicitly, because the override in this class does nothing.
    return DMTClientConfig::readSourcesConfig();
}

bool ClientConfig::readSourcesConfig()
{
    // The sources lie below a user, whose id is known only once the application node has been
    // read. This override therefore reads nothing and reports success, and
    // readSourcesConfigForUser does the work later.
    return true;
}

void ClientConfig::performUpgradeForRootFolderPath()
{
    LOG(INFO) << "Performing upgrade actions to handle root folder selection";
    // The old path belongs to the application, not to a user, so the first user without a root
    // folder takes it over. It is emptied afterwards, and a second user then finds none.
    const std::string legacyPath = readClientConfigProperty(PROPERTY_MAGIC_FOLDER_PATH);
    if (legacyPath.empty()) {
        // A new user: the first-run wizard chooses the root folder.
        LOG(INFO) << "No root folder path of an earlier version to take over";
        return;
    }
    LOG(INFO) << "RootFolder is " << Obfuscator::filePath(legacyPath);
    // The new place is written before the old one is emptied, so an interruption between the two
    // does not lose the path. Single properties are written instead of calling save(), which would
    // block on the mutex when read() is the caller.
    setCurrentUserConfigProperty(PROPERTY_ROOT_FOLDER_PATH, legacyPath);
    setClientConfigProperty(PROPERTY_MAGIC_FOLDER_PATH, std::string());
    m_rootFolderPath = legacyPath;
}

void ClientConfig::performUpgradeActions(const std::string &)
{
}

std::string ClientConfig::readProperty(const std::string &fullNodeName, const std::string &key)
{
    if (!getTree()) {
        LOG(ERROR) << "readProperty" << kNotInitialized;
        return std::string();
    }
    // An empty result may mean a missing node or an empty value; callers cannot tell the two
    // apart.
    std::unique_ptr<Corvane::ManagementNode> node = createNode(*getTree(), fullNodeName);
    return node ? node->readPropertyValue(key) : std::string();
}

bool ClientConfig::setProperty(const std::string &fullNodeName, const std::string &key, const std::string &value)
{
    // Goes straight to the store and leaves the fields as they are. For a key that save() also
    // writes, such as "syncDisabled", the field has to be changed too, or the next save puts the
    // old value back.
    return writeProperties("setProperty", fullNodeName, {{key, value}});
}

std::string ClientConfig::readClientConfigProperty(const std::string &key)
{
    return readProperty(getAppContext(), key);
}

bool ClientConfig::setClientConfigProperty(const std::string &key, const std::string &value)
{
    return setProperty(getAppContext(), key, value);
}

std::string ClientConfig::readCurrentUserConfigProperty(const std::string &key)
{
    return readProperty(userNodeName(), key);
}

bool ClientConfig::setCurrentUserConfigProperty(const std::string &key, const std::string &value)
{
    return setProperty(userNodeName(), key, value);
}

bool ClientConfig::setSyncSourceConfigProperty(const std::string &sourceName, const std::string &key,
                                               const std::string &value)
{
    // The name becomes the last part of a node name, so one such as "../x" would lead to a
    // different node.
    if (!isPlainFolderName(sourceName)) {
        LOG(ERROR) << "setSyncSourceConfigProperty" << ": invalid source name";
        return false;
    }
    return setProperty(getAppContext() + getCurrentUserSourcesContext() + "/" + sourceName, key, value);
}

std::string ClientConfig::readSyncSourceConfigProperty(const std::string &sourceName, const std::string &key)
{
    if (!isPlainFolderName(sourceName)) {
        LOG(ERROR) << "readSyncSourceConfigProperty" << ": invalid source name";
        return std::string();
    }
    return readProperty(getAppContext() + getCurrentUserSourcesContext() + "/" + sourceName, key);
}

bool ClientConfig::setCurrentUserContactsProperty(const std::string &key, const std::string &value)
{
    // The contact settings are kept like a source, so this reaches the same node that
    // contactNodeName gives to the user's read and save.
    return setSyncSourceConfigProperty(CONTACT_CONTEXT, key, value);
}

std::string ClientConfig::readContactsCurrentUserProperty(const std::string &key)
{
    return readSyncSourceConfigProperty(CONTACT_CONTEXT, key);
}

std::string ClientConfig::getCurrentUserContext() const
{
    // For the user "42" this is "/users/42". The leading slash lets it be appended directly to the
    // application context.
    return std::string(USERS_CONTEXT) + "/" + getHashedUserId();
}

std::string ClientConfig::getCurrentUserSourcesContext() const
{
    return getCurrentUserContext() + SOURCES_CONTEXT;
}

std::string ClientConfig::hashUserId(const std::string &userId)
{
    // Existing trees name ordinary users by their id; only ids that would address another
    // folder (the users folder, the application node, above it) are hashed.
    if (isPlainFolderName(userId))
        return userId;
    // Serves to form a name, not to protect the id: the digest becomes 32 hexadecimal digits,
    // which always make one plain folder name. An empty id takes this way too. Another algorithm
    // would lose the folders already named like this.
    const QByteArray digest = QCryptographicHash::hash(QByteArray(userId.data(), int(userId.size())),
                                                       QCryptographicHash::Md5);
    return digest.toHex().toStdString();
}

std::string ClientConfig::getHashedUserId() const
{
    return hashUserId(m_userId);
}

std::string ClientConfig::getAccessConfigToken() const
{
    // The fixed text, the separator and the device's key together form the pass phrase, so the
    // three must be the same at every start.
    return std::string(ENCRYPT_ACCESS_CONFIG_PASSWORD) + ACCESS_CONFIG_TOKEN_SEPARATOR
        + Corvane::DeviceInfoUtils::getUniqueEncryptionKey();
}

bool ClientConfig::setUserId(const std::string &userId)
{
    // Refused already here, because writeProperties rejects a whole group for one bad value: an
    // accepted line feed would make every later save of the application node fail. This sets the
    // field alone; setUpUser also switches the sources.
    if (refuseUnstorable("setUserId", "user id", userId))
        return false;
    m_userId = userId;
    return true;
}

bool ClientConfig::setLastLoggedInUser(const std::string &userId)
{
    if (refuseUnstorable("setLastLoggedInUser", "user id", userId))
        return false;
    m_lastLoggedInUser = userId;
    return true;
}

bool ClientConfig::setRootFolderPath(const std::string &path)
{
    // A refused path leaves the old one in place. Otherwise the stored form ends in a slash:
    // "/a/b" becomes "/a/b/", and "/a/b/" stays as it is.
    if (refuseUnstorable("setRootFolderPath", "path", path))
        return false;
    // An empty path means no root folder; with the slash added it would name the file-system root.
    if (path.empty())
        m_rootFolderPath.clear();
    else
        m_rootFolderPath = Corvane::StringsUtils::endsWith(path, "/") ? path : path + "/";
    return true;
}

bool ClientConfig::setContactsFolder(const std::string &path)
{
    if (refuseUnstorable("setContactsFolder", "path", path))
        return false;
    m_contactsFolder = path;
    return true;
}

bool ClientConfig::setCustomerSwv(const std::string &version)
{
    // It goes into the User-Agent header of every request, where a line break would end it.
    if (version.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        LOG(ERROR) << "setCustomerSwv" << ": refused a version holding a line break or NUL";
        return false;
    }
    m_customerSwv = version;
    return true;
}

void ClientConfig::setDevID(const std::string &devId)
{
    // There is no result to return, so a refusal shows only in the log and the former id stays.
    if (refuseUnstorable("setDevID", "device id", devId))
        return;
    m_devId = devId;
}

void ClientConfig::setUsername(const std::string &username)
{
    getAccessConfig().setUsername(username);
}

void ClientConfig::setPassword(const std::string &password)
{
    getAccessConfig().setPassword(password);
}

void ClientConfig::setProxyUser(const std::string &username)
{
    getAccessConfig().setProxyUsername(username);
}

void ClientConfig::setProxyPassword(const std::string &password)
{
    getAccessConfig().setProxyPassword(password);
}

bool ClientConfig::isContactsSyncEnabled() const
{
    return m_contactsSyncMode == SOURCE_AUTO_MODE;
}

void ClientConfig::setIsContactsSyncEnabled(bool enabled)
{
    m_contactsSyncMode = enabled ? SOURCE_AUTO_MODE : SOURCE_DISABLED_MODE;
}

bool ClientConfig::isContactsSyncConfigured() const
{
    // Tells a decision from none: while the mode is neither text, contacts are not synchronised
    // but also count as not configured. setIsContactsSyncEnabled ends that state with either
    // value.
    return m_contactsSyncMode == SOURCE_AUTO_MODE || m_contactsSyncMode == SOURCE_DISABLED_MODE;
}

std::string ClientConfig::getClientType() const
{
    return CLIENT_TYPE;
}

std::string ClientConfig::getInvalidChars() const
{
    return FORBIDDEN_CHARS;
}

std::string ClientConfig::getLocalStorageLimit() const
{
    return SAPI_LOCAL_QUOTA_STORAGE;
}

AuthType ClientConfig::getAuthenticationEnumType() const
{
    // A name that is not known gives the password login, as getAuthTypeByName does.
    return AuthTypeUtils::getAuthTypeByName(getAuthenticationType());
}

std::string ClientConfig::getUserAgent() const
{
    // With the customer version "5.0" and the configuration version "29.0.1" this gives "qel macos
    // client 5.0 (29.0.1)".
    return std::string(PRODUCT_NAME) + " " + CLIENT_TYPE + " client " + m_customerSwv + " (" + m_configSwv + ")";
}

bool ClientConfig::getAutostart() const
{
    // Not a stored setting of this class: the state is asked for at each call, under the
    // application context.
    return Utils::getAutostart(Corvane::PlatformAdapter::getAppContext());
}

void ClientConfig::setAutostart(bool enable)
{
    Utils::setAutostart(Corvane::PlatformAdapter::getAppContext(), enable);
}

std::string ClientConfig::getCacheFolder() const
{
    // Every name and download link of the account: for the user alone.
    const std::string folder = Corvane::PlatformAdapter::getConfigFolder() + "/cache/" + getHashedUserId();
    // The folder is created on demand, so even this getter touches the disk. The path is returned
    // when creation fails as well, and the caller's own file access then has to cope.
    if (!Corvane::FileSystem::createPrivateFolder(folder))
        LOG(ERROR) << "getCacheFolder" << ": Could not create cache directory";
    return folder;
}

std::string ClientConfig::getThumbFolder() const
{
    // getCacheFolder creates the parent first.
    const std::string folder = getCacheFolder() + "/" + THUMB_DIR;
    if (!Corvane::FileSystem::createPrivateFolder(folder))
        LOG(ERROR) << "getThumbFolder" << ": Could not create thumb directory";
    return folder;
}

int64_t ClientConfig::getLastFsSyncTime()
{
    // The oldest time counts, since everything is in step only up to there: 100 and 250 give 100.
    // Sources without a record are skipped, and if none has one the largest int64_t comes back,
    // which callers must not take for a real time.
    int64_t result = std::numeric_limits<int64_t>::max();
    for (const std::string &name : SyncEngineConfiguration::getFsSources()) {
        const Corvane::SyncSourceConfig *config = getSyncSourceConfig(name, false);
        if (!config) {
            LOG(ERROR) << name << ": config is null";
            continue;
        }
        result = std::min(result, config->getLastSyncServerTime());
    }
    return result;
}

void ClientConfig::setLastFsSyncTime(int64_t seconds)
{
    for (const std::string &name : SyncEngineConfiguration::getFsSources()) {
        Corvane::SyncSourceConfig *config = getSyncSourceConfig(name, false);
        if (!config) {
            LOG(ERROR) << name << ": config is null";
            continue;
        }
        // Changes the records in memory; saveLastSyncTime or save() has to follow for the store.
        config->setLastSyncServerTime(seconds);
    }
}

int64_t ClientConfig::getLastSyncTime()
{
    const int64_t fsTime = getLastFsSyncTime();
    // With file time 500 and contact time 300 the result is 300 while contacts are synchronised,
    // and 500 otherwise.
    return isContactsSyncEnabled() ? std::min(fsTime, m_lastContactSyncTime) : fsTime;
}

int64_t ClientConfig::readLastSyncTime()
{
    // Works on the stored texts, not on the records in memory. Without a user there is no node to
    // read, so the records must do.
    if (m_userId.empty())
        return getLastSyncTime();
    int64_t result = std::numeric_limits<int64_t>::max();
    bool found = false;
    for (const std::string &name : SyncEngineConfiguration::getFsSources()) {
        const std::string text = readSyncSourceConfigProperty(name, "lastSyncServerTime");
        if (text.empty())
            continue;
        char *end = nullptr;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        // No digits means no time. Taken as 0, such a text would win the minimum and make the
        // whole account look unsynchronised.
        if (end == text.c_str())
            continue;
        result = std::min<int64_t>(result, value);
        found = true;
    }
    // If no file source has a usable time, the contact time alone is not enough and the records in
    // memory decide.
    if (!found)
        return getLastSyncTime();
    if (isContactsSyncEnabled()) {
        const std::string text = readCurrentUserConfigProperty(PROPERTY_CONTACT_LAST_SYNC);
        if (!text.empty())
            result = std::min<int64_t>(result, std::strtoll(text.c_str(), nullptr, 10));
    }
    return result;
}

void ClientConfig::setLastSyncTime(int64_t seconds)
{
    setLastFsSyncTime(seconds);
    if (isContactsSyncEnabled())
        m_lastContactSyncTime = seconds;
}

bool ClientConfig::saveLastSyncTime()
{
    // With a user, just the time properties are written, so a sync need not rewrite the remaining
    // settings. Without one the source nodes cannot be named, and the full save takes over.
    if (m_userId.empty())
        return save();
    bool written = true;
    for (const std::string &name : SyncEngineConfiguration::getFsSources()) {
        const Corvane::SyncSourceConfig *config = getSyncSourceConfig(name, false);
        if (config)
            written = setSyncSourceConfigProperty(name, "lastSyncServerTime",
                                                  std::to_string(config->getLastSyncServerTime()))
                      && written;
    }
    if (isContactsSyncEnabled())
        written = setCurrentUserConfigProperty(PROPERTY_CONTACT_LAST_SYNC, std::to_string(m_lastContactSyncTime))
                  && written;
    if (!written)
        LOG(ERROR) << "saveLastSyncTime" << ": error saving the last sync time";
    return written;
}

std::string ClientConfig::getWatchFolders()
{
    // Passed through as plain text, unlike the selected folders below, which are stored as a JSON
    // list.
    return readClientConfigProperty(PROPERTY_WATCH_FOLDERS);
}

bool ClientConfig::setWatchFolders(const std::string &watchFolders)
{
    return setClientConfigProperty(PROPERTY_WATCH_FOLDERS, watchFolders);
}

std::vector<std::string> ClientConfig::getSelectedFolders()
{
    return Corvane::StringsUtils::fromJson(readClientConfigProperty(PROPERTY_SELECTED_FOLDERS));
}

bool ClientConfig::setSelectedFolders(const std::vector<std::string> &folders)
{
    LOG(INFO) << "Setting selected folders: " << joined(Obfuscator::filePathes(folders));
    return setListProperty(PROPERTY_SELECTED_FOLDERS, folders);
}

std::vector<std::string> ClientConfig::getAudioExtensions() const
{
    return Corvane::StringsUtils::fromJson(readAppProperty(PROPERTY_AUDIO_EXTENSIONS));
}

std::vector<std::string> ClientConfig::getPictureExtensions() const
{
    return Corvane::StringsUtils::fromJson(readAppProperty(PROPERTY_PICTURE_EXTENSIONS));
}

std::vector<std::string> ClientConfig::getVideoExtensions() const
{
    return Corvane::StringsUtils::fromJson(readAppProperty(PROPERTY_VIDEO_EXTENSIONS));
}

bool ClientConfig::setAudioExtensions(const std::vector<std::string> &extensions)
{
    return setListProperty(PROPERTY_AUDIO_EXTENSIONS, extensions);
}

bool ClientConfig::setPictureExtensions(const std::vector<std::string> &extensions)
{
    return setListProperty(PROPERTY_PICTURE_EXTENSIONS, extensions);
}

bool ClientConfig::setVideoExtensions(const std::vector<std::string> &extensions)
{
    return setListProperty(PROPERTY_VIDEO_EXTENSIONS, extensions);
}

std::string ClientConfig::readAppProperty(const std::string &key) const
{
    // Does for the application node what readProperty does, but as a const method, which the const
    // extension getters need.
    if (!getTree()) {
        LOG(ERROR) << "readProperty" << kNotInitialized;
        return std::string();
    }
    std::unique_ptr<Corvane::ManagementNode> node = createNode(*getTree(), getAppContext());
    return node ? node->readPropertyValue(key) : std::string();
}

bool ClientConfig::writeProperties(const char *caller, const std::string &fullNodeName,
                                   const Properties &properties) const
{
    if (!getTree()) {
        LOG(ERROR) << caller << kNotInitialized;
        return false;
    }
    // The whole group is checked before the first write, so one bad entry leaves the node
    // unchanged. The message gives the key if it is printable in one line, and never the value,
    // which may be private.
    for (const auto &[key, value] : properties) {
        if (!isStorableKey(key) || !isStorableValue(value)) {
            LOG(ERROR) << caller << ": refused to store the key " << (isStorableKey(key) ? key : std::string("(invalid)"))
                       << ": a key or value holding a line feed, NUL or '=' would break the file";
            return false;
        }
    }
    std::unique_ptr<Corvane::ManagementNode> node = createNode(*getTree(), fullNodeName);
    if (!node)
        return false;
    for (const auto &[key, value] : properties)
        node->setPropertyValue(key, value);
    // Written now rather than when released, so a failure reaches the caller.
    auto *stored = dynamic_cast<Corvane::DeviceManagementNode *>(node.get());
    // The values were set together and go out in one update. A node of another type has no such
    // step and counts as written.
    return !stored || stored->update(false);
}

bool ClientConfig::setListProperty(const std::string &key, const std::vector<std::string> &list)
{
    // The list becomes one JSON text, which must not contain a raw line feed or writeProperties
    // refuses it.
    return setClientConfigProperty(key, Corvane::StringsUtils::toJson(list));
}

std::string ClientConfig::userNodeName() const
{
    // With the context "app" and the user "42" this is "app/users/42", and the contact node is
    // "app/users/42/sources/contact".
    return getAppContext() + getCurrentUserContext();
}

std::string ClientConfig::contactNodeName() const
{
    return getAppContext() + getCurrentUserSourcesContext() + "/" + CONTACT_CONTEXT;
}
