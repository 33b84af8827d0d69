/*
 * Moves the configuration between the records in memory and the nodes of the tree. Construction
 * settles the application context and loads the syncml node; initializeSyncSources must then load
 * the sources node before sources can be read or saved. Both read and save go through the access,
 * device, source and root records in that order. The matching read and save methods must agree on
 * keys and on which values are sealed. Saved nodes go through writeNode at once, so that a failed
 * write reaches the caller's result.
 */
#include "common/spdm/DMTClientConfig.h"

#include "common/base/LastError.h"
#include "common/spdm/DeviceManagementNode.h"
#include "common/spdm/setSourceNodePropMap.h"
#include "common/utils/CodecUtils.h"
#include "common/utils/PlatformAdapter.h"

#include <easylogging++.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Corvane {

namespace {

// Shared by readConnConfig and saveConnConfig, so that both use the same key.
const char PROPERTY_UPLOAD_URL[] = "uploadUrl";

// Logged right after a method name, as in "read: dmt nodes not initialized".
const char kNotInitialized[] = ": dmt nodes not initialized";

// Base-10 as strtoll reads it; empty text, no digits or a value out of range read as 0.
int64_t toInt64(const std::string &text)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // a good number into 0.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == ERANGE ? 0 : int64_t(value);
}

// Base-10 as strtol reads it; a value beyond the 32-bit range is clamped to it.
int toInt32(const std::string &text)
{
    // No errno check is needed here: strtoll saturates on overflow and the limits below then clamp
    // the result, so "99999999999" gives INT_MAX, where toInt64 would drop an unreadable size to
    // 0.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

// Writes a node now instead of when it is released, so a failure can be reported.
bool writeNode(ManagementNode &node)
{
    // A node of another type has no update to call, so it counts as written and is left to its own
    // release.
    auto *stored = dynamic_cast<DeviceManagementNode *>(&node);
    return !stored || stored->update(false);
}

} // namespace

// Nothing sealed may be read while this runs: getAccessConfigToken is pure virtual and has no
// implementation to call until the derived class is constructed.
DMTClientConfig::DMTClientConfig(std::unique_ptr<DMTree> tree)
    : m_tree(std::move(tree))
{
    initialize();
}

// Nodes are written when they are released, so they go while the tree still exists. Left to member
// order, m_tree would be destroyed first, because it is declared last.
DMTClientConfig::~DMTClientConfig()
{
    m_syncMLNode.reset();
    m_sourcesNode.reset();
    m_tree.reset();
}

// A tree passed in decides the context through its root; otherwise the platform's context becomes
// the root of a new tree. With the root "app" the node loaded is "app/spds/syncml". If that fails,
// the object still exists but read and save refuse to work.
void DMTClientConfig::initialize()
{
    if (m_tree) {
        m_appContext = m_tree->getRoot();
    } else {
        m_appContext = PlatformAdapter::getAppContext();
        m_tree = std::make_unique<DMTree>(m_appContext);
    }
    const std::string fullName = m_appContext + "/spds/syncml";
    m_syncMLNode = m_tree->readManagementNode(fullName);
    if (!m_syncMLNode)
        LOG(ERROR) << "initialize" << ": error reading syncML node: " << fullName;
}

// Splits at the last slash: "app/spds/syncml/Auth" becomes the context "app/spds/syncml" and the
// name "Auth". A path without a slash, as the application context may be, is passed whole as the
// context with an empty name.
std::unique_ptr<ManagementNode> DMTClientConfig::loadNode(const std::string &fullName) const
{
    const size_t slash = fullName.rfind('/');
    if (slash == std::string::npos)
        return m_tree->createConfigurationNode(fullName, std::string());
    return m_tree->createConfigurationNode(fullName.substr(0, slash), fullName.substr(slash + 1));
}

