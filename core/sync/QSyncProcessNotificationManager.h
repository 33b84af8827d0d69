#pragma once

#include "common/event/SyncProcessNotificationManager.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane {

class QNotificationChannel;

// The engine's progress reporter: each call becomes one compact JSON message
// {"x-body": {...}, "x-category": "<category>"} on the channel to the tray application. Calls
// come from the refresh thread and the reconcile's checksum threads; each waits until its
// message is written.
class QSyncProcessNotificationManager : public SyncProcessNotificationManager
{
public:
    // The changed files of a refresh go in messages of at most this many bytes of paths, well
    // below what the tray reads as one message.
    static constexpr size_t kChangesPartBytes = 256 * 1024;

    // The channel must outlive the manager.
    explicit QSyncProcessNotificationManager(QNotificationChannel &channel);
    ~QSyncProcessNotificationManager() override;

    void postSyncProcessNotification(int status) override;
    void postSyncProcessSourceChangesNotification(const std::vector<std::string> &changes) override;
    void postSyncProcessSourceStartNotification(const std::string &sourceName) override;
    void postSyncProcessSourceEndNotification(const std::string &sourceName) override;
    void postSyncSourceNotification(const std::string &sourceName, int64_t value, int type) override;
    void postSyncItemNotification(const std::string &itemId, int type, const std::string &itemName) override;
    void postSyncProcessSourceReconcileNotification(const std::string &sourceName, int64_t first,
                                                    int64_t second) override;
    void postSyncProcessSourceGettingUpdatesNotification(const std::string &sourceName, int64_t processed,
                                                         int64_t total) override;
    void postSyncItemExcludedNotification(const ExcludedItemInfo &info) override;
    // The items go in messages of at most kChangesPartBytes, {"items": [...]}, then one message
    // ends the set: {"count": n, "digest": "...", "unchanged": whether no items went before it}.
    void postItemsLeftOut(const std::vector<ExcludedItemInfo> &items, const std::string &digest,
                          bool trayHasThem) override;
    void postItemsLeftOutUnchanged(std::size_t count, const std::string &digest) override;
    void postTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                           const std::string &itemName) override;
    void postHistoryEvent(const HistoryEvent &event) override;

    // A reason's word in the "SOURCE_ITEM_EXCLUDED" message, empty for a value without one.
    static QString excludedReasonWord(ExcludedItemReasonType reason);
    static std::string formatPipeMessage(const QString &category, const QJsonObject &body);
    static std::string formatSyncSourceProcessStatus(const std::string &sourceName, int status, int64_t totalItems,
                                                     int64_t totalSize);
    static std::string formatSourceChangesStatus(const std::vector<std::string> &changes);
    static std::string formatSyncSourceItemModification(const std::string &itemId, const std::string &itemName,
                                                        const QString &activityType);
    static std::string formatExcludedItemInfo(const ExcludedItemInfo &info);
    static QJsonObject excludedItemBody(const ExcludedItemInfo &info);
    static std::string formatTransportInfo(int64_t dataSize, int eventType, const std::string &itemId,
                                           const std::string &itemName);

private:
    void send(const std::string &message);

    // The totals announced by the last source events; -1 until announced.
    std::atomic<int64_t> m_sendTotalSize{-1};
    std::atomic<int64_t> m_receiveTotalSize{-1};
    std::atomic<int64_t> m_sendTotalItems{-1};
    std::atomic<int64_t> m_receiveTotalItems{-1};
    QNotificationChannel &m_channel;
};

} // namespace Corvane
