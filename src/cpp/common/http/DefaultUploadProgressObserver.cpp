/*
 * Filters the transport's byte counts so that an event goes out only when the percentage changes.
 * The base class adds the resume offset first, and both the percentage and the event use that sum.
 */
#include "common/http/DefaultUploadProgressObserver.h"

#include "common/event/EventSender.h"
#include "common/ioStream/TransferProgress.h"
#include "common/orvium/store/OVSyncItemInfo.h"

namespace Corvane {

DefaultUploadProgressObserver::DefaultUploadProgressObserver(OVSyncItemInfo *item, EventSender &eventSender)
    : m_item(item)
    , m_eventSender(eventSender)
{
}

void DefaultUploadProgressObserver::uploadProgress(int64_t bytesSent)
{
    if (bytesSent == 0)
        return;
    // With a start offset of 100, a call with 50 makes m_currentProgress 150, so a resumed upload
    // does not report from zero again.
    HttpConnectionUploadObserver::uploadProgress(bytesSent);
    const int32_t percentage = transferPercentage(m_currentProgress, m_item ? m_item->getSize() : 0);
    if (percentage == m_lastPercentage)
        return;
    m_lastPercentage = percentage;
    notifyUploadProgress(uint32_t(percentage));
}

void DefaultUploadProgressObserver::notifyUploadProgress(uint32_t)
{
    m_eventSender.fireTransportEvent(m_currentProgress, DataSentEvent, m_item ? m_item->getGuid() : std::string(),
                                     m_item ? m_item->getName() : std::string());
}

} // namespace Corvane
