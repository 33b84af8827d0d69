#include "components/validation/ValidationService.h"

#include "common/orvium/RequestManagerFixture.h"
#include "common/orvium/store/FileSystemStore.h"
#include "common/orvium/store/OVFolderItemsStore.h"
#include "common/orvium/store/OVItemsStore.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/orvium/store/StoreTestSupport.h"
#include "support/LogCapture.h"
#include "sync/validation/ValidationStatusHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <thread>

using namespace Corvane;

namespace {

// Runs the event loop until the condition holds or the deadline passes.
bool waitLoop(const std::function<bool()> &condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The service over a real item cache and the test server, with a one-second interval.
class ValidationServiceTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        logIn();
        store = std::make_unique<FileSystemStore>(
            std::make_unique<OVFolderItemsStore>("folder_items", StoreTest::databasePath("folder_items.db")),
            std::make_unique<OVItemsStore>("media_items", StoreTest::databasePath("media_items.db")));
        ASSERT_FALSE(store->hasError());
        service = std::make_unique<ValidationService>(
            std::make_unique<ValidationStatusHandler>(*store, std::make_unique<TestRequestManager>(config)), 1);
        QObject::connect(service.get(), &ValidationService::historyEventReceived, &context,
                         [this](const HistoryEvent &) { ++events; });
    }
    void TearDown() override
    {
        service.reset();
        RequestManagerFixture::TearDown();
    }

    // A file on the server with the given verdict, awaiting its check in the cache.
    void uploaded(const std::string &name, const char *serverLetter)
    {
        const qint64 id = server.state().createFile(kUser, rootId, name, "content").id;
        ASSERT_TRUE(server.state().setItemUploadStatus(kUser, id, serverLetter));
        OVSyncItemInfo file;
        file.setGuid(std::to_string(id));
        file.setName(name);
        file.setLocalItemPath("/home/u/Cloud/" + name);
        file.setParentFolderGuid(std::to_string(rootId));
        file.setStatus(ItemInSync);
        file.setUploadStatus(UploadStatus(0));
        ASSERT_TRUE(store->addFile(&file));
    }
    size_t checks() { return requestsTo("/sapi/media", "get-validation-status").size(); }

    std::unique_ptr<FileSystemStore> store;
    std::unique_ptr<ValidationService> service;
    QObject context;
    int events = 0;
};

TEST_F(ValidationServiceTest, StartsOnlyWithFilesAwaitingAndStopsWhenTheLastIsValidated)
{
    LogCapture log;
    service->start();
    EXPECT_FALSE(service->isRunning());
    EXPECT_TRUE(log.contains(el::Level::Info, "No items for upload status validation. Service not started"));

    uploaded("photo.jpg", "U");
    service->start();
    EXPECT_TRUE(service->isRunning());
    service->start();
    EXPECT_TRUE(log.contains(el::Level::Info, "Starting upload status validation already running. skip start"));
    ASSERT_TRUE(waitLoop([&] { return events == 1 && !service->isRunning(); }, 10000));
    EXPECT_TRUE(log.contains(el::Level::Info, "Upload status validation completed: no more items to validate"));
    EXPECT_EQ(checks(), 1u);
}

// A check that ends after stop (a refresh has begun) must not set the timer going again: the
// next check would write the item cache while the engine runs.
TEST_F(ValidationServiceTest, CheckEndingAfterStopDoesNotGoOn)
{
    uploaded("scanning.jpg", "V");
    service->start();
    testserver::FaultInjector::StallRule stall;
    stall.match.path = "/sapi/media";
    stall.match.action = "get-validation-status";
    stall.seconds = 1.0;
    server.faults().stallNext(stall);
    LogCapture log;
    // The check is under way once the timer has fired, and held by the server for a second.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitLoop([&] { return clock.elapsed() > 1300; }, 3000));
    service->stop();
    EXPECT_TRUE(log.contains(el::Level::Info, "Upload status validation: wait for finished..."));
    EXPECT_FALSE(service->isRunning());
    const size_t before = checks();
    EXPECT_FALSE(waitLoop([&] { return checks() > before; }, 2500)) << "checked while stopped";
    EXPECT_FALSE(service->isRunning());
}

} // namespace
