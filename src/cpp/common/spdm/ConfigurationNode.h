#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvane {

// A node of the configuration tree: a folder holding one "config.ini" of key/value lines, whose
// sub-folders are its children. Nodes handed out by any operation belong to the caller.
class ConfigurationNode
{
public:
    virtual ~ConfigurationNode() = default;

    // A new copy of the loaded child at index; null when there is none.
    virtual std::unique_ptr<ConfigurationNode> getChild(int index) const = 0;
    // Stores a copy of the given node; the caller keeps its own.
    virtual void addChild(const ConfigurationNode *child) = 0;
    virtual void removeAllChildren() = 0;
    // Number of loaded children (not of folders on disk).
    virtual int getChildrenCount() const = 0;
    virtual std::string createFullName() const = 0;
    virtual std::string getName() const = 0;
    // Number of sub-folders on disk.
    virtual int getChildrenMaxCount() const = 0;
    virtual std::vector<std::string> getChildrenNames() const = 0;
    // Empty text when the key is absent.
    virtual std::string readPropertyValue(const std::string &key) const = 0;
    // Changes the node in memory; it is written when the node is released.
    virtual void setPropertyValue(const std::string &key, const std::string &value) = 0;
    // Removes the sub-folder of that name with all its content: 0 when removed or name empty, 1 on failure.
    virtual int deletePropertyNode(const std::string &name) = 0;
    virtual std::map<std::string, std::string> readAllProperties() const = 0;
    virtual std::unique_ptr<ConfigurationNode> clone() const = 0;
    // Properties cannot be removed from a node: logs a warning and returns 0.
    virtual int deleteProperty(const std::string &key) = 0;
    // Whether the node's "config.ini" can be opened for reading.
    virtual bool exists() const = 0;
};

} // namespace Corvane
