/*
 * Keeps a node's identity, split into context and name, together with the child nodes it owns.
 * Children enter as clones through addChild or by transfer through adoptChild, and getChild hands
 * out clones again. Nothing here takes a lock, so threads sharing a node must coordinate access to
 * its children themselves.
 */
#include "common/spdm/ManagementNode.h"

#include <easylogging++.h>

namespace Corvane {

ManagementNode::ManagementNode(const std::string &context, const std::string &name)
    : m_name(name)
    , m_context(context)
{
}

ManagementNode::ManagementNode(const std::string &fullName)
{
    setFullName(fullName);
}

ManagementNode::~ManagementNode() = default;

void ManagementNode::setFullName(const std::string &fullName)
{
    // "a/b/c" becomes context "a/b" and name "c"; "media/" becomes context "media" with an empty
    // name.
    const size_t slash = fullName.rfind('/');
    if (slash == std::string::npos) {
        LOG(ERROR) << "Invalid context: " << fullName;
        return;
    }
    m_context = fullName.substr(0, slash);
    m_name = fullName.substr(slash + 1);
}

std::unique_ptr<ConfigurationNode> ManagementNode::getChild(int index) const
{
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    if (!dynamic_cast<const ManagementNode *>(m_children[size_t(index)].get()))
        return nullptr;
    // The caller owns this clone, and setting properties on it leaves the stored child unchanged.
    return m_children[size_t(index)]->clone();
}

void ManagementNode::addChild(const ConfigurationNode *child)
{
    if (!child)
        return;
    if (std::unique_ptr<ConfigurationNode> copy = child->clone())
        m_children.push_back(std::move(copy));
}

void ManagementNode::adoptChild(std::unique_ptr<ConfigurationNode> child)
{
    // Null is skipped, so DeviceManagementNode::clone can pass on getChild results unchecked.
    if (child)
        m_children.push_back(std::move(child));
}

void ManagementNode::removeAllChildren()
{
    m_children.clear();
}

int ManagementNode::getChildrenCount() const
{
    return int(m_children.size());
}

std::string ManagementNode::createFullName() const
{
    return m_context + "/" + m_name;
}

std::string ManagementNode::getName() const
{
    return m_name;
}

std::map<std::string, std::string> ManagementNode::readAllProperties() const
{
    // Readers of node maps skip this key.
    return {{"__DUMMY_KEY__", ""}};
}

int ManagementNode::deleteProperty(const std::string &)
{
    LOG(WARNING) << "default deletePropertyNode called. NOT IMPLEMENTED.";
    return 0;
}

} // namespace Corvane
