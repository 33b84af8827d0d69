/*
 * Turns the server's JSON answers into file records, lists of changed ids, guids and times. A
 * parse function first gets a checked tree from openCheckedResponse, passing the parser itself and
 * its own row of step statuses, and then reads the members it needs from that tree. List reading
 * makes its records through the virtual createSyncItemInfo and fills them through the virtual
 * parseSourceItem, so a derived codec reuses the loop for another kind of record. The change
 * readers append to the caller's lists, which lets several sources share one list. The parser's
 * only state is the last server error code and message. Apart from the tree, a strict text scanner
 * judges whether a list answer can be counted on before anything is built.
 */
#include "common/orvium/codec/OVItemJsonParser.h"

#include "common/base/cJSON.h"
#include "common/orvium/codec/JsonCodecUtils.h"
#include "common/orvium/store/OVSyncItemInfo.h"
#include "common/utils/FileSystem.h"

#include <easylogging++.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace Corvane {

// These four keys name the arrays inside one source's object of the change feed. The first two
// have an id list each, while the ids under the last two end up together in the list of deleted
// ids.
const char *const OVItemJsonParser::newItemsKey = "N";
const char *const OVItemJsonParser::updatedItemsKey = "U";
const char *const OVItemJsonParser::deletedItemsKey = "D";
const char *const OVItemJsonParser::softDeletedItemsKey = "S";
const char *const OVItemJsonParser::profileSource = "profile";
const char *const OVItemJsonParser::featureSource = "feature";
const char *const OVItemJsonParser::linkSource = "link";

namespace {

using Json = JsonCodecUtils;
// In a status row this marks a step whose failure shows only in the return value: the caller's
// status keeps whatever it held before the call, so it must not be read as the reason.
constexpr int NotWritten = JsonCodecUtils::StatusNotWritten;

// Statuses at the first steps (empty text, not JSON, malformed envelope, error envelope).
constexpr Json::ResponseStatuses listStatuses{3, 2, 2, 5};
// An error envelope gives 0 here but 5 in the pending-changes row below, so for the full feed the
// false result, not the status, tells that the server refused.
constexpr Json::ResponseStatuses changesStatuses{3, 2, 3, 0};
constexpr Json::ResponseStatuses pendingChangesStatuses{3, 2, 3, 5};
constexpr Json::ResponseStatuses saveFolderStatuses{NotWritten, NotWritten, NotWritten, 5};
constexpr Json::ResponseStatuses rootFolderStatuses{3, 2, 2, 5};
constexpr Json::ResponseStatuses uploadStatuses{NotWritten, NotWritten, NotWritten, NotWritten};

// Milliseconds given as a number or as a text that starts with one.
// The last millisecond of the year 9999: the feed's time is written back into the next query as
// a date with a four-digit year.
constexpr int64_t latestTimeMs = 253402300799999;

// The feed's time in milliseconds; false when it is no time from 1970 to the year 9999. Such a
// time, kept, would be asked from at every later refresh, and each would fail.
bool readTimeMilliseconds(const cJSON *node, int64_t &time)
{
    switch (Json::type(node)) {
    case cJSON_Int:
        time = node->intValue;
        break;
    case cJSON_Float:
        // The range is tested before the cast because converting a double that does not fit into
        // int64_t is undefined. Written as a negated "inside the range", the test also refuses
        // NaN, for which both comparisons are false.
        if (!(node->floatValue >= 0.0 && node->floatValue <= double(latestTimeMs)))
            return false;
        time = static_cast<int64_t>(node->floatValue);
        break;
    case cJSON_String:
        time = Json::leadingInteger(Json::text(node));
        break;
    default:
        // A value of another kind, such as a boolean or an object, becomes 0 and passes the range
        // check below, so it reads as the start of 1970 and not as a failure.
        time = 0;
        break;
    }
    // Both ends are included: 0 and 253402300799999 pass, while -1 and 253402300800000 are
    // refused. On a refusal the out value may already hold the bad time, so callers must not use
    // it.
    return time >= 0 && time <= latestTimeMs;
}

// Appends the ids of one change array. An element that is not an id is skipped: it names no
// item the client could fetch or delete.
void readIdArray(const cJSON *array, std::vector<std::string> &ids)
{
    // A null array, which is what a missing key gives, simply adds nothing.
    for (const cJSON *element = array ? array->child : nullptr; element; element = element->next) {
        std::string id = Json::idText(element);
        if (id.empty()) {
            LOG(ERROR) << "parseItemsChangesObject" << ": invalid item id in json object array";
            continue;
        }
        // Ids are added behind those already in the list, in feed order and without removing
        // duplicates. parseGetChanges relies on this when it gathers four file sources into the
        // same lists.
        ids.push_back(std::move(id));
    }
}

// A strict reader of JSON text that only checks it: it accepts less than the tree parser does
// (plain whitespace, nothing after the value, shallow nesting, no control bytes in texts), never
// more. It notes the top-level members a list answer is judged by.
class StrictJsonCheck
{
public:
    // Only pointers into the text are kept, so the text must outlive the check. The position and
    // the flags are never reset, which makes one object good for one check.
    explicit StrictJsonCheck(const std::string &text)
        : m_at(text.data())
        , m_end(text.data() + text.size())
    {}

