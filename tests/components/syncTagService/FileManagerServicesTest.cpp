/*
 * Runs the badge and tools services inside the test process and checks the bytes they send over
 * real local sockets. A test points the socket folder at its own temporary folder, starts a
 * service or listener, hands it a table-backed provider and then talks to it through
 * FileManagerServiceClient or a bare QLocalSocket. A reply carries the id of its request plus one,
 * and its data starts at byte 24. Badge refreshes travel over a second socket on which subscribers
 * only listen. Since silence is slow to prove, the table tests send a good request behind each row
 * and look at whose reply arrives first.
 */
#include "app/common/LocalSocketFolderLinux.h"
#include "common/client/ClientConfig.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "components/syncTagService/SyncNotificationProxy.h"
#include "components/syncTagService/SyncTagMachMessageHandler.h"
#include "components/syncTagService/SyncTagServiceLinux.h"
#include "components/syncTagService/SyncTagUpdateNotificationHandler.h"
#include "core/fileManagerServices/FileManagerServiceClient.h"
#include "core/fileManagerServices/LocalFrameListenerLinux.h"
#include "core/fileManagerServices/MachMessageLayout.h"
#include "core/fileManagerServices/ToolsActionMachMessageHandler.h"
#include "core/notifications/NotificationsListener.h"
#include "core/syncTagStatus/SyncTagStatusProviderInterface.h"
#include "core/syncTagStatus/ToolsOptionsProvider.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace MachMessageLayout;

namespace {

// Badges by path; records every path it is asked for.
class TableStatusProvider : public SyncTagStatusProviderInterface
{
public:
    // The path is noted before the lookup, so a path missing from the table leaves a trace too.
    // That matters because a missing path yields NoStatus, the same answer a path outside the root
    // gets; only asked tells the two apart. It is mutable because the interface makes this method
    // const.
    SyncTagItemStatus getItemSyncStatus(const std::string &path) const override
    {
        asked.push_back(path);
        const auto found = statuses.find(path);
        return found == statuses.end() ? NoStatus : found->second;
    }
    void initCache() override {}
    void startSync(const std::vector<std::string> &) override {}
    void itemTransfered(const Corvane::HistoryEvent &) override {}
    void updateSharedItem(const std::string &) override {}
    void syncEnded() override {}

    std::map<std::string, SyncTagItemStatus> statuses;
    mutable std::vector<std::string> asked;
};

// Flags by path over a real (empty) store; records every path it is asked for.
class TableToolsOptionsProvider : public ToolsOptionsProvider
{
public:
    using ToolsOptionsProvider::ToolsOptionsProvider;
    // Gives the same flags for any path, so a test learns from asked, not from the flags, which
    // path was looked up.
    ToolsOptions getToolsOptions(const std::string &path) override
    {
        asked.push_back(path);
        return options;
    }
    // The single false in second place makes the reply bytes 1 0 1 1, so a second flag written to
    // another position would show.
    ToolsOptions options{true, false, true, true};
    std::vector<std::string> asked;
};

// Works on its own copy and overwrites only the size field. Needed after a message was lengthened
// by hand, so that the size it states agrees with the bytes sent. The message must already reach
// past that field.
std::string withSize(std::string message, uint32_t size)
{
    writeUInt32(message, kSizeOffset, size);
    return message;
}

// gtest builds a new fixture for each test, so each one has its own folder and the fixed socket
// names cannot collide between tests.
class FileManagerServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Has to happen before a service starts, because the clients look for its sockets below
        // m_dir. The folder is given with its trailing slash, and the setting is static, not tied
        // to one service.
        LocalSocketFolderLinux::setFolder(TestFiles::path(m_dir) + "/");
    }

    // The full path a client connects to; the services themselves are given the bare name.
    QString socket(const char *name) const { return m_dir.path() + "/" + name; }

    QTemporaryDir m_dir;
};

