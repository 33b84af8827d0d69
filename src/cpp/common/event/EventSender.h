#pragma once

#include "common/event/ExcludedItemInfo.h"
#include "common/event/HistoryEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane {
class SyncProcessNotificationManager;
}

// The one way the sync pipeline reports progress: every event goes to the shared notification
// manager, with the sender's source name where the manager needs it. Without a manager events
// are dropped and every operation answers false.
class EventSender
{
public:
    EventSender(const std::string &sourceName, std::shared_ptr<Corvane::SyncProcessNotificationManager> manager);
    virtual ~EventSender();

    virtual bool fireTransportEvent(int64_t dataSize, int eventType, const std::string &itemId,
                                    const std::string &itemName);
    virtual bool fireSyncSourceEvent(int64_t value, int eventCode);
    virtual bool fireSourceChangesEvent(const std::vector<std::string> &changes);
    virtual bool fireSyncItemEvent(const std::string &itemKey, int eventCode, const std::string &itemText);
    virtual bool fireHistoryEvent(const Corvane::HistoryEvent &event);
    // A shared folder was moved: an excluded folder without name or id.
    virtual bool fireSharedFolderMoveEvent();
    virtual bool fireReconcileEvent(int64_t first, int64_t second);
    virtual bool fireGettingUpdatesEvent(int64_t processed, int64_t total);

    // An item the transfers leave out (a file still being written, one no name fits here): kept
    // until the refresh tells what stands left out at its end. Transfers may run on threads.
    void noteItemLeftOut(const Corvane::ExcludedItemInfo &info);
    std::vector<Corvane::ExcludedItemInfo> takeItemsLeftOut();

protected:
    std::string m_sourceName;
    std::shared_ptr<Corvane::SyncProcessNotificationManager> m_manager;

private:
    std::mutex m_leftOutMutex;
    std::vector<Corvane::ExcludedItemInfo> m_leftOut;
};
