/*
 * Finds the configuration tree an older client left behind, hands out its settings and finally
 * moves it into the new user's folder. The readers each open the tree afresh through LegacyTree,
 * fetch a node and copy values out of it, so nothing is kept between calls. Settings have to be
 * read before eraseCredentialsFromOldConfig or moveOldConfig runs: the first blanks the login and
 * proxy secrets, the second does so too, then renames the tree and deletes parts of it. For the
 * readers a missing tree is no error, while a missing node is logged as one.
 */
#include "core/upgrade/LegacyConfigUpgrade.h"

#include "common/spdm/DMTree.h"
#include "common/spdm/ManagementNode.h"
#include "common/utils/CodecUtils.h"
#include "common/utils/FileSystem.h"
#include "common/utils/PlatformAdapter.h"
#include "common/utils/StringsUtils.h"

#include <easylogging++.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace {

const char *const LEGACY_KEY = "marvolentquids";
// Added to the context for reading the tree and to the config folder's path for moving it, so a
// change here affects both.
const char *const LEGACY_SUFFIX = "_old";

const char *const AUTH_NODE = "/spds/syncml/Auth";
const char *const CONN_NODE = "/spds/syncml/Conn";
const char *const DEVINFO_NODE = "/spds/syncml/DevInfo";
const char *const FILE_SOURCE_NODE = "/spds/sources/file";
const char *const ADDRESSBOOK_NODE = "/spds/sources/addressbook";

const char *const PROPERTY_LOGGED_IN = "isLoggedIn";
const char *const PROPERTY_MAGIC_FOLDER = "magicFolderPath";
const char *const PROPERTY_USERNAME = "username";
const char *const PROPERTY_PASSWORD = "password";
const char *const PROPERTY_ACCESS_TOKEN = "oauth2AccessToken";
const char *const PROPERTY_REFRESH_TOKEN = "oauth2RefreshToken";
const char *const PROPERTY_EXPIRES_IN = "oauth2ExpiresIn";
const char *const PROPERTY_REFRESH_DATE = "oauth2AccessTokenLastRefreshDate";
const char *const PROPERTY_SYNC_URL = "syncUrl";
const char *const PROPERTY_PROXY_USERNAME = "proxyUsername";
const char *const PROPERTY_PROXY_PASSWORD = "proxyPassword";
const char *const PROPERTY_DEV_ID = "devID";
const char *const PROPERTY_UPLOAD_FOLDERS = "itemsUploadDirectoriesList";
const char *const PROPERTY_CONTACTS_FOLDER = "folderPath";
const char *const PROPERTY_USE_SUBFOLDERS = "useSubfolders";
const char *const PROPERTY_SYNC_MODE = "sourceSyncMode";
const char *const PROPERTY_LAST_SYNC = "lastSyncServerTime";

// Opens one node of the legacy tree; a changed node is written back when it is released.
class LegacyTree
{
public:
    LegacyTree()
        : m_context(LegacyConfigUpgrade::getLegacyConfigContext())
        , m_tree(m_context)
    {
    }
    bool exists() { return m_tree.checkNodeExistence(m_context); }
    std::unique_ptr<Corvane::ManagementNode> root() { return node(std::string()); }
    // The caller owns the node. The methods below declare their tree before the nodes, so each
    // node is released, and its changes written, while the tree still exists.
    std::unique_ptr<Corvane::ManagementNode> node(const std::string &path)
    {
        // The last slash separates the parent from the node's own name: "app_old/spds/syncml/Auth"
        // gives "app_old/spds/syncml" and "Auth". For the root the path is empty, and the context
        // itself is split the same way.
        const std::string fullName = m_context + path;
        const size_t slash = fullName.rfind('/');
        std::unique_ptr<Corvane::ManagementNode> node =
            m_tree.createConfigurationNode(fullName.substr(0, slash), fullName.substr(slash + 1));
        // A node without a file is no node: reading it would give empty values for everything.
        if (!node || !node->exists())
            return nullptr;
        return node;
    }

private:
    // Declared before m_tree, since members are initialised in this order and m_tree is built from
    // it.
    std::string m_context;
    Corvane::DMTree m_tree;
};

// Gives 0 for text that is empty, not entirely a decimal number or outside the 64-bit range:
// "1500" gives 1500, "15x" gives 0. The caller cannot tell a stored 0 from an unreadable value.
std::int64_t toInteger(const std::string &text)
{
    bool ok = false;
    const qlonglong value = QString::fromStdString(text).toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::string configFolder()
{
    return Corvane::PlatformAdapter::getConfigFolder();
}

} // namespace

std::string LegacyConfigUpgrade::getLegacyConfigContext()
{
    return Corvane::PlatformAdapter::getAppContext() + LEGACY_SUFFIX;
}

bool LegacyConfigUpgrade::needsUpgradeFromOldConfig()
{
    return LegacyTree().exists();
}