    // Whether the text is an object without an "error" member whose first "data" member is an
    // object holding a member named listName (names compared ignoring ASCII case, as members are read).
    bool isListAnswer(const char *listName)
    {
        m_listName = listName;
        skipSpace();
        // The answer itself has to be an object; an array or a bare value at the top is refused
        // before anything is read.
        if (m_at == m_end || *m_at != '{' || !object(0))
            return false;
        skipSpace();
        // The flags are judged only after the whole text was read, since an "error" member may
        // come after "data". An answer without "data" fails here too, because the list can only be
        // seen inside it.
        return m_at == m_end && !m_sawError && m_sawList;
    }

private:
    static bool sameName(std::string_view key, const char *name)
    {
        std::size_t i = 0;
        // The casts keep bytes from 0x80 up from reaching tolower as negative values, which would
        // be undefined.
        for (; i < key.size() && name[i]; ++i) {
            if (std::tolower(static_cast<unsigned char>(key[i])) != std::tolower(static_cast<unsigned char>(name[i])))
                return false;
        }
        // Both names must end together: for the key "medias" against "media" the loop stops at i =
        // 5 with one key character left, so they differ.
        return i == key.size() && !name[i];
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // On a mismatch the position stays where the word broke off. That holds for the other readers
    // as well: a false is passed straight up and ends the whole check, so no reader has to step
    // back.
    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_at) {
            if (m_at == m_end || *m_at != *word)
                return false;
        }
        return true;
    }

