#pragma once

#include "common/spdm/DMTree.h"
#include "common/spdm/SyncManagerConfig.h"

namespace Corvane {

// Stores the configuration records in the configuration tree and reads them back:
//   app                   "sessionId", "validationKey"
//   app/spds/syncml/Auth  credentials and OAuth2 tokens
//   app/spds/syncml/Conn  server URLs and proxy settings
//   app/spds/syncml/DevInfo "devID"
//   app + sources context one node per sync source
// Secrets are written sealed under getAccessConfigToken(), everything else as plain text.
class DMTClientConfig : public SyncManagerConfig
{
public:
    // Takes over the tree; without one, a tree over the platform's application context is made.
    explicit DMTClientConfig(std::unique_ptr<DMTree> tree);
    ~DMTClientConfig() override;

    // Saves every record; false when the tree is missing or a node could not be written.
    bool save() override;
    // Reads every record; false when nothing was ever saved, the tree is missing, or a stored
    // value could not be decoded.
    bool read() override;
    SyncSourceConfig *getSyncSourceConfig(const std::string &name, bool refresh) override;
    SyncSourceConfig *getSyncSourceConfig(unsigned int index, bool refresh) override;

    virtual bool readRootConfig();
    virtual bool saveRootConfig();
    virtual bool readAccessConfig(ManagementNode &syncMLNode);
    virtual bool saveAccessConfig(ManagementNode &syncMLNode);
    virtual bool readDeviceConfig(ManagementNode &syncMLNode);
    virtual bool saveDeviceConfig(ManagementNode &syncMLNode);
    virtual bool readSourceConfig(int index, ManagementNode &sourcesNode);
    virtual bool saveSourceConfig(int index, ManagementNode &sourcesNode);
    virtual bool readAuthConfig(ConfigurationNode &authNode);
    virtual void saveAuthConfig(ConfigurationNode &authNode);
    virtual bool readConnConfig(ConfigurationNode &connNode);
    virtual void saveConnConfig(ConfigurationNode &connNode);
    virtual bool readDevInfoConfig(ConfigurationNode &devInfoNode);
    virtual void saveDevInfoConfig(ConfigurationNode &devInfoNode);
    virtual bool readSourceConfig(int index, ManagementNode &sourcesNode, ConfigurationNode &sourceNode);
    virtual void saveSourceConfig(int index, ManagementNode &sourcesNode, ConfigurationNode &sourceNode);
    // The sealed form of a secret under the pass phrase, and back; empty for what does not open.
    virtual std::string encodeForSaving(const std::string &value) const;
    virtual std::string decodeAfterReading(const std::string &value) const;
    // The pass phrase of the stored secrets, built afresh on every call and never stored.
    virtual std::string getAccessConfigToken() const = 0;
    // Loads the node app + context with one child per sync source.
    virtual bool initializeSyncSources(const std::string &context);
    virtual bool readSourcesConfig();

    // Saves the source of that name; true also when no source has it.
    bool saveSyncSourceConfig(const std::string &name);

    std::string getAppContext() const { return m_appContext; }

protected:
    DMTree *getTree() const { return m_tree.get(); }
    ManagementNode *getSyncMLNode() const { return m_syncMLNode.get(); }
    ManagementNode *getSourcesNode() const { return m_sourcesNode.get(); }
    void releaseSourcesNode() { m_sourcesNode.reset(); }

private:
    void initialize();
    // The node without its children; the tree is present.
    std::unique_ptr<ManagementNode> loadNode(const std::string &fullName) const;

    std::unique_ptr<ManagementNode> m_syncMLNode;
    std::unique_ptr<ManagementNode> m_sourcesNode;
    std::string m_appContext;
    std::unique_ptr<DMTree> m_tree;
};

} // namespace Corvane
