#pragma once

#include "common/spdm/ManagementNode.h"

#include <memory>
#include <string>

namespace Corvane {

// Finds and loads configuration nodes. Node paths are relative to the configuration folder; only
// getNode puts the tree's root in front. Every node returned belongs to the caller, and a node
// whose folder or file is missing is simply empty.
class ConfigurationTree
{
public:
    virtual ~ConfigurationTree() = default;

    // Whether the node's "config.ini" can be opened.
    virtual bool checkNodeExistence(const std::string &fullName) = 0;
    // The node with its direct children; a full name without '/' names a folder right under
    // the configuration folder.
    virtual std::unique_ptr<ManagementNode> readManagementNode(const std::string &fullName) = 0;
    virtual std::unique_ptr<ManagementNode> readManagementNode(const std::string &context, const std::string &name) = 0;
    // The node at root + "/" + path, without its children.
    virtual std::unique_ptr<ManagementNode> getNode(const std::string &path) = 0;
    // Loads the node's direct children again from disk.
    virtual void refreshNodeChildren(ManagementNode *node) = 0;
    // The node without its children.
    virtual std::unique_ptr<ManagementNode> createConfigurationNode(const std::string &context, const std::string &name) = 0;
    // True when the node's folder has no sub-folder.
    virtual bool isLeaf(const std::string &fullName) = 0;
};

} // namespace Corvane
