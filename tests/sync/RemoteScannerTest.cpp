/*
 * Runs a RemoteScanner against the fixture's test server and checks both what lands in the item
 * list and which requests the server logged. A test puts folders and files straight into the
 * server's state, scans, and compares the list with the logged feed, folder and file requests,
 * which come in that order. Faults set on the server before a scan stall or fail chosen requests,
 * so cancellation and errors can be placed on a particular page. The last test carries scanned
 * items on through the incoming store and the change builder.
 */
#include "sync/RemoteScanner.h"

#include "common/event/EventSender.h"
#include "common/orvium/RequestManagerFixture.h"
#include "common/utils/Obfuscator.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "sync/RemoteChangeBuilder.h"
#include "sync/RemoteTestItems.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <set>
#include <sstream>
#include <thread>

using namespace Sync;
using Strings = std::vector<std::string>;

namespace {

// The number of ids each request of that kind asked for, in order.
std::vector<int> idsAskedFor(const std::vector<testserver::RequestLogEntry> &requests)
{
    std::vector<int> sizes;
    for (const auto &request : requests) {
        // Qt's JSON getters give empty values for missing keys or an unreadable body, so a request
        // without data.ids counts as 0 here and shows up as a wrong page size in the comparison.
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.jsonBody)).object();
        sizes.push_back(body.value("data").toObject().value("ids").toArray().size());
    }
    return sizes;
}

// Both the type and the deleted flag must match. Each comparison adds 0 or 1, so a deleted folder
// is left out of the count of live folders.
size_t countOf(const RemoteItemList &items, ItemType type, bool deleted)
{
    size_t count = 0;
    for (const RemoteSyncItem *item : items.getItems())
        count += item->getType() == type && item->isDeleted() == deleted;
    return count;
}

} // namespace

// Logs in before each test, so the scanner starts with a session. The helpers write to the
// server's state directly and not through the client, which leaves the scanner as the one asking
// for pages.
class RemoteScannerTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        logIn();
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed creation the test is marked as failed but still
    // goes on with the returned id.
    qint64 createFolder(qint64 parent, const std::string &name)
    {
        const auto result = server.state().createFolder(kUser, parent, name);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.id;
    }
    qint64 createFile(qint64 parent, const std::string &name)
    {
        const auto result = server.state().createFile(kUser, parent, name, "abc");
        EXPECT_TRUE(result.ok()) << result.error;
        return result.id;
    }
    // The counts need exact path matching: "/sapi/media" is also the beginning of
    // "/sapi/media/folder", and a prefix match would count folder pages as file pages.
    std::vector<testserver::RequestLogEntry> folderRequests() { return requestsTo("/sapi/media/folder", "get"); }
    std::vector<testserver::RequestLogEntry> fileRequests() { return requestsTo("/sapi/media", "get"); }
    std::vector<testserver::RequestLogEntry> feedRequests() { return requestsTo("/sapi/profile/changes", "get"); }
};

TEST_F(RemoteScannerTest, NothingChangedSinceTheLastSyncIsOneFeedRequest)
{
    RemoteScanner scanner(*config);
    RemoteItemList items;
    time_t serverTime = 0;
    // The start time lies an hour ahead, so nothing on the server can be newer, not even the root
    // folder. The server time must be filled in all the same.
    EXPECT_EQ(scanner.scan(time(nullptr) + 3600, items, serverTime), Corvane::Success);
    EXPECT_TRUE(items.empty());
    EXPECT_GT(serverTime, 0);
    EXPECT_EQ(feedRequests().size(), 1u);
    EXPECT_TRUE(folderRequests().empty());
    EXPECT_TRUE(fileRequests().empty());
}

