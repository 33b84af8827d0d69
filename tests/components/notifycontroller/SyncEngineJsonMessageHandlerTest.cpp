/*
 * Feeds raw text frames to the JSON message handler and checks which signals come out and with
 * what bodies, then builds the event types straight from JSON objects to pin how they read
 * present, absent and wrongly typed keys. The last test joins both ends: the engine's formatter
 * writes an excluded item and the tray's event type parses it, so the two must agree on each
 * reason's number. A recorder has to be attached before a frame is processed, and its events are
 * compared without running an event loop, so the signals must be delivered before processData
 * returns.
 */
#include "components/notifycontroller/ExcludedReasons.h"
#include "components/notifycontroller/SourceChangesEvent.h"
#include "components/notifycontroller/SourceItemExcludedEvent.h"
#include "components/notifycontroller/SourceItemStatus.h"
#include "components/notifycontroller/SourceStatus.h"
#include "components/notifycontroller/SyncEngineJsonMessageHandler.h"
#include "components/notifycontroller/SyncStatus.h"
#include "components/utils/LocalizableStrings.h"
#include "components/notifycontroller/TransportStatus.h"
#include "core/sync/QSyncProcessNotificationManager.h"
#include "support/QtPrinters.h"
#include "support/SignalRecorder.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Every signal of the handler as "<signal> <compact body>".
struct Recorder : SignalRecorder
{
    explicit Recorder(SyncEngineJsonMessageHandler &handler)
    {
        // The label becomes the first word of the recorded event, so the expected strings in the
        // table below depend on it.
        record(&handler, &SyncEngineJsonMessageHandler::syncStatusChanged, "status");
        record(&handler, &SyncEngineJsonMessageHandler::syncSourceStatusChanged, "source");
        record(&handler, &SyncEngineJsonMessageHandler::sourceItemStatusChanged, "item");
        record(&handler, &SyncEngineJsonMessageHandler::sourceChangesRecieved, "changes");
        record(&handler, &SyncEngineJsonMessageHandler::transportStatusChanged, "transport");
        record(&handler, &SyncEngineJsonMessageHandler::sourceItemExcluded, "excluded");
        record(&handler, &SyncEngineJsonMessageHandler::historyEventReceived, "history");
    }
};

struct FrameCase
{
    const char *name;
    // May hold several JSON objects back to back with no separator; each one is handled as its own
    // message.
    const char *frame;
    // Compared as a list, so the order of the signals counts; an empty list means the frame must
    // raise none.
    QStringList expected;
};

TEST(SyncEngineJsonMessageHandlerTest, EachFrameBecomesTheSignalsOfItsCategories)
{
    // In the unbalanced row the only closing brace ends the body, so the outer object never closes
    // and nothing is raised. The last row needs braces inside text to be ignored: its name adds
    // one closing and two opening braces, so a plain count would go 2, 1, 2, 3 and end at 1, never
    // finding the end of the frame. The escaped quote in it must not end the text either.
    const FrameCase cases[] = {
        {"status", R"({"x-category":"SYNC_PROCESS_STATUS","x-body":{"status":15}})", {R"(status {"status":15})"}},
        {"every other category",
         R"({"x-category":"REFRESH_SOURCE_STATUS","x-body":{"name":"media"}}{"x-category":"SOURCE_ITEM_MODIFICATION","x-body":{}})"
         R"({"x-category":"SOURCE_CHANGES","x-body":{}}{"x-category":"TRANSPORT_STATUS","x-body":{}})"
         R"({"x-category":"SOURCE_ITEM_EXCLUDED","x-body":{}})",
         {R"(source {"name":"media"})", "item {}", "changes {}", "transport {}", "excluded {}"}},
        {"history carries the whole message", R"({"x-category":"HISTORY","x-body":{"guid":"7"}})",
         {R"(history {"x-category":"HISTORY","x-body":{"guid":"7"}})"}},
        {"missing body", R"({"x-category":"SYNC_PROCESS_STATUS"})", {"status {}"}},
        {"body of another type", R"({"x-category":"SYNC_PROCESS_STATUS","x-body":[1]})", {"status {}"}},
        {"unknown category", R"({"x-category":"NOPE","x-body":{}})", {}},
        {"category in lower case", R"({"x-category":"history","x-body":{}})", {}},
        {"missing category", R"({"x-body":{"status":1}})", {}},
        {"not JSON", "status=1", {}},
        {"unbalanced frame", R"({"x-category":"SYNC_PROCESS_STATUS","x-body":{})", {}},
        {"name with braces and quotes",
         R"({"x-category":"SOURCE_ITEM_MODIFICATION","x-body":{"itemName":"a}{b\"c{.txt"}})",
         {R"(item {"itemName":"a}{b\"c{.txt"})"}},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new handler for each row, so nothing left over from a broken frame can affect the next
        // one.
        SyncEngineJsonMessageHandler handler;
        Recorder recorder(handler);
        // The result is empty for accepted and rejected frames alike; only the signals tell them
        // apart.
        EXPECT_EQ(handler.processData(c.frame), "");
        EXPECT_EQ(recorder.events, c.expected);
    }
    SyncEngineJsonMessageHandler handler;
    EXPECT_EQ(handler.processData(nullptr), "");
}

