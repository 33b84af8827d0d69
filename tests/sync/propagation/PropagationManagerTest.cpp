/*
 * Runs PropagationManager on lists of changes with scripted actions in place of real ones, and
 * checks what is run, in which order and with which result. Changes are written as short text
 * lines that parseChange turns into items. The scripted factory gives the manager actions that log
 * their path, may set the cancel request and answer a chosen status, so its log shows what was
 * really carried out. The factory and the manager must be given the same config, since that is how
 * a cancel request gets from an action to the manager.
 */
#include "sync/propagation/PropagationManager.h"

#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "common/spdm/SyncManagerConfig.h"
#include "sync/ChangeSyncItem.h"
#include "common/event/EventSender.h"
#include "sync/propagation/PropagateActionFactoryInterface.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/RecordsOnlyConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Sync;
using Corvane::OVRequestStatus;

namespace {

// Only the abort flag is read here.
using TestConfig = RecordsOnlyConfig;

// Hands out actions that log the path they ran for and answer a scripted status; a path in
// `noAction` gets none, and running the action at `abortAt` sets the cancel request.
class ScriptedFactory : public PropagateActionFactoryInterface
{
public:
    struct Script
    {
        std::map<std::string, OVRequestStatus> statuses;
        std::vector<std::string> noAction;
        std::string abortAt;
    };

    ScriptedFactory(const Script &script, Corvane::AbstractSyncConfig &config)
        : m_script(script)
        , m_config(config)
    {}

    std::unique_ptr<PropagateAction> getPropagateAction(const ChangeSyncItem &change) const override
    {
        // Nothing is logged here, so the log lists actions that ran, not actions asked for; a path
        // without an action is simply missing from it.
        for (const std::string &path : m_script.noAction)
            if (path == change.getPath())
                return nullptr;
        return std::make_unique<Action>(*this);
    }

    // Mutable because actions reach the factory through a const reference and append to the log
    // from a const method.
    mutable std::vector<std::string> log;

private:
    class Action : public PropagateAction
    {
    public:
        explicit Action(const ScriptedFactory &factory)
            : m_factory(factory)
        {}
        OVRequestStatus propagate(const ChangeSyncItem &change) const override
        {
            const std::string path = change.getPath();
            m_factory.log.push_back(path);
            // The request is set before the status is returned, so one action can both cancel and
            // fail, as the row with PaymentRequired and a cancel at "a" needs.
            if (path == m_factory.m_script.abortAt)
                m_factory.m_config.setToAbort();
            const auto it = m_factory.m_script.statuses.find(path);
            return it == m_factory.m_script.statuses.end() ? OVRequestStatus::Success : it->second;
        }

    private:
        // A reference, not a copy: the factory must outlive the actions it has handed out.
        const ScriptedFactory &m_factory;
    };