bool DMTClientConfig::initializeSyncSources(const std::string &context)
{
    // Joined as they stand, so the context has to bring its own leading slash: "app" and "/x" give
    // "app/x".
    const std::string fullName = m_appContext + context;
    // Replaces the earlier sources node even when loading fails, so after a false result the
    // source records can be neither read nor saved until a later call succeeds.
    m_sourcesNode = m_tree ? m_tree->readManagementNode(fullName) : nullptr;
    if (!m_sourcesNode) {
        LOG(ERROR) << "initializeSyncSources" << ": error reading sources node: " << fullName;
        return false;
    }
    return true;
}

// The results of the single steps are dropped, so having no sources does not make the read fail.
// What counts is the error code, which is cleared just before the first step; a step that cleared
// it again would hide an earlier decoding failure.
bool DMTClientConfig::read()
{
    if (!m_tree || !m_syncMLNode) {
        LOG(ERROR) << "read" << kNotInitialized;
        return false;
    }
    // Nothing was ever saved.
    if (!m_tree->checkNodeExistence(m_appContext))
        return false;

    m_tree->refreshNodeChildren(m_syncMLNode.get());
    resetError();
    readAccessConfig(*m_syncMLNode);
    readDeviceConfig(*m_syncMLNode);
    readSourcesConfig();
    readRootConfig();
    // A decoding step that recorded an error makes the whole read suspect.
    return getLastErrorCode() == 0;
}

// Each save call stands to the left of "&& written", so the remaining records are still written
// after one has failed. Swapping the operands would skip them.
bool DMTClientConfig::save()
{
    if (!m_tree || !m_syncMLNode) {
        LOG(ERROR) << "save" << kNotInitialized;
        return false;
    }
    resetError();
    bool written = saveAccessConfig(*m_syncMLNode);
    written = saveDeviceConfig(*m_syncMLNode) && written;

    resetError();
    // Without a sources node the sources are left out, and this does not count as a failure.
    if (m_sourcesNode)
        for (unsigned int i = 0; i < getSourceCount(); ++i)
            written = saveSourceConfig(int(i), *m_sourcesNode) && written;

    written = saveRootConfig() && written;
    // The error code is cleared before returning, so a failed write shows in the return value and
    // not in the last error.
    resetError();
    return written;
}

SyncSourceConfig *DMTClientConfig::getSyncSourceConfig(const std::string &name, bool refresh)
{
    if (name.empty())
        return nullptr;
    // A refresh reads all records again and replaces values changed in memory but not yet saved.
    // The base lookup then gets false, as the reading is already done.
    if (refresh)
        read();
    return SyncManagerConfig::getSyncSourceConfig(name, false);
}

SyncSourceConfig *DMTClientConfig::getSyncSourceConfig(unsigned int index, bool refresh)
{
    // Checked against the count known before the refresh.
    if (index >= getSourceCount())
        return nullptr;
    if (refresh)
        read();
    return SyncManagerConfig::getSyncSourceConfig(index, false);
}

bool DMTClientConfig::readRootConfig()
{
    if (!m_tree) {
        LOG(ERROR) << "readRootConfig" << kNotInitialized;
        return false;
    }
    std::unique_ptr<ManagementNode> node = loadNode(m_appContext);
    if (!node)
        return false;
    const std::string sessionId = node->readPropertyValue("sessionId");
    // Empty text, which also stands for an absent key, leaves the session id in memory as it is.
    // The validation key below is treated the same way, also when its stored form does not open.
    if (!sessionId.empty())
        setSessionId(sessionId);
    const std::string validationKey = decodeAfterReading(node->readPropertyValue("validationKey"));
    if (!validationKey.empty())
        setValidationKey(validationKey);
    return true;
}

bool DMTClientConfig::saveRootConfig()
{
    if (!m_tree) {
        LOG(ERROR) << "saveRootConfig" << kNotInitialized;
        return false;
    }
    // Loaded afresh, so that the two values set here are put on top of what the node holds on
    // disk.
    std::unique_ptr<ManagementNode> node = loadNode(m_appContext);
    if (!node)
        return false;
    node->setPropertyValue("sessionId", getSessionId());
    node->setPropertyValue("validationKey", encodeForSaving(getValidationKey()));
    return writeNode(*node);
}

