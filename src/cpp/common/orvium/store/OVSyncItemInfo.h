#pragma once

#include "common/orvium/store/OVSyncableItem.h"
#include "common/orvium/store/UploadStatus.h"

#include <ostream>
#include <string>

namespace Corvane {

// A file: one row of the file-items table, and the record that transfers and codecs handle.
class OVSyncItemInfo : public OVSyncableItem
{
public:
    OVSyncItemInfo() = default;
    OVSyncItemInfo(const OVSyncItemInfo &other);
    OVSyncItemInfo &operator=(const OVSyncItemInfo &other) = default;
    ~OVSyncItemInfo() override = default;

    OVSyncItemInfo *clone() const override;

    virtual bool isLocallyAvailable() const;
    virtual bool isRemotelyAvailable() const;
    virtual bool isSynced() const;
    virtual UploadStatus getUploadStatus() const;
    virtual void setUploadStatus(UploadStatus status);
    // The server's letter ("V", "U", "C", "I", "X", "A", "F"); anything else stores -1.
    virtual void setUploadStatus(char letter);

    std::string getServerUrl() const;
    void setServerUrl(const std::string &url);
    // The item URL made absolute against the server URL.
    std::string getRemoteItemUrl() const;
    void setRemoteItemUrl(const std::string &url);
    std::string getRemoteItemETag() const;
    void setRemoteItemETag(const std::string &etag);
    std::string getLocalItemETag() const;
    void setLocalItemETag(const std::string &etag);
    int getParentFolderId() const;
    void setParentFolderId(int id);
    int getNumUploadFailures() const;
    void setNumUploadFailures(int failures);
    std::string getChecksum() const;
    void setChecksum(const std::string &checksum);

    std::string getAbsoluteRemoteUrlForField(const std::string &fieldName) const;
};

std::ostream &operator<<(std::ostream &out, const OVSyncItemInfo &item);

} // namespace Corvane