TEST_F(RemoteScannerTest, FoldersAndFilesComeInPagesWithProgressOnAFirstSync)
{
    // Both amounts go one past a full page. With the root folder there are 301 folders, asked for
    // as 300 + 1, and the 1001 files are asked for as 1000 + 1.
    for (int i = 0; i < 300; ++i)
        createFolder(rootId, "folder" + std::to_string(i));
    for (int i = 0; i < 1001; ++i)
        createFile(rootId, "file" + std::to_string(i) + ".txt");
    // Empties the log after the preparation, so the counts below cover the scan alone.
    server.requestLog().clear();

    RemoteScanner scanner(*config);
    RecordingEventSender events;
    scanner.setFirstSync(true);
    scanner.setEventSender(&events);
    LogCapture log;
    RemoteItemList items;
    time_t serverTime = 0;
    ASSERT_EQ(scanner.scan(0, items, serverTime), Corvane::Success);

    // 300 new folders and the root folder; folders are asked for before files.
    EXPECT_EQ(idsAskedFor(folderRequests()), (std::vector<int>{300, 1}));
    EXPECT_EQ(idsAskedFor(fileRequests()), (std::vector<int>{1000, 1}));
    // Compares the last folder request with the first file request, which proves that no file page
    // went out before the folders were done.
    EXPECT_LT(folderRequests().back().sequence, fileRequests().front().sequence);
    // The offset is the number of ids already asked for, and the limit stays the full page size
    // even when one item is left.
    EXPECT_TRUE(log.contains("Getting 1 items from Server (paging offset=300, limit=300)"));
    EXPECT_TRUE(log.contains("Getting 1 items from Server (paging offset=1000, limit=1000)"));
    EXPECT_EQ(countOf(items, Dir, false), 301u);
    EXPECT_EQ(countOf(items, File, false), 1001u);
    // The total is 301 folders + 1001 files = 1302. Progress starts at 0 and grows by each page:
    // 300, then 1 more, then 1000, then the last 1.
    const Strings expected{"FileSystem 0/1302", "FileSystem 300/1302", "FileSystem 301/1302", "FileSystem 1301/1302",
                           "FileSystem 1302/1302"};
    EXPECT_EQ(events.lines("updates"), expected);
}

// The echo of a large upload is filtered page by page, never held whole.
TEST_F(RemoteScannerTest, EachFetchedPageIsFilteredBeforeItJoinsTheList)
{
    for (int i = 0; i < 1001; ++i)
        createFile(rootId, "file" + std::to_string(i) + ".txt");

    RemoteScanner scanner(*config);
    std::vector<std::size_t> pageSizes;
    scanner.setPageFilter([&](RemoteItemList &page) {
        // The size is noted before the files are taken out, so it shows the page as fetched. A
        // filter run on the whole list would note one size of 1002 instead of three.
        pageSizes.push_back(page.size());
        page.removeIf([](const RemoteSyncItem &item) { return item.isFile(); });
    });
    RemoteItemList items;
    time_t serverTime = 0;
    ASSERT_EQ(scanner.scan(0, items, serverTime), Corvane::Success);

    // The root folder's page, then the two file pages.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{1, 1000, 1}));
    EXPECT_EQ(countOf(items, Dir, false), 1u);
    EXPECT_EQ(countOf(items, File, false), 0u);
}

