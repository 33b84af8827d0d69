#pragma once

#include "common/ioStream/OutputStreamObserver.h"

#include <cstdint>

class EventSender;

namespace Corvane {

class OVSyncItemInfo;

// Turns the bytes a download writes into a transport event at every whole percent.
class DownloadProgressObserver : public OutputStreamObserver
{
public:
    // The item and the sender are not owned and must outlive the observer.
    DownloadProgressObserver(const OVSyncItemInfo *item, EventSender &eventSender);
    ~DownloadProgressObserver() override = default;

    void written(int64_t bytes) override;
    void movedToPosition(int64_t position) override;
    virtual void notifyDownloadProgress(uint32_t percentage);

private:
    const OVSyncItemInfo *m_item;
    int64_t m_bytesSoFar = 0;
    int32_t m_lastPercentage = 0;
    EventSender &m_eventSender;
};

} // namespace Corvane
