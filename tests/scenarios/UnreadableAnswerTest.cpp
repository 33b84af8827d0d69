#include "support/SyncScenario.h"

#include "tools/testserver/ItemListJson.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <optional>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool logHas(const SyncScenario::Device &device, const std::string &text)
{
    return device.log().find(text) != std::string::npos;
}

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

// A server name that cannot be written here as it stands (U+0000 inside, a lone surrogate, bytes
// that are not UTF-8) is refused and reported: it is not cut to a name that clashes with another
// item, and nothing is renamed on either side.
TEST(UnreadableAnswerTest, ServerNameThatIsNotTextIsRefusedNotCut)
{
    struct Case
    {
        const char *label;
        std::string name; // as the answer's JSON string writes it
    };
    const std::vector<Case> cases = {
        {"U+0000", "ok.txt\\u0000.jpg"},
        {"lone surrogate", "ok.txt\\ud800.jpg"},
        {"bytes that are not UTF-8", "ok.txt\xff.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SyncScenario scenario;
        SyncScenario::Device *a = scenario.addDevice("A");
        ASSERT_TRUE(a);
        a->write("ok.txt", "mine");
        ASSERT_TRUE(scenario.settle());

        // The server's answer for a new file names it as the case says.
        const qint64 id = scenario.serverWrite("placeholder.jpg", "theirs");
        ASSERT_NE(id, 0);
        auto &state = scenario.server().state();
        std::vector<testserver::StoredItem> files = state.filesById(scenario.user(), {id});
        ASSERT_EQ(files.size(), 1u);
        std::string body = testserver::fileListJson(files, scenario.server().baseUrl(),
                                                    state.urlGeneration(scenario.user()));
        const std::string quoted = "\"placeholder.jpg\"";
        ASSERT_EQ(occurrences(body, quoted), 1u) << body;
        body.replace(body.find(quoted), quoted.size(), "\"" + c.name + "\"");
        testserver::FaultInjector::FailRule rule;
        rule.match = {"/sapi/media", "get"};
        rule.body = body;
        scenario.server().faults().failNext(rule);

        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(a->read("ok.txt"), "mine");
        EXPECT_EQ(scenario.serverRead("ok.txt"), "mine");
        EXPECT_EQ(scenario.serverPaths(), (std::vector<std::string>{"/ok.txt", "/placeholder.jpg"}));
        const SyncScenario::Tree here = a->tree();
        EXPECT_EQ(here.size(), 1u) << SyncScenario::describe(here);
        EXPECT_TRUE(logHas(*a, "left out: its name, or a folder's above it, is not valid UTF-8 text"));
        EXPECT_TRUE(logHas(*a, "addExcludedItem: adding item with id: " + std::to_string(id)));
    }
}

// A change feed whose time is not a plausible one fails that refresh like any answer that does
// not read; it is not kept as the time to ask from, so the next refresh asks as before and
// brings what changed meanwhile.
TEST(UnreadableAnswerTest, ChangeFeedTimeOutOfRangeFailsOneRefreshOnly)
{
    const std::vector<std::string> times = {"1e999", "1e19", "-5e18", "253402300800000", "\"-5000000000000000000\"",
                                            "-1"};
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(scenario.settle());
    for (const std::string &time : times) {
        SCOPED_TRACE(time);
        testserver::FaultInjector::FailRule rule;
        rule.match = {"/sapi/profile/changes", "get"};
        rule.body = "{\"data\":{},\"requesttime\":" + time + ",\"responsetime\":" + time + "}";
        scenario.server().faults().failNext(rule);
        EXPECT_FALSE(isSuccess(scenario.refresh(*a)));

        const std::string name = "after-" + std::to_string(&time - times.data()) + ".txt";
        scenario.serverWrite(name, "new on the server");
        const auto before = scenario.server().requestLog().entries();
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(a->read(name), "new on the server");
        const auto after = scenario.server().requestLog().entries(before.empty() ? 0 : before.back().sequence);
        for (const auto &entry : after) {
            if (entry.path != "/sapi/profile/changes")
                continue;
            const size_t from = entry.query.find("from=");
            ASSERT_NE(from, std::string::npos) << entry.query;
            // "from=20261213T184940Z": a year of four digits.
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(entry.query[from + 5]))
                        && entry.query.compare(from + 13, 1, "T") == 0)
                << entry.query;
        }
    }
}

// An answer that renames the root folder, or names a second one, fails that refresh; it is not
// kept, so the next refresh, with the server's own answers, succeeds and brings what changed.
TEST(UnreadableAnswerTest, AnswerThatMovesTheRootFolderFailsOneRefreshOnly)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    a->write("kept.txt", "kept");
    ASSERT_TRUE(scenario.settle());
    auto &state = scenario.server().state();
    const std::optional<testserver::StoredItem> root = state.rootFolder(scenario.user());
    ASSERT_TRUE(root);

    struct Case
    {
        const char *label;
        bool secondRoot;
    };
    for (const Case &c : {Case{"root folder renamed", false}, Case{"a second root folder", true}}) {
        SCOPED_TRACE(c.label);
        testserver::StoredItem folder = *root;
        if (c.secondRoot) {
            folder.id = scenario.serverMkdir("second-root");
            ASSERT_NE(folder.id, 0);
        }
        folder.name = "Renamed Root";
        const std::string now = std::to_string(QDateTime::currentMSecsSinceEpoch());
        testserver::FaultInjector::FailRule changes;
        changes.match = {"/sapi/profile/changes", "get"};
        changes.body = "{\"data\":{\"folder\":{\"U\":[" + std::to_string(folder.id) + "]}},\"requesttime\":" + now
                       + ",\"responsetime\":" + now + "}";
        scenario.server().faults().failNext(changes);
        testserver::FaultInjector::FailRule folders;
        folders.match = {"/sapi/media/folder", "get"};
        folders.body = testserver::folderListJson({folder});
        scenario.server().faults().failNext(folders);
        EXPECT_FALSE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(a->read("kept.txt"), "kept");
        EXPECT_EQ(scenario.serverRead("kept.txt"), "kept");

        const std::string name = std::string("after-") + (c.secondRoot ? "second" : "rename") + ".txt";
        scenario.serverWrite(name, "new on the server");
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(a->read(name), "new on the server");
        a->write("mine-" + name, "mine");
        EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
        EXPECT_EQ(scenario.serverRead("mine-" + name), "mine");
    }
    EXPECT_TRUE(scenario.settle());
    EXPECT_TRUE(scenario.converged());
}

// A local name that is not UTF-8 text cannot be sent as it is: it is left out and reported, the
// file stays as it is, and the rest is sent.
TEST(UnreadableAnswerTest, LocalNameThatIsNotTextIsLeftOut)
{
    SyncScenario scenario;
    SyncScenario::Device *a = scenario.addDevice("A");
    ASSERT_TRUE(a);
    const std::string bad = a->path("bad\xff.txt");
    {
        FILE *file = std::fopen(bad.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("kept here", file);
        std::fclose(file);
    }
    a->write("good.txt", "sent");
    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
    EXPECT_TRUE(isSuccess(scenario.refresh(*a)));
    EXPECT_EQ(scenario.serverPaths(), std::vector<std::string>{"/good.txt"});
    EXPECT_TRUE(logHas(*a, "left out: its name is not valid UTF-8 text"));
    EXPECT_TRUE(logHas(*a, "addExcludedItem"));
    FILE *file = std::fopen(bad.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
}