TEST_F(RemoteScannerTest, ServerDeletionsBecomeBareItemsExceptOnAFirstSync)
{
    // Both items are created and then trashed before the scan, so the feed from time 0 reports
    // them as deletions, while "kept" stays a live folder.
    const qint64 folder = createFolder(rootId, "gone");
    const qint64 file = createFile(rootId, "gone.txt");
    createFolder(rootId, "kept");
    ASSERT_TRUE(server.state().trashItem(kUser, folder).ok());
    ASSERT_TRUE(server.state().trashItem(kUser, file).ok());

    // Scans the same server state twice, so the first-sync flag is the only difference between the
    // two results.
    for (const bool firstSync : {false, true}) {
        SCOPED_TRACE(firstSync);
        RemoteScanner scanner(*config);
        scanner.setFirstSync(firstSync);
        RemoteItemList items;
        time_t serverTime = 0;
        ASSERT_EQ(scanner.scan(0, items, serverTime), Corvane::Success);
        Strings deleted;
        for (const RemoteSyncItem *item : items.getItems()) {
            if (item->isDeleted()) {
                // The name is added after the last colon to prove that it is empty: a deleted
                // folder with id 7 must print as "D:7:".
                deleted.push_back(std::string(item->isFolder() ? "D:" : "F:") + item->getGuid() + ":" + item->getName());
                EXPECT_EQ(item->getPath(), "");
            }
        }
        if (firstSync)
            EXPECT_TRUE(deleted.empty());
        else
            EXPECT_EQ(deleted, (Strings{"D:" + std::to_string(folder) + ":", "F:" + std::to_string(file) + ":"}));
    }

    // The tray's folder list: every live folder, from the beginning of time.
    server.requestLog().clear();
    RemoteScanner scanner(*config);
    RemoteItemList folders;
    ASSERT_EQ(scanner.getFolders(folders), Corvane::Success);
    // The two live folders are the root and "kept"; the trashed one is missing. The equal total
    // size shows that no files or deletions were mixed in.
    EXPECT_EQ(countOf(folders, Dir, false), 2u);
    EXPECT_EQ(folders.size(), 2u);
    ASSERT_EQ(feedRequests().size(), 1u);
    // This is time 0 in the form the feed request uses, so the folder list does not depend on an
    // earlier sync.
    EXPECT_NE(feedRequests().front().query.find("from=19700101T000000Z"), std::string::npos);
}

struct CancelPoint
{
    // Also becomes part of the gtest test name, so it must be unique among the rows and hold only
    // letters, digits or underscores.
    const char *name;
    // The GET request that is held back while the scan gets cancelled.
    std::string path;
    // Requests of each kind sent in all: feed, folder pages, file pages.
    size_t feeds, folderPages, filePages;
};

// Found by gtest through the type's namespace, so failures show the row's name instead of the raw
// bytes of the struct.
void PrintTo(const CancelPoint &point, std::ostream *out)
{
    *out << point.name;
}

// Adds GetParam() to the logged-in fixture. Tests of the base class are not repeated for the
// parameters.
class RemoteScannerCancelTest : public RemoteScannerTest, public ::testing::WithParamInterface<CancelPoint>
{};

TEST_P(RemoteScannerCancelTest, ACancelledScanStopsAtTheNextCheckAndSaysSo)
{
    // As many items as in the paging test, so an uncancelled scan would need two folder pages and
    // two file pages. Fewer requests then prove an early stop.
    for (int i = 0; i < 300; ++i)
        createFolder(rootId, "folder" + std::to_string(i));
    for (int i = 0; i < 1001; ++i)
        createFile(rootId, "file" + std::to_string(i) + ".txt");
    server.requestLog().clear();
    server.faults().stallNext({{GetParam().path, "get"}, 1, 60});

    RemoteScanner scanner(*config);
    RemoteItemList items;
    time_t serverTime = 0;
    Corvane::OVRequestStatus status = Corvane::Success;
    LogCapture log;
    // The scan blocks on the stalled request, so it needs a thread of its own while this one
    // cancels it.
    std::thread scan([&] { status = scanner.scan(0, items, serverTime); });
    // Waits until the request is really held at the server; cancelling sooner could stop the scan
    // before it reaches the chosen point. The result is only kept here and asserted after the
    // join, because leaving the test with a joinable std::thread would end the whole program.
    const bool stalled = waitFor([&] { return server.faults().stalledRequests() == 1; });
    // The abort flag has to be set before the stalled request is let go, otherwise the scan could
    // move on to the next page without seeing it.
    config->setToAbort();
    server.faults().interrupt();
    // The thread writes status, items and serverTime by reference, so they may be read only after
    // this join.
    scan.join();
    server.faults().resume();
    ASSERT_TRUE(stalled);

    EXPECT_EQ(status, Corvane::OperationCanceled);
    EXPECT_TRUE(log.contains("scan: interrupting sync loop on user cancellation request"));
    EXPECT_EQ(feedRequests().size(), GetParam().feeds);
    EXPECT_EQ(folderRequests().size(), GetParam().folderPages);
    EXPECT_EQ(fileRequests().size(), GetParam().filePages);
    // The page in flight is dropped: no file record arrives.
    EXPECT_EQ(countOf(items, File, false), 0u);
}

