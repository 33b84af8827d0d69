/*
 * Keeps the values of a folder record as named fields of its base class, with typed accessors that
 * turn enums and flags into integers and back. Each accessor reaches its field through a name from
 * OVFolderItemFields, so a field can be present or absent, and for the optional ones that
 * difference survives a copy. The default constructor fills six fields; OVFolderItemsStore creates
 * its records through it before a row is read over them. The stream operators give enums and whole
 * records a readable form.
 */
#include "common/orvium/store/OVFolderItemInfo.h"

#include "common/orvium/store/OVFolderItemFields.h"
#include "common/orvium/store/OVSyncableItemFields.h"

namespace Corvane {

using F = OVFolderItemFields;

OVFolderItemInfo::OVFolderItemInfo()
{
    setFolderType(FolderType(0));
    setAccess(READ_WRITE);
    setShareType(PLAIN);
    setShareAllowed(true);
    setLinkAllowed(true);
    // OVFolderItemsStore uses the same -1 as the column default when it adds link_id to an older
    // table, so new records and old rows start with the same value.
    setLinkId(-1);
}

OVFolderItemInfo::OVFolderItemInfo(const OVFolderItemInfo &other)
    : OVSyncableItem(other)
{
    // A field absent in the source is not set here: setting it would make it present, and the
    // store's update statement writes the columns a record holds, so a copy could overwrite a
    // stored value with an absent-value.
    if (other.hasField(OV_FIELD(F::type_field_name)))
        setFolderType(other.getFolderType());
    if (other.hasField(OV_FIELD(F::parent_folder_id_field_name)))
        setParentFolderId(other.getParentFolderId());
    if (other.hasField(OVSyncableItemFields::luid_field_name))
        setLuid(other.getLuid());
    if (other.hasField(OV_FIELD(F::device_name_field_name)))
        setDeviceName(other.getDeviceName());
    // These five are always present on a copy, with their absent-values where the source
    // held none.
    setAccess(other.getAccess());
    setShareType(other.getShareType());
    setShareAllowed(other.isShareAllowed());
    setLinkAllowed(other.isLinkAllowed());
    setLinkId(other.getLinkId());
}

OVFolderItemInfo *OVFolderItemInfo::clone() const
{
    return new OVFolderItemInfo(*this);
}

OVFolderItemInfo::FolderType OVFolderItemInfo::getFolderType() const { return FolderType(getInt32Field(OV_FIELD(F::type_field_name))); }
void OVFolderItemInfo::setFolderType(FolderType type) { setInt32Field(OV_FIELD(F::type_field_name), type); }
bool OVFolderItemInfo::isMagic() const { return getFolderType() == 1; }
int OVFolderItemInfo::getParentFolderId() const { return getInt32Field(OV_FIELD(F::parent_folder_id_field_name)); }
void OVFolderItemInfo::setParentFolderId(int id) { setInt32Field(OV_FIELD(F::parent_folder_id_field_name), id); }
std::string OVFolderItemInfo::getDeviceName() const { return getTextField(OV_FIELD(F::device_name_field_name)); }
void OVFolderItemInfo::setDeviceName(const std::string &name) { setTextField(OV_FIELD(F::device_name_field_name), name); }
OVFolderItemInfo::FolderAccess OVFolderItemInfo::getAccess() const { return FolderAccess(getInt32Field(OV_FIELD(F::access_field_name))); }
void OVFolderItemInfo::setAccess(FolderAccess access) { setInt32Field(OV_FIELD(F::access_field_name), access); }
OVFolderItemInfo::FolderShareType OVFolderItemInfo::getShareType() const { return FolderShareType(getInt32Field(OV_FIELD(F::share_type_field_name))); }
void OVFolderItemInfo::setShareType(FolderShareType shareType) { setInt32Field(OV_FIELD(F::share_type_field_name), shareType); }
// The presence test comes first, so a record without the field answers true whatever getInt32Field
// returns for a missing one.
bool OVFolderItemInfo::isShareAllowed() const { return !hasInt32Field(F::shareallowed_field_name) || getInt32Field(OV_FIELD(F::shareallowed_field_name)) != 0; }
void OVFolderItemInfo::setShareAllowed(bool allowed) { setInt32Field(OV_FIELD(F::shareallowed_field_name), allowed ? 1 : 0); }
bool OVFolderItemInfo::isLinkAllowed() const { return !hasInt32Field(F::linkallowed_id_field_name) || getInt32Field(OV_FIELD(F::linkallowed_id_field_name)) != 0; }
void OVFolderItemInfo::setLinkAllowed(bool allowed) { setInt32Field(OV_FIELD(F::linkallowed_id_field_name), allowed ? 1 : 0); }
int64_t OVFolderItemInfo::getLinkId() const { return getInt64Field(OV_FIELD(F::link_id)); }
void OVFolderItemInfo::setLinkId(int64_t linkId) { setInt64Field(OV_FIELD(F::link_id), linkId); }

std::ostream &operator<<(std::ostream &out, OVFolderItemInfo::FolderShareType shareType)
{
    switch (shareType) {
    case OVFolderItemInfo::PLAIN: return out << "PLAIN";
    case OVFolderItemInfo::SHARE: return out << "SHARE";
    case OVFolderItemInfo::LINK: return out << "LINK";
    }
    // An absent field reads -1; the number says more in a log line than nothing.
    return out << "UNKNOWN(" << static_cast<int32_t>(shareType) << ")";
}

std::ostream &operator<<(std::ostream &out, OVFolderItemInfo::FolderAccess access)
{
    switch (access) {
    case OVFolderItemInfo::READ_ONLY: return out << "READ_ONLY";
    case OVFolderItemInfo::READ_WRITE: return out << "READ_WRITE";
    }
    // The cast picks the stream's own number output; streaming access itself would call this
    // function again without end. A value of 7 prints as UNKNOWN(7).
    return out << "UNKNOWN(" << static_cast<int32_t>(access) << ")";
}

std::ostream &operator<<(std::ostream &out, const OVFolderItemInfo &item)
{
    item.stringfy(out);
    return out;
}

} // namespace Corvane