TEST_F(FileManagerServicesTest, SyncTagRequestsAndTheirReplies)
{
    // The first name is the socket for requests, the second the one for badge broadcasts.
    SyncTagServiceLinux service("SyncTag", "App.FinderSyncNotification");
    ASSERT_TRUE(service.start());
    auto provider = std::make_unique<TableStatusProvider>();
    // Taken before the provider is moved into the service. The service owns it from setup on, so
    // this reference is good only while the service keeps that provider.
    TableStatusProvider &table = *provider;
    // This folder is not created on disk: the answers below come from the path text and the table
    // alone.
    const std::string root = TestFiles::path(m_dir) + "/root";
    table.statuses[root + "/a.txt"] = Synced;
    table.statuses[root + "/new.txt"] = Syncing;
    // A trap: if the service looked this path up as it stands, the answer would be Synced instead
    // of the NoStatus the row expects.
    table.statuses[root + "/../etc/passwd"] = Synced;
    service.setup(std::move(provider), std::make_unique<SyncNotificationProxy>(), root);

    FileManagerServiceClient client(socket("SyncTag"));
    ASSERT_TRUE(client.connectToService());

    // The reply turns the request round: reply port 7 comes back as the remote port, id 41 becomes
    // 42, and of the bits 0x1513 only 0x13 remains. The other two ports must be zero.
    const std::optional<std::string> rootReply = client.request(FileManagerServiceClient::header(0, 7, 41, 0x1513));
    ASSERT_TRUE(rootReply);
    // 24 bytes before the path plus a path field of 1024 bytes, sent in full however short the
    // root is.
    ASSERT_EQ(rootReply->size(), 1048u);
    EXPECT_EQ(readUInt32(rootReply->data(), kBitsOffset), 0x13u);
    EXPECT_EQ(readUInt32(rootReply->data(), kSizeOffset), 1048u);
    EXPECT_EQ(readUInt32(rootReply->data(), kRemotePortOffset), 7u);
    EXPECT_EQ(readUInt32(rootReply->data(), kLocalPortOffset), 0u);
    EXPECT_EQ(readUInt32(rootReply->data(), kVoucherPortOffset), 0u);
    EXPECT_EQ(readUInt32(rootReply->data(), kIdOffset), 42u);
    EXPECT_EQ(FileManagerServiceClient::rootPath(*rootReply), root);
    EXPECT_EQ(rootReply->find_first_not_of('\0', 24 + root.size()), std::string::npos) << "not zero-filled";

    struct Row
    {
        const char *name;
        std::string message;
        // Zero doubles as the mark for silence, so no status that a row expects as an answer may
        // have the value 0, NoStatus included.
        int32_t expected; // 0: no reply
        const char *logged;
    };
    const std::string a = root + "/a.txt";
    // Zero bytes behind the end of the path are allowed. The size field is raised by the same
    // three bytes, so this row tests the padding and not a wrong size.
    std::string padded = FileManagerServiceClient::syncTagRequest(1, a);
    padded.append(3, '\0');
    padded = withSize(padded, uint32_t(padded.size()));
    // The request already ends in a NUL, so the added text stands behind a finished path. This
    // message and noEnd keep the size that syncTagRequest wrote.
    std::string garbage = FileManagerServiceClient::syncTagRequest(1, a) + "/b";
    std::string noEnd = FileManagerServiceClient::syncTagRequest(1, a);
    noEnd.pop_back();
    // The rows fall into three groups: a status from the table, NoStatus for paths that do not lie
    // under the root, and silence. Malformed requests also log an error, while the last two rows,
    // which are cut too short, only have to stay unanswered.
    const Row rows[] = {
        {"synced file", FileManagerServiceClient::syncTagRequest(1, a), Synced, nullptr},
        {"new file", FileManagerServiceClient::syncTagRequest(1, root + "/new.txt"), Syncing, nullptr},
        {"zero padding after the path", padded, Synced, nullptr},
        {"outside the root", FileManagerServiceClient::syncTagRequest(1, "/etc/passwd"), NoStatus, nullptr},
        {"dot-dot out of the root", FileManagerServiceClient::syncTagRequest(1, root + "/../etc/passwd"), NoStatus,
         nullptr},
        {"relative path", FileManagerServiceClient::syncTagRequest(1, "root/a.txt"), NoStatus, nullptr},
        {"empty path", FileManagerServiceClient::syncTagRequest(1, ""), 0, "invalid empty item path argument"},
        {"no reply port", FileManagerServiceClient::syncTagRequest(1, a, 0), 0, "can't get remote port"},
        {"root without reply port", FileManagerServiceClient::header(0, 0), 0, "can't get remote port"},
        {"unknown command", FileManagerServiceClient::syncTagRequest(2, a), 0, "invalid command type"},
        {"path without its end", noEnd, 0, "item path without end"},
        {"a second text after the path", garbage, 0, "bytes after the item path"},
        {"header only", FileManagerServiceClient::header(1).substr(0, 24), 0, nullptr},
        {"shorter than a header", std::string(10, '\1'), 0, nullptr},
    };
    // Ids keep the replies apart. The first row gets id 1001, so its reply would carry 1002, while
    // the good request behind it gets 6001 and is answered with 6002.
    uint32_t id = 1000;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log;
        std::string message = row.message;
        // A message shorter than the header has no complete id field to write to. Such a row
        // leaves id as it was, which does no harm because it expects no reply.
        if (message.size() >= kHeaderSize)
            writeUInt32(message, kIdOffset, ++id);
        ASSERT_TRUE(client.send(message));
        // A good request after it: its reply comes first when the row got none.
        const std::optional<std::string> reply =
            client.request(FileManagerServiceClient::syncTagRequest(1, a, 1, 5000 + id));
        ASSERT_TRUE(reply);
        // The connection is answered in order, so seeing the good request's id first proves that
        // the row was passed over, without waiting for a timeout.
        if (row.expected == 0) {
            EXPECT_EQ(FileManagerServiceClient::replyId(*reply), 5001 + id) << "the row was answered";
        } else {
            // 24 bytes and a four-byte status.
            ASSERT_EQ(reply->size(), 28u);
            EXPECT_EQ(FileManagerServiceClient::replyId(*reply), id + 1);
            EXPECT_EQ(FileManagerServiceClient::status(*reply), row.expected);
            // The good request's reply is still on its way here. It has to be taken off the
            // socket, or the next row would read it as its own.
            ASSERT_TRUE(client.readReply(2000));
        }
        if (row.logged) {
            bool seen = false;
            for (const std::string &line : log.messages(el::Level::Error))
                seen = seen || line.find(row.logged) != std::string::npos;
            EXPECT_TRUE(seen) << row.logged;
        }
    }
    // Read before the next setup hands the service another provider, after which table must not be
    // used. NoStatus in the reply alone would not show that the provider was left out.
    EXPECT_EQ(std::count(table.asked.begin(), table.asked.end(), root + "/../etc/passwd"), 0)
        << "a path out of the root was looked up";

    // A root path of more than 1024 bytes is cut to the field.
    const std::string longRoot = "/" + std::string(1100, 'r');
    // The root is 1101 bytes long, so 77 bytes are dropped. No notification proxy is passed, as
    // only the request socket is used from here on.
    service.setup(std::make_unique<TableStatusProvider>(), nullptr, longRoot);
    const std::optional<std::string> cut = client.request(FileManagerServiceClient::header(0));
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->size(), 1048u);
    // The cut path fills the whole field, so there is no NUL behind it. A reader must stop at 1024
    // bytes and not look for an end mark.
    EXPECT_EQ(cut->substr(24), longRoot.substr(0, 1024));

    // After reset nothing is answered until the next setup.
    service.reset();
    ASSERT_TRUE(client.send(FileManagerServiceClient::header(0)));
    // With no good request to follow, silence can only be shown by waiting; 300 ms is the price.
    EXPECT_FALSE(client.readReply(300));
}

