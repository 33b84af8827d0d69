/*
 * Translates folders between the server's JSON and OVFolderItemInfo. parseSourceItem fills a
 * record from one item object: the id is required and checked before anything is written, while
 * the other members are optional. formatItem goes the other way and builds a "data" object for a
 * request. The two are not mirror images: dates are read as integer milliseconds but written as
 * text made from seconds.
 */
#include "common/orvium/codec/OVFolderJsonParser.h"

#include "common/base/cJSON.h"
#include "common/orvium/codec/JsonCodecUtils.h"
#include "common/orvium/store/OVFolderItemInfo.h"
#include "common/utils/FileSystem.h"
#include "common/utils/TimeUtils.h"

#include <easylogging++.h>

namespace Corvane {

namespace {
using Json = JsonCodecUtils;
}

std::unique_ptr<OVSyncableItem> OVFolderJsonParser::createSyncItemInfo() const
{
    return std::make_unique<OVFolderItemInfo>();
}

// Returns false, with the record untouched, when the record is not a folder or the id is unusable;
// past that point nothing fails the parse.
bool OVFolderJsonParser::parseSourceItem(const cJSON *item, OVSyncableItem *record)
{
    auto *folder = dynamic_cast<OVFolderItemInfo *>(record);
    if (!folder) {
        LOG(ERROR) << "parseSourceItem" << ": Cannot parse folder because the result item is null";
        return false;
    }
    // Folders come with a number id; a string of digits names the same folder.
    const std::string guid = Json::itemId(item, "parseSourceItem");
    if (guid.empty())
        return false;
    folder->setGuid(guid);

    const cJSON *name = Json::member(item, "name");
    if (Json::isText(name))
        folder->setName(FileSystem::normalizeFileName(Json::text(name)));

    // Unlike the optional members below, a missing "magic" is not skipped: it reads as false and
    // sets folder type 0, whatever the record held.
    const bool magic = Json::isNonZero(Json::member(item, "magic"));
    folder->setFolderType(static_cast<OVFolderItemInfo::FolderType>(magic ? 1 : 0));

    // One server date serves all three times, the last cut to whole seconds: 1500 gives 1500, 1500
    // and 1. A date that is not an integer sets all three to 0.
    if (const cJSON *date = Json::member(item, "date")) {
        const int64_t milliseconds = Json::integer(date);
        folder->setCreationDate(milliseconds);
        folder->setModificationDate(milliseconds);
        folder->setServerLastUpdate(milliseconds / 1000);
    }
    if (const cJSON *parent = Json::member(item, "parentid")) {
        const std::string parentGuid = Json::idText(parent);
        if (!parentGuid.empty())
            folder->setParentFolderGuid(parentGuid);
    }
    const cJSON *deviceName = Json::member(item, "devicename");
    if (Json::isText(deviceName))
        folder->setDeviceName(Json::text(deviceName));

    if (const cJSON *access = Json::member(item, "access")) {
        const std::string text = Json::text(access);
        // The comparison is case-sensitive; any other text, or a value that is not a string, logs
        // a warning and keeps the access the record had.
        if (text == "readonly")
            folder->setAccess(OVFolderItemInfo::READ_ONLY);
        else if (text == "readwrite")
            folder->setAccess(OVFolderItemInfo::READ_WRITE);
        else
            LOG(WARNING) << "parseSourceItem" << ": A folder don't have access permissions";
    }
    // Presence is tested first because isNonZero gives false for a null node, so a missing member
    // would otherwise clear the setting.
    if (const cJSON *shareAllowed = Json::member(item, "shareallowed"))
        folder->setShareAllowed(Json::isNonZero(shareAllowed));
    if (const cJSON *linkAllowed = Json::member(item, "linkallowed"))
        folder->setLinkAllowed(Json::isNonZero(linkAllowed));

    if (const cJSON *type = Json::member(item, "type")) {
        const std::string text = Json::text(type);
        if (text == "share")
            folder->setShareType(OVFolderItemInfo::SHARE);
        else if (text == "link")
            folder->setShareType(OVFolderItemInfo::LINK);
        else if (text == "plain")
            folder->setShareType(OVFolderItemInfo::PLAIN);
        else
            LOG(WARNING) << "parseSourceItem" << ": A folder doesn't have share type";
    }
    // The whole 64-bit value: cutting it to 32 bits would name another link.
    if (const cJSON *linkId = Json::member(item, "linkid"))
        folder->setLinkId(Json::integer(linkId));
    return true;
}

// body keeps its old value if the tree cannot be built; if only the printing fails it is left
// empty, and the result is false in both cases.
bool OVFolderJsonParser::formatItem(const OVFolderItemInfo *folder, std::string &body)
{
    if (!folder)
        return false;
    JsonTreePtr root(cJSON_CreateObject());
    cJSON *data = cJSON_CreateObject();
    if (!root || !data) {
        // data is not attached to root yet, so root's deleter would not reach it.
        cJSON_Delete(data);
        LOG(ERROR) << "error creating JSON object";
        return false;
    }
    cJSON_AddItemToObject(root.get(), "data", data);

    // Each step below puts the addMember call left of the &&, so it runs even after an earlier
    // failure, and one failure keeps built false to the end. A guid of "123" goes out as the
    // number 123; an empty one leaves "id" out.
    bool built = true;
    const std::string guid = folder->getGuid();
    if (!guid.empty())
        built = Json::addMember(data, "id", cJSON_CreateInt(Json::leadingInteger(guid))) && built;
    built = Json::addMember(data, "name", cJSON_CreateString(folder->getName().c_str())) && built;
    const std::string parent = folder->getParentFolderGuid();
    if (!parent.empty())
        built = Json::addMember(data, "parentid", cJSON_CreateInt(Json::leadingInteger(parent))) && built;
    built = Json::addMember(data, "magic", cJSON_CreateBool(folder->isMagic())) && built;
    const std::string created =
        TimeUtils::unixTimeLocalToString(static_cast<uint64_t>(folder->getCreationDateSecs()));
    built = Json::addMember(data, "creationdate", cJSON_CreateString(created.c_str())) && built;
    const std::string modified =
        TimeUtils::unixTimeLocalToString(static_cast<uint64_t>(folder->getModificationDateSecs()));
    built = Json::addMember(data, "modificationdate", cJSON_CreateString(modified.c_str())) && built;
    const std::string deviceName = folder->getDeviceName();
    if (!deviceName.empty())
        built = Json::addMember(data, "devicename", cJSON_CreateString(deviceName.c_str())) && built;
    if (!built) {
        LOG(ERROR) << "error creating JSON object";
        return false;
    }
    body = Json::print(root.get());
    return !body.empty();
}

} // namespace Corvane
