/*
 * Gives a file record its typed accessors, on top of those it shares with folders. The class has
 * no data members: each accessor reads or writes one named field of the inherited entry, so the
 * base's printing and comparison cover these fields too. Item URLs are stored as given and made
 * absolute only when read, with the help of the server URL field. The availability checks store
 * nothing; they derive their answer from id, luid, guid, path and status at each call.
 */
#include "common/orvium/store/OVSyncItemInfo.h"

#include "common/orvium/store/OVItemFields.h"

namespace Corvane {

using F = OVItemFields;

// The base part is built first, then the file's own fields are set again. This is not a plain
// duplicate: a relative item URL becomes absolute in the copy, so the copy can compare unequal to
// its source. The defaulted assignment operator does not go through this conversion.
OVSyncItemInfo::OVSyncItemInfo(const OVSyncItemInfo &other)
    : OVSyncableItem(other)
{
    if (other.hasField(OV_FIELD(F::validation_status)))
        setUploadStatus(other.getUploadStatus());
    if (other.hasField(OV_FIELD(F::server_url_field_name)))
        setServerUrl(other.getServerUrl());
    if (other.hasField(OV_FIELD(F::remote_item_url_field_name))) {
        // The copy holds the absolute form; a relative URL without a base to resolve it against
        // is kept as it is rather than dropped.
        const std::string absolute = other.getRemoteItemUrl();
        // An empty result means the URL could not be resolved. Writing it would overwrite the
        // value that the base part already holds.
        if (!absolute.empty())
            setRemoteItemUrl(absolute);
    }
    if (other.hasField(OV_FIELD(F::local_item_etag)))
        setLocalItemETag(other.getLocalItemETag());
    if (other.hasField(OV_FIELD(F::remote_item_etag)))
        setRemoteItemETag(other.getRemoteItemETag());
    if (other.hasField(OV_FIELD(F::parent_folder_id_field_name)))
        setParentFolderId(other.getParentFolderId());
    if (other.hasField(OV_FIELD(F::num_upload_failures_field_name)))
        setNumUploadFailures(other.getNumUploadFailures());
    if (other.hasField(OV_FIELD(F::checksum)))
        setChecksum(other.getChecksum());
}

OVSyncItemInfo *OVSyncItemInfo::clone() const
{
    return new OVSyncItemInfo(*this);
}

bool OVSyncItemInfo::isLocallyAvailable() const
{
    const std::string luid = getLuid();
    // A luid equal to the record's own id does not prove that a file exists, so the path decides.
    // With id 42, luid "42" and no path the answer is false; with luid "abc" it is true even
    // without a path. An empty luid never equals a number and ends as false below.
    if (std::to_string(getId()) == luid)
        return !getLocalItemPath().empty();
    return !luid.empty();
}

bool OVSyncItemInfo::isRemotelyAvailable() const
{
    return !getGuid().empty() && getStatus() != ItemUploading;
}

bool OVSyncItemInfo::isSynced() const
{
    const EItemInfoStatus status = getStatus();
    // Stricter than the two checks above together, since a file written locally is also excluded.
    // The local check is a virtual call, so an override changes this result as well.
    return isLocallyAvailable() && !getGuid().empty() && status != ItemUploading && status != ItemWrittenLocally;
}

UploadStatus OVSyncItemInfo::getUploadStatus() const
{
    return UploadStatus(getInt32Field(OV_FIELD(F::validation_status)));
}

void OVSyncItemInfo::setUploadStatus(UploadStatus status)
{
    setInt32Field(OV_FIELD(F::validation_status), status);
}

void OVSyncItemInfo::setUploadStatus(char letter)
{
    int32_t value = -1;
    switch (letter) {
    case 'V': value = 0; break;
    case 'U': value = 1; break;
    case 'C': value = 2; break;
    case 'I': value = 3; break;
    case 'X': value = 4; break;
    case 'A': value = 5; break;
    case 'F': value = 6; break;
    default: break;
    }
    // The cast selects the enum overload. A bare int32_t would convert to char instead and call
    // this same method again without end.
    setUploadStatus(UploadStatus(value));
}

std::string OVSyncItemInfo::getServerUrl() const { return getTextField(OV_FIELD(F::server_url_field_name)); }
void OVSyncItemInfo::setServerUrl(const std::string &url) { setTextField(OV_FIELD(F::server_url_field_name), url); }
std::string OVSyncItemInfo::getRemoteItemUrl() const { return getAbsoluteRemoteUrlForField(F::remote_item_url_field_name); }
// Stores the text unchanged, whereas the getter resolves it. Reading a relative URL and setting it
// back therefore turns the field absolute.
void OVSyncItemInfo::setRemoteItemUrl(const std::string &url) { setTextField(OV_FIELD(F::remote_item_url_field_name), url); }
std::string OVSyncItemInfo::getRemoteItemETag() const { return getTextField(OV_FIELD(F::remote_item_etag)); }
void OVSyncItemInfo::setRemoteItemETag(const std::string &etag) { setTextField(OV_FIELD(F::remote_item_etag), etag); }
std::string OVSyncItemInfo::getLocalItemETag() const { return getTextField(OV_FIELD(F::local_item_etag)); }
void OVSyncItemInfo::setLocalItemETag(const std::string &etag) { setTextField(OV_FIELD(F::local_item_etag), etag); }
int OVSyncItemInfo::getParentFolderId() const { return getInt32Field(OV_FIELD(F::parent_folder_id_field_name)); }
void OVSyncItemInfo::setParentFolderId(int id) { setInt32Field(OV_FIELD(F::parent_folder_id_field_name), id); }
int OVSyncItemInfo::getNumUploadFailures() const { return getInt32Field(OV_FIELD(F::num_upload_failures_field_name)); }
void OVSyncItemInfo::setNumUploadFailures(int failures) { setInt32Field(OV_FIELD(F::num_upload_failures_field_name), failures); }
std::string OVSyncItemInfo::getChecksum() const { return getTextField(OV_FIELD(F::checksum)); }
void OVSyncItemInfo::setChecksum(const std::string &checksum) { setTextField(OV_FIELD(F::checksum), checksum); }

std::string OVSyncItemInfo::getAbsoluteRemoteUrlForField(const std::string &fieldName) const
{
    const std::string value = getTextField(fieldName);
    if (value.empty())
        return std::string();
    // A complete URL must not get the server URL put in front of it.
    if (value.find("://") != std::string::npos)
        return value;
    // The two parts are joined without a separator, so the "/" has to come from one of them: "S"
    // and "/f/1" give "S/f/1".
    const std::string base = getServerUrl();
    if (!base.empty())
        return base + value;
    // Callers see the same empty text for a missing value and for a relative one without a server
    // URL.
    return std::string();
}

std::ostream &operator<<(std::ostream &out, const OVSyncItemInfo &item)
{
    item.stringfy(out);
    return out;
}

} // namespace Corvane