// Text that does not parse gives an empty object, so a typo in a literal here behaves like "{}"
// and shows up as default values.
QJsonObject body(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

TEST(SyncEngineJsonMessageHandlerTest, BodiesReadTheirKeysWithDefaults)
{
    EXPECT_EQ(SyncStatus(body(R"({"status":15})")).getStatus(), 15);
    // The status has to be a JSON number: the text "15" reads as 0, the same as a missing key.
    EXPECT_EQ(SyncStatus(body(R"({"status":"15"})")).getStatus(), 0);
    EXPECT_EQ(SyncStatus(body("{}")).getStatus(), 0);

    const SourceStatus numbers(body(R"({"name":"media","status":3,"totalItems":12,"totalSize":4096})"));
    EXPECT_EQ(numbers.getSource(), "media");
    EXPECT_EQ(numbers.getStatus(), 3);
    EXPECT_EQ(numbers.getTotalItems(), 12);
    EXPECT_EQ(numbers.getTotalSize(), 4096);
    // Unlike the status above, these totals are accepted as numbers or as text, and text that is
    // no number gives 0.
    const SourceStatus texts(body(R"({"totalItems":"12","totalSize":"x"})"));
    EXPECT_EQ(texts.getTotalItems(), 12);
    EXPECT_EQ(texts.getTotalSize(), 0);

    const TransportStatus transport(body(R"({"item":"9","size":"4096","activityType":"DATA_RECEIVED","itemName":"a.txt"})"));
    EXPECT_EQ(transport.getItemID(), "9");
    EXPECT_EQ(transport.getSize(), 4096);
    EXPECT_EQ(transport.getActivityType(), TransportStatus::DataReceived);
    EXPECT_EQ(transport.getItemName(), "a.txt");
    EXPECT_EQ(TransportStatus(body(R"({"size":4096})")).getSize(), 0) << "the size is sent as text";
    // A missing activity gives -1 rather than 0, which keeps it apart from a real enum value.
    EXPECT_EQ(TransportStatus(body("{}")).getActivityType(), -1);

    EXPECT_EQ(SourceItemStatus(body(R"({"activityType":"DOWNLOADED"})")).getActivityType(), SourceItemStatus::Downloaded);
    EXPECT_EQ(SourceItemStatus(body(R"({"activityType":"uploading"})")).getActivityType(), -1);
    const SourceItemStatus empty(body("{}"));
    EXPECT_EQ(empty.getItemName(), "");
    EXPECT_EQ(empty.getItemID(), "");

    const SourceItemExcludedEvent excluded(
        body(R"({"itemName":"a:b","ID":"4","activityType":"DEL","excludedReason":"InvalidCharPath","isFolder":true})"));
    EXPECT_EQ(excluded.itemName, "a:b");
    EXPECT_EQ(excluded.itemID, "4");
    EXPECT_EQ(excluded.activityType, Corvane::ExcludedDelete);
    // The reason travels as a name and is turned back into its number.
    EXPECT_EQ(excluded.excludedReason, 7);
    EXPECT_TRUE(excluded.isFolder);
    EXPECT_FALSE(SourceItemExcludedEvent(body("{}")).isFolder);

    // An entry that is not text keeps its place as an empty string, so three entries in give three
    // out.
    EXPECT_EQ(SourceChangesEvent(body(R"({"changes":["a",1,"b"]})")).getChanges(),
              (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SourceChangesEvent(body("{}")).getChanges().empty());
}

} // namespace

// Every reason the engine tells an item left out for reaches the tray as that reason, with words
// of its own in the list: a reason added on one side only would be listed as a mere failure.
TEST(SyncEngineJsonMessageHandlerTest, EveryReasonTheEngineTellsIsTheTraysToo)
{
    int told = 0;
    // Probes plain numbers instead of a list of reasons, so a newly added one is picked up by
    // itself as long as it is below 64.
    for (int reason = 0; reason < 64; ++reason) {
        Corvane::ExcludedItemInfo info;
        info.itemName = "item";
        info.itemId = "1";
        info.reason = static_cast<Corvane::ExcludedItemReasonType>(reason);
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(
                                        Corvane::QSyncProcessNotificationManager::formatExcludedItemInfo(info)))
                .object()
                .value("x-body")
                .toObject();
        // The formatter gives no name for a number it does not know; such numbers are skipped and
        // not counted.
        if (body.value("excludedReason").toString().isEmpty())
            continue;
        SCOPED_TRACE(body.value("excludedReason").toString().toStdString());
        ++told;
        // Full round trip: number to name on the engine's side, name back to number on the tray's.
        EXPECT_EQ(SourceItemExcludedEvent(body).excludedReason, reason);
        // This one reason is exempt from having words of its own; its number is still checked
        // above.
        if (reason != Corvane::MovedSharedFolder)
            EXPECT_STRNE(excludedReasonListText(reason), LocalizableStrings::NOT_SYNCED_FAILED);
    }
    // Keeps the loop from passing by skipping everything, and has to be raised when a reason is
    // added.
    EXPECT_EQ(told, 19);
}