// The FilePage row expects both folder pages but just the first of the two file pages, since the
// cancellation comes while that one is in flight.
INSTANTIATE_TEST_SUITE_P(Points, RemoteScannerCancelTest,
                         ::testing::Values(CancelPoint{"Feed", "/sapi/profile/changes", 1, 0, 0},
                                           CancelPoint{"FolderPage", "/sapi/media/folder", 1, 1, 0},
                                           CancelPoint{"FilePage", "/sapi/media", 1, 2, 1}),
                         [](const ::testing::TestParamInfo<CancelPoint> &info) { return std::string(info.param.name); });

TEST_F(RemoteScannerTest, AFailedFolderPageEndsTheScanBeforeTheFiles)
{
    createFolder(rootId, "docs");
    createFile(rootId, "a.txt");
    server.requestLog().clear();
    // Just one request is set to fail. A repeated attempt would succeed and show up as a second
    // folder request, so the count of 1 below also proves that there is no retry.
    server.faults().failNext({{"/sapi/media/folder", "get"}, 1, 500, "", ""});

    RemoteScanner scanner(*config);
    RemoteItemList items;
    time_t serverTime = 0;
    const Corvane::OVRequestStatus status = scanner.scan(0, items, serverTime);
    // The failure must differ from a cancellation too, so a caller can tell an error from a user's
    // stop.
    EXPECT_NE(status, Corvane::Success);
    EXPECT_NE(status, Corvane::OperationCanceled);
    EXPECT_EQ(folderRequests().size(), 1u);
    EXPECT_TRUE(fileRequests().empty());
    EXPECT_TRUE(items.empty());
}

struct PageFault
{
    const char *name;
    int pagesBefore; // file pages answered before the fault
    int httpStatus;
    const char *code; // an error answer's code (with HTTP 200 when no status is given)
    Corvane::OVRequestStatus status;
    size_t filePages; // file requests sent in all
};

void PrintTo(const PageFault &fault, std::ostream *out)
{
    *out << fault.name;
}

// Runs the same scan of three file pages once for each row, with the fault moved from page to
// page.
class RemoteScannerPageFaultTest : public RemoteScannerTest, public ::testing::WithParamInterface<PageFault>
{};

// The pages are asked for ahead of the one being filtered: a fault on any of them still ends the
// scan with its status and nothing is asked for after it, and a session renewed on the way loses
// no record.
TEST_P(RemoteScannerPageFaultTest, AFaultOnAnyPageEndsTheScanWithItsStatus)
{
    // 2500 files make three pages of 1000, 1000 and 500. The ids are kept to compare with what
    // arrives.
    std::set<std::string> created;
    for (int i = 0; i < 2500; ++i)
        created.insert(std::to_string(createFile(rootId, "file" + std::to_string(i) + ".txt")));
    server.requestLog().clear();
    server.faults().failNext(
        {{"/sapi/media", "get"}, 1, GetParam().httpStatus, GetParam().code, "", std::nullopt, GetParam().pagesBefore});

    RemoteScanner scanner(*config);
    RemoteItemList items;
    time_t serverTime = 0;
    EXPECT_EQ(scanner.scan(0, items, serverTime), GetParam().status);
    EXPECT_EQ(fileRequests().size(), GetParam().filePages);
    // After a failing status nothing is claimed about the items. Only the row whose session is
    // renewed goes on to the comparison.
    if (GetParam().status != Corvane::Success)
        return;
    EXPECT_EQ(loginCount(), 1u);
    // A multiset, so a file delivered twice because its page was repeated makes the comparison
    // fail; a set would hide it.
    std::multiset<std::string> files;
    for (const RemoteSyncItem *item : items.getItems())
        if (item->isFile())
            files.insert(item->getGuid());
    EXPECT_EQ(files, std::multiset<std::string>(created.begin(), created.end()));
}

