/*
 * Stands in for the tray behind TrayNotifyableInterface and turns what it is told into public
 * fields that a test reads directly. State changes, balloons, progress and the list of items not
 * synced also add a line to calls, so their order can be checked. Tooltip, status and quota texts,
 * history and transfers change their fields without such a line. Nothing here locks, so calls and
 * reads need to be on one thread or otherwise kept apart.
 */
#pragma once

#include "components/utils/TransferingItems.h"
#include "widgets/trayicon/TrayNotifyableInterface.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

// A tray that keeps what it was told: the state, texts, balloons ("TYPE text"), the recent list
// (guids, newest first) and the items in transfer ("key name percent"). Calls are also kept as
// lines, in order.
class RecordingTray : public TrayNotifyableInterface
{
public:
    void showStatusMessage(const QString &text, TrayMessageType type) override
    {
        // The type is written as its enum number, so a test compares against int(type), not a
        // name.
        balloons << QString::number(int(type)) + " " + text;
        calls << "balloon";
    }
    void showNotSyncedMessage(const QString &text) override
    {
        // Goes through the plain balloon, so one call leaves one balloon but two lines: "balloon",
        // then "notSyncedBalloon".
        showStatusMessage(text, TrayMessageType::ItemNotSynced);
        calls << "notSyncedBalloon";
    }
    void setToolTipText(const QString &text) override { toolTip = text; }
    void setSyncStatusText(const QString &text) override { statusText = text; }
    void setQuotaStatusText(const QString &text, uint32_t own, uint32_t used, bool unlimited) override
    {
        // The flag comes out as 1 or 0: "Full", 5, 3 and false give "Full|5|3|0".
        quota = QString("%1|%2|%3|%4").arg(text).arg(own).arg(used).arg(unlimited);
    }
    TrayState getState() const override { return state; }
    void setState(const TrayState &newState) override
    {
        // Leaves running as it was; the start and stop calls change that.
        state = newState;
        calls << QString("state %1").arg(int(newState));
    }
    void startSync() override
    {
        // Set directly rather than through setState, so no "state" line comes before "startSync".
        state = Syncing;
        running = true;
        calls << "startSync";
    }
    void startFirstSync() override
    {
        state = Syncing;
        running = true;
        calls << "startFirstSync";
    }
    void firstSyncCompleted() override { calls << "firstSyncCompleted"; }
    void startPropagate() override { calls << "startPropagate"; }
    void updateReconcileProgress(int64_t number, int64_t total) override
    {
        calls << QString("reconcile %1/%2").arg(number).arg(total);
    }
    void updateGettingUpdatesProgress(int64_t number, int64_t total) override
    {
        calls << QString("updates %1/%2").arg(number).arg(total);
    }
    void stopSync(TrayState newState) override
    {
        state = newState;
        running = false;
        calls << QString("stopSync %1").arg(int(newState));
    }
    void addHistoryEntry(const Corvane::HistoryEvent &event) override { addHistoryEntries({event}); }
    void addHistoryEntries(const std::vector<Corvane::HistoryEvent> &events) override
    {
        for (const Corvane::HistoryEvent &event : events) {
            const QString guid = QString::fromStdString(event.getGuid());
            // Removing first keeps a guid listed once and brings a repeated one to the front: a,
            // b, a ends as a, b.
            recent.removeAll(guid);
            recent.prepend(guid);
        }
    }
    void removeHistoryEntry(const Corvane::HistoryEvent &event) override
    {
        recent.removeAll(QString::fromStdString(event.getGuid()));
    }
    void clearHistory() override { recent.clear(); }
    // The provider is owned by the parameter, so it is destroyed with it and not kept.
    void setToolsOptionProvider(std::unique_ptr<ToolsOptionsProvider>) override {}
    void addTransferingItems(const TransferingItems &items) override
    {
        // Despite the name, a call replaces the earlier list; an empty set empties it and still
        // counts as an update.
        transfers.clear();
        for (const TransferingItems::ItemInfo &info : items.getItems())
            transfers << QString("%1 %2 %3").arg(info.itemKey(), info.itemName()).arg(info.percentage());
        ++transferUpdates;
    }
    void clearTransferingItems() override { transfers.clear(); }
    void setNotSyncedItems(const std::vector<NotSyncedItem> &items) override
    {
        calls << "notSyncedList";
        notSynced.clear();
        for (const NotSyncedItem &item : items)
            notSynced << item.name + ": " + item.reason;
    }

    TrayState state = Logout;
    bool running = false;
    QString toolTip;
    QString statusText;
    QString quota;
    QStringList balloons;
    QStringList recent;
    QStringList transfers;
    QStringList notSynced;
    // Counts addTransferingItems calls, not clears, so a repeat of the same list can be noticed.
    int transferUpdates = 0;
    QStringList calls;
};
