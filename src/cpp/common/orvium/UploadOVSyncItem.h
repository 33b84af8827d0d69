#pragma once

#include <memory>

namespace Corvane {

class FileInputStream;
class OVSyncItemInfo;

// What an upload request takes: the file to send (none when only the description goes out) and
// the file's record, into which the request writes the guid the server gave.
class UploadOVSyncItem
{
public:
    UploadOVSyncItem(std::unique_ptr<FileInputStream> stream, std::unique_ptr<OVSyncItemInfo> item);
    virtual ~UploadOVSyncItem();
    UploadOVSyncItem(const UploadOVSyncItem &) = delete;
    UploadOVSyncItem &operator=(const UploadOVSyncItem &) = delete;

    // May be null.
    FileInputStream *getStream() const { return m_stream.get(); }
    OVSyncItemInfo *getItem() const { return m_item.get(); }

private:
    // Declared in this order so the record goes before the file it describes.
    std::unique_ptr<FileInputStream> m_stream;
    std::unique_ptr<OVSyncItemInfo> m_item;
};

} // namespace Corvane
