/*
 * Turns the server's JSON text into an UpdateCheckReceipt. The checks walk down from the root to
 * "data" and its nested "downloadurl" object, and the first one that fails logs its reason through
 * fail() and ends the parse. Values are held as pointers into the JSON tree until all checks have
 * passed, and are then copied into the receipt together.
 */
#include "components/updateCheckController/UpdateCheckResponseParser.h"

#include "common/base/cJSON.h"

#include <easylogging++.h>

#include <memory>

namespace {

// A value counts only as a non-empty JSON string.
const char *stringValue(const cJSON *item)
{
    // The low byte of a cJSON type is the kind of value; higher bits carry flags, so they are
    // masked off before comparing. A size sent as the number 1024 is refused, while the string
    // "1024" is accepted.
    if (!item || (item->type & 0xFF) != cJSON_String || !item->textValue || !*item->textValue)
        return nullptr;
    return item->textValue;
}

// Returns false so that a check can log and leave in one statement. The messages start with a
// colon because they are appended to the word "parse".
bool fail(const char *message)
{
    LOG(ERROR) << "parse" << message;
    return false;
}

} // namespace

bool UpdateCheckResponseParser::parse(const std::string &json, UpdateCheckReceipt &receipt) const
{
    if (json.empty())
        return fail(": invalid argument: empty json string");
    // Frees the tree on every return path. The strings read below belong to it and are valid only
    // until this function ends.
    std::unique_ptr<cJSON, void (*)(cJSON *)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
    if (!root)
        return fail(": error parsing JSON message");
    const cJSON *data = (root->type & 0xFF) == cJSON_Object ? cJSON_GetObjectItem(root.get(), "data") : nullptr;
    if (!data || (data->type & 0xFF) != cJSON_Object)
        return fail(": missing data field in json object");

    const cJSON *versionItem = cJSON_GetObjectItem(data, "version");
    if (!versionItem)
        return fail(": missing version field in json object");
    const char *version = stringValue(versionItem);
    if (!version)
        return fail(": missing value for version field in json object");
    const cJSON *sizeItem = cJSON_GetObjectItem(data, "size");
    if (!sizeItem)
        return fail(": missing size field in json object");
    const char *size = stringValue(sizeItem);
    if (!size)
        return fail(": missing value for size field in json object");
    // Only the presence of this member is required; its value is neither checked nor passed on.
    if (!cJSON_GetObjectItem(data, "activationdate"))
        return fail(": missing activation date field in json object");
    const cJSON *downloadUrl = cJSON_GetObjectItem(data, "downloadurl");
    if (!downloadUrl || (downloadUrl->type & 0xFF) != cJSON_Object)
        return fail(": missing downloadUrl field in json object");
    const cJSON *portalItem = cJSON_GetObjectItem(downloadUrl, "portalurl");
    if (!portalItem)
        return fail(": missing portalUrl field in json object");
    const char *portalUrl = stringValue(portalItem);
    if (!portalUrl)
        return fail(": missing value for portal url field in json object");
    const cJSON *pathItem = cJSON_GetObjectItem(downloadUrl, "downloadpath");
    if (!pathItem)
        return fail(": missing downloadPath field in json object");
    const char *downloadPath = stringValue(pathItem);
    if (!downloadPath)
        return fail(": missing value for download path field in json object");

    // Optional here: a package without it is refused before it is downloaded.
    const char *signature = stringValue(cJSON_GetObjectItem(data, "signature"));

    // Nothing is written to the receipt before this point, which is what keeps it unchanged when
    // the parse fails.
    receipt.version = version;
    receipt.size = size;
    receipt.portalUrl = portalUrl;
    receipt.downloadPath = downloadPath;
    receipt.signature = signature ? signature : "";
    return true;
}
