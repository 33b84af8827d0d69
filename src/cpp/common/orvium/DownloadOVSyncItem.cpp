/*
 * Takes over the spool stream and the item record of one download.
 */
#include "common/orvium/DownloadOVSyncItem.h"

#include "common/ioStream/FileOutputStream.h"
#include "common/orvium/store/OVSyncItemInfo.h"

namespace Corvane {

DownloadOVSyncItem::DownloadOVSyncItem(std::unique_ptr<FileOutputStream> stream, std::unique_ptr<OVSyncItemInfo> item)
    : m_stream(std::move(stream))
    , m_item(std::move(item))
{
}

// Defined here because unique_ptr needs the complete types to delete them.
DownloadOVSyncItem::~DownloadOVSyncItem() = default;

} // namespace Corvane
