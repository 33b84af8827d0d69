#pragma once

#include "common/event/HistoryEvent.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class ToolsOptionsProvider;
class TransferingItems;

// The kind of a balloon message: 0 is shown without an icon, every other with the warning icon.
enum TrayMessageType : int32_t {
    Information = 0,
    ProxyAuthentication = 1,
    Authentication = 2,
    Error = 3,
    ServerLimit = 4,
    LocalStorage = 5,
    ItemNotSynced = 6,
    QuotaWarning = 7,
    Virus = 8,
    ItemProblem = 9,
};

// An item the last refresh left unsynced, and why, as the user reads it.
struct NotSyncedItem
{
    QString name;
    QString reason;
};

// What the notify and application controllers see of the tray: state, texts, balloons, the
// refresh's progress, the recent items and the items in transfer.
class TrayNotifyableInterface
{
public:
    enum TrayState : int32_t {
        Logout = 0,
        Online = 1,
        Offline = 2,
        Warning = 3,
        Syncing = 4,
        DriveUnavailable = 5,
        OnlineSyncDisabled = 6,
        OfflineSyncDisabled = 7,
        GracePeriod = 8,
    };

    virtual ~TrayNotifyableInterface() = default;

    virtual void showStatusMessage(const QString &text, TrayMessageType type) = 0;
    // A balloon about several items not synced: a click on it opens their list.
    virtual void showNotSyncedMessage(const QString &text) { showStatusMessage(text, TrayMessageType::ItemNotSynced); }
    virtual void setToolTipText(const QString &text) = 0;
    virtual void setSyncStatusText(const QString &text) = 0;
    // Shares in percent: the user's of the group's use, the group's of the quota.
    virtual void setQuotaStatusText(const QString &text, uint32_t ownShare, uint32_t usedShare, bool unlimited) = 0;
    virtual TrayState getState() const = 0;
    virtual void setState(const TrayState &state) = 0;
    virtual void startSync() = 0;
    virtual void startFirstSync() = 0;
    virtual void firstSyncCompleted() = 0;
    virtual void startPropagate() = 0;
    virtual void updateReconcileProgress(int64_t number, int64_t total) = 0;
    virtual void updateGettingUpdatesProgress(int64_t number, int64_t total) = 0;
    virtual void stopSync(TrayState state) = 0;
    virtual void addHistoryEntry(const Corvane::HistoryEvent &event) = 0;
    // The last event becomes the top row.
    virtual void addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events) = 0;
    virtual void removeHistoryEntry(const Corvane::HistoryEvent &event) = 0;
    virtual void clearHistory() = 0;
    virtual void setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider> provider) = 0;
    virtual void addTransferingItems(const TransferingItems &items) = 0;
    virtual void clearTransferingItems() = 0;
    // The items the last refresh did not sync; the list stands until the next refresh's end.
    virtual void setNotSyncedItems(const std::vector<NotSyncedItem> &items) { Q_UNUSED(items) }
};

// The tray state as the log writes it.
const char *trayStateToString(int state);
