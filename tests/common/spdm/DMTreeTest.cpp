/*
 * Checks how a tree object turns node names into nodes backed by folders below .config, and how
 * much it loads for each. The cases write config.ini files directly, ask the tree for nodes, and
 * compare full names, properties and child counts. One way of reading loads a node with its direct
 * children, while others return it without any. Children are handed out as separate objects that
 * write their own file when released, so a change is visible on disk once the child is gone.
 */
#include "common/spdm/DMTree.h"
#include "common/spdm/DeviceManagementNode.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using Corvane::DMTree;
using Corvane::ManagementNode;

namespace {

QString configFolder()
{
    return QDir::homePath() + "/.config";
}

void writeNode(const QString &fullName, const QByteArray &content)
{
    const QString path = configFolder() + "/" + fullName + "/config.ini";
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

std::vector<std::string> childNames(const ManagementNode &node)
{
    std::vector<std::string> names;
    for (int i = 0; i < node.getChildrenCount(); ++i)
        names.push_back(node.getChild(i)->createFullName());
    // Folder listings come in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(DMTree, ReadsNodeWithOneLevelOfChildren)
{
    // An empty file is enough to make the folder a node with no properties.
    writeNode("Org/App/spds/syncml", "");
    writeNode("Org/App/spds/syncml/Auth", "username = u\n");
    writeNode("Org/App/spds/syncml/Conn", "syncUrl = https://x\n");
    // A second level below the node, there to show that loading stops after the direct children.
    writeNode("Org/App/spds/syncml/Conn/deeper", "k = v\n");
    QDir().mkpath(configFolder() + "/Org/App/spds/syncml/DevInfo"); // a folder without a file

    DMTree tree("Org/App");
    std::unique_ptr<ManagementNode> syncml = tree.readManagementNode("Org/App/spds/syncml");
    EXPECT_EQ(syncml->createFullName(), "Org/App/spds/syncml");
    EXPECT_EQ(childNames(*syncml), (std::vector<std::string>{
        "Org/App/spds/syncml/Auth", "Org/App/spds/syncml/Conn", "Org/App/spds/syncml/DevInfo"}));
    for (int i = 0; i < syncml->getChildrenCount(); ++i) {
        std::unique_ptr<Corvane::ConfigurationNode> child = syncml->getChild(i);
        EXPECT_EQ(child->getChildrenCount(), 0) << "grandchildren are not loaded";
        if (child->getName() == "Auth")
            EXPECT_EQ(child->readPropertyValue("username"), "u");
    }

    // Parent and name given separately address the same node as the joined name, again with its
    // three children.
    std::unique_ptr<ManagementNode> byParts = tree.readManagementNode("Org/App/spds", "syncml");
    EXPECT_EQ(byParts->getChildrenCount(), 3);
    // This call returns the same node without looking for its children.
    EXPECT_EQ(tree.createConfigurationNode("Org/App/spds", "syncml")->getChildrenCount(), 0);

    // Children written meanwhile appear after a refresh.
    writeNode("Org/App/spds/syncml/Extra", "");
    // Refreshing rebuilds the list and does not add to it: three known children and one new folder
    // make 4, not 7.
    tree.refreshNodeChildren(syncml.get());
    EXPECT_EQ(syncml->getChildrenCount(), 4);
    // Null is accepted; the call just has to return.
    tree.refreshNodeChildren(nullptr);
}

TEST(DMTree, SingleFolderNameAddressesThatFolder)
{
    writeNode("Solo", "k = v\n");
    writeNode("Solo/kid", "");
    DMTree tree("Org/App");
    std::unique_ptr<ManagementNode> node = tree.readManagementNode("Solo");
    // Without a '/' the whole text is taken as the parent and the name stays empty. That explains
    // the trailing slash in the full name, while the child is still "Solo/kid" with a single one.
    EXPECT_EQ(node->getName(), "");
    EXPECT_EQ(node->createFullName(), "Solo/");
    EXPECT_EQ(node->readPropertyValue("k"), "v");
    ASSERT_EQ(node->getChildrenCount(), 1);
    EXPECT_EQ(node->getChild(0)->createFullName(), "Solo/kid");
}

TEST(DMTree, GetNodePutsTheRootInFront)
{
    writeNode("Org/App/spds", "k = spds\n");
    writeNode("Org/App/spds/child", "");
    // Together the loops try a slash on both sides, on one side and on neither; in each case the
    // parts must be joined by exactly one.
    for (const char *root : {"Org/App", "Org/App/"}) {
        DMTree tree(root);
        for (const char *path : {"/spds", "spds"}) {
            std::unique_ptr<ManagementNode> node = tree.getNode(path);
            EXPECT_EQ(node->createFullName(), "Org/App/spds") << root << " " << path;
            EXPECT_EQ(node->readPropertyValue("k"), "spds");
            // There is a child folder on disk, but getNode does not load it.
            EXPECT_EQ(node->getChildrenCount(), 0);
        }
    }
}

TEST(DMTree, ExistenceAndLeaves)
{
    writeNode("Org/App", "k = v\n");
    QDir().mkpath(configFolder() + "/Org/App/folderOnly");
    DMTree tree("Org/App");
    EXPECT_TRUE(tree.checkNodeExistence("Org/App"));
    // A node exists when its config.ini does; the folder alone is not enough.
    EXPECT_FALSE(tree.checkNodeExistence("Org/App/folderOnly"));
    EXPECT_FALSE(tree.checkNodeExistence("Org/App/missing"));
    // A leaf is judged by its child folders, not by its file: "Org/App" has "folderOnly" below it,
    // while an empty or missing folder counts as a leaf.
    EXPECT_FALSE(tree.isLeaf("Org/App"));
    EXPECT_TRUE(tree.isLeaf("Org/App/folderOnly"));
    EXPECT_TRUE(tree.isLeaf("Org/App/missing"));
    // Asking about a node must not create its folder.
    EXPECT_FALSE(QDir(configFolder() + "/Org/App/missing").exists());
}

// Each child taken from a node is an object of its own, written when it is released.
TEST(DMTree, ChildCopiesWriteIndependently)
{
    writeNode("Org/App/sources/media", "name = media\n");
    DMTree tree("Org/App");
    std::unique_ptr<ManagementNode> sources = tree.readManagementNode("Org/App", "sources");
    ASSERT_EQ(sources->getChildrenCount(), 1);
    {
        std::unique_ptr<Corvane::ConfigurationNode> media = sources->getChild(0);
        // Nothing is on disk yet at this point; the block ends the child's life, and that writes
        // the file the next read depends on.
        media->setPropertyValue("lastSyncServerTime", "42");
    }
    std::unique_ptr<ManagementNode> reread = tree.readManagementNode("Org/App/sources/media");
    EXPECT_EQ(reread->readPropertyValue("lastSyncServerTime"), "42");
    // The child had loaded the existing keys, so writing the new one did not drop the name.
    EXPECT_EQ(reread->readPropertyValue("name"), "media");
}