    Script m_script;
    // Held by reference, unlike the script, so that the manager sees the request in the config it
    // shares; the config must outlive the factory.
    Corvane::AbstractSyncConfig &m_config;
};

// One change in a line: "<path> <File|Dir> <change type> <Local|Remote> [size]".
std::unique_ptr<ChangeSyncItem> parseChange(const std::string &line)
{
    std::istringstream in(line);
    std::string path, kind, type, location;
    // When the line has no size, reading the location already reaches the end of the text; the
    // last extraction then fails without touching the variable, and 1 remains.
    int64_t size = 1;
    in >> path >> kind >> type >> location >> size;
    static const std::map<std::string, ChangeType> types = {
        {"Created", Created},       {"Deleted", Deleted},     {"Modified", Modified},
        {"ReDownload", ReDownload}, {"RetryAdd", RetryAdd},   {"Disabled", Disabled},
        {"CreatedDisabled", CreatedDisabled}, {"ModifiedDisabled", ModifiedDisabled}};
    // Anything but "Dir" becomes a file, and below anything but "Remote" becomes local, whereas an
    // unknown change type makes at() throw.
    const ItemType itemType = kind == "Dir" ? Dir : File;
    // A local item is used for remote changes too: the script goes by path, and the location comes
    // from the description set below.
    auto local = std::make_unique<LocalSyncItem>(itemType);
    local->setPath(path);
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so "a.txt" is kept whole; for
    // "old/x.txt" it is 3 + 1 and the name is "x.txt".
    local->setName(path.substr(path.rfind('/') + 1));
    local->setSize(size);
    local->setLuid("luid-" + path);
    auto change = std::make_unique<ChangeSyncItem>(itemType, std::move(local), nullptr);
    change->setChangeDesc({types.at(type), location == "Remote" ? Remote : Local});
    return change;
}

struct Row
{
    const char *name;
    std::vector<std::string> changes;
    ScriptedFactory::Script script;
    std::vector<std::string> expectedLog;
    OVRequestStatus expectedResult;
    std::vector<std::string> expectedErrors; // statuses of the summary's item lines, in order
};

class PropagationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = std::make_unique<Corvane::FileSystemStore>(
            std::make_unique<Corvane::OVFolderItemsStore>("folder_items", StoreTest::databasePath("folder_items.db")),
            std::make_unique<Corvane::OVItemsStore>("media_items", StoreTest::databasePath("media_items.db")));
        ASSERT_FALSE(store->hasError());
    }

    ChangeItemList listOf(const std::vector<std::string> &lines)
    {
        ChangeItemList list;
        for (const std::string &line : lines)
            list.addItem(parseChange(line));
        return list;
    }

    std::unique_ptr<Corvane::FileSystemStore> store;
    TestConfig config;
    RecordingEventSender events;
};

const OVRequestStatus kOk = OVRequestStatus::Success;