    // A text; its raw bytes into raw, and whether it holds an escape.
    bool text(std::string_view &raw, bool &escaped)
    {
        // Entered with the position on the opening quote. The raw view covers what lies between
        // the quotes with escapes left undecoded, and the position ends up behind the closing
        // quote.
        const char *start = ++m_at;
        escaped = false;
        while (m_at != m_end && *m_at != '"') {
            const unsigned char c = static_cast<unsigned char>(*m_at);
            if (c < 32)
                return false;
            if (c != '\\') {
                ++m_at;
                continue;
            }
            escaped = true;
            if (++m_at == m_end)
                return false;
            if (*m_at == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (++m_at == m_end || !std::isxdigit(static_cast<unsigned char>(*m_at)))
                        return false;
                }
            } else if (!std::strchr("\"\\/bfnrt", *m_at) || *m_at == '\0') {
                // strchr also finds the zero that ends its list, so a zero byte after a backslash
                // would count as a known escape without the separate test.
                return false;
            }
            ++m_at;
        }
        if (m_at == m_end)
            return false;
        raw = std::string_view(start, std::size_t(m_at - start));
        ++m_at;
        return true;
    }

    bool digits()
    {
        if (m_at == m_end || !std::isdigit(static_cast<unsigned char>(*m_at)))
            return false;
        while (m_at != m_end && std::isdigit(static_cast<unsigned char>(*m_at)))
            ++m_at;
        return true;
    }

    bool number()
    {
        // The position can be read without an end check because value() has already made sure that
        // a character is there. Any character that starts no other kind of value also arrives here
        // and fails in digits().
        if (*m_at == '-')
            ++m_at;
        // A leading zero stands alone. In 012 the number ends after the 0, and the enclosing
        // object or array then refuses the 1, which is neither a comma nor a closing bracket.
        if (m_at != m_end && *m_at == '0')
            ++m_at;
        else if (!digits())
            return false;
        if (m_at != m_end && *m_at == '.') {
            ++m_at;
            if (!digits())
                return false;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at != m_end && (*m_at == '+' || *m_at == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        return true;
    }

    bool value(int depth)
    {
        if (m_at == m_end)
            return false;
        switch (*m_at) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': {
            std::string_view raw;
            bool escaped = false;
            return text(raw, escaped);
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return number();
        }
    }

    bool array(int depth)
    {
        // The limit bounds the recursion, so a deeply nested answer cannot exhaust the stack. The
        // top object has depth 0, so containers down to depth 64 are read and one at 65 makes the
        // answer unsure.
        if (depth > maxDepth)
            return false;
        ++m_at;
        skipSpace();
        if (m_at != m_end && *m_at == ']') {
            ++m_at;
            return true;
        }
        // A comma always leads back to another value, so [1,] is refused: the closing bracket is
        // then taken for the start of a number.
        for (;;) {
            skipSpace();
            if (!value(depth))
                return false;
            skipSpace();
            if (m_at == m_end)
                return false;
            // The separator is consumed before it is judged, which is why the comma test below
            // looks one character back.
            if (*m_at++ == ']')
                return true;
            if (m_at[-1] != ',')
                return false;
        }
    }

    // depth 0 is the answer itself, 1 its "data" member.
    bool object(int depth)
    {
        if (depth > maxDepth)
            return false;
        const bool isRoot = depth == 0;
        // The flag alone is not enough, since it stays set while objects nested inside "data" are
        // read; the depth rules those out. The depth alone would also accept other objects
        // directly under the answer.
        const bool isData = depth == 1 && m_inData;
        ++m_at;
        skipSpace();
        if (m_at != m_end && *m_at == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_at == m_end || *m_at != '"')
                return false;
            std::string_view key;
            bool escaped = false;
            if (!text(key, escaped))
                return false;
            // A name with escapes might read as any of the names that matter: not sure then.
            if (escaped && (isRoot || isData))
                return false;
            skipSpace();
            if (m_at == m_end || *m_at != ':')
                return false;
            ++m_at;
            skipSpace();
            // The mere presence of the name counts, whatever its value, so even "error": null
            // makes the answer unsure.
            if (isRoot && sameName(key, "error"))
                m_sawError = true;
            // Only the name is checked here. Its value still goes through value() below and may be
            // of a kind other than an array.
            if (isData && !m_sawList && sameName(key, m_listName))
                m_sawList = true;
            // Only the first "data" is entered as the data object. A later one is read as a plain
            // value, and a list inside it does not count.
            if (isRoot && !m_sawData && sameName(key, "data")) {
                m_sawData = true;
                if (m_at == m_end || *m_at != '{')
                    return false;
                // The flag is set only around this one call, so that objects next to "data" at the
                // same depth are not searched for the list.
                m_inData = true;
                const bool read = object(depth + 1);
                m_inData = false;
                if (!read)
                    return false;
            } else if (!value(depth)) {
                return false;
            }
            skipSpace();
            if (m_at == m_end)
                return false;
            if (*m_at++ == '}')
                return true;
            if (m_at[-1] != ',')
                return false;
        }
    }

    static constexpr int maxDepth = 64;
    const char *m_at;
    const char *m_end;
    const char *m_listName = "";
    bool m_sawError = false;
    bool m_sawData = false;
    bool m_inData = false;
    bool m_sawList = false;
};

} // namespace

ESMPStatus OVItemJsonParser::checkErrorMessage(const cJSON *node, bool &isError)
{
    // The server's code and message go into this parser's members, and another answer read with
    // the same parser can replace them. Fetch them before the next parse.
    return static_cast<ESMPStatus>(Json::checkErrorEnvelope(node, isError, m_lastErrorCode, m_lastErrorMessage,
                                                            "Error parsing JSON message: "));
}

std::unique_ptr<OVSyncableItem> OVItemJsonParser::createSyncItemInfo() const
{
    // This must stay in step with parseSourceItem, which accepts only this record type. A derived
    // parser that makes another kind of record has to override both, or every element of a list
    // would be skipped.
    return std::make_unique<OVSyncItemInfo>();
}

