/*
 * Adds up the bytes written to a download and sends an event when the percentage differs from the
 * last one sent. The event carries the running byte count, not the percentage.
 */
#include "common/http/DownloadProgressObserver.h"

#include "common/event/EventSender.h"
#include "common/ioStream/TransferProgress.h"
#include "common/orvium/store/OVSyncItemInfo.h"

namespace Corvane {

DownloadProgressObserver::DownloadProgressObserver(const OVSyncItemInfo *item, EventSender &eventSender)
    : m_item(item)
    , m_eventSender(eventSender)
{
    m_totalSize = item ? item->getSize() : 0;
}

void DownloadProgressObserver::written(int64_t bytes)
{
    m_bytesSoFar += bytes;
    const int32_t percentage = transferPercentage(m_bytesSoFar, m_totalSize);
    if (percentage == m_lastPercentage)
        return;
    m_lastPercentage = percentage;
    notifyDownloadProgress(uint32_t(percentage));
}

void DownloadProgressObserver::movedToPosition(int64_t position)
{
    // Replaces the count instead of adding to it. m_lastPercentage stays, so after a rewind to 0
    // the next write that gives a different percentage, even a lower one, is reported.
    m_bytesSoFar = position;
}

void DownloadProgressObserver::notifyDownloadProgress(uint32_t)
{
    m_eventSender.fireTransportEvent(m_bytesSoFar, DataReceivedEvent, m_item ? m_item->getGuid() : std::string(),
                                     m_item ? m_item->getName() : std::string());
}

} // namespace Corvane