bool DMTClientConfig::readAccessConfig(ManagementNode &syncMLNode)
{
    if (!m_tree) {
        LOG(ERROR) << "readAccessConfig" << kNotInitialized;
        return false;
    }
    const std::string fullName = syncMLNode.createFullName();
    std::unique_ptr<ManagementNode> auth = loadNode(fullName + "/Auth");
    std::unique_ptr<ManagementNode> conn = loadNode(fullName + "/Conn");
    // Both nodes are read before the results are combined, so a missing Auth node does not keep
    // the connection settings from being read.
    const bool authRead = auth && readAuthConfig(*auth);
    const bool connRead = conn && readConnConfig(*conn);
    return authRead && connRead;
}

bool DMTClientConfig::saveAccessConfig(ManagementNode &syncMLNode)
{
    if (!m_tree) {
        LOG(ERROR) << "saveAccessConfig" << kNotInitialized;
        return false;
    }
    const std::string fullName = syncMLNode.createFullName();
    bool written = true;
    // A node that could not be loaded is skipped and does not turn the result false; a failed
    // write does.
    if (std::unique_ptr<ManagementNode> auth = loadNode(fullName + "/Auth")) {
        saveAuthConfig(*auth);
        written = writeNode(*auth) && written;
    }
    if (std::unique_ptr<ManagementNode> conn = loadNode(fullName + "/Conn")) {
        saveConnConfig(*conn);
        written = writeNode(*conn) && written;
    }
    return written;
}

bool DMTClientConfig::readDeviceConfig(ManagementNode &syncMLNode)
{
    if (!m_tree) {
        LOG(ERROR) << "readDeviceConfig" << kNotInitialized;
        return false;
    }
    std::unique_ptr<ManagementNode> devInfo = loadNode(syncMLNode.createFullName() + "/DevInfo");
    return devInfo && readDevInfoConfig(*devInfo);
}

bool DMTClientConfig::saveDeviceConfig(ManagementNode &syncMLNode)
{
    if (!m_tree) {
        LOG(ERROR) << "saveDeviceConfig" << kNotInitialized;
        return false;
    }
    std::unique_ptr<ManagementNode> devInfo = loadNode(syncMLNode.createFullName() + "/DevInfo");
    // As in saveAccessConfig, no node means nothing to write and no failure.
    if (!devInfo)
        return true;
    saveDevInfoConfig(*devInfo);
    return writeNode(*devInfo);
}

bool DMTClientConfig::readAuthConfig(ConfigurationNode &authNode)
{
    AccessConfig &access = getAccessConfig();
    setAuthenticationType(authNode.readPropertyValue("authenticationType"));
    access.setUsername(decodeAfterReading(authNode.readPropertyValue("username")));
    // The password changes seals here: it is opened with the configuration token and setPassword
    // seals it again under the device key. The plain text exists just for the length of the call.
    access.setPassword(decodeAfterReading(authNode.readPropertyValue("password")));
    access.setOAuth2AccessToken(decodeAfterReading(authNode.readPropertyValue("oauth2AccessToken")));
    access.setOAuth2RefreshToken(decodeAfterReading(authNode.readPropertyValue("oauth2RefreshToken")));
    access.setOAuth2ExpiresIn(authNode.readPropertyValue("oauth2ExpiresIn"));
    access.setOAuth2ClientType(authNode.readPropertyValue("oauth2ClientType"));
    setOAuth2AccessTokenLastRefreshDate(toInt64(authNode.readPropertyValue("oauth2AccessTokenLastRefreshDate")));
    access.setOAuth2Token(decodeAfterReading(authNode.readPropertyValue("oauth2Token")));
    return true;
}

