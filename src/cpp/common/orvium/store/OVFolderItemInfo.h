#pragma once

#include "common/orvium/store/OVSyncableItem.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace Corvane {

// A folder: one row of the folder-items table.
class OVFolderItemInfo : public OVSyncableItem
{
public:
    // 0 an ordinary folder, 1 a magic folder (marked so by the server).
    enum FolderType : int32_t {};
    enum FolderAccess : int32_t { READ_ONLY = 0, READ_WRITE = 1 };
    enum FolderShareType : int32_t { PLAIN = 0, SHARE = 1, LINK = 2 };

    // Holds type 0, access READ_WRITE, share type PLAIN, both allowed flags and link id -1.
    OVFolderItemInfo();
    OVFolderItemInfo(const OVFolderItemInfo &other);
    OVFolderItemInfo &operator=(const OVFolderItemInfo &other) = default;
    ~OVFolderItemInfo() override = default;

    OVFolderItemInfo *clone() const override;

    FolderType getFolderType() const;
    void setFolderType(FolderType type);
    bool isMagic() const;
    int getParentFolderId() const;
    void setParentFolderId(int id);
    std::string getDeviceName() const;
    void setDeviceName(const std::string &name);
    FolderAccess getAccess() const;
    void setAccess(FolderAccess access);
    FolderShareType getShareType() const;
    void setShareType(FolderShareType shareType);
    // Stored as 1 or 0; true when absent.
    bool isShareAllowed() const;
    void setShareAllowed(bool allowed);
    bool isLinkAllowed() const;
    void setLinkAllowed(bool allowed);
    int64_t getLinkId() const;
    void setLinkId(int64_t linkId);
};

std::ostream &operator<<(std::ostream &out, OVFolderItemInfo::FolderShareType shareType);
std::ostream &operator<<(std::ostream &out, OVFolderItemInfo::FolderAccess access);
std::ostream &operator<<(std::ostream &out, const OVFolderItemInfo &item);

} // namespace Corvane