bool OVItemJsonParser::parseGetFolderListObject(const std::string &response, CacheItemsList &items,
                                                ESMPStatus &status)
{
    return parseItemsListObject(response, items, status, true);
}

bool OVItemJsonParser::parseGetMediaListObject(const std::string &response, CacheItemsList &items,
                                               ESMPStatus &status)
{
    return parseItemsListObject(response, items, status, false);
}

bool OVItemJsonParser::parseGetMediaListObject(const std::string &response, CacheItemsList &items,
                                               ESMPStatus &status, const FetchedFileFilter &leaveOut,
                                               std::size_t &leftOut)
{
    // leftOut is only ever counted up, never set to zero, so the caller has to initialise it; in
    // return it can add up over several pages.
    return parseItemsList(response, items, status, false, leaveOut, leftOut);
}

bool OVItemJsonParser::parseItemsListObject(const std::string &response, CacheItemsList &items,
                                            ESMPStatus &status, bool folders)
{
    std::size_t leftOut = 0;
    // The null filter converts to an empty function, which tests false and so switches the
    // filtering off.
    return parseItemsList(response, items, status, folders, nullptr, leftOut);
}

bool OVItemJsonParser::parseItemsList(const std::string &response, CacheItemsList &items, ESMPStatus &status,
                                      bool folders, const FetchedFileFilter &leaveOut, std::size_t &leftOut)
{
    // A page holds a thousand records, each a dozen members: the tree is made and freed in blocks.
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseItemsListObject", listStatuses, status,
                                                       Json::InvalidJsonLine, true);
    if (!root)
        return false;

    const cJSON *data = Json::requireMember(root.get(), "data", "parseItemsListObject", Json::MissingDataLine, status);
    if (!data)
        return false;
    const cJSON *array = Json::member(data, folders ? "folders" : "media");
    if (!array) {
        LOG(ERROR) << "parseItemsListObject" << ": missing folders field in json object";
        status = ESMP_MISSING_FIELD;
        return false;
    }
    const bool filtered = !folders && leaveOut;
    // The key holds views into these three strings and into the tree, so it is valid only until
    // the next element is read. They live outside the loop so that their buffers are reused from
    // one element to the next.
    FetchedFileKey key;
    std::string guid;
    std::string name;
    std::string parentGuid;
    for (const cJSON *element = array->child; element; element = element->next) {
        // Only a file the filter is sure about is left out; anything else is read as always.
        if (filtered && Json::type(element) == cJSON_Object && readFileKey(element, key, guid, name, parentGuid)
            && leaveOut(key)) {
            ++leftOut;
            continue;
        }
        std::unique_ptr<OVSyncableItem> record = createSyncItemInfo();
        // One unreadable element does not fail the page: its record is freed by the unique_ptr,
        // the rest is still read, and the result is true. The caller can therefore get fewer
        // records than it asked for.
        if (!parseSourceItem(element, record.get())) {
            LOG(ERROR) << "parseItemsListObject" << ": error parsing source item info from json object";
            continue;
        }
        // Ownership is given up here, so the raw pointer is the list's from now on.
        items.addItem(record.release());
    }
    status = ESMP_NO_ERROR;
    return true;
}

bool OVItemJsonParser::isSureMediaList(const std::string &answer)
{
    return StrictJsonCheck(answer).isListAnswer("media");
}

bool OVItemJsonParser::readFileKey(const cJSON *item, FetchedFileKey &key, std::string &guid, std::string &name,
                                   std::string &parentGuid)
{
    // The same readings as parseSourceItem's, without its error lines: a record that cannot be
    // read is left to it.
    const cJSON *id = Json::member(item, "id");
    if (!id)
        return false;
    // An id that parseSourceItem would refuse must fail here as well, so that the element takes
    // the normal path and its error is logged there.
    guid = Json::idText(id);
    if (guid.empty())
        return false;
    parentGuid.clear();
    if (const cJSON *folder = Json::member(item, "folder"))
        parentGuid = Json::idText(folder);
    const cJSON *nameNode = Json::member(item, "name");
    std::string_view nameText;
    if (Json::isText(nameNode))
        nameText = nameNode->textValue;
    // A pure ASCII name is used straight from the tree, which saves a copy for each such record.
    // This equals the name the record would get only as long as normalizeFileName leaves ASCII
    // names unchanged.
    bool ascii = true;
    for (const char c : nameText)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        key.name = nameText;
    } else {
        name = FileSystem::normalizeFileName(std::string(nameText));
        // The view is taken after the assignment, since assigning may move the string's buffer.
        key.name = name;
    }
    const cJSON *etag = Json::member(item, "etag");
    key.etag = Json::isText(etag) ? std::string_view(etag->textValue) : std::string_view();
    key.guid = guid;
    key.parentGuid = parentGuid;
    // Whole seconds, as parseSourceItem stores them: 1700000000123 becomes 1700000000. Both places
    // must divide alike, or the filter would compare times that never match.
    key.lastUpdate = Json::integer(Json::member(item, "date")) / 1000;
    return true;
}