TEST_F(FileManagerServicesTest, FramesBeyondTheLimitCloseTheConnection)
{
    SyncTagServiceLinux service("SyncTag", "App.FinderSyncNotification");
    ASSERT_TRUE(service.start());
    service.setup(std::make_unique<TableStatusProvider>(), nullptr, "/root");
    QLocalSocket client;
    client.connectToServer(socket("SyncTag"));
    ASSERT_TRUE(client.waitForConnected(1000));
    std::string huge(4, '\0');
    // Only the length is sent and none of the announced bytes, so the service has to close on the
    // number alone, before it waits for or stores a body.
    writeUInt32(huge, 0, LocalFrameListenerLinux::kMaxFrameSize + 1);
    client.write(huge.data(), 4);
    client.flush();
    // The wait runs the event loop, without which the socket would not notice the disconnect.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 5000));
}

// Neither the badge requests nor the badge broadcasts take connections without end: one over the
// cap is closed at once, the ones before it keep working.
TEST_F(FileManagerServicesTest, ConnectionsOverTheCapAreClosed)
{
    SyncTagServiceLinux service("SyncTag", "App.FinderSyncNotification");
    ASSERT_TRUE(service.start());
    service.setup(std::make_unique<TableStatusProvider>(), nullptr, "/root");
    struct Endpoint
    {
        const char *name;
        int cap;
    };
    for (const Endpoint &endpoint : {Endpoint{"SyncTag", LocalFrameListenerLinux::kMaxConnections},
                                     Endpoint{"App.FinderSyncNotification",
                                              SyncTagNotificationBroadcasterLinux::kMaxClients}}) {
        SCOPED_TRACE(endpoint.name);
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        // Runs to cap inclusive and so opens cap + 1 connections; the last one is the one too
        // many.
        for (int i = 0; i <= endpoint.cap; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(socket(endpoint.name));
            ASSERT_TRUE(clients.back()->waitForConnected(5000));
            // Lets this thread's event loop run between two connects, so that connections can be
            // accepted one by one and do not pile up until the loop is done.
            QTest::qWait(1);
        }
        QLocalSocket &extra = *clients.back();
        EXPECT_TRUE(QTest::qWaitFor([&] { return extra.state() == QLocalSocket::UnconnectedState; }, 10000));
        // Checked after the wait above, which has also delivered any disconnect of the earlier
        // clients.
        for (int i = 0; i < endpoint.cap; ++i)
            EXPECT_EQ(clients[size_t(i)]->state(), QLocalSocket::ConnectedState) << i;
    }
}

