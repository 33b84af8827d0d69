#pragma once

#include <memory>

namespace Corvane {

class FileOutputStream;
class OVSyncItemInfo;

// What a download request takes: the spool file the content goes into (a partial one is
// continued) and the record of the remote file, which gives the link and the final size.
class DownloadOVSyncItem
{
public:
    DownloadOVSyncItem(std::unique_ptr<FileOutputStream> stream, std::unique_ptr<OVSyncItemInfo> item);
    // Closes the spool file.
    virtual ~DownloadOVSyncItem();
    DownloadOVSyncItem(const DownloadOVSyncItem &) = delete;
    DownloadOVSyncItem &operator=(const DownloadOVSyncItem &) = delete;

    // May be null.
    FileOutputStream *getStream() const { return m_stream.get(); }
    OVSyncItemInfo *getItem() const { return m_item.get(); }

private:
    std::unique_ptr<FileOutputStream> m_stream;
    std::unique_ptr<OVSyncItemInfo> m_item;
};

} // namespace Corvane
