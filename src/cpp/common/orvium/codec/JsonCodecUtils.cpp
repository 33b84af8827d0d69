/*
 * Gives the REST codecs tolerant reads of a cJSON tree, checked building of one and the common
 * opening of a response. The read helpers accept a null node and answer with an empty or zero
 * value, so lookups can be chained without tests in between. openResponse parses a text, runs the
 * caller's envelope check and hands back the tree only when both pass; requireMember and
 * requireText then fetch what a reader depends on. The add helpers take over the nodes they are
 * given, so a builder only has to keep the root.
 */
#include "common/orvium/codec/JsonCodecUtils.h"

#include "common/utils/StringsUtils.h"

#include <easylogging++.h>

#include <cstdlib>

namespace Corvane {

JsonTreePtr JsonCodecUtils::parse(const std::string &text)
{
    return JsonTreePtr(cJSON_Parse(text.c_str()));
}

JsonTreePtr JsonCodecUtils::parseInBlocks(const std::string &text)
{
    cJSON_Blocks *blocks = nullptr;
    cJSON *root = cJSON_ParseInBlocks(text.c_str(), &blocks);
    return JsonTreePtr(root, JsonTreeDeleter{blocks});
}

const cJSON *JsonCodecUtils::member(const cJSON *node, const char *name)
{
    return node ? cJSON_GetObjectItem(node, name) : nullptr;
}

std::string JsonCodecUtils::text(const cJSON *node)
{
    // isText also turns away a string node whose textValue is null, from which a std::string must
    // not be built.
    return isText(node) ? std::string(node->textValue) : std::string();
}

int64_t JsonCodecUtils::integer(const cJSON *node)
{
    return type(node) == cJSON_Int ? node->intValue : 0;
}

bool JsonCodecUtils::isTrue(const cJSON *node)
{
    return type(node) == cJSON_True;
}

bool JsonCodecUtils::isNonZero(const cJSON *node)
{
    switch (type(node)) {
    case cJSON_True:
        return true;
    case cJSON_Int:
        return node->intValue != 0;
    case cJSON_Float:
        return node->floatValue != 0.0;
    default:
        return false;
    }
}

// A sign, a space or a decimal point fails the test, while leading zeros and any length pass:
// "007" is accepted, "-7" and "" are not.
bool JsonCodecUtils::isDecimalId(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Zero is a valid id and gives "0"; a negative integer or a float gives an empty text, which
// itemId reports as invalid. A digit string is returned unchanged, so "007" keeps its zeros.
std::string JsonCodecUtils::idText(const cJSON *node)
{
    if (type(node) == cJSON_Int)
        return node->intValue >= 0 ? std::to_string(node->intValue) : std::string();
    if (isText(node) && isDecimalId(node->textValue))
        return node->textValue;
    return std::string();
}

int64_t JsonCodecUtils::leadingInteger(const std::string &text)
{
    // strtoll stops at the range's ends where atoll's result is undefined.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The outputs are reset first, so nothing from an earlier call survives. The flag is raised only
// after both members are found: a malformed envelope returns ESMP_MISSING_FIELD with isError still
// false, so callers must test the result before the flag. Members that are not strings still count
// as present: {"error":{"code":5,"message":"x"}} returns 0 with the flag set, code empty and
// message "x".
int JsonCodecUtils::checkErrorEnvelope(const cJSON *root, bool &isError, std::string &code,
                                       std::string &message, const char *missingMemberLine)
{
    code.clear();
    message.clear();
    isError = false;
    if (!root)
        return ESMP_EMPTY_MESSAGE;
    const cJSON *error = member(root, "error");
    if (!error)
        return ESMP_NO_ERROR;
    const cJSON *codeNode = member(error, "code");
    if (!codeNode) {
        LOG(ERROR) << "checkErrorMessage" << missingMemberLine << "no \"code\" field";
        return ESMP_MISSING_FIELD;
    }
    const cJSON *messageNode = member(error, "message");
    if (!messageNode) {
        LOG(ERROR) << "checkErrorMessage" << missingMemberLine << "no \"message\" field";
        return ESMP_MISSING_FIELD;
    }
    code = text(codeNode);
    message = text(messageNode);
    isError = true;
    return ESMP_NO_ERROR;
}

void JsonCodecUtils::writeStatus(ESMPStatus &status, int value)
{
    if (value != StatusNotWritten)
        status = static_cast<ESMPStatus>(value);
}

// The null result is the sign of failure, not the status, which may be left untouched or hold
// whatever the caller chose for that step. An error envelope also ends in null, and the tree is
// gone by then, so the check itself must keep any code and message needed later.
JsonTreePtr JsonCodecUtils::openResponse(const std::string &text, const char *operation,
                                         const char *emptyTextMessage, const ResponseStatuses &statuses,
                                         ESMPStatus &status, const EnvelopeCheck &check, bool inBlocks)
{
    if (text.empty()) {
        LOG(ERROR) << operation << emptyTextMessage;
        writeStatus(status, statuses.emptyText);
        return nullptr;
    }
    JsonTreePtr root = inBlocks ? parseInBlocks(text) : parse(text);
    if (!root) {
        LOG(ERROR) << operation << ": error parsing JSON message";
        writeStatus(status, statuses.notJson);
        return nullptr;
    }
    if (check) {
        bool isError = false;
        if (check(root.get(), isError) != ESMP_NO_ERROR) {
            LOG(ERROR) << operation << ": error parsing json object";
            writeStatus(status, statuses.malformedEnvelope);
            return nullptr;
        }
        if (isError) {
            writeStatus(status, statuses.errorEnvelope);
            return nullptr;
        }
    }
    return root;
}

namespace {

// present is passed apart from the node because requireText also refuses a node that exists but
// holds no text. The status is written only on failure, so a success keeps what the caller set
// before.
const cJSON *requireNode(const cJSON *node, bool present, const char *operation, const char *missingLine,
                         ESMPStatus &status)
{
    if (present)
        return node;
    LOG(ERROR) << operation << missingLine;
    status = ESMP_MISSING_FIELD;
    return nullptr;
}

} // namespace

const cJSON *JsonCodecUtils::requireMember(const cJSON *node, const char *name, const char *operation,
                                           const char *missingLine, ESMPStatus &status)
{
    const cJSON *found = member(node, name);
    return requireNode(found, found != nullptr, operation, missingLine, status);
}

const cJSON *JsonCodecUtils::requireText(const cJSON *node, const char *name, const char *operation,
                                         const char *missingLine, ESMPStatus &status)
{
    const cJSON *found = member(node, name);
    return requireNode(found, isText(found), operation, missingLine, status);
}

std::string JsonCodecUtils::itemId(const cJSON *item, const char *operation)
{
    const cJSON *idNode = member(item, "id");
    if (!idNode) {
        LOG(ERROR) << operation << ": missing \"guid\" field in json object";
        return std::string();
    }
    std::string id = idText(idNode);
    if (id.empty())
        LOG(ERROR) << operation << ": invalid \"id\" field in json object";
    return id;
}

bool JsonCodecUtils::addMember(cJSON *object, const char *name, cJSON *node)
{
    if (!node)
        return false;
    if (!object) {
        cJSON_Delete(node);
        return false;
    }
    cJSON_AddItemToObject(object, name, node);
    return true;
}

bool JsonCodecUtils::addElement(cJSON *array, cJSON *node)
{
    if (!node)
        return false;
    if (!array) {
        cJSON_Delete(node);
        return false;
    }
    cJSON_AddItemToArray(array, node);
    return true;
}

namespace {

// The returned pointer is borrowed: the container owns the node once it is attached, so callers
// must not delete it.
cJSON *addContainer(cJSON *container, const char *name, cJSON *node)
{
    if (!container || !node) {
        cJSON_Delete(node);
        return nullptr;
    }
    if (name)
        cJSON_AddItemToObject(container, name, node);
    else
        cJSON_AddItemToArray(container, node);
    return node;
}

} // namespace

cJSON *JsonCodecUtils::addObject(cJSON *container, const char *name)
{
    return addContainer(container, name, container ? cJSON_CreateObject() : nullptr);
}

cJSON *JsonCodecUtils::addArray(cJSON *container, const char *name)
{
    return addContainer(container, name, container ? cJSON_CreateArray() : nullptr);
}

std::string JsonCodecUtils::print(const cJSON *node)
{
    return StringsUtils::jsonToStdString(node);
}

} // namespace Corvane
