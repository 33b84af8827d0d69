#pragma once

#include "common/spdm/ConfigurationNode.h"

namespace Corvane {

// A node identified by its context (the '/'-separated path of its parent, relative to the
// configuration folder) and its name; it holds the children loaded for it.
class ManagementNode : public ConfigurationNode
{
public:
    ManagementNode(const std::string &context, const std::string &name);
    // Splits the full name at its last '/'; without one, logs "Invalid context: " and keeps both empty.
    explicit ManagementNode(const std::string &fullName);
    ~ManagementNode() override;

    std::unique_ptr<ConfigurationNode> getChild(int index) const override;
    void addChild(const ConfigurationNode *child) override;
    // Takes over a node that is already the caller's own, without copying it.
    void adoptChild(std::unique_ptr<ConfigurationNode> child);
    void removeAllChildren() override;
    int getChildrenCount() const override;
    std::string createFullName() const override;
    std::string getName() const override;
    std::map<std::string, std::string> readAllProperties() const override;
    int deleteProperty(const std::string &key) override;

    std::string getContext() const { return m_context; }

private:
    void setFullName(const std::string &fullName);

    std::string m_name;
    std::string m_context;
    std::vector<std::unique_ptr<ConfigurationNode>> m_children;
};

} // namespace Corvane
