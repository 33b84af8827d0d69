#pragma once

#include "common/base/cJSON.h"
#include "common/orvium/codec/ESMPStatus.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvane {

struct JsonTreeDeleter
{
    // Set for a tree parsed into blocks, which go as a whole.
    cJSON_Blocks *blocks = nullptr;

    void operator()(cJSON *node) const
    {
        if (blocks)
            cJSON_FreeBlocks(blocks);
        else
            cJSON_Delete(node);
    }
};

// A parsed or built tree, deleted on every path out of the function that holds it.
using JsonTreePtr = std::unique_ptr<cJSON, JsonTreeDeleter>;

// What the REST codecs share: reading members by the codecs' rules, building trees that report
// a node that could not be made, and the first steps of every response parser.
class JsonCodecUtils
{
public:
    // Marks a step at which a reader leaves the caller's status as it was.
    static constexpr int StatusNotWritten = -1;

    // The statuses a reader writes at the common first steps.
    struct ResponseStatuses
    {
        int emptyText;
        int notJson;
        int malformedEnvelope;
        int errorEnvelope;
    };

    // (root, error flag) -> 0 or a malformed-envelope status; see checkErrorEnvelope.
    using EnvelopeCheck = std::function<int(const cJSON *, bool &)>;

    // Log lines the readers share, after the operation's name.
    static constexpr const char *InvalidJsonLine = ": invalid JSON message";
    static constexpr const char *EmptyParameterLine = ": json formatted object parameter in empty";
    static constexpr const char *MissingDataLine = ": missing data field in json object";

    static JsonTreePtr parse(const std::string &text);
    // The same, the tree in blocks of its own (see cJSON_ParseInBlocks): for large answers only read.
    static JsonTreePtr parseInBlocks(const std::string &text);

    // The member of an object by name, ignoring ASCII case; null for a null node.
    static const cJSON *member(const cJSON *node, const char *name);

    static int type(const cJSON *node) { return node ? (node->type & 0xFF) : -1; }
    static bool isText(const cJSON *node) { return type(node) == cJSON_String && node->textValue; }
    // The text of a string node; empty for any other node.
    static std::string text(const cJSON *node);
    // The value of an integer node; 0 for any other node.
    static int64_t integer(const cJSON *node);
    // Only the JSON literal true.
    static bool isTrue(const cJSON *node);
    // A number or boolean that is not zero or false.
    static bool isNonZero(const cJSON *node);

    // The decimal text of a server id given as a non-negative integer or as a string of decimal
    // digits; empty for anything else. Ids end up in file names, so nothing else may pass.
    static std::string idText(const cJSON *node);
    static bool isDecimalId(const std::string &text);

    // The leading integer of a text as atoll reads it (0 without digits).
    static int64_t leadingInteger(const std::string &text);

    // The error envelope: 3 without a node, 0 without "error", 4 when "error" lacks "code" or
    // "message" (logged under the operation's name), else 0 with the flag set and the texts of
    // both members in code and message.
    // The two log lines name the missing member after the given lead-in.
    static int checkErrorEnvelope(const cJSON *root, bool &isError, std::string &code, std::string &message,
                                  const char *missingMemberLine = ": error parsing JSON message: ");

    // The common first steps of a response parser: the empty text, a text that is not JSON and,
    // when a check is given, the error envelope; each writes its status (unless StatusNotWritten)
    // and logs under the operation's name. Returns the tree, or null after a failure.
    static JsonTreePtr openResponse(const std::string &text, const char *operation,
                                    const char *emptyTextMessage, const ResponseStatuses &statuses,
                                    ESMPStatus &status, const EnvelopeCheck &check, bool inBlocks = false);

    // openResponse with the parser's own checkErrorMessage as the envelope check.
    template<class Parser>
    static JsonTreePtr openCheckedResponse(Parser &parser, const std::string &text, const char *operation,
                                           const ResponseStatuses &statuses, ESMPStatus &status,
                                           const char *emptyTextMessage = InvalidJsonLine, bool inBlocks = false)
    {
        return openResponse(
            text, operation, emptyTextMessage, statuses, status,
            [&parser](const cJSON *node, bool &isError) { return parser.checkErrorMessage(node, isError); },
            inBlocks);
    }

    // A member a reader cannot go on without: null after logging the operation's name and the
    // missing line and writing ESMP_MISSING_FIELD. requireText also refuses a member without text.
    static const cJSON *requireMember(const cJSON *node, const char *name, const char *operation,
                                      const char *missingLine, ESMPStatus &status);
    static const cJSON *requireText(const cJSON *node, const char *name, const char *operation, const char *missingLine,
                                    ESMPStatus &status);

    // The "id" of an item object as idText reads it; empty after logging why under the
    // operation's name.
    static std::string itemId(const cJSON *item, const char *operation);

    static void writeStatus(ESMPStatus &status, int value);

    // Adds a node to an object or array. The node is always taken: a null container deletes it.
    // False when the node or the container could not be made.
    static bool addMember(cJSON *object, const char *name, cJSON *node);
    static bool addElement(cJSON *array, cJSON *node);

    // A new object or array made inside a container (a null name appends to an array). Null when
    // the container is null or the node cannot be made; nothing is then left allocated, so a
    // chain of containers built this way never reaches a node that was already released.
    static cJSON *addObject(cJSON *container, const char *name);
    static cJSON *addArray(cJSON *container, const char *name);

    // The compact print of a tree; empty when it cannot be printed.
    static std::string print(const cJSON *node);
};

} // namespace Corvane