bool OVItemJsonParser::parseSourceItem(const cJSON *item, OVSyncableItem *record)
{
    // The cast gives null both for a null record and for a record of another type, so either is
    // refused before any field is touched.
    auto *file = dynamic_cast<OVSyncItemInfo *>(record);
    if (!file) {
        LOG(ERROR) << "parseSourceItem" << ": cannot parse null item";
        return false;
    }
    // Files come with a string id, but a number names the same item; anything else is refused,
    // since the guid ends up in file names.
    const std::string guid = Json::itemId(item, "parseSourceItem");
    if (guid.empty())
        return false;

    const cJSON *date = Json::member(item, "date");
    // The milliseconds are kept as they are for the modification date, while the server's last
    // update below gets the same moment in seconds.
    const int64_t dateValue = Json::integer(date);

    // The fields set below, with room for their usual texts (a page brings a thousand records).
    file->reserveFields(8, 4, 6, 128);
    if (const cJSON *folder = Json::member(item, "folder")) {
        // Without a usable folder id the parent is left alone. This matters when the record is not
        // new, as in parseMediaAddItem: the parent it had survives, whereas the luid and the
        // server URL are always cleared.
        const std::string parent = Json::idText(folder);
        if (!parent.empty())
            file->setParentFolderGuid(parent);
    }
    file->setId(0);
    file->setGuid(guid);
    file->setLuid(std::string());
    file->setName(FileSystem::normalizeFileName(Json::text(Json::member(item, "name"))));
    // A size given that is not a non-negative integer is kept as -1: no file here can have it.
    const cJSON *size = Json::member(item, "size");
    file->setSize(!size || (Json::type(size) == cJSON_Int && Json::integer(size) >= 0) ? Json::integer(size) : -1);
    file->setServerUrl(std::string());
    file->setCreationDate(Json::integer(Json::member(item, "creationdate")));
    file->setModificationDate(dateValue);
    file->setServerModificationDate(Json::integer(Json::member(item, "modificationdate")));
    file->setStatus(ItemFromServer);
    file->setServerLastUpdate(dateValue / 1000);
    file->setRemoteItemUrl(Json::text(Json::member(item, "url")));
    // A missing etag leaves the record's former one in place.
    if (const cJSON *etag = Json::member(item, "etag"))
        file->setRemoteItemETag(Json::text(etag));
    // Only the first character of the text counts. Going through c_str() makes an empty text give
    // the zero byte. Without the member, the status becomes 1.
    if (const cJSON *uploadStatus = Json::member(item, "status"))
        file->setUploadStatus(Json::text(uploadStatus).c_str()[0]);
    else
        file->setUploadStatus(static_cast<UploadStatus>(1));
    return true;
}

bool OVItemJsonParser::parseItemsChangesObject(const std::string &response, const std::string &source,
                                               std::vector<std::string> &newIds,
                                               std::vector<std::string> &updatedIds,
                                               std::vector<std::string> &deletedIds, int64_t &requestTime,
                                               ESMPStatus &status)
{
    // Tested before the source name, so when both are empty the status speaks of the empty answer.
    if (response.empty()) {
        LOG(ERROR) << "parseItemsChangesObject" << Json::InvalidJsonLine;
        status = ESMP_EMPTY_MESSAGE;
        return false;
    }
    if (source.empty()) {
        LOG(ERROR) << "parseItemsChangesObject" << ": missing source name parameter";
        status = ESMP_EMPTY_PARAMETER;
        return false;
    }
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseItemsChangesObject", changesStatuses, status);
    if (!root)
        return false;
    return readSourceChanges(root.get(), "parseItemsChangesObject", source, newIds, updatedIds, deletedIds,
                             requestTime, status);
}

