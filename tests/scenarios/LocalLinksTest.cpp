#include "support/SyncScenario.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include <unistd.h>

namespace {

void writeFile(const std::string &path, const std::string &content)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    ASSERT_EQ(file.write(content.data(), qint64(content.size())), qint64(content.size()));
}

// The names in a folder outside every root, sorted, hidden ones included.
std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const QString &name : QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

bool logHas(const SyncScenario::Device &device, const std::string &text)
{
    return device.log().find(text) != std::string::npos;
}

} // namespace

// A link to a folder is left out on both sides: nothing is written through it (not even the
// folder's id file), the server gets no folder for it, and a server folder of the same name
// puts nothing into the folder it leads to.
TEST(LocalLinksTest, FolderLinkIsLeftOutAndNothingIsWrittenThroughIt)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string target = elsewhere.path().toStdString() + "/dir";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(target)));
    writeFile(target + "/g.txt", "kept where it is");
    a->write("plain.txt", "plain");
    ASSERT_EQ(::symlink(target.c_str(), a->path("linkdir").c_str()), 0);

    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
    EXPECT_TRUE(logHas(*a, "Not following link to folder"));
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"g.txt"});
    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(server.count("/linkdir"), 0u) << SyncScenario::describe(server);
    EXPECT_EQ(server.count("/plain.txt"), 1u) << SyncScenario::describe(server);

    // The same name on the server, from another device: nothing of it goes into the link's
    // target, and the server keeps its content.
    scenario.serverMkdir("linkdir");
    scenario.serverWrite("linkdir/x.txt", "from the server");
    scenario.refresh(*a);
    scenario.refresh(*a);
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"g.txt"});
    size_t copies = 0;
    const SyncScenario::Tree after = scenario.serverTree();
    for (const auto &entry : after)
        copies += entry.first.size() > 6 && entry.first.compare(entry.first.size() - 6, 6, "/x.txt") == 0
                  && entry.second.md5 == SyncScenario::md5("from the server");
    EXPECT_EQ(copies, 1u) << SyncScenario::describe(after);
    EXPECT_EQ(after.count("/linkdir/g.txt"), 0u);
}

// A link to a file is the file while it leads to a file inside the root folder; one that leads
// out of it is left out and reported, and its target's content never reaches the server, also
// when the link took the place of a file the server has.
TEST(LocalLinksTest, FileLinkIsSentOnlyWhenItsTargetLiesInsideTheRoot)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const std::string secret = elsewhere.path().toStdString() + "/id_key";
    writeFile(secret, "private key");
    a->write("a.txt", "inside");
    a->write("kept.txt", "kept");
    ASSERT_TRUE(isSuccess(scenario.refresh(*a)));

    ASSERT_EQ(::symlink(a->path("a.txt").c_str(), a->path("in-link.txt").c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), a->path("out-link.txt").c_str()), 0);
    a->remove("kept.txt");
    ASSERT_EQ(::symlink(secret.c_str(), a->path("kept.txt").c_str()), 0);
    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));

    const SyncScenario::Tree server = scenario.serverTree();
    EXPECT_EQ(scenario.serverRead("in-link.txt"), "inside");
    EXPECT_EQ(server.count("/out-link.txt"), 0u) << SyncScenario::describe(server);
    EXPECT_EQ(scenario.serverRead("kept.txt"), "kept");
    for (const auto &entry : server)
        EXPECT_NE(entry.second.md5, SyncScenario::md5("private key")) << entry.first;
    EXPECT_TRUE(logHas(*a, "left out: a link to a file outside the root folder"));
    EXPECT_TRUE(logHas(*a, "addExcludedItem"));
    EXPECT_EQ(a->read("out-link.txt"), "private key");
}