// A fault that ends the scan gives pagesBefore + 1 requests, so a failing middle page leaves the
// third unasked. The renewed session gives 4: three pages and the refused one once more.
INSTANTIATE_TEST_SUITE_P(
    Faults, RemoteScannerPageFaultTest,
    ::testing::Values(PageFault{"FirstPageFails", 0, 500, "", Corvane::ServerInternalError, 1},
                      PageFault{"MiddlePageFails", 1, 500, "", Corvane::ServerInternalError, 2},
                      PageFault{"LastPageFails", 2, 503, "", Corvane::ServiceUnavailable, 3},
                      PageFault{"MiddlePageIsAnErrorAnswer", 1, 0, "COM-1008", Corvane::InvalidDataTypeOrFormat, 2},
                      PageFault{"ValidationKeyRefusedOnTheFirstPage", 0, 0, "SEC-1003", Corvane::InvalidValidationKey, 1},
                      PageFault{"SessionEndsOnTheSecondPage", 1, 401, "", Corvane::Success, 4}),
    [](const ::testing::TestParamInfo<PageFault> &info) { return std::string(info.param.name); });

// Another device adds a folder with a file; one refresh's remote step turns it into changes
// below the local root, and the entries stay in the incoming store until they are carried out.
TEST_F(RemoteScannerTest, ChangesOfAnotherDeviceBecomeRemoteChanges)
{
    const qint64 docs = createFolder(rootId, "docs");
    const qint64 file = createFile(docs, "a.txt");

    RemoteScanner scanner(*config);
    RemoteItemList fetched;
    time_t serverTime = 0;
    ASSERT_EQ(scanner.scan(0, fetched, serverTime), Corvane::Success);

    RemoteTestItems::IncomingStoreFiles incoming;
    ASSERT_TRUE(incoming.store().updateItems(fetched));

    // An earlier refresh cached the root folder as the server sent it.
    CacheItemList cache;
    for (const RemoteSyncItem *item : fetched.getItems()) {
        if (item->isMagic()) {
            // The cache item gets a clone of the record, so the fetched list keeps its own. The
            // path "/r" equals the builder's root, and the expected paths grow from it: /r,
            // /r/docs, /r/docs/a.txt.
            auto root = std::make_unique<CacheSyncItem>(Dir, item->cloneStoreItem());
            root->setPath("/r");
            cache.addItem(std::move(root));
        }
    }
    // Exactly one fetched item may be the root; without it in the cache the builder would lack the
    // known folder that docs belongs to.
    ASSERT_EQ(cache.size(), 1u);

    // Printed changes hide their paths while this is on. The switch is global, so it is turned on
    // again right after printing to keep other tests unaffected.
    Obfuscator::setAnonimize(false);
    RemoteChangeBuilder builder("/r", incoming.store());
    RemoteItemList stored = incoming.store().getItems();
    const ChangeItemList changes = builder.build(stored, cache);
    Strings printed;
    for (const ChangeSyncItem *change : changes.getItems()) {
        std::ostringstream out;
        out << *change;
        printed.push_back(out.str());
    }
    Obfuscator::setAnonimize(true);
    const std::string d = std::to_string(docs);
    const std::string f = std::to_string(file);
    // The order counts as well: the folder has to come before the file that lies in it.
    EXPECT_EQ(printed, (Strings{"{ Created Remote DIR (" + d + ": /r/docs)}", "{ Created Remote FILE (" + f + ": /r/docs/a.txt)}"}));
    // The unchanged root folder was pruned.
    EXPECT_EQ(RemoteTestItems::contentOf(incoming.store().getItems()), (Strings{"D:" + d, "F:" + f}));
}