bool OVItemJsonParser::readSourceChanges(const cJSON *root, const char *operation, const std::string &source,
                                         std::vector<std::string> &newIds, std::vector<std::string> &updatedIds,
                                         std::vector<std::string> &deletedIds, int64_t &requestTime,
                                         ESMPStatus &status)
{
    const cJSON *data = Json::member(root, "data");
    if (!data) {
        LOG(ERROR) << operation << Json::MissingDataLine;
        status = ESMP_MISSING_FIELD;
        return false;
    }
    // The request time is preferred and the response time is only a substitute. When both are
    // missing the changes are refused, since there would be no point in time to continue from.
    const cJSON *time = Json::member(root, "requesttime");
    if (!time) {
        LOG(WARNING) << operation << ": missing requesttime field from json message";
        time = Json::member(root, "responsetime");
        if (!time) {
            LOG(ERROR) << operation << ": missing both requesttime and responsetime field from json message";
            status = ESMP_MISSING_FIELD;
            return false;
        }
    }
    int64_t timeMs = 0;
    if (!readTimeMilliseconds(time, timeMs)) {
        LOG(ERROR) << operation << ": the time of the changes is not a plausible time: " << Json::print(time);
        status = ESMP_INVALID_JSON;
        return false;
    }
    // The division drops the milliseconds, so the time kept is never later than the feed's:
    // 1700000000999 gives 1700000000. A time rounded up could pass over changes made in the rest
    // of that second.
    requestTime = timeMs / 1000;

    // A source that is not named simply has no changes. That is a success, and the time is already
    // handed over, so the caller can move on from it.
    const cJSON *changes = Json::member(data, source.c_str());
    if (!changes)
        return true;
    readIdArray(Json::member(changes, newItemsKey), newIds);
    readIdArray(Json::member(changes, updatedItemsKey), updatedIds);
    readIdArray(Json::member(changes, deletedItemsKey), deletedIds);
    // Items moved to the trash join the deleted ones, and the caller cannot tell them apart
    // afterwards.
    readIdArray(Json::member(changes, softDeletedItemsKey), deletedIds);
    // The status is written only on the failures above, so after a success it says nothing new.
    return true;
}

void OVItemJsonParser::parseMediaSourceChanges(const cJSON *data, const std::vector<std::string> &sources,
                                               std::vector<std::string> &sourcesWithChanges)
{
    for (const std::string &source : sources) {
        const cJSON *changes = Json::member(data, source.c_str());
        if (!changes)
            continue;
        // Only the presence of a key is tested, so an empty array counts as a change too. The
        // order of the tests decides which line is logged; a source is added once even when it has
        // several kinds of changes.
        if (Json::member(changes, newItemsKey)) {
            LOG(INFO) << "There are NEW remote items for source " << source;
        } else if (Json::member(changes, updatedItemsKey)) {
            LOG(INFO) << "There are UPDATED remote items for source " << source;
        } else if (Json::member(changes, deletedItemsKey) || Json::member(changes, softDeletedItemsKey)) {
            LOG(INFO) << "There are DELETED remote items for source " << source;
        } else {
            continue;
        }
        sourcesWithChanges.push_back(source);
    }
}

bool OVItemJsonParser::hasChangesType(const cJSON *data, const std::string &type)
{
    // The announcements are objects in one array, told apart by their type: with "changes":
    // [{"type": "profile"}] the answer is true for "profile" and false for "feature".
    const cJSON *changes = Json::member(data, "changes");
    if (Json::type(changes) != cJSON_Array)
        return false;
    for (const cJSON *element = changes->child; element; element = element->next) {
        if (Json::text(Json::member(element, "type")) == type)
            return true;
    }
    return false;
}

