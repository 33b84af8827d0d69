#pragma once

#include "common/http/HttpConnectionUploadObserver.h"

#include <cstdint>

class EventSender;

namespace Corvane {

class OVSyncItemInfo;

// Turns upload progress into a transport event at every whole percent of the file.
class DefaultUploadProgressObserver : public HttpConnectionUploadObserver
{
public:
    // The item and the sender are not owned and must outlive the observer.
    DefaultUploadProgressObserver(OVSyncItemInfo *item, EventSender &eventSender);
    ~DefaultUploadProgressObserver() override = default;

    void uploadProgress(int64_t bytesSent) override;
    virtual void notifyUploadProgress(uint32_t percentage);

private:
    OVSyncItemInfo *m_item;
    int32_t m_lastPercentage = 0;
    EventSender &m_eventSender;
};

} // namespace Corvane