// The badge refreshes: each one {"name":"FinderSyncNotification","ItemPath":"<path>"} and a NUL
// to every subscriber, in the order the refresh gives them.
TEST_F(FileManagerServicesTest, BadgeRefreshesReachEverySubscriberInTheirOrder)
{
    SyncTagServiceLinux service("SyncTag", "App.FinderSyncNotification");
    ASSERT_TRUE(service.start());
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/root/Docs/Deep"));
    const std::string root = TestFiles::path(m_dir) + "/root";
    auto proxy = std::make_unique<SyncNotificationProxy>();
    // The proxy belongs to the service after setup. The test keeps this reference to emit its
    // signals, as the sync would.
    SyncNotificationProxy &progress = *proxy;
    service.setup(std::make_unique<TableStatusProvider>(), std::move(proxy), root);

    QLocalSocket first;
    QLocalSocket second;
    for (QLocalSocket *subscriber : {&first, &second}) {
        subscriber->connectToServer(socket("App.FinderSyncNotification"));
        ASSERT_TRUE(subscriber->waitForConnected(1000));
    }
    // waitForConnected only tells that the client side is connected. A refresh sent before the
    // service has taken in both subscribers would miss one of them.
    ASSERT_TRUE(QTest::qWaitFor([] { return SyncTagNotificationBroadcasterLinux::current()->clientCount() == 2; }, 5000));
    QByteArray heardFirst;
    QByteArray heardSecond;
    // Splits the stream at the NULs. The empty piece behind the last NUL is dropped, so two
    // finished messages give a list of two.
    auto paths = [](const QByteArray &bytes) {
        QStringList list;
        for (const QByteArray &message : bytes.split('\0')) {
            if (!message.isEmpty())
                list << QString::fromUtf8(message);
        }
        return list;
    };
    // Builds the text without escaping, so a row whose path needs escapes must spell them out
    // itself.
    auto message = [](const std::string &path) {
        return QString::fromUtf8(R"({"name":"FinderSyncNotification","ItemPath":")") + QString::fromStdString(path)
            + "\"}";
    };

    struct Row
    {
        const char *name;
        std::function<void()> emitIt;
        std::vector<std::string> expected;
    };
    const std::string a = root + "/Docs/Deep/a.txt";
    const std::string b = root + "/Docs/Deep/b.txt";
    Corvane::HistoryEvent withPath("1", a, Corvane::HistoryEvent::RemoteAdd);
    Corvane::HistoryEvent withoutPath("2", "", Corvane::HistoryEvent::RemoteAdd);
    // The order of the rows matters. The first start makes the service remember its folders, the
    // first end sends and forgets them, and so the second end has only the root left to refresh.
    // The transfers in between do not change the remembered folders. Byte order puts a parent
    // before its children, since it is a prefix of them.
    const Row rows[] = {
        {"two changes in one folder: that folder once, then up to the root in byte order",
         [&] { emit progress.syncStarted({a, b}); },
         {a, b, root, root + "/Docs", root + "/Docs/Deep"}},
        {"a transferred item", [&] { emit progress.itemEndTransfer(withPath); }, {a}},
        {"an event without a path", [&] { emit progress.itemEndTransfer(withoutPath); }, {}},
        {"the end: the same folders again", [&] { emit progress.syncEnded(); },
         {root, root + "/Docs", root + "/Docs/Deep"}},
        {"an end without a start: the root", [&] { emit progress.syncEnded(); }, {root}},
        {"a start without changes: the root", [&] { emit progress.syncStarted({}); }, {root}},
        {"a shared item", [&] { emit progress.updateSharedItemAtPath(QString::fromStdString(root + "/Docs")); },
         {root + "/Docs"}},
        {"a path with quotes", [&] { emit progress.updateSharedItemAtPath(QString::fromStdString(root + "/\"q\"")); },
         {root + "/\\\"q\\\""}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        heardFirst.clear();
        heardSecond.clear();
        row.emitIt();
        QStringList expected;
        for (const std::string &path : row.expected)
            expected << message(path);
        // A row that expects nothing has no count to wait for and goes straight to the short wait
        // below.
        if (!expected.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] {
                heardFirst += first.readAll();
                heardSecond += second.readAll();
                return paths(heardFirst).size() >= expected.size() && paths(heardSecond).size() >= expected.size();
            }, 5000));
        }
        // The wait above ends as soon as enough messages are there. This pause gives surplus ones
        // time to arrive, so that the comparison catches a refresh sent twice.
        QTest::qWait(20);
        heardFirst += first.readAll();
        heardSecond += second.readAll();
        EXPECT_EQ(paths(heardFirst), expected);
        EXPECT_EQ(paths(heardSecond), expected);
        // The last message must be closed by its NUL as well; paths() alone would accept it
        // without one.
        EXPECT_TRUE(heardFirst.isEmpty() || heardFirst.endsWith('\0'));
    }
}

