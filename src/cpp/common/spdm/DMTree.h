#pragma once

#include "common/spdm/ConfigurationTree.h"

namespace Corvane {

// The configuration tree of DeviceManagementNode objects under one root (the application context).
class DMTree : public ConfigurationTree
{
public:
    explicit DMTree(const std::string &root);

    bool checkNodeExistence(const std::string &fullName) override;
    std::unique_ptr<ManagementNode> readManagementNode(const std::string &fullName) override;
    std::unique_ptr<ManagementNode> readManagementNode(const std::string &context, const std::string &name) override;
    std::unique_ptr<ManagementNode> getNode(const std::string &path) override;
    void refreshNodeChildren(ManagementNode *node) override;
    std::unique_ptr<ManagementNode> createConfigurationNode(const std::string &context, const std::string &name) override;
    bool isLeaf(const std::string &fullName) override;

    std::string getRoot() const { return m_root; }

private:
    // Loads one level of children, each made from (context, folder name).
    static void addNodeChildren(ManagementNode *node, const std::string &context);

    std::string m_root;
};

} // namespace Corvane
