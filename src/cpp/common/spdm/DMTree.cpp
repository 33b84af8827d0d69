/*
 * Turns slash-separated names into DeviceManagementNode objects, each of which loads its own
 * config.ini while being constructed. The read calls also attach one level of children, found as
 * subfolders on disk, whereas getNode and createConfigurationNode return a node with no children
 * attached. Only getNode puts the stored root in front; the other calls take names relative to the
 * configuration folder.
 */
#include "common/spdm/DMTree.h"

#include "common/spdm/DeviceManagementNode.h"
#include "common/utils/StringsUtils.h"

#include <easylogging++.h>

namespace Corvane {

DMTree::DMTree(const std::string &root)
    : m_root(root)
{
}

bool DMTree::checkNodeExistence(const std::string &fullName)
{
    return DeviceManagementNode(fullName).exists();
}

std::unique_ptr<ManagementNode> DMTree::readManagementNode(const std::string &fullName)
{
    // Without a '/', the node is the folder itself: empty name, the full name as its context.
    const std::string nodeName = fullName.find('/') == std::string::npos ? fullName + "/" : fullName;
    auto node = std::make_unique<DeviceManagementNode>(nodeName);
    // The unpadded name serves as context, so "media" gives children named "media/x" and not
    // "media//x".
    addNodeChildren(node.get(), fullName);
    return node;
}

std::unique_ptr<ManagementNode> DMTree::readManagementNode(const std::string &context, const std::string &name)
{
    auto node = std::make_unique<DeviceManagementNode>(context, name);
    addNodeChildren(node.get(), node->createFullName());
    return node;
}

std::unique_ptr<ManagementNode> DMTree::getNode(const std::string &path)
{
    std::string root = m_root;
    if (StringsUtils::endsWith(root, "/"))
        root.pop_back();
    // Root "app/" and path "/x/y" each lose a slash, which joins them as "app/x/y".
    const std::string relative = (!path.empty() && path.front() == '/') ? path.substr(1) : path;
    return std::make_unique<DeviceManagementNode>(root + "/" + relative);
}

void DMTree::refreshNodeChildren(ManagementNode *node)
{
    if (!node) {
        LOG(ERROR) << "DMTree::refreshNodeChildren - NULL node";
        return;
    }
    // Destroying a changed DeviceManagementNode child writes its file, so this must come before
    // the children are loaded again.
    node->removeAllChildren();
    addNodeChildren(node, node->createFullName());
}

std::unique_ptr<ManagementNode> DMTree::createConfigurationNode(const std::string &context, const std::string &name)
{
    return std::make_unique<DeviceManagementNode>(context, name);
}

bool DMTree::isLeaf(const std::string &fullName)
{
    // Counts subfolders on disk, not children attached to a node.
    return DeviceManagementNode(fullName).getChildrenMaxCount() == 0;
}

void DMTree::addNodeChildren(ManagementNode *node, const std::string &context)
{
    if (!node)
        return;
    for (const std::string &name : node->getChildrenNames())
        node->adoptChild(std::make_unique<DeviceManagementNode>(context, name));
}

} // namespace Corvane