// A NetworkError ends the run at once, even before the folder switch-offs, and gets no item line.
// Other failures are recorded and the run goes on, with the first one as the result: QuotaExceeded
// for "a" wins over PaymentRequired for "b". FolderMaxCountReached and DownloadedFolderWasMoved on
// a folder are not failures and give Success, yet the children are still held back. Being a child
// goes by whole path components: "f/a.txt" waits for "f", "f2.txt" does not.
TEST_F(PropagationManagerTest, PhasesRunInOrderAndFailuresEndOrAreRecorded)
{
    // The first row gives the order of the phases, whatever the order of the list: file
    // switch-offs, folder creations and updates, deletions, uploads, downloads, folder
    // switch-offs. Uploads are sorted by size, so 1024, 2097152 and 10485760 run as "b", "c", "a".
    // A CreatedDisabled folder appears twice in the log, once when created and once when switched
    // off; the second time "n/m" comes before "n".
    const std::vector<Row> rows = {
        {"every phase in its place",
         {"z.txt File Disabled Local", "b Dir Created Local", "a.txt File Deleted Local", "c.txt File Created Local",
          "d.txt File Created Remote", "e Dir Disabled Local", "f Dir Modified Remote", "g.txt File ReDownload Local"},
         {},
         {"z.txt", "b", "f", "a.txt", "c.txt", "d.txt", "g.txt", "e"},
         kOk,
         {}},
        {"uploads go smallest first",
         {"a File Created Local 10485760", "b File Modified Local 1024", "c File CreatedDisabled Local 2097152"},
         {},
         {"b", "c", "a"},
         kOk,
         {}},
        {"two failed uploads: the first is the result, folders are still disabled",
         {"a File Created Local 1", "b File Created Local 2", "c Dir Disabled Local"},
         {{{"a", Corvane::QuotaExceeded}, {"b", Corvane::PaymentRequired}}},
         {"a", "b", "c"},
         Corvane::QuotaExceeded,
         {"QuotaExceeded", "PaymentRequired"}},
        {"a delete without network ends everything after it",
         {"a File Deleted Local", "b File Deleted Remote", "c File Created Local", "d File Created Remote",
          "e Dir Disabled Local"},
         {{{"a", Corvane::NetworkError}}},
         {"a"},
         Corvane::NetworkError,
         {}},
        {"a deleted folder takes its children with it",
         {"old Dir Deleted Local", "old/sub Dir Deleted Local", "old/x.txt File Deleted Local",
          "old/y.txt File Created Local", "older.txt File Deleted Local"},
         {},
         {"old", "older.txt"},
         kOk,
         {}},
        {"a folder that could not be deleted leaves its children's deletes to run",
         {"old Dir Deleted Remote", "old/sub Dir Deleted Remote", "old/x.txt File Deleted Remote"},
         {{{"old", Corvane::PaymentRequired}}},
         {"old", "old/sub", "old/x.txt"},
         Corvane::PaymentRequired,
         {"PaymentRequired"}},
        {"a file to retry and a change without action are passed over",
         {"a File RetryAdd Local", "b File Created Local", "c File Deleted Remote"},
         {{}, {"b", "c"}},
         {},
         kOk,
         {}},
        {"a folder created inside a switched-off folder is switched off last, deepest first",
         {"n Dir CreatedDisabled Local", "n/m Dir CreatedDisabled Local", "a.txt File Created Local"},
         {},
         {"n", "n/m", "a.txt", "n/m", "n"},
         kOk,
         {}},
        {"a folder the server refused for its limits is no error and keeps its children back",
         {"f Dir Created Local", "f/a.txt File Created Local", "f/g Dir Created Local", "h.txt File Created Local"},
         {{{"f", Corvane::FolderMaxCountReached}}},
         {"f", "h.txt"},
         kOk,
         {}},
        {"a failed folder creation keeps its children back",
         {"f Dir Created Remote", "f/a.txt File Created Remote", "f2.txt File Created Remote"},
         {{{"f", Corvane::FolderAccessDenied}}},
         {"f", "f2.txt"},
         Corvane::FolderAccessDenied,
         {"FolderAccessDenied"}},
        // Placed under a name of its own because another item held the path: done, no failure
        // (taken for one, the folder would be fetched again and again); its children's changes
        // name the other folder's path and wait for the next refresh.
        {"a folder placed under another name keeps its children back and is no error",
         {"f Dir ReDownload Remote", "f/a.txt File Created Remote", "g Dir Modified Remote", "g/b.txt File Created Remote",
          "h.txt File Created Remote"},
         {{{"f", Corvane::DownloadedFolderWasMoved}, {"g", Corvane::DownloadedFolderWasMoved}}},
         {"f", "g", "h.txt"},
         kOk,
         {}},
        {"a download without network stops the downloads",
         {"a File Created Remote 1", "b File Created Remote 2", "c Dir Disabled Local"},
         {{{"a", Corvane::NetworkError}}},
         {"a"},
         Corvane::NetworkError,
         {}},
        {"a download without room goes on with the next",
         {"a File Created Remote 1", "b File Created Remote 2"},
         {{{"a", Corvane::LocalSpaceExceeded}}},
         {"a", "b"},
         Corvane::LocalSpaceExceeded,
         {"LocalSpaceExceeded"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Config, factory and manager are new for each row, so the log starts empty; the store and
        // the event recorder are shared by the rows.
        TestConfig rowConfig;
        ScriptedFactory factory(row.script, rowConfig);
        PropagationManager manager(factory, events, *store, rowConfig);
        LogCapture capture;
        EXPECT_EQ(manager.propagateChanges(listOf(row.changes)), row.expectedResult);
        EXPECT_EQ(factory.log, row.expectedLog);
        std::vector<std::string> itemLines;
        // Searching backwards from position 0 can match only at the very start, so this picks the
        // summary's item lines and leaves other errors out.
        for (const std::string &message : capture.messages(el::Level::Error))
            if (message.rfind("Item: ", 0) == 0)
                itemLines.push_back(message);
        // Has to be fatal: the loop below uses the index of one list on the other, and lists of
        // different length would be read past the end.
        ASSERT_EQ(itemLines.size(), row.expectedErrors.size());
        for (size_t i = 0; i < itemLines.size(); ++i) {
            const std::string ending = " - " + row.expectedErrors[i];
            // Compares only the end of the line; " - QuotaExceeded" takes its last 16 characters.
            // The minimum keeps the unsigned subtraction from wrapping when a line is shorter than
            // that, in which case the whole line is compared and fails.
            EXPECT_EQ(itemLines[i].substr(itemLines[i].size() - std::min(itemLines[i].size(), ending.size())), ending);
        }
    }
}

// Children kept back below a folder placed under another name are work left for another pass;
// such a folder with nothing below it leaves none.
TEST_F(PropagationManagerTest, AFolderPlacedUnderAnotherNameLeavesItsChildrenForAnotherPass)
{
    // In the last row "g" has a scripted status but is not in the list, so its action never runs
    // and nothing is left over.
    const struct {
        std::vector<std::string> changes;
        bool left;
    } rows[] = {
        {{"g Dir Modified Remote", "g/b.txt File Created Remote", "h.txt File Created Remote"}, true},
        {{"g Dir Modified Remote", "h.txt File Created Remote"}, false},
        {{"h.txt File Created Remote"}, false},
    };
    for (const auto &row : rows) {
        TestConfig rowConfig;
        // The braces nest as script, status map and a single pair; the list of paths without an
        // action and the cancel path stay empty.
        ScriptedFactory factory({{{"g", Corvane::DownloadedFolderWasMoved}}}, rowConfig);
        PropagationManager manager(factory, events, *store, rowConfig);
        EXPECT_EQ(manager.propagateChanges(listOf(row.changes)), kOk);
        // The result is Success in each row, so this flag is what tells that work remains. The
        // number of changes, 3, 2 or 1, identifies the row in a failure message.
        EXPECT_EQ(manager.leftForAnotherPass(), row.left) << row.changes.size();
    }
}

TEST_F(PropagationManagerTest, CancelIsSeenBeforeTheNextTransferAndAfterEveryOtherAction)
{
    // In the first row "a" sets the request: the check before each transfer skips "b" and "c", but
    // "d" is no transfer and still runs, and the check after it stops "e". In the second row no
    // action follows "b", so the request must also be noticed once the transfers are over. The
    // last row shows that cancelling outranks the failure of the same action.
    const std::vector<Row> rows = {
        {"cancel during an upload: no further transfer, the first folder switch-off ends it",
         {"a File Created Local 1", "b File Created Local 2", "c File Created Remote", "d Dir Disabled Local",
          "e Dir Disabled Local"},
         {{}, {}, "a"},
         {"a", "d"},
         Corvane::OperationCanceled,
         {}},
        {"cancel during the last transfer still ends as cancelled",
         {"a File Created Local 1", "b File Created Remote 2"},
         {{}, {}, "b"},
         {"a", "b"},
         Corvane::OperationCanceled,
         {}},
        {"cancel during a successful folder creation ends at once",
         {"f Dir Created Local", "g Dir Created Local", "h File Deleted Local"},
         {{}, {}, "f"},
         {"f"},
         Corvane::OperationCanceled,
         {}},
        {"cancel during a failing delete: cancelled, not the failure",
         {"a File Deleted Local", "b File Deleted Local"},
         {{{"a", Corvane::PaymentRequired}}, {}, "a"},
         {"a"},
         Corvane::OperationCanceled,
         {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Nothing here clears a cancel request, so a config shared between rows would carry it
        // from one row into the next.
        TestConfig rowConfig;
        ScriptedFactory factory(row.script, rowConfig);
        PropagationManager manager(factory, events, *store, rowConfig);
        EXPECT_EQ(manager.propagateChanges(listOf(row.changes)), row.expectedResult);
        EXPECT_EQ(factory.log, row.expectedLog);
    }
}

TEST_F(PropagationManagerTest, AnnouncesTheFilesToTransferOnly)
{
    ScriptedFactory factory({}, config);
    PropagationManager manager(factory, events, *store, config);
    EXPECT_EQ(manager.propagateChanges(listOf({})), kOk);
    // An empty list must not announce anything, not even an empty line; the recorder is shared
    // with the run below, which expects exactly one line.
    EXPECT_TRUE(events.lines("changes").empty());

    EXPECT_EQ(manager.propagateChanges(listOf({"a File Created Local", "b File Deleted Local", "c Dir Created Local",
                                               "d File Modified Remote", "e File ReDownload Remote",
                                               "f File Disabled Local"})),
              kOk);
    // Creations, modifications and downloads of files are named, from either side. The deletion
    // "b", the folder "c" and the switch-off "f" are left out. Each path is followed by a
    // semicolon, the last one included.
    EXPECT_EQ(events.lines("changes"), std::vector<std::string>{"a;d;e;"});
}

TEST_F(PropagationManagerTest, ChildrenOfAFolderOutOfBoundsAreCachedForRetry)
{
    // The refused folder does not make the run fail. Its children are written to the cache as out
    // of bounds instead of being handed to the factory, which keeps them known for a later try.
    ScriptedFactory factory({{{"f", Corvane::FolderMaxNestingDepthReached}}}, config);
    PropagationManager manager(factory, events, *store, config);
    EXPECT_EQ(manager.propagateChanges(listOf({"f Dir RetryAdd Local", "f/a.txt File Created Local",
                                               "f/g Dir Created Local", "f-other.txt File Created Local"})),
              kOk);
    const auto file = store->getFileByPath("f/a.txt");
    // Fatal, since the record is dereferenced in the next lines.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getStatus(), Corvane::ItemOutOfBounds);
    // The value was made from the path in parseChange, so finding it here shows that the record
    // was filled from the local item and not just created with a status.
    EXPECT_EQ(file->getLuid(), "luid-f/a.txt");
    const auto folder = store->getFolderByPath("f/g");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->getStatus(), Corvane::ItemOutOfBounds);
    // Beside the folder, not below it: uploaded as usual, not cached here.
    EXPECT_EQ(store->getFileByPath("f-other.txt"), nullptr);
    // The log has neither child, so no action ran for them, while "f-other.txt" shares only the
    // letter and not the "f/" prefix. The outer parentheses keep the macro from splitting its
    // argument at the comma inside the braces.
    EXPECT_EQ(factory.log, (std::vector<std::string>{"f", "f-other.txt"}));
}

} // namespace

namespace {

TEST_F(PropagationManagerTest, TransferLoopsSayWhyTheyStopOrGoOn)
{
    struct Case
    {
        const char *name;
        ScriptedFactory::Script script;
        std::vector<std::string> expectedLines;
    };
    // The wording is looked for in two pieces because the text between them depends on the item.
    // In the cancelled case "a" sets the request while it runs, and the loop notices it before
    // starting "b", which is why two downloads are needed.
    const std::vector<Case> cases = {
        {"no network", {{{"a", Corvane::NetworkError}}}, {"Fatal error (code NetworkError) downloading item", ": stopping download"}},
        {"no room", {{{"a", Corvane::LocalSpaceExceeded}}}, {"Error (code LocalSpaceExceeded) downloading item", ": continue"}},
        {"cancelled", {{}, {}, "a"}, {"Terminating download loop on user cancellation request"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestConfig caseConfig;
        ScriptedFactory factory(c.script, caseConfig);
        PropagationManager manager(factory, events, *store, caseConfig);
        LogCapture capture;
        // The returned status is left unread; the tables above cover it, and only the log lines
        // matter here.
        manager.propagateChanges(listOf({"a File Created Remote 1", "b File Created Remote 2"}));
        for (const std::string &text : c.expectedLines)
            EXPECT_TRUE(capture.contains(text)) << text;
    }
}

} // namespace