bool OVItemJsonParser::parseItemsChangesObjectForPendingChanges(const std::string &response,
                                                                const std::vector<std::string> &sources,
                                                                std::vector<std::string> &sourcesWithChanges,
                                                                int64_t &requestTime, ESMPStatus &status)
{
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseItemsChangesObjectForPendingChanges",
                                                       pendingChangesStatuses, status);
    if (!root)
        return false;

    const cJSON *data = Json::requireMember(root.get(), "data", "parseItemsChangesObjectForPendingChanges",
                                            Json::MissingDataLine, status);
    if (!data)
        return false;
    // Unlike the full feed, the response time is not accepted here in place of a missing request
    // time.
    const cJSON *time = Json::requireMember(root.get(), "requesttime", "parseItemsChangesObjectForPendingChanges",
                                            ": missing both requesttime field from json message", status);
    if (!time)
        return false;
    int64_t timeMs = 0;
    if (!readTimeMilliseconds(time, timeMs)) {
        LOG(ERROR) << "parseItemsChangesObjectForPendingChanges"
                   << ": the time of the changes is not a plausible time: " << Json::print(time);
        status = ESMP_INVALID_JSON;
        return false;
    }
    requestTime = timeMs / 1000;

    // An empty data object means that nothing changed: the result is true, the time is set and the
    // list stays as it was.
    if (data->child) {
        parseMediaSourceChanges(data, sources, sourcesWithChanges);
        // These two are announced by type in the "changes" array and not by a member of their own,
        // so they need a search apart from the one above.
        for (const char *announced : {profileSource, featureSource}) {
            bool asked = false;
            for (const std::string &source : sources)
                asked = asked || source == announced;
            if (asked && hasChangesType(data, announced))
                sourcesWithChanges.push_back(announced);
        }
    }
    return true;
}

bool OVItemJsonParser::parseGetChanges(const std::string &response, GetChangesResponse &changes,
                                       int64_t &requestTime, ESMPStatus &status)
{
    // One parse serves every source: the feed can list hundreds of thousands of ids.
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseItemsChangesObject", changesStatuses, status);
    if (!root)
        return false;

    // The position in this array ties each source to its place among the constructor arguments at
    // the end: link, folder, contact. Reordering one means reordering the other.
    SourceChangeInfo groups[3];
    const char *const groupSources[3] = {linkSource, "folder", "contact"};
    for (int i = 0; i < 3; ++i) {
        // The data and the time are the same for every source, so a bad envelope already fails at
        // the first call. The later calls set the same time again and only add ids.
        if (!readSourceChanges(root.get(), "parseItemsChangesObject", groupSources[i], groups[i].newIds,
                               groups[i].updatedIds, groups[i].deletedIds, requestTime, status))
            return false;
    }
    // Pictures, videos, audio and other files share one set of lists, so the kind of a changed
    // file is no longer known from here on.
    SourceChangeInfo files;
    for (const char *source : {"picture", "video", "audio", "file"}) {
        if (!readSourceChanges(root.get(), "parseItemsChangesObject", source, files.newIds, files.updatedIds,
                               files.deletedIds, requestTime, status))
            return false;
    }
    const bool profileChanged = response.find("\"type\":\"profile\"") != std::string::npos;
    // The result is replaced in one step at the very end, so on a failure the caller's former
    // changes are untouched.
    changes = GetChangesResponse(std::move(files), profileChanged, std::move(groups[0]), std::move(groups[1]),
                                 std::move(groups[2]));
    return true;
}

bool OVItemJsonParser::parseSaveFolder(const std::string &response, std::string &folderGuid, uint64_t *lastUpdate,
                                       ESMPStatus &status)
{
    folderGuid.clear();
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseSaveFolder", saveFolderStatuses, status,
                                                       Json::EmptyParameterLine);
    if (!root)
        return false;

    // The id stands directly in the answer, not under "data". A missing or unusable one does not
    // fail the call, so a caller must check for an empty guid even when the result is true.
    if (const cJSON *id = Json::member(root.get(), "id")) {
        folderGuid = Json::idText(id);
        if (folderGuid.empty())
            LOG(ERROR) << "parseSaveFolder" << ": invalid id field in json object";
    }
    // Handed over in the server's unit without dividing, unlike the times of the change feed and
    // of an upload.
    if (lastUpdate)
        *lastUpdate = static_cast<uint64_t>(Json::integer(Json::member(root.get(), "lastupdate")));
    status = ESMP_NO_ERROR;
    return true;
}