void DMTClientConfig::saveAuthConfig(ConfigurationNode &authNode)
{
    const AccessConfig &access = getAccessConfig();
    authNode.setPropertyValue("authenticationType", access.getAuthenticationType());
    authNode.setPropertyValue("username", encodeForSaving(access.getUsername()));
    // The reverse of readAuthConfig: getPassword opens the device seal and encodeForSaving seals
    // the text under the configuration token. Writing the in-memory form directly would leave a
    // value that decodeAfterReading cannot open.
    authNode.setPropertyValue("password", encodeForSaving(access.getPassword()));
    authNode.setPropertyValue("oauth2AccessToken", encodeForSaving(access.getOAuth2AccessToken()));
    authNode.setPropertyValue("oauth2RefreshToken", encodeForSaving(access.getOAuth2RefreshToken()));
    authNode.setPropertyValue("oauth2ExpiresIn", access.getOAuth2ExpiresIn());
    authNode.setPropertyValue("oauth2ClientType", access.getOAuth2ClientType());
    authNode.setPropertyValue("oauth2AccessTokenLastRefreshDate",
        std::to_string(access.getOAuth2AccessTokenLastRefreshDate()));
    authNode.setPropertyValue("oauth2Token", encodeForSaving(access.getOAuth2Token()));
}

bool DMTClientConfig::readConnConfig(ConfigurationNode &connNode)
{
    AccessConfig &access = getAccessConfig();
    setSyncURL(connNode.readPropertyValue("syncUrl"));
    access.setUploadURL(connNode.readPropertyValue(PROPERTY_UPLOAD_URL));
    const std::string useProxy = connNode.readPropertyValue("useProxy");
    // The comparison is exact: "1", as saveConnConfig writes it, and "true" turn the proxy on,
    // while "TRUE", "yes" or an absent key turn it off.
    access.setUseProxy(useProxy == "1" || useProxy == "true");
    access.setProxyHost(connNode.readPropertyValue("proxyHost"));
    access.setProxyPort(toInt32(connNode.readPropertyValue("proxyPort")));
    access.setProxyUsername(decodeAfterReading(connNode.readPropertyValue("proxyUsername")));
    access.setProxyPassword(decodeAfterReading(connNode.readPropertyValue("proxyPassword")));
    return true;
}

void DMTClientConfig::saveConnConfig(ConfigurationNode &connNode)
{
    const AccessConfig &access = getAccessConfig();
    connNode.setPropertyValue("syncUrl", access.getSyncURL());
    connNode.setPropertyValue(PROPERTY_UPLOAD_URL, access.getUploadURL());
    connNode.setPropertyValue("useProxy", access.getUseProxy() ? "1" : "0");
    connNode.setPropertyValue("proxyHost", access.getProxyHost());
    connNode.setPropertyValue("proxyPort", std::to_string(access.getProxyPort()));
    connNode.setPropertyValue("proxyUsername", encodeForSaving(access.getProxyUsername()));
    connNode.setPropertyValue("proxyPassword", encodeForSaving(access.getProxyPassword()));
}

bool DMTClientConfig::readDevInfoConfig(ConfigurationNode &devInfoNode)
{
    setDevID(devInfoNode.readPropertyValue("devID"));
    return true;
}

void DMTClientConfig::saveDevInfoConfig(ConfigurationNode &devInfoNode)
{
    devInfoNode.setPropertyValue("devID", getDevID());
}

// The tree needs no check of its own, since initializeSyncSources sets the sources node only when
// there is a tree.
bool DMTClientConfig::readSourcesConfig()
{
    if (!m_sourcesNode) {
        LOG(ERROR) << "readSourcesConfig" << ": could not read sources config for non initialized sourceNode";
        return false;
    }
    m_tree->refreshNodeChildren(m_sourcesNode.get());
    // Counts folders on disk, whereas getChild hands out loaded children, hence the refresh just
    // before. A position without a loaded child is passed over by readSourceConfig.
    const int count = m_sourcesNode->getChildrenMaxCount();
    // Set before the test for zero, so that the count also drops to 0 when the last source folder
    // is gone.
    setSourceCount(unsigned(count));
    if (count == 0)
        return false;
    // Must come before the loop, which fills configurations and does not create them.
    ensureSourceConfigs(unsigned(count));
    // The configuration at an index takes the values of the source folder at the same position.
    for (int i = 0; i < count; ++i)
        if (!readSourceConfig(i, *m_sourcesNode))
            return false;
    return true;
}

