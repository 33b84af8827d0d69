#pragma once

#include "common/orvium/store/EItemInfoStatus.h"
#include "common/orvium/store/OVStoreEntryTmpl.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace Corvane {

// The fields that files and folders share, as a typed view over the entry's maps.
// Absent integers read -1, absent texts read empty.
class OVSyncableItem : public OVStoreEntryTmpl<FakeMutex>
{
public:
    OVSyncableItem() = default;
    OVSyncableItem(const OVSyncableItem &other);
    OVSyncableItem &operator=(const OVSyncableItem &other) = default;
    ~OVSyncableItem() override = default;

    OVSyncableItem *clone() const override;
    virtual void stringfy(std::ostream &out) const;

    int getId() const;
    void setId(int id);
    std::string getLuid() const;
    void setLuid(const std::string &luid);
    std::string getGuid() const;
    void setGuid(const std::string &guid);
    std::string getName() const;
    void setName(const std::string &name);
    int64_t getSize() const;
    void setSize(int64_t size);
    int64_t getCreationDate() const;
    void setCreationDate(int64_t milliseconds);
    int64_t getModificationDate() const;
    void setModificationDate(int64_t milliseconds);
    std::string getContentType() const;
    void setContentType(const std::string &contentType);
    EItemInfoStatus getStatus() const;
    void setStatus(EItemInfoStatus status);
    std::string getLocalItemPath() const;
    // The path without a copy, valid until the next change of the record's texts.
    std::string_view localItemPathView() const;
    void setLocalItemPath(const std::string &path);
    int64_t getServerLastUpdate() const;
    void setServerLastUpdate(int64_t seconds);
    int64_t getServerModificationDate() const;
    void setServerModificationDate(int64_t milliseconds);
    std::string getParentFolderGuid() const;
    void setParentFolderGuid(const std::string &guid);

    // Whole seconds over the millisecond fields; 0 when absent.
    long getCreationDateSecs() const;
    void setCreationDateSecs(long seconds);
    long getModificationDateSecs() const;
    void setModificationDateSecs(long seconds);
    long getServerModificationDateSecs() const;

    bool operator==(const OVSyncableItem &other) const;
    bool operator!=(const OVSyncableItem &other) const { return !(*this == other); }
};

std::ostream &operator<<(std::ostream &out, const OVSyncableItem &item);

} // namespace Corvane