bool OVItemJsonParser::parseGetMagicFolderGuid(const std::string &response, std::string &guid, ESMPStatus &status)
{
    guid.clear();
    const JsonTreePtr root =
        Json::openCheckedResponse(*this, response, "parseGetMagicFolderGuid", rootFolderStatuses, status);
    if (!root)
        return false;

    const cJSON *data =
        Json::requireMember(root.get(), "data", "parseGetMagicFolderGuid", Json::MissingDataLine, status);
    if (!data)
        return false;
    // The first folder with a non-zero "magic" is taken. When there is none, or no folder list at
    // all, the call still succeeds with an empty guid.
    const cJSON *folders = Json::member(data, "folders");
    for (const cJSON *folder = folders ? folders->child : nullptr; folder; folder = folder->next) {
        if (!Json::isNonZero(Json::member(folder, "magic")))
            continue;
        guid = Json::idText(Json::member(folder, "id"));
        if (guid.empty())
            LOG(ERROR) << "parseGetMagicFolderGuid" << ": Unable to parse root folder guid";
        // The search ends at the first match even if its id could not be read; a later match is
        // not tried.
        break;
    }
    status = ESMP_NO_ERROR;
    return true;
}

bool OVItemJsonParser::parseMediaAddItem(const std::string &response, const std::string &arrayKey,
                                         std::string &guid, int64_t &lastUpdate, ESMPStatus &status,
                                         OVSyncItemInfo *record)
{
    // Cleared first, so that no failure below leaves the guid of an earlier upload in the caller's
    // string.
    guid.clear();
    const JsonTreePtr root = Json::openCheckedResponse(*this, response, "parseMediaAddItem", uploadStatuses, status,
                                                       Json::EmptyParameterLine);
    if (!root)
        return false;

    if (const cJSON *id = Json::member(root.get(), "id")) {
        if (Json::text(id).empty() && Json::type(id) != cJSON_Int) {
            LOG(ERROR) << "parseMediaAddItem" << ": empty id field in json object";
        } else {
            // The guid names the file's spool copy later; a guid that is not an id is not taken.
            guid = Json::idText(id);
            if (guid.empty())
                LOG(ERROR) << "parseMediaAddItem" << ": invalid id field in json object";
        }
    }
    // Seconds, whether the server sends the milliseconds as a number or as a text.
    const cJSON *update = Json::member(root.get(), "lastupdate");
    // A time beyond reason reads as none, as a missing one does.
    int64_t updateMs = 0;
    if (update && !readTimeMilliseconds(update, updateMs)) {
        LOG(WARNING) << "parseMediaAddItem" << ": lastupdate is not a plausible time: " << Json::print(update);
        updateMs = 0;
    }
    lastUpdate = updateMs / 1000;

    // Tested only now, so the guid and the time are already filled in even when the call fails for
    // want of a record.
    if (!record) {
        LOG(ERROR) << "parseMediaAddItem" << ": cannot parse null item";
        return false;
    }
    if (const cJSON *uploadStatus = Json::member(root.get(), "status"))
        record->setUploadStatus(Json::text(uploadStatus).c_str()[0]);

    // Read back from the record after the update above: when the answer brings no status, the one
    // the record had before decides whether the metadata is read.
    const int current = record->getUploadStatus();
    if (current != 5 && current != 0) {
        // The lookups are nested, so a missing "metadata" and a missing array both end in a null
        // here and are treated alike.
        const cJSON *items = Json::member(Json::member(root.get(), "metadata"), arrayKey.c_str());
        bool result = true;
        if (items) {
            const int count = cJSON_GetArraySize(items);
            if (count == 0) {
                LOG(ERROR) << "parseMediaAddItem" << ": Upload sapi returned zero items, this is not expected";
            } else if (count == 1) {
                // This overwrites the record as a list element would, its id included, which is
                // why the id is set again afterwards.
                result = parseSourceItem(items->child, record);
            } else {
                LOG(ERROR) << "parseMediaAddItem" << ": Upload sapi returned more than one item, this is not expected";
            }
        }
        // With no array, or with several elements, the record keeps its other fields and the
        // result is true; with one element the result is that of parseSourceItem. In these cases
        // the answer's own etag is not read. Only an empty array goes on to the etag step below.
        if (!items || cJSON_GetArraySize(items) != 0) {
            record->setId(-1);
            return result;
        }
    }
    if (const cJSON *etag = Json::member(root.get(), "etag")) {
        // An etag that is not a text is ignored, and the record keeps the one it had.
        if (Json::isText(etag))
            record->setRemoteItemETag(Json::text(etag));
    }
    return true;
}

} // namespace Corvane