bool DMTClientConfig::readSourceConfig(int index, ManagementNode &sourcesNode)
{
    // A copy owned by this method. Without a child at the index, the configuration keeps its
    // present values.
    std::unique_ptr<ConfigurationNode> sourceNode = sourcesNode.getChild(index);
    if (!sourceNode)
        return true;
    return readSourceConfig(index, sourcesNode, *sourceNode);
}

bool DMTClientConfig::readSourceConfig(int index, ManagementNode &, ConfigurationNode &sourceNode)
{
    SyncSourceConfig *config = SyncManagerConfig::getSyncSourceConfig(unsigned(index), false);
    if (!config)
        return true;
    config->setName(sourceNode.readPropertyValue("name"));
    config->setLastSyncServerTime(toInt64(sourceNode.readPropertyValue("lastSyncServerTime")));
    // The name is left out because setName has already taken it.
    for (const auto &[key, value] : sourceNode.readAllProperties())
        if (key != "name" && key != "__DUMMY_KEY__")
            config->setProperty(key, value);
    return true;
}

// Configuration and folder are paired by index, not by name, so the configurations must stay in
// the order of the loaded children.
bool DMTClientConfig::saveSourceConfig(int index, ManagementNode &sourcesNode)
{
    if (!m_tree) {
        LOG(ERROR) << "saveSourceConfig" << kNotInitialized;
        return false;
    }
    SyncSourceConfig *config = SyncManagerConfig::getSyncSourceConfig(unsigned(index), false);
    if (!config)
        return true;
    // Changes go into a copy and do not reach the children held by sourcesNode, so the copy has to
    // be written below.
    std::unique_ptr<ConfigurationNode> sourceNode = sourcesNode.getChild(index);
    // A new source gets a folder named after it.
    if (!sourceNode)
        sourceNode = m_tree->readManagementNode(sourcesNode.createFullName() + "/" + config->getName());
    if (!sourceNode)
        return true;
    saveSourceConfig(index, sourcesNode, *sourceNode);
    auto *node = dynamic_cast<ManagementNode *>(sourceNode.get());
    // A node that is not a ManagementNode cannot be passed to writeNode; it is reported as written
    // and left to its release.
    return !node || writeNode(*node);
}

// Fills the node and does not write it; the two-argument overload does that afterwards. An
// override can thus add properties without dealing with storage.
void DMTClientConfig::saveSourceConfig(int index, ManagementNode &, ConfigurationNode &sourceNode)
{
    SyncSourceConfig *config = SyncManagerConfig::getSyncSourceConfig(unsigned(index), false);
    if (!config)
        return;
    sourceNode.setPropertyValue("name", config->getName());
    sourceNode.setPropertyValue("lastSyncServerTime", std::to_string(config->getLastSyncServerTime()));
    setSourceNodePropMap copier(sourceNode);
    config->applyCallbackToStringMapItems(copier);
}

// Writes one source and leaves the other records on disk alone. If two sources share the name, the
// first by index is saved and the search ends.
bool DMTClientConfig::saveSyncSourceConfig(const std::string &name)
{
    if (!m_tree || !m_sourcesNode) {
        LOG(ERROR) << "saveSyncSourceConfig" << kNotInitialized;
        return false;
    }
    resetError();
    bool written = true;
    for (unsigned int i = 0; i < getSourceCount(); ++i) {
        SyncSourceConfig *config = SyncManagerConfig::getSyncSourceConfig(i, false);
        if (config && config->getName() == name) {
            written = saveSourceConfig(int(i), *m_sourcesNode);
            break;
        }
    }
    resetError();
    return written;
}

// Must use the same token as decodeAfterReading. If the token changes between saving and reading,
// the stored secrets no longer open and read returns false.
std::string DMTClientConfig::encodeForSaving(const std::string &value) const
{
    return CodecUtils::encodeForSaving(value, getAccessConfigToken());
}

std::string DMTClientConfig::decodeAfterReading(const std::string &value) const
{
    return CodecUtils::decodeAfterReading(value, getAccessConfigToken());
}

} // namespace Corvane