// A false result does not mean untouched outputs: the credentials are filled before the conn node
// is opened, and both outputs are filled for a user who was logged out.
bool LegacyConfigUpgrade::needsLoginFromOldConfig(Corvane::UserCredentials &credentials, std::string &serverUrl)
{
    LegacyTree tree;
    if (!tree.exists())
        return false;
    LOG(INFO) << "Updating from old clients...";
    std::unique_ptr<Corvane::ManagementNode> root = tree.root();
    if (!root) {
        LOG(ERROR) << "Unable to read root node from old config...";
        return false;
    }
    const bool loggedIn = root->readPropertyValue(PROPERTY_LOGGED_IN) == "1";
    std::unique_ptr<Corvane::ManagementNode> auth = tree.node(AUTH_NODE);
    if (!auth) {
        LOG(ERROR) << "Unable to read auth node from old config...";
        return false;
    }
    // Only the user name and password go through decoding; the tokens and the expiry are taken
    // over as they are stored.
    credentials.username = decodeAfterReading(auth->readPropertyValue(PROPERTY_USERNAME));
    credentials.password = decodeAfterReading(auth->readPropertyValue(PROPERTY_PASSWORD));
    credentials.accessToken = auth->readPropertyValue(PROPERTY_ACCESS_TOKEN);
    credentials.refreshToken = auth->readPropertyValue(PROPERTY_REFRESH_TOKEN);
    credentials.expiresIn = auth->readPropertyValue(PROPERTY_EXPIRES_IN);
    credentials.lastRefreshDate = toInteger(auth->readPropertyValue(PROPERTY_REFRESH_DATE));

    std::unique_ptr<Corvane::ManagementNode> conn = tree.node(CONN_NODE);
    if (!conn) {
        LOG(ERROR) << "Unable to read conn node from old config...";
        return false;
    }
    std::string url = conn->readPropertyValue(PROPERTY_SYNC_URL);
    // The suffix is five characters long, so "host/sync" becomes "host"; "host/sync/" does not end
    // with it and stays whole.
    if (Corvane::StringsUtils::endsWith(url, "/sync"))
        url.erase(url.size() - 5);
    serverUrl = url;
    return loggedIn;
}

// Overwrites the values with empty text, which decodeAfterReading passes through as empty. The
// login flag, token expiry and refresh date stay as they were. The two nodes are handled
// independently, so a missing auth node does not keep the proxy credentials from being erased.
void LegacyConfigUpgrade::eraseCredentialsFromOldConfig()
{
    LegacyTree tree;
    if (!tree.exists())
        return;
    if (std::unique_ptr<Corvane::ManagementNode> auth = tree.node(AUTH_NODE)) {
        for (const char *key : {PROPERTY_USERNAME, PROPERTY_PASSWORD, PROPERTY_ACCESS_TOKEN, PROPERTY_REFRESH_TOKEN})
            auth->setPropertyValue(key, std::string());
    }
    if (std::unique_ptr<Corvane::ManagementNode> conn = tree.node(CONN_NODE)) {
        conn->setPropertyValue(PROPERTY_PROXY_USERNAME, std::string());
        conn->setPropertyValue(PROPERTY_PROXY_PASSWORD, std::string());
    }
}

std::string LegacyConfigUpgrade::getMagicFolderFromOldConfig()
{
    LegacyTree tree;
    if (!tree.exists())
        return std::string();
    LOG(INFO) << "Reading root folder path from old config...";
    std::unique_ptr<Corvane::ManagementNode> root = tree.root();
    if (!root) {
        LOG(ERROR) << "Unable to read root node from old config...";
        return std::string();
    }
    return root->readPropertyValue(PROPERTY_MAGIC_FOLDER);
}

std::vector<std::string> LegacyConfigUpgrade::getWatchFoldersFromOldConfig()
{
    std::vector<std::string> folders;
    LegacyTree tree;
    if (!tree.exists())
        return folders;
    LOG(INFO) << "Reading watch folders from old config...";
    std::unique_ptr<Corvane::ManagementNode> node = tree.node(FILE_SOURCE_NODE);
    if (!node) {
        LOG(ERROR) << "Unable to read file node from old config...";
        return folders;
    }
    const std::string value = node->readPropertyValue(PROPERTY_UPLOAD_FOLDERS);
    if (value.empty())
        return folders;
    // Text that is not valid JSON, or holds something other than an array, gives an empty array
    // here and thus no folders.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(value));
    // Entries with a leading '|' are left out, as are values that are not strings: ["/a", "|/b",
    // 7] gives only "/a".
    for (const QJsonValue &element : document.array()) {
        if (!element.isString())
            continue;
        QString text = element.toString();
        if (text.startsWith('|'))
            continue;
        if (text.startsWith('!'))
            text.remove('!');
        folders.push_back(text.toStdString());
    }
    return folders;
}

