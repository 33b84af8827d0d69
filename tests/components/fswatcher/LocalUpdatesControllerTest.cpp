/*
 * Checks how single file changes are gathered into one refresh request. Paths go in through the
 * item slots, collect until the delay has passed, and come out as one refreshRequest. The tests
 * cover duplicates, items that vanish again before delivery, blocking with or without discarding,
 * and a delay of zero. Requests keeps one sorted list per signal, so both the number of batches
 * and their content can be compared.
 */
#include "components/fswatcher/LocalUpdatesController.h"
#include "support/LogCapture.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>

namespace {

// Takes a copy and sorts it, so the tests do not depend on the order of paths within a batch.
QStringList sorted(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The connected lambda holds this object's address, so it must stay in place while the controller
// can still signal.
struct Requests
{
    explicit Requests(LocalUpdatesController &controller)
    {
        QObject::connect(&controller, &LocalUpdatesController::refreshRequest,
                         [this](const QStringList &paths) { batches << sorted(paths); });
    }
    QList<QStringList> batches;
};

TEST(LocalUpdatesControllerTest, BatchIsDeliveredOnceAfterTheDelay)
{
    LogCapture log;
    LocalUpdatesController controller;
    controller.setDelayMSec(300);
    Requests requests(controller);
    QElapsedTimer clock;
    clock.start();
    controller.itemAdded("/r/a");
    controller.itemUpdated("/r/b");
    // The same path twice: four calls, but three items in the batch and in the log line.
    controller.itemUpdated("/r/b");
    controller.itemDeleted("/r/c");
    ASSERT_TRUE(waitFor([&] { return !requests.batches.isEmpty(); }));
    // 50 ms less than the delay, to allow for an inexact timer.
    EXPECT_GE(clock.elapsed(), 250);
    // Longer than another full delay, so a second delivery of the same batch would show up.
    waitFor([] { return false; }, 500);
    ASSERT_EQ(requests.batches.size(), 1);
    EXPECT_EQ(requests.batches[0], (QStringList{"/r/a", "/r/b", "/r/c"}));
    EXPECT_TRUE(log.contains(el::Level::Info, "Request sync: 3 items changed"));
}

TEST(LocalUpdatesControllerTest, CreatedThenDeletedIsForgotten)
{
    LocalUpdatesController controller;
    controller.setDelayMSec(100);
    Requests requests(controller);
    controller.itemAdded("/r/tmp");
    // Linux reports the new file's write too.
    controller.itemUpdated("/r/tmp");
    controller.itemDeleted("/r/tmp");
    // Four times the delay: a batch still pending would have been delivered by now.
    waitFor([] { return false; }, 400);
    EXPECT_TRUE(requests.batches.isEmpty());
    EXPECT_TRUE(controller.getChangedItemList().isEmpty());
    // The batch was closed: a later change opens a new one.
    controller.itemUpdated("/r/x");
    ASSERT_TRUE(waitFor([&] { return requests.batches.size() == 1; }));
    EXPECT_EQ(requests.batches[0], QStringList{"/r/x"});
}

TEST(LocalUpdatesControllerTest, BlockHoldsTheBatchUntilUnblocked)
{
    // The same held batch, either released by the unblocking or thrown away before it.
    struct Case
    {
        const char *name;
        bool discard;
        QList<QStringList> expected;
    };
    const std::vector<Case> cases = {
        {"released", false, {QStringList{"/r/a", "/r/b"}}},
        {"discarded", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        LocalUpdatesController controller;
        controller.setDelayMSec(100);
        Requests requests(controller);
        controller.blockRefreshRequests();
        controller.itemAdded("/r/a");
        controller.itemUpdated("/r/b");
        // Three times the delay, so the batch is overdue and only the block holds it back.
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(requests.batches.isEmpty()) << "a request while blocked";
        if (c.discard)
            controller.discardPendingChanges();
        controller.unblockRefreshRequests();
        // Compared with no wait in between: the held batch has to be delivered within
        // unblockRefreshRequests() itself.
        EXPECT_EQ(requests.batches, c.expected);
        EXPECT_TRUE(log.contains(el::Level::Info, "Block local updates detection"));
        EXPECT_TRUE(log.contains(el::Level::Info, "Unblock local updates detection"));
        // Nothing is left pending: a new change opens a batch with its own delay.
        controller.itemUpdated("/r/later");
        // One more than before: the second batch in the released case, the first in the discarded
        // one.
        ASSERT_TRUE(waitFor([&] { return requests.batches.size() == c.expected.size() + 1; }));
        EXPECT_EQ(requests.batches.last(), QStringList{"/r/later"});
    }
}

TEST(LocalUpdatesControllerTest, NoDelayDeliversFromTheSlot)
{
    LocalUpdatesController controller;
    controller.setDelayMSec(0);
    Requests requests(controller);
    controller.itemDeleted("/r/gone");
    // No event loop runs between the call and this check, so the request must come from within
    // itemDeleted().
    EXPECT_EQ(requests.batches, QList<QStringList>{QStringList{"/r/gone"}});
}

} // namespace
