/*
 * Implements the record part common to files and folders as named accessors over three maps:
 * texts, 32-bit integers and 64-bit integers. Accessors touch single fields, while printing and
 * comparison walk the whole maps and so include fields that subclasses add. Copying goes field by
 * field and keeps absent fields absent. The seconds accessors are a layer over the millisecond
 * fields and store nothing separately.
 */
#include "common/orvium/store/OVSyncableItem.h"

#include "common/orvium/store/OVSyncableItemFields.h"

namespace Corvane {

using F = OVSyncableItemFields;

// The presence tests matter because getters return a default for an absent field. Without them a
// missing size would be written into the copy as a real -1, and the copy would no longer equal its
// source.
OVSyncableItem::OVSyncableItem(const OVSyncableItem &other)
    : OVStoreEntryTmpl<FakeMutex>(other)
{
    // Each field held by the source is set again through its typed accessor; subclasses do the
    // same for their own fields, where it can change values.
    if (other.hasField(OV_FIELD(F::name_field_name)))
        setName(other.getName());
    if (other.hasField(OV_FIELD(F::id_field_name)))
        setId(other.getId());
    if (other.hasField(OV_FIELD(F::guid_field_name)))
        setGuid(other.getGuid());
    if (other.hasField(OV_FIELD(F::luid_field_name)))
        setLuid(other.getLuid());
    if (other.hasField(OV_FIELD(F::size_field_name)))
        setSize(other.getSize());
    if (other.hasField(OV_FIELD(F::content_type_field_name)))
        setContentType(other.getContentType());
    if (other.hasField(OV_FIELD(F::creation_date_field_name)))
        setCreationDate(other.getCreationDate());
    if (other.hasField(OV_FIELD(F::modification_date_name)))
        setModificationDate(other.getModificationDate());
    if (other.hasField(OV_FIELD(F::status_field_name)))
        setStatus(other.getStatus());
    if (other.hasField(OV_FIELD(F::local_item_path_field_name)))
        setLocalItemPath(other.getLocalItemPath());
    if (other.hasField(OV_FIELD(F::server_last_update_field_name)))
        setServerLastUpdate(other.getServerLastUpdate());
    if (other.hasField(OV_FIELD(F::server_modification_date_field_name)))
        setServerModificationDate(other.getServerModificationDate());
    if (other.hasField(OV_FIELD(F::parent_guid_field_name)))
        setParentFolderGuid(other.getParentFolderGuid());
}

// The caller owns the returned object. A subclass has to override this, as the file record does,
// or a clone made through a base pointer would lose its type.
OVSyncableItem *OVSyncableItem::clone() const
{
    return new OVSyncableItem(*this);
}

// Writes the raw maps, so status and dates appear as plain numbers and absent fields do not appear
// at all. A separator follows each field, the last one too: a record with only a name prints "text
// fields [name = a.txt, ] " and then two empty integer sections. No line end is written.
void OVSyncableItem::stringfy(std::ostream &out) const
{
    out << "text fields [";
    for (const auto &field : textFields())
        out << field.first << " = " << field.second << ", ";
    out << "] ";
    out << "int32 fields [";
    for (const auto &field : int32Fields())
        out << field.first << " = " << field.second << ", ";
    out << "] ";
    out << "int64 fields [";
    for (const auto &field : int64Fields())
        out << field.first << " = " << field.second << ", ";
    out << "] ";
}

// Each column has a fixed integer width: id and status live in the 32-bit map, size and dates in
// the 64-bit one. A new accessor must use the same width for reading and writing, because the maps
// are separate.
int OVSyncableItem::getId() const { return getInt32Field(OV_FIELD(F::id_field_name)); }
void OVSyncableItem::setId(int id) { setInt32Field(OV_FIELD(F::id_field_name), id); }
std::string OVSyncableItem::getLuid() const { return getTextField(OV_FIELD(F::luid_field_name)); }
void OVSyncableItem::setLuid(const std::string &luid) { setTextField(OV_FIELD(F::luid_field_name), luid); }
std::string OVSyncableItem::getGuid() const { return getTextField(OV_FIELD(F::guid_field_name)); }
void OVSyncableItem::setGuid(const std::string &guid) { setTextField(OV_FIELD(F::guid_field_name), guid); }
std::string OVSyncableItem::getName() const { return getTextField(OV_FIELD(F::name_field_name)); }
void OVSyncableItem::setName(const std::string &name) { setTextField(OV_FIELD(F::name_field_name), name); }
// An absent size reads as -1, which keeps an unknown size apart from an empty file with size 0.
int64_t OVSyncableItem::getSize() const { return getInt64Field(OV_FIELD(F::size_field_name)); }
void OVSyncableItem::setSize(int64_t size) { setInt64Field(OV_FIELD(F::size_field_name), size); }
int64_t OVSyncableItem::getCreationDate() const { return getInt64Field(OV_FIELD(F::creation_date_field_name)); }
void OVSyncableItem::setCreationDate(int64_t milliseconds) { setInt64Field(OV_FIELD(F::creation_date_field_name), milliseconds); }
int64_t OVSyncableItem::getModificationDate() const { return getInt64Field(OV_FIELD(F::modification_date_name)); }
void OVSyncableItem::setModificationDate(int64_t milliseconds) { setInt64Field(OV_FIELD(F::modification_date_name), milliseconds); }
std::string OVSyncableItem::getContentType() const { return getTextField(OV_FIELD(F::content_type_field_name)); }
void OVSyncableItem::setContentType(const std::string &contentType) { setTextField(OV_FIELD(F::content_type_field_name), contentType); }
// The stored number is cast without a range check, so a value that matches no named status comes
// out as it is.
EItemInfoStatus OVSyncableItem::getStatus() const { return EItemInfoStatus(getInt32Field(OV_FIELD(F::status_field_name))); }
void OVSyncableItem::setStatus(EItemInfoStatus status) { setInt32Field(OV_FIELD(F::status_field_name), status); }
std::string OVSyncableItem::getLocalItemPath() const { return getTextField(OV_FIELD(F::local_item_path_field_name)); }
// The view points into this record and must not outlive it. Taken from a temporary copy, it
// dangles once the statement ends.
std::string_view OVSyncableItem::localItemPathView() const { return getTextView(OV_FIELD(F::local_item_path_field_name)); }
void OVSyncableItem::setLocalItemPath(const std::string &path) { setTextField(OV_FIELD(F::local_item_path_field_name), path); }
int64_t OVSyncableItem::getServerLastUpdate() const { return getInt64Field(OV_FIELD(F::server_last_update_field_name)); }
// Takes seconds, while the other date setters that write a field directly take milliseconds.
// Nothing converts between them, so comparing this field with another date needs a factor of 1000.
void OVSyncableItem::setServerLastUpdate(int64_t seconds) { setInt64Field(OV_FIELD(F::server_last_update_field_name), seconds); }
int64_t OVSyncableItem::getServerModificationDate() const { return getInt64Field(OV_FIELD(F::server_modification_date_field_name)); }
void OVSyncableItem::setServerModificationDate(int64_t milliseconds) { setInt64Field(OV_FIELD(F::server_modification_date_field_name), milliseconds); }
std::string OVSyncableItem::getParentFolderGuid() const { return getTextField(OV_FIELD(F::parent_guid_field_name)); }
void OVSyncableItem::setParentFolderGuid(const std::string &guid) { setTextField(OV_FIELD(F::parent_guid_field_name), guid); }

namespace {
// C++ division truncates toward zero, which is what the seconds accessors promise.
long secondsOf(const OVSyncableItem &item, const char *name)
{
    // The test fixes the result for an absent field at 0, whatever default the plain getter
    // returns.
    if (!item.hasInt64Field(name))
        return 0;
    // 1999 ms gives 1 and -1999 ms gives -1; values between -999 and 999 give 0.
    return static_cast<long>(item.getInt64Field(name) / 1000);
}
} // namespace

long OVSyncableItem::getCreationDateSecs() const { return secondsOf(*this, F::creation_date_field_name); }
// The value is widened before the multiplication, because long has 32 bits on some platforms and
// 2000000000 * 1000 would overflow there. Reading seconds and setting them back drops the
// fraction: 1999 ms becomes 1000 ms.
void OVSyncableItem::setCreationDateSecs(long seconds) { setCreationDate(static_cast<int64_t>(seconds) * 1000); }
long OVSyncableItem::getModificationDateSecs() const { return secondsOf(*this, F::modification_date_name); }
void OVSyncableItem::setModificationDateSecs(long seconds) { setModificationDate(static_cast<int64_t>(seconds) * 1000); }
long OVSyncableItem::getServerModificationDateSecs() const { return secondsOf(*this, F::server_modification_date_field_name); }

// Equality means identical maps, not the same file: two rows that differ only in id are unequal,
// and so are a record without a size and one with an explicit -1. The C++ type is not compared.
// The text map comes last, so a difference in the integers saves the string comparisons.
bool OVSyncableItem::operator==(const OVSyncableItem &other) const
{
    return int32Fields() == other.int32Fields() && int64Fields() == other.int64Fields()
           && textFields() == other.textFields();
}

std::ostream &operator<<(std::ostream &out, const OVSyncableItem &item)
{
    // The call is virtual, so a subclass that overrides the printing is printed its own way even
    // through a base reference.
    item.stringfy(out);
    return out;
}

} // namespace Corvane