// Has to run before the credentials are erased, after which both parts come back empty. A missing
// tree or conn node also gives two empty texts.
std::pair<std::string, std::string> LegacyConfigUpgrade::getProxyCredentialsFromOldConfig()
{
    LegacyTree tree;
    if (!tree.exists())
        return {};
    LOG(INFO) << "Reading proxy credentials from old config...";
    std::unique_ptr<Corvane::ManagementNode> conn = tree.node(CONN_NODE);
    if (!conn) {
        LOG(ERROR) << "Unable to read conn node from old config...";
        return {};
    }
    return {decodeAfterReading(conn->readPropertyValue(PROPERTY_PROXY_USERNAME)),
            decodeAfterReading(conn->readPropertyValue(PROPERTY_PROXY_PASSWORD))};
}

bool LegacyConfigUpgrade::getContactSettings(std::string &folder, bool &useSubfolders, std::int64_t &lastSyncTime,
                                             bool &syncEnabled)
{
    LegacyTree tree;
    if (!tree.exists())
        return false;
    LOG(INFO) << "Reading contact settings from old config...";
    std::unique_ptr<Corvane::ManagementNode> node = tree.node(ADDRESSBOOK_NODE);
    if (!node) {
        LOG(ERROR) << "Unable to read contactNode node from old config...";
        return false;
    }
    folder = node->readPropertyValue(PROPERTY_CONTACTS_FOLDER);
    // Both flags are exact comparisons: a value other than "1" here, or "auto" below, means off.
    useSubfolders = node->readPropertyValue(PROPERTY_USE_SUBFOLDERS) == "1";
    syncEnabled = node->readPropertyValue(PROPERTY_SYNC_MODE) == "auto";
    lastSyncTime = toInteger(node->readPropertyValue(PROPERTY_LAST_SYNC));
    return true;
}

std::string LegacyConfigUpgrade::getDevIDFromOldConfig()
{
    LegacyTree tree;
    if (!tree.exists())
        return std::string();
    LOG(INFO) << "Reading device info from old config...";
    std::unique_ptr<Corvane::ManagementNode> node = tree.node(DEVINFO_NODE);
    if (!node) {
        LOG(ERROR) << "Unable to read devInfoNode node from old config...";
        return std::string();
    }
    return node->readPropertyValue(PROPERTY_DEV_ID);
}

void LegacyConfigUpgrade::moveOldConfig(const std::string &userFolder)
{
    if (userFolder.empty())
        return;
    // The folder must come without a trailing slash for the suffix to form the legacy folder's
    // name: "/c/app" gives "/c/app_old".
    const QString config = QString::fromStdString(configFolder());
    const QString destination = config + "/users/" + QString::fromStdString(userFolder) + "/sources";
    // Runs first because the rename below needs an existing parent folder. A failure here leaves
    // the legacy tree as it was, credentials included.
    if (!QDir().mkpath(destination)) {
        LOG(ERROR) << "moveOldConfig" << ": Could not create old config destination folder";
        return;
    }
    // The tree is moved only after a login succeeded: its secrets have no further use and never
    // go along.
    eraseCredentialsFromOldConfig();
    const QString moved = destination + "/syncML";
    if (!Corvane::FileSystem::renameFile((config + LEGACY_SUFFIX).toStdString(), moved.toStdString())) {
        LOG(ERROR) << "moveOldConfig" << ": Could not move old config";
        return;
    }
    const QString cache = config + "/cache/" + QString::fromStdString(userFolder);
    // On failure the move stands, but the databases and the unneeded files stay in the moved tree.
    if (!QDir().mkpath(cache)) {
        LOG(ERROR) << "moveOldConfig" << ": Could not create cache folder";
        return;
    }
    // The results are ignored, so a missing database is no error. One that cannot be moved stays
    // in the moved tree, as neither name is on the lists deleted below.
    for (const char *name : {"/mappings.sql", "/signatures.sql"})
        Corvane::FileSystem::renameFile((moved + name).toStdString(), (cache + name).toStdString());
    for (const char *name : {"/.activities_history.lck", "/activities_history.db", "/commands_report.db",
                             "/file_items.db", "/folder_items.db", "/music_items.db", "/picture_items.db",
                             "/video_items.db"})
        QFile::remove(moved + name);
    // What is not listed stays, such as the nodes under /spds/syncml and the address book source.
    // The file source goes, so the watch folders must have been read before.
    for (const char *name : {"/logs", "/orvium_spool_file", "/orvium_spool_music", "/orvium_spool_picture",
                             "/orvium_spool_video", "/spds/sources/file", "/spds/sources/folders",
                             "/spds/sources/music", "/spds/sources/picture", "/spds/sources/video"})
        Corvane::FileSystem::removeDirRecursively((moved + name).toStdString());
}

std::string LegacyConfigUpgrade::decodeAfterReading(const std::string &value)
{
    // An erased value is empty text and skips the decryption.
    if (value.empty())
        return std::string();
    return Corvane::CodecUtils::decodeAfterReadingDes(value, LEGACY_KEY);
}

std::string LegacyConfigUpgrade::encodeForSaving(const std::string &value)
{
    return Corvane::CodecUtils::encodeForSavingDes(value, LEGACY_KEY);
}
