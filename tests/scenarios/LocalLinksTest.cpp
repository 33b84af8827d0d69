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
