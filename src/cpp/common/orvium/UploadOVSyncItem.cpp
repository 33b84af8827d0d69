/*
 * Takes over the stream and the record and destroys them here, where both types, only
 * forward-declared in the header, are complete.
 */
#include "common/orvium/UploadOVSyncItem.h"

#include "common/ioStream/FileInputStream.h"
#include "common/orvium/store/OVSyncItemInfo.h"

namespace Corvane {

UploadOVSyncItem::UploadOVSyncItem(std::unique_ptr<FileInputStream> stream, std::unique_ptr<OVSyncItemInfo> item)
    : m_stream(std::move(stream))
    , m_item(std::move(item))
{
}

UploadOVSyncItem::~UploadOVSyncItem() = default;

} // namespace Corvane