// Adds the configuration and the store that ToolsOptionsProvider is constructed with.
class ToolsActionServiceTest : public FileManagerServicesTest
{
protected:
    void SetUp() override
    {
        FileManagerServicesTest::SetUp();
        // The running test's name is part of the configuration's name, so tests do not share
        // settings.
        m_config = ClientConfig::getInstance(
            std::string("Corvane Test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "sapi");
        ASSERT_NE(m_config, nullptr);
        m_store = std::make_unique<Corvane::FileSystemStore>(
            std::make_unique<Corvane::OVFolderItemsStore>("folder_items", TestFiles::path(m_dir) + "/f.db"),
            std::make_unique<Corvane::OVItemsStore>("media_items", TestFiles::path(m_dir) + "/m.db"));
    }
    // The test body's listener, and with it the provider that refers to store and configuration,
    // is gone by now. The store goes first, then the configuration, which is a plain pointer the
    // fixture has to delete.
    void TearDown() override
    {
        m_store.reset();
        delete m_config;
    }

    ClientConfig *m_config = nullptr;
    std::unique_ptr<Corvane::FileSystemStore> m_store;
};

TEST_F(ToolsActionServiceTest, ToolsRequestsAndTheirEffects)
{
    std::unique_ptr<NotificationsListener> listener = ToolsActionListenerFactory::createListener("Tools", nullptr);
    ASSERT_TRUE(listener->start());
    auto provider = std::make_unique<TableToolsOptionsProvider>(*m_store, *m_config);
    TableToolsOptionsProvider &table = *provider;
    std::unique_ptr<ToolsActionMessageHandler> owned = ToolsActionMessageHandlerFactory::createMessageHandler(nullptr);
    // The factory's handler gives way to one that asks the table, so the flags in the replies are
    // known.
    owned.reset(new ToolsActionMachMessageHandler(std::move(provider)));
    // Stays valid after the move below, because only the ownership passes to the listener.
    ToolsActionMessageHandler *handler = owned.get();
    QStringList events;
    QObject::connect(handler, &ToolsActionMessageHandler::notifyMoveTo,
                     [&](const QStringList &paths) { events << "move " + paths.join(","); });
    QObject::connect(handler, &ToolsActionMessageHandler::getLinkAction,
                     [&](const QString &path) { events << "link " + path; });
    QObject::connect(handler, &ToolsActionMessageHandler::makePrivateAction,
                     [&](const QString &path) { events << "private " + path; });
    listener->setMessageHandler(std::move(owned));

    FileManagerServiceClient client(socket("Tools"));
    ASSERT_TRUE(client.connectToService());

    using C = FileManagerServiceClient;
    // Pads with NULs to the 4124 bytes a tools message must have, so a row made with it can be
    // refused only for its text.
    auto json = [](uint32_t command, const std::string &text) {
        std::string message = C::header(command);
        message += text;
        message.resize(4124, '\0');
        return withSize(message, 4124);
    };
    std::string noNul = C::header(2);
    noNul.resize(4124, 'x');
    noNul = withSize(noNul, 4124);
    // One byte less and one byte more than the exact length, both with the size field left as
    // toolsRequest wrote it.
    std::string shortMessage = C::toolsRequest(2, {"/r/a"});
    shortMessage.pop_back();
    std::string longMessage = C::toolsRequest(2, {"/r/a"}) + '\0';

    struct Row
    {
        const char *name;
        std::string message;
        QStringList events;
        bool reply;
        const char *askedPath;
    };
    // Command 2 asks for options and is the only one answered; 0, 1 and 3 show up as signals. A
    // null askedPath with a reply means that the flags come back as four zeros.
    const Row rows[] = {
        {"options", C::toolsRequest(2, {"/r/a", "/r/b"}), {}, true, "/r/a"},
        {"options with backslashes", C::toolsRequest(2, {"/r\\a\\b"}), {}, true, "/r/a/b"},
        {"options out of the root by dot-dot", C::toolsRequest(2, {"/r/../etc"}), {}, true, nullptr},
        {"options without reply port", C::toolsRequest(2, {"/r/a"}, 0), {}, false, nullptr},
        {"move keeps every path in order", C::toolsRequest(0, {"/x/1", "/x/2"}), {"move /x/1,/x/2"}, false, nullptr},
        {"get link of the first path", C::toolsRequest(1, {"/r/a", "/r/b"}), {"link /r/a"}, false, nullptr},
        {"make private", C::toolsRequest(3, {"/r/s"}), {"private /r/s"}, false, nullptr},
        {"unknown command", C::toolsRequest(7, {"/r/a"}), {}, false, nullptr},
        {"4123 bytes", shortMessage, {}, false, nullptr},
        {"4125 bytes", longMessage, {}, false, nullptr},
        {"missing itemsPath", json(1, R"({"paths":["/r/a"]})"), {}, false, nullptr},
        {"empty itemsPath", json(1, R"({"itemsPath":[]})"), {}, false, nullptr},
        {"not JSON", json(1, R"({"itemsPath":["/r/a")"), {}, false, nullptr},
        {"no NUL in the JSON field", noNul, {}, false, nullptr},
    };
    uint32_t id = 10;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        events.clear();
        table.asked.clear();
        std::string message = row.message;
        writeUInt32(message, kIdOffset, ++id);
        ASSERT_TRUE(client.send(message));
        // The probe also asks the table, so its path stands in asked behind the row's own. That is
        // why the check below reads only the first entry.
        const std::optional<std::string> reply = client.request(C::toolsRequest(2, {"/r/probe"}, 1, 9000 + id));
        ASSERT_TRUE(reply);
        if (row.reply) {
            ASSERT_EQ(reply->size(), 28u);
            EXPECT_EQ(C::replyId(*reply), id + 1);
            EXPECT_EQ(readUInt32(reply->data(), kBitsOffset), 0x13u);
            const bool asked = row.askedPath != nullptr;
            EXPECT_EQ(reply->substr(24), asked ? std::string("\1\0\1\1", 4) : std::string(4, '\0'));
            ASSERT_TRUE(client.readReply(2000));
            if (asked) {
                ASSERT_FALSE(table.asked.empty());
                EXPECT_EQ(table.asked.front(), row.askedPath);
            }
        } else {
            EXPECT_EQ(C::replyId(*reply), 9001 + id) << "the row was answered";
        }
        // The row was handled before the probe behind it was answered, so its signals are complete
        // here, and an unwanted one would show as well.
        EXPECT_EQ(events, row.events);
    }
}

} // namespace
